/*
 * Reads glyph sizes from a font through FreeType and adds them up into a generous estimate of a
 * text's width and height. Loading fills a table keyed by code point and one kerning figure;
 * measuring looks each character up there and falls back to fixed bounds for what the table lacks.
 * An object with an empty table therefore answers with those bounds alone.
 */
#include "infrastructure/ffmpeg/font_metrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <vector>

#include "base/utf8.h"

namespace lumetra::ffmpeg {
namespace {

constexpr GlyphMetrics CONSERVATIVE_GLYPH{1.0, -0.5, 1.2};

// Besides printable ASCII, the letters of "Mã đơn hàng" that ASCII lacks.
constexpr std::u32string_view LABEL_LETTERS = U"ãđơà";

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

}  // namespace

FontMetrics FontMetrics::conservative() {
  return FontMetrics{};
}

std::expected<FontMetrics, std::string> FontMetrics::load(const std::filesystem::path& font) {
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) return std::unexpected("freetype unavailable");
  LibraryHandle library(raw_library);
  FT_Face raw_face = nullptr;
  if (FT_New_Face(library.get(), font.c_str(), 0, &raw_face) != 0) {
    return std::unexpected("font file unreadable");
  }
  // Declared after the library handle so that it is destroyed first: FT_Done_FreeType also frees
  // the library's faces, and releasing the face after that would touch freed memory.
  FaceHandle face(raw_face);
  // The figures below are divided by this value, which is 0 in a font without scalable outlines.
  if (face->units_per_EM == 0) return std::unexpected("font has no outline units");
  const double em = face->units_per_EM;

  std::vector<char32_t> characters;
  for (char32_t c = 0x20; c < 0x7F; ++c) characters.push_back(c);
  characters.insert(characters.end(), LABEL_LETTERS.begin(), LABEL_LETTERS.end());

  FontMetrics metrics;
  std::vector<FT_UInt> indices;
  for (char32_t c : characters) {
    // A character the font lacks gets index 0 and is measured as the font's missing-glyph shape.
    const FT_UInt index = FT_Get_Char_Index(face.get(), c);
    // Unscaled loading gives font units, so no pixel size has to be set: an advance of 1024 in a
    // font of 2048 units per em is 0.5. A glyph that fails to load stays out of the table and
    // later counts as the conservative one.
    if (FT_Load_Glyph(face.get(), index, FT_LOAD_NO_SCALE) != 0) continue;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    metrics.glyphs_[c] = {
        .advance = static_cast<double>(face->glyph->advance.x) / em,
        .y_min = static_cast<double>(m.horiBearingY - m.height) / em,
        .y_max = static_cast<double>(m.horiBearingY) / em,
    };
    indices.push_back(index);
  }
  if (FT_HAS_KERNING(face.get())) {
    for (FT_UInt left : indices) {
      for (FT_UInt right : indices) {
        FT_Vector delta{};
        if (FT_Get_Kerning(face.get(), left, right, FT_KERNING_UNSCALED, &delta) != 0) continue;
        // The maximum starts from 0, so pairs that only move closer together never reduce a
        // measured width.
        metrics.largest_kerning_ =
            std::max(metrics.largest_kerning_, static_cast<double>(delta.x) / em);
      }
    }
  }
  return metrics;
}

GlyphMetrics FontMetrics::glyph(char32_t c) const {
  const auto found = glyphs_.find(c);
  return found == glyphs_.end() ? CONSERVATIVE_GLYPH : found->second;
}

TextExtent FontMetrics::measure(std::string_view utf8) const {
  TextExtent extent;
  // Both bounds start at the baseline, so the span includes it: glyphs reaching from 0.1 to 0.7
  // give a height of 0.7, not 0.6, and an empty text gives 0.
  double y_min = 0;
  double y_max = 0;
  for (char32_t c : base::code_points(utf8)) {
    const GlyphMetrics g = glyph(c);
    if (extent.glyphs > 0) extent.width_em += largest_kerning_;
    extent.width_em += g.advance;
    y_min = std::min(y_min, g.y_min);
    y_max = std::max(y_max, g.y_max);
    ++extent.glyphs;
  }
  extent.height_em = y_max - y_min;
  return extent;
}

char FontMetrics::widest_of(std::string_view candidates) const {
  char widest = candidates.empty() ? ' ' : candidates.front();
  for (char c : candidates) {
    if (glyph(static_cast<unsigned char>(c)).advance >
        glyph(static_cast<unsigned char>(widest)).advance) {
      widest = c;
    }
  }
  return widest;
}

}  // namespace lumetra::ffmpeg
