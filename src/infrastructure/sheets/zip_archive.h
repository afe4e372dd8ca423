#pragma once
// A workbook's ZIP container, read part by part. Every byte taken out of it
// counts against MAX_EXPANDED_BYTES, whatever the archive claims about its
// sizes, so a part that inflates without bound is refused.

#include <zip.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::sheets {

class ZipArchive;

// One part opened for reading.
class ZipEntryStream {
 public:
  // Reads up to `size` bytes; 0 at the end of the part.
  std::expected<std::size_t, std::string> read(void* buffer, std::size_t size);

 private:
  friend class ZipArchive;
  struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
  };
  ZipEntryStream(ZipArchive& archive, zip_file_t* file, std::string name, std::uint64_t counted)
      : archive_(&archive), file_(file), name_(std::move(name)), counted_(counted) {}

  ZipArchive* archive_;
  std::unique_ptr<zip_file_t, FileCloser> file_;
  std::string name_;
  std::uint64_t counted_;  // leading bytes already counted against the cap by an earlier read
};

class ZipArchive {
 public:
  // Fails with a text for the user when the file is missing or not a ZIP archive.
  static std::expected<ZipArchive, std::string> open(const std::filesystem::path& path);

  ZipArchive(ZipArchive&&) noexcept = default;
  ZipArchive& operator=(ZipArchive&&) noexcept = default;

  // True when the archive has a part of that name (ASCII case ignored, as the
  // package format compares part names).
  bool contains(std::string_view name) const;
  // Opens the part; fails when it is missing or cannot be read.
  std::expected<ZipEntryStream, std::string> open_entry(std::string_view name);
  // Opens the part once more to read it again from the start; its first
  // `counted` bytes, taken out before, do not count against the cap again.
  std::expected<ZipEntryStream, std::string> reopen_entry(std::string_view name,
                                                          std::uint64_t counted);

 private:
  friend class ZipEntryStream;
  struct Closer {
    void operator()(zip_t* archive) const { zip_discard(archive); }
  };
  explicit ZipArchive(zip_t* archive) : archive_(archive) {}
  std::optional<zip_int64_t> locate(std::string_view name) const;

  std::unique_ptr<zip_t, Closer> archive_;
  std::uint64_t expanded_ = 0;  // bytes read out of all parts so far
};

}  // namespace lumetra::sheets
