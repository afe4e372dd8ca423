/*
 * Cuts text into lines or words in one pass over byte offsets. The results are views into the
 * caller's text, so they must not outlive it.
 */
#include "infrastructure/ffmpeg/text.h"

#include "base/text.h"
#include "base/utf8.h"

namespace lumetra::ffmpeg {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // The carriage return goes only if a line feed follows it: "a\r\nb\r" gives "a" and "b\r".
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
    const auto c = base::decode_utf8_char(text.substr(at));
    const bool blank = c && base::is_white_space(c->code_point);
    // A byte that does not decode counts as one non-blank byte, so the loop still advances and the
    // byte stays in its word.
    at += c ? c->length : 1;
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

}  // namespace lumetra::ffmpeg
