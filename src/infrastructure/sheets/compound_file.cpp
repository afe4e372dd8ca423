/*
 * Reads a container file in which named streams are stored as chains of fixed-size sectors. open()
 * checks the header, loads the sector table into fat_ and then the directory; that order matters
 * because the directory is itself a chain followed through fat_. root_stream() finds an entry by
 * name and either resolves its whole sector list or reads a small stream into memory, so later
 * reads need no table. The streams share ownership of the open file and may outlive the
 * CompoundFile. They also share its read position, so each access seeks first.
 */
#include "infrastructure/sheets/compound_file.h"

#include <algorithm>
#include <cstring>

#include "infrastructure/sheets/cell_text.h"
#include "infrastructure/sheets/little_endian.h"

namespace lumetra::sheets {
namespace {

// This and NO_ENTRY lie above the largest sector count that open() keeps, 0xFFFFFFFA, so a plain
// range test also rejects them as sector numbers.
constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint32_t NO_ENTRY = 0xFFFFFFFF;
// The slots begin at 0x4C and take 4 bytes each: 76 + 436 = 512, exactly the end of the header.
constexpr std::uint32_t HEADER_FAT_SLOTS = 109;
constexpr std::uint32_t ENTRY_SIZE = 128;
constexpr std::uint32_t MINI_SECTOR = 64;
constexpr std::uint8_t STORAGE = 1, STREAM = 2, ROOT = 5;

std::unexpected<std::string> damaged(std::string_view why) {
  return std::unexpected("file XLS bị hỏng: " + std::string(why));
}

std::unexpected<std::string> truncated() {
  return damaged("file bị cắt cụt, thiếu dữ liệu ở cuối");
}

// Only A to Z are folded; other bytes, including those of UTF-8 characters, must match exactly.
bool same_ascii_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// Reads up to `size` bytes at `offset`; how many were there.
std::size_t read_at(std::ifstream& file, std::uint64_t offset, char* out, std::size_t size) {
  // An earlier read that met the end of the file leaves error flags set, and with them the seek
  // and read would fail.
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  if (!file) return 0;
  file.read(out, static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(file.gcount());
}

}  // namespace

std::expected<void, std::string> CompoundStream::read(std::uint64_t offset, char* out,
                                                      std::size_t size) {
  // Written as a subtraction because offset + size could wrap around.
  if (offset > size_ || size > size_ - offset) return truncated();
  if (in_memory_) {
    std::memcpy(out, small_.data() + offset, size);
    return {};
  }
  while (size > 0) {
    std::size_t index = static_cast<std::size_t>(offset / sector_size_);
    // Nonzero at most in the first turn, as each later turn starts at a sector border.
    std::uint32_t within = static_cast<std::uint32_t>(offset % sector_size_);
    // Writers lay streams out in runs of adjacent sectors: read a run at once.
    std::size_t run = 1;
    // The run grows while the next sector is adjacent and the request is not yet covered. With
    // 512-byte sectors 7, 8, 9, 20, an offset of 100 and a size of 1900, the first turn reads 3 *
    // 512 - 100 = 1436 bytes and the second takes 464 from sector 20.
    while (index + run < sectors_.size() && sectors_[index + run] == sectors_[index] + run &&
           std::uint64_t{run} * sector_size_ - within < size) {
      ++run;
    }
    std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::uint64_t{run} * sector_size_ - within, size));
    // The header fills the first sector-sized block of the file, so sector 0 starts one sector in.
    std::uint64_t at = (std::uint64_t{sectors_[index]} + 1) * sector_size_ + within;
    if (read_at(*file_, at, out, take) != take) return truncated();
    out += take;
    offset += take;
    size -= take;
  }
  return {};
}

std::expected<CompoundFile, std::string> CompoundFile::open(const std::filesystem::path& path) {
  CompoundFile cf;
  cf.file_ = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (!*cf.file_) return std::unexpected(std::string("không mở được file"));
  cf.file_->seekg(0, std::ios::end);
  auto end = cf.file_->tellg();
  // tellg gives -1 on failure; that is taken as size 0, which cannot pass the size test below.
  cf.file_size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;

  char header[512];
  if (read_at(*cf.file_, 0, header, sizeof header) != sizeof header ||
      std::string_view(header, 8) != COMPOUND_FILE_MAGIC) {
    return std::unexpected(std::string("file không phải bảng tính XLS hợp lệ"));
  }
  // The sector size as a power of two: 9 means 512 bytes and 12 means 4096. The field at 0x20 is
  // the same for small sectors, and 6 gives the 64 of MINI_SECTOR.
  std::uint16_t shift = le_u16(header + 0x1E);
  if (le_u16(header + 0x1C) != 0xFFFE || (shift != 9 && shift != 12) ||
      le_u16(header + 0x20) != 6) {
    return damaged("phần đầu của file không hợp lệ");
  }
  cf.sector_size_ = 1u << shift;
  if (cf.file_size_ <= cf.sector_size_) return truncated();
  // Subtracting 1 before the division counts a partly filled last sector. With 512-byte sectors,
  // 1536 bytes give 2 and 1537 give 3.
  std::uint64_t sectors = (cf.file_size_ - 1) / cf.sector_size_;  // the header takes the first
  cf.sector_count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, 0xFFFFFFFA));
  cf.mini_cutoff_ = le_u32(header + 0x38);
  // With the cut-off fixed, a stream that root_stream() loads into memory is under 4096 bytes.
  if (cf.mini_cutoff_ != 4096) return damaged("phần đầu của file không hợp lệ");
  cf.first_mini_fat_ = le_u32(header + 0x3C);
  cf.mini_fat_sectors_ = le_u32(header + 0x40);

  // The sector table only needs to cover the sectors that are in the file;
  // a claim of more is not followed.
  std::uint32_t per_sector = cf.sector_size_ / 4;
  // Rounded up: a 512-byte table sector describes 128 sectors, so 300 sectors need 3 of them.
  std::uint64_t needed = (std::uint64_t{cf.sector_count_} + per_sector - 1) / per_sector;
  std::uint64_t wanted = std::min<std::uint64_t>(le_u32(header + 0x2C), needed);
  std::vector<std::uint32_t> fat_sectors;
  for (std::uint32_t i = 0; i < HEADER_FAT_SLOTS && fat_sectors.size() < wanted; ++i) {
    fat_sectors.push_back(le_u32(header + 0x4C + 4 * i));
  }
  std::string buffer(cf.sector_size_, '\0');
  std::uint32_t difat = le_u32(header + 0x44);
  // Table sectors beyond the header's 109 are listed in a chain of extra sectors, each holding
  // per_sector - 1 numbers and, in its last slot, the next link. With no more than 109 wanted the
  // loop is not entered and the link is not looked at. The hop limit bounds a chain that returns
  // to itself.
  for (std::uint32_t hops = 0; fat_sectors.size() < wanted; ++hops) {
    if (difat >= cf.sector_count_ || hops >= cf.sector_count_) {
      return damaged("bảng cấp phát sector không đầy đủ");
    }
    if (auto read = cf.read_sector(difat, buffer.data()); !read)
      return std::unexpected(read.error());
    for (std::uint32_t i = 0; i + 1 < per_sector && fat_sectors.size() < wanted; ++i) {
      fat_sectors.push_back(le_u32(buffer.data() + 4 * i));
    }
    difat = le_u32(buffer.data() + 4 * (per_sector - 1));
  }
  // fat_[n] holds the number of the sector that follows sector n in its chain.
  cf.fat_.reserve(fat_sectors.size() * per_sector);
  for (std::uint32_t sector : fat_sectors) {
    if (sector >= cf.sector_count_) return damaged("bảng cấp phát sector trỏ ra ngoài file");
    if (auto read = cf.read_sector(sector, buffer.data()); !read)
      return std::unexpected(read.error());
    for (std::uint32_t i = 0; i < per_sector; ++i) cf.fat_.push_back(le_u32(buffer.data() + 4 * i));
  }

  if (auto loaded = cf.load_directory(le_u32(header + 0x30)); !loaded) {
    return std::unexpected(loaded.error());
  }
  return cf;
}

// A sector whose end lies past the end of the file reads as zeros there:
// some writers leave the last sector short.
std::expected<void, std::string> CompoundFile::read_sector(std::uint32_t sector, char* out) {
  if (sector >= sector_count_) return damaged("sector nằm ngoài file");
  std::size_t got = read_at(*file_, (std::uint64_t{sector} + 1) * sector_size_, out, sector_size_);
  // Callers reuse one buffer, so without this the rest of a short sector would show data of the
  // sector read before.
  std::memset(out + got, 0, sector_size_ - got);
  return {};
}

// The sectors of a stream of `bytes` bytes, or, when `bytes` is none, of a
// stream that runs to the end-of-chain mark (the directory).
std::expected<std::vector<std::uint32_t>, std::string> CompoundFile::chain(
    std::uint32_t start, std::uint64_t bytes) const {
  std::vector<std::uint32_t> sectors;
  bool to_end = bytes == UINT64_MAX;
  // Rounded up to whole sectors: 5000 bytes in 512-byte sectors take 10. For a chain without a
  // known size, the number of sectors in the file is the limit.
  std::uint64_t count = to_end ? sector_count_ : (bytes + sector_size_ - 1) / sector_size_;
  // Tested before the reserve below, so a false size cannot ask for a huge block of memory.
  if (count > sector_count_) return damaged("một luồng dữ liệu dài hơn cả file");
  sectors.reserve(to_end ? 0 : static_cast<std::size_t>(count));
  std::uint32_t sector = start;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (to_end && sector == END_OF_CHAIN) return sectors;
    // The table can describe fewer sectors than the file holds, so both limits are needed.
    if (sector >= sector_count_ || sector >= fat_.size()) {
      return damaged("chuỗi sector trỏ ra ngoài file");
    }
    sectors.push_back(sector);
    sector = fat_[sector];
  }
  // After as many steps as there are sectors, a chain without an end mark must have visited one
  // twice. A stream of known size simply stops after its last sector, whatever the table says
  // next.
  if (to_end && sector != END_OF_CHAIN) return damaged("chuỗi sector bị lặp vòng");
  return sectors;
}

std::expected<void, std::string> CompoundFile::load_directory(std::uint32_t first_sector) {
  auto sectors = chain(first_sector, UINT64_MAX);
  if (!sectors) return std::unexpected(sectors.error());
  // Wrapping the chain in a stream lets entries be read by plain offset, wherever their sectors
  // lie.
  CompoundStream directory;
  directory.file_ = file_;
  directory.sector_size_ = sector_size_;
  directory.size_ = std::uint64_t{sectors->size()} * sector_size_;
  directory.sectors_ = std::move(*sectors);
  std::uint64_t count = directory.size_ / ENTRY_SIZE;
  if (count == 0) return damaged("thư mục của file trống");

  // Only the root and the entries under it are needed: read them by walking
  // the root's tree of children, each entry at most once.
  std::vector<bool> seen(static_cast<std::size_t>(count));
  auto read_entry = [&](std::uint32_t index) -> std::expected<Entry, std::string> {
    char raw[ENTRY_SIZE];
    if (auto read = directory.read(std::uint64_t{index} * ENTRY_SIZE, raw, ENTRY_SIZE); !read) {
      return std::unexpected(read.error());
    }
    Entry entry;
    // The name field has 64 bytes, so a larger stored length would run into the fields behind it.
    // At the limit, 32 units less the terminating zero leave 31.
    std::uint16_t name_bytes = std::min<std::uint16_t>(le_u16(raw + 0x40), 64);
    std::size_t units = name_bytes / 2;
    if (units > 0) --units;  // the stored length counts the terminating zero
    append_utf16le_as_utf8(entry.name, reinterpret_cast<const unsigned char*>(raw), units);
    entry.type = static_cast<std::uint8_t>(raw[0x42]);
    entry.left = le_u32(raw + 0x44);
    entry.right = le_u32(raw + 0x48);
    entry.child = le_u32(raw + 0x4C);
    entry.start = le_u32(raw + 0x74);
    // Small-sector files keep only 32 bits of the size; the high half may be garbage.
    entry.size = le_u32(raw + 0x78);
    if (sector_size_ > 512) entry.size |= std::uint64_t{le_u32(raw + 0x7C)} << 32;
    return entry;
  };
  auto root = read_entry(0);
  if (!root) return std::unexpected(root.error());
  if (root->type != ROOT) return damaged("thư mục của file không có gốc");
  // The root must stay at index 0, where read_small_stream() looks for it.
  entries_.push_back(*root);
  seen[0] = true;
  // A stack of its own instead of recursion, so a very deep tree cannot use up the call stack.
  std::vector<std::uint32_t> pending = {root->child};
  while (!pending.empty()) {
    std::uint32_t index = pending.back();
    pending.pop_back();
    if (index == NO_ENTRY) continue;
    // An entry reached twice means the links form a loop or join; refusing it guarantees that the
    // walk ends.
    if (index >= count || seen[index]) return damaged("thư mục của file bị hỏng");
    seen[index] = true;
    auto entry = read_entry(index);
    if (!entry) return std::unexpected(entry.error());
    // Siblings are followed whatever the entry's type, but its child is not, so the contents of a
    // nested storage stay out of the list.
    pending.push_back(entry->left);
    pending.push_back(entry->right);
    if (entry->type == STREAM || entry->type == STORAGE) {
      // The index into entries_, not the entry's number in the directory, since unused entries are
      // left out.
      root_children_.push_back(static_cast<std::uint32_t>(entries_.size()));
      entries_.push_back(std::move(*entry));
    }
  }
  return {};
}

// A storage counts as well as a stream here, while root_stream() accepts streams only, so a true
// result does not promise a stream.
bool CompoundFile::has_root_entry(std::string_view name) const {
  return std::ranges::any_of(
      root_children_, [&](std::uint32_t i) { return same_ascii_name(entries_[i].name, name); });
}

std::expected<std::optional<CompoundStream>, std::string> CompoundFile::root_stream(
    std::string_view name) {
  for (std::uint32_t i : root_children_) {
    const Entry& entry = entries_[i];
    if (entry.type != STREAM || !same_ascii_name(entry.name, name)) continue;
    CompoundStream stream;
    stream.file_ = file_;
    stream.sector_size_ = sector_size_;
    stream.size_ = entry.size;
    // The size alone decides how start is to be read: as a small sector inside the root's stream,
    // or as a sector of the file.
    if (entry.size < mini_cutoff_) {
      auto bytes = read_small_stream(entry);
      if (!bytes) return std::unexpected(bytes.error());
      stream.small_ = std::move(*bytes);
      stream.in_memory_ = true;
    } else {
      auto sectors = chain(entry.start, entry.size);
      if (!sectors) return std::unexpected(sectors.error());
      stream.sectors_ = std::move(*sectors);
    }
    return stream;
  }
  // Absence is a normal result and kept apart from an error, which means the stream was found but
  // could not be resolved.
  return std::nullopt;
}

// A stream under the cut-off lives in 64-byte sectors inside the root's own
// stream, chained by the mini sector table; it is small, so it is read whole.
std::expected<std::string, std::string> CompoundFile::read_small_stream(const Entry& entry) {
  // The root's own start and size describe the container that holds the small sectors.
  auto container = chain(entries_[0].start, entries_[0].size);
  if (!container) return std::unexpected(container.error());
  CompoundStream mini;
  mini.file_ = file_;
  mini.sector_size_ = sector_size_;
  mini.size_ = entries_[0].size;
  mini.sectors_ = std::move(*container);
  // The small-sector table is itself stored in ordinary sectors, so fat_ leads to it.
  auto table_sectors = chain(first_mini_fat_, std::uint64_t{mini_fat_sectors_} * sector_size_);
  if (!table_sectors) return std::unexpected(table_sectors.error());
  CompoundStream table;
  table.file_ = file_;
  table.sector_size_ = sector_size_;
  table.size_ = std::uint64_t{table_sectors->size()} * sector_size_;
  table.sectors_ = std::move(*table_sectors);

  std::string bytes(static_cast<std::size_t>(entry.size), '\0');
  std::uint32_t sector = entry.start;
  for (std::size_t at = 0; at < bytes.size(); at += MINI_SECTOR) {
    std::size_t take = std::min<std::size_t>(MINI_SECTOR, bytes.size() - at);
    if (auto read = mini.read(std::uint64_t{sector} * MINI_SECTOR, bytes.data() + at, take);
        !read) {
      return damaged("luồng nhỏ trỏ ra ngoài vùng chứa của nó");
    }
    // The last piece needs no successor, so its table entry is not read. 150 bytes take pieces of
    // 64, 64 and 22 with two lookups. The stream's size bounds the loop, so a looping table cannot
    // keep it running.
    if (at + MINI_SECTOR >= bytes.size()) break;
    char next[4];
    if (auto read = table.read(std::uint64_t{sector} * 4, next, 4); !read) {
      return damaged("bảng sector nhỏ không đầy đủ");
    }
    sector = le_u32(next);
  }
  return bytes;
}

}  // namespace lumetra::sheets
