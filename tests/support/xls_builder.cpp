#include "support/xls_builder.h"

#include <cstring>
#include <stdexcept>

namespace lumetra::testing {
namespace {

constexpr std::uint32_t SECTOR = 512;
constexpr std::uint32_t MINI = 64;
constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint32_t FREE = 0xFFFFFFFF;
constexpr std::uint32_t FAT_SECTOR = 0xFFFFFFFD;

std::string cell_head(std::uint16_t row, std::uint16_t column) {
  return le16(row) + le16(column) + le16(15);
}

}  // namespace

std::u16string utf16_of(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    char32_t code;
    std::size_t length;
    if (c < 0x80) {
      code = c, length = 1;
    } else if (c < 0xE0) {
      code = c & 0x1F, length = 2;
    } else if (c < 0xF0) {
      code = c & 0x0F, length = 3;
    } else {
      code = c & 0x07, length = 4;
    }
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (text[i + k] & 0x3F);
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string le16(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string le32(std::uint32_t value) {
  return le16(static_cast<std::uint16_t>(value)) + le16(static_cast<std::uint16_t>(value >> 16));
}

std::string le64_double(double value) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &value, 8);
  return out;
}

std::string biff_record(std::uint16_t type, const std::string& payload) {
  return le16(type) + le16(static_cast<std::uint16_t>(payload.size())) + payload;
}

std::string biff_unicode(const std::string& text) {
  std::u16string units = utf16_of(text);
  bool wide = false;
  for (char16_t u : units) wide = wide || u > 0xFF;
  std::string out = le16(static_cast<std::uint16_t>(units.size())) + (wide ? '\x01' : '\x00');
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    if (wide) out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string BiffWorkbook::stream() const {
  std::string head = biff_record(0x0809, le16(version) + le16(0x0005) + std::string(12, '\0'));
  for (const auto& record : globals) head += record;
  std::string tail;
  for (const auto& record : after_sheet_list) tail += record;
  tail += biff_record(0x000A, "");
  std::string name("\x06\x00Orders", 8);  // 8-bit name of 6 characters
  std::size_t sheet_list = 4 + 6 + name.size();
  auto offset = static_cast<std::uint32_t>(head.size() + sheet_list + tail.size());
  std::string out = head + biff_record(0x0085, le32(offset) + std::string("\0\0", 2) + name) + tail;
  out += biff_record(0x0809, le16(version) + le16(0x0010) + std::string(12, '\0'));
  for (const auto& record : cells) out += record;
  out += biff_record(0x000A, "");
  return out;
}

std::string biff_number(std::uint16_t row, std::uint16_t column, double value) {
  return biff_record(0x0203, cell_head(row, column) + le64_double(value));
}

std::string biff_rk(std::uint16_t row, std::uint16_t column, std::uint32_t rk) {
  return biff_record(0x027E, cell_head(row, column) + le32(rk));
}

std::string biff_mulrk(std::uint16_t row, std::uint16_t first_column,
                       const std::vector<std::uint32_t>& rks) {
  std::string payload = le16(row) + le16(first_column);
  for (std::uint32_t rk : rks) payload += le16(15) + le32(rk);
  payload += le16(static_cast<std::uint16_t>(first_column + rks.size() - 1));
  return biff_record(0x00BD, payload);
}

std::string biff_label(std::uint16_t row, std::uint16_t column, const std::string& text) {
  return biff_record(0x0204, cell_head(row, column) + biff_unicode(text));
}

std::string biff_labelsst(std::uint16_t row, std::uint16_t column, std::uint32_t index) {
  return biff_record(0x00FD, cell_head(row, column) + le32(index));
}

std::string biff_boolerr(std::uint16_t row, std::uint16_t column, std::uint8_t value, bool error) {
  return biff_record(
      0x0205, cell_head(row, column) + static_cast<char>(value) + static_cast<char>(error ? 1 : 0));
}

std::vector<std::string> biff_sst(const std::vector<SstString>& strings, std::size_t max_payload) {
  std::vector<std::string> records;
  std::string payload = le32(static_cast<std::uint32_t>(strings.size())) +
                        le32(static_cast<std::uint32_t>(strings.size()));
  std::uint16_t type = 0x00FC;
  auto flush = [&] {
    records.push_back(biff_record(type, payload));
    type = 0x003C;
    payload.clear();
  };
  std::size_t parts = 0;
  for (const auto& entry : strings) {
    std::u16string units = utf16_of(entry.text);
    std::size_t header = 3 + (entry.runs ? 2 : 0) + (entry.phonetic_bytes ? 4 : 0);
    if (payload.size() + header + 2 > max_payload) flush();  // a header is never split
    auto choose_wide = [&](std::size_t at) { return (parts++ % 2 == 1) || units[at] > 0xFF; };
    bool wide = !units.empty() && choose_wide(0);
    std::uint8_t flags =
        (wide ? 0x01 : 0x00) | (entry.phonetic_bytes ? 0x04 : 0x00) | (entry.runs ? 0x08 : 0x00);
    payload += le16(static_cast<std::uint16_t>(units.size())) + static_cast<char>(flags);
    if (entry.runs) payload += le16(entry.runs);
    if (entry.phonetic_bytes) payload += le32(entry.phonetic_bytes);
    for (std::size_t at = 0; at < units.size();) {
      std::size_t width = wide ? 2 : 1;
      if (payload.size() + width > max_payload || (!wide && units[at] > 0xFF)) {
        flush();
        wide = choose_wide(at);
        payload += static_cast<char>(wide ? 1 : 0);
        continue;
      }
      payload += static_cast<char>(units[at] & 0xFF);
      if (wide) payload += static_cast<char>(units[at] >> 8);
      ++at;
    }
    std::string trailer = std::string(std::size_t{entry.runs} * 4, '\x01') +
                          std::string(entry.phonetic_bytes, '\x02');
    for (char c : trailer) {
      if (payload.size() + 1 > max_payload) flush();
      payload += c;
    }
  }
  flush();
  return records;
}

std::string build_compound_file(const std::vector<std::pair<std::string, std::string>>& streams) {
  std::vector<std::string> sectors;
  std::vector<std::uint32_t> fat;
  auto add_chain = [&](const std::string& bytes) -> std::uint32_t {
    if (bytes.empty()) return END_OF_CHAIN;
    auto start = static_cast<std::uint32_t>(sectors.size());
    for (std::size_t at = 0; at < bytes.size(); at += SECTOR) {
      std::string sector = bytes.substr(at, SECTOR);
      sector.resize(SECTOR, '\0');
      sectors.push_back(sector);
      fat.push_back(at + SECTOR < bytes.size() ? static_cast<std::uint32_t>(sectors.size())
                                               : END_OF_CHAIN);
    }
    return start;
  };

  std::string mini_stream, mini_fat;
  std::vector<std::uint32_t> starts;
  for (const auto& [name, bytes] : streams) {
    if (bytes.size() >= 4096) {
      starts.push_back(add_chain(bytes));
      continue;
    }
    auto first = static_cast<std::uint32_t>(mini_stream.size() / MINI);
    starts.push_back(bytes.empty() ? END_OF_CHAIN : first);
    for (std::size_t at = 0; at < bytes.size(); at += MINI) {
      std::string part = bytes.substr(at, MINI);
      part.resize(MINI, '\0');
      mini_stream += part;
      std::uint32_t index = first + static_cast<std::uint32_t>(at / MINI);
      mini_fat += le32(at + MINI < bytes.size() ? index + 1 : END_OF_CHAIN);
    }
  }
  std::uint32_t mini_start = add_chain(mini_stream);
  std::uint32_t mini_fat_start = add_chain(mini_fat);
  auto mini_fat_sectors = static_cast<std::uint32_t>((mini_fat.size() + SECTOR - 1) / SECTOR);

  auto entry = [](const std::string& name, std::uint8_t type, std::uint32_t right,
                  std::uint32_t child, std::uint32_t start, std::uint64_t size) {
    std::string out(128, '\0');
    std::u16string units = utf16_of(name);
    for (std::size_t i = 0; i < units.size() && i < 31; ++i) {
      out[2 * i] = static_cast<char>(units[i] & 0xFF);
      out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    out.replace(0x40, 2, le16(static_cast<std::uint16_t>((units.size() + 1) * 2)));
    out[0x42] = static_cast<char>(type);
    out[0x43] = 1;  // black
    out.replace(0x44, 4, le32(FREE));
    out.replace(0x48, 4, le32(right));
    out.replace(0x4C, 4, le32(child));
    out.replace(0x74, 4, le32(start));
    out.replace(0x78, 8, le32(static_cast<std::uint32_t>(size)) + le32(0));
    return out;
  };
  std::string directory =
      entry("Root Entry", 5, FREE, streams.empty() ? FREE : 1, mini_start, mini_stream.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    std::uint32_t right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : FREE;
    directory += entry(streams[i].first, 2, right, FREE, starts[i], streams[i].second.size());
  }
  std::uint32_t directory_start = add_chain(directory);

  // The sector table describes itself too.
  std::uint32_t fat_sectors = 1;
  while ((sectors.size() + fat_sectors) > fat_sectors * (SECTOR / 4)) ++fat_sectors;
  if (fat_sectors > 109) throw std::runtime_error("test compound file too large");
  auto first_fat = static_cast<std::uint32_t>(sectors.size());
  for (std::uint32_t i = 0; i < fat_sectors; ++i) fat.push_back(FAT_SECTOR);
  fat.resize(fat_sectors * (SECTOR / 4), FREE);
  for (std::uint32_t i = 0; i < fat_sectors; ++i) {
    std::string sector;
    for (std::uint32_t k = 0; k < SECTOR / 4; ++k) sector += le32(fat[i * (SECTOR / 4) + k]);
    sectors.push_back(sector);
  }

  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header += std::string(16, '\0');
  header += le16(0x3E) + le16(3) + le16(0xFFFE) + le16(9) + le16(6);
  header += std::string(6, '\0');
  header += le32(0) + le32(fat_sectors) + le32(directory_start) + le32(0) + le32(4096);
  header += le32(mini_fat_sectors ? mini_fat_start : END_OF_CHAIN) + le32(mini_fat_sectors);
  header += le32(END_OF_CHAIN) + le32(0);
  for (std::uint32_t i = 0; i < 109; ++i) header += le32(i < fat_sectors ? first_fat + i : FREE);
  std::string out = header;
  for (const auto& sector : sectors) out += sector;
  return out;
}

}  // namespace lumetra::testing
