#include "infrastructure/ffmpeg/text.h"

#include <cstdint>

#include "base/text.h"

namespace lumetra::ffmpeg {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Decodes the code point at `at` of valid UTF-8 and advances past it.
char32_t next_code_point(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (at + length > text.size()) length = 1;
  char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
  at += length;
  return c;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    int needed = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead == 0xE0) {
      needed = 2, low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      needed = 2;
    } else if (lead == 0xED) {
      needed = 2, high = 0x9F;
    } else if (lead == 0xF0) {
      needed = 3, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      needed = 3;
    } else if (lead == 0xF4) {
      needed = 3, high = 0x8F;
    } else {
      out.append(REPLACEMENT);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool valid = true;
    for (int k = 0; k < needed; ++k, ++j) {
      if (j >= bytes.size()) {
        valid = false;
        break;
      }
      const uint8_t next = static_cast<uint8_t>(bytes[j]);
      if (next < low || next > high) {
        valid = false;
        break;
      }
      low = 0x80;
      high = 0xBF;
    }
    if (valid) {
      out.append(bytes.substr(i, j - i));
    } else {
      out.append(REPLACEMENT);
    }
    i = j;
  }
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  size_t word_start = std::string_view::npos;
  while (at < text.size()) {
    const size_t here = at;
    const bool blank = base::is_white_space(next_code_point(text, at));
    if (blank && word_start != std::string_view::npos) {
      words.push_back(text.substr(word_start, here - word_start));
      word_start = std::string_view::npos;
    } else if (!blank && word_start == std::string_view::npos) {
      word_start = here;
    }
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::string path_argument(const std::filesystem::path& path) {
  return decode_utf8_lossy(path.native());
}

}  // namespace lumetra::ffmpeg
