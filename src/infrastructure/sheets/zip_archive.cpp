/*
 * Opens a ZIP archive, finds parts by name and hands out streams that inflate them piece by piece.
 * The streams of one archive add to a single byte total held in it, so the cap applies to the
 * workbook as a whole and not to each part. A part read a second time is given the number of bytes
 * already charged, and only what lies beyond them is added. Streams point back to their archive,
 * which must therefore outlive them and not be moved while they are in use.
 */
#include "infrastructure/sheets/zip_archive.h"

#include <fmt/format.h>

#include <algorithm>

#include "infrastructure/sheets/sheet_sink.h"

namespace lumetra::sheets {

std::expected<std::size_t, std::string> ZipEntryStream::read(void* buffer, std::size_t size) {
  // Bytes charged earlier widen the allowance. With a cap of 100, 90 used and 20 of them from this
  // part, 30 may still be read and 31 are asked for at most.
  std::uint64_t left = MAX_EXPANDED_BYTES - archive_->expanded_ + counted_;
  // Ask for one byte beyond the cap, so a part that would pass it is seen to.
  if (size > left + 1) size = static_cast<std::size_t>(left + 1);
  zip_int64_t got = zip_fread(file_.get(), buffer, size);
  if (got < 0) {
    return std::unexpected(
        fmt::format("phần {} của file bị hỏng: {}", name_, zip_strerror(archive_->archive_.get())));
  }
  // Splits the bytes into those charged before and new ones. With 20 already counted, a read of 30
  // adds only 10 to the total.
  std::uint64_t again = std::min(static_cast<std::uint64_t>(got), counted_);
  counted_ -= again;
  archive_->expanded_ += static_cast<std::uint64_t>(got) - again;
  if (archive_->expanded_ > MAX_EXPANDED_BYTES) {
    return std::unexpected(
        fmt::format("file giải nén ra quá {} MiB, không đọc tiếp", MAX_EXPANDED_BYTES >> 20));
  }
  return static_cast<std::size_t>(got);
}

std::expected<ZipArchive, std::string> ZipArchive::open(const std::filesystem::path& path) {
  int error_code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error_code);
  if (!archive) {
    if (error_code == ZIP_ER_NOZIP || error_code == ZIP_ER_INCONS) {
      return std::unexpected(std::string("file không phải bảng tính hợp lệ (không đọc được ZIP)"));
    }
    zip_error_t error;
    // With no archive handle to ask, the message is built from the bare code. It is copied into a
    // string before zip_error_fini releases the error's own storage.
    zip_error_init_with_code(&error, error_code);
    std::string text = fmt::format("không mở được file: {}", zip_error_strerror(&error));
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  return ZipArchive(archive);
}

std::optional<zip_int64_t> ZipArchive::locate(std::string_view name) const {
  // libzip needs a null-terminated name, which a string_view does not promise.
  std::string key(name);
  zip_int64_t index = zip_name_locate(archive_.get(), key.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  return index;
}

bool ZipArchive::contains(std::string_view name) const {
  return locate(name).has_value();
}

std::expected<ZipEntryStream, std::string> ZipArchive::open_entry(std::string_view name) {
  // A count of zero makes every byte of this first reading count against the cap.
  return reopen_entry(name, 0);
}

std::expected<ZipEntryStream, std::string> ZipArchive::reopen_entry(std::string_view name,
                                                                    std::uint64_t counted) {
  auto index = locate(name);
  if (!index) return std::unexpected(fmt::format("file thiếu phần {}", name));
  zip_file_t* file = zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(*index), 0);
  if (!file) {
    return std::unexpected(
        fmt::format("không đọc được phần {}: {}", name, zip_strerror(archive_.get())));
  }
  return ZipEntryStream(*this, file, std::string(name), counted);
}

}  // namespace lumetra::sheets
