#pragma once
// The compound file that holds an XLS workbook: a small file system of
// fixed-size sectors, a table that chains them into streams, and a directory
// that names the streams. Only what a workbook needs is read: the streams
// directly under the root, read in place from the file. Every sector number,
// chain and size is checked against the file, so a damaged or crafted
// container gives a reason instead of a read outside it or an endless loop.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::sheets {

// The first eight bytes of every compound file.
inline constexpr std::string_view COMPOUND_FILE_MAGIC{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// One stream of the container, read by offset.
class CompoundStream {
 public:
  std::uint64_t size() const { return size_; }
  // Reads exactly `size` bytes at `offset`; an error when they are not all there.
  std::expected<void, std::string> read(std::uint64_t offset, char* out, std::size_t size);

 private:
  friend class CompoundFile;
  std::shared_ptr<std::ifstream> file_;
  std::uint32_t sector_size_ = 0;
  std::vector<std::uint32_t> sectors_;  // the stream's chain, in order
  std::string small_;                   // a stream kept in the mini stream, read whole
  bool in_memory_ = false;
  std::uint64_t size_ = 0;
};

class CompoundFile {
 public:
  // Opens the file and checks its header, sector table and directory.
  static std::expected<CompoundFile, std::string> open(const std::filesystem::path& path);

  // The stream of this name directly under the root (ASCII case ignored), if any.
  std::expected<std::optional<CompoundStream>, std::string> root_stream(std::string_view name);

  // True when the root holds an entry (stream or storage) of this name.
  bool has_root_entry(std::string_view name) const;

 private:
  struct Entry {
    std::string name;  // UTF-8 of the stored UTF-16 name
    std::uint8_t type = 0;
    std::uint32_t left = 0, right = 0, child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  std::expected<std::vector<std::uint32_t>, std::string> chain(std::uint32_t start,
                                                               std::uint64_t bytes) const;
  std::expected<void, std::string> read_sector(std::uint32_t sector, char* out);
  std::expected<void, std::string> load_directory(std::uint32_t first_sector);
  std::expected<void, std::string> collect_root_children();
  std::expected<std::string, std::string> read_small_stream(const Entry& entry);

  std::shared_ptr<std::ifstream> file_;
  std::uint64_t file_size_ = 0;
  std::uint32_t sector_size_ = 0;
  std::uint32_t sector_count_ = 0;  // sectors that lie (at least partly) inside the file
  std::uint32_t mini_cutoff_ = 4096;
  std::uint32_t first_mini_fat_ = 0;
  std::uint32_t mini_fat_sectors_ = 0;
  std::vector<std::uint32_t> fat_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> root_children_;
};

}  // namespace lumetra::sheets
