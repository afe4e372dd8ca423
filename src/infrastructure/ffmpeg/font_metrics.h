#pragma once
// How wide and how high a line of the overlay font will be once FFmpeg's
// drawtext lays it out. drawtext can only tell a text's size while it draws,
// so the overlay is placed from the font's own figures, read here with the
// same FreeType library that drawtext renders with. All figures are in em
// (multiples of the font size) and err on the large side.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace lumetra::ffmpeg {

// One glyph in em: its advance and how far it reaches above and below the baseline.
struct GlyphMetrics {
  double advance = 0;
  double y_min = 0;
  double y_max = 0;
};

// One line at font size 1: drawtext's text_w is at most width_em, its text_h
// at most height_em, before the rounding to whole pixels of each glyph.
struct TextExtent {
  double width_em = 0;
  double height_em = 0;
  std::size_t glyphs = 0;
};

class FontMetrics {
 public:
  // Bounds that hold for ordinary fonts, for when the font file cannot be
  // read: no glyph wider than 1 em, none reaching beyond 1.2 em up or 0.5 em down.
  static FontMetrics conservative();

  // The glyphs of printable ASCII and of the overlay's Vietnamese label, with
  // the font's largest kerning between any two of them.
  static std::expected<FontMetrics, std::string> load(const std::filesystem::path& font);

  // Advances summed (plus the largest kerning between each pair), and the
  // span from the lowest to the highest glyph of the text. A character the
  // font was not read for counts as the conservative glyph.
  TextExtent measure(std::string_view utf8) const;

  // The character of `candidates` with the largest advance (the first of equals).
  char widest_of(std::string_view candidates) const;

  void set_glyph(char32_t c, GlyphMetrics metrics) { glyphs_[c] = metrics; }
  void set_largest_kerning(double em) { largest_kerning_ = em; }

 private:
  GlyphMetrics glyph(char32_t c) const;

  std::map<char32_t, GlyphMetrics> glyphs_;
  double largest_kerning_ = 0;
};

}  // namespace lumetra::ffmpeg
