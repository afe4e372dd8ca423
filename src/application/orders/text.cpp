/*
 * Brings tracking codes, column headers and file names into the forms used for matching and
 * storing. Codes are trimmed and put in upper case; headers are trimmed, put in lower case,
 * stripped of Vietnamese marks and reduced to words with single spaces between them. Case mapping
 * takes a plain loop for ASCII text and ICU for the rest. Bytes that are not UTF-8 never cause an
 * error: a header treats them as a separator, a file name gets a replacement character.
 */
#include "application/orders/text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>

#include "base/text.h"

namespace lumetra::application {
namespace {

struct CaseMapClose {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// The root locale's case mapping: no language's special rules.
const UCaseMap* root_case_map() {
  // Opened on first use and then shared by all calls; C++ runs the initialisation of a local
  // static once, even with several threads.
  static const std::unique_ptr<UCaseMap, CaseMapClose> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapClose>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

using MapFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, MapFunction map) {
  // Case mapping can change the byte length, so the buffer starts with room to spare: 10 bytes of
  // text get 10 + 5 + 8 = 23.
  std::string out(text.size() + text.size() / 2 + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = map(root_case_map(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                         static_cast<int32_t>(text.size()), &status);
    // On overflow ICU returns the full length needed, so the second attempt has a buffer of the
    // right size. The status is reset for each attempt because ICU functions do nothing when
    // handed a failed one.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // If ICU fails, the text comes back with its case unchanged; callers get no sign of it.
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::string(text);
}

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  return map_case(text, ucasemap_utf8ToUpper);
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return map_case(text, ucasemap_utf8ToLower);
}

// The ASCII letter a Vietnamese letter (already lower case) folds to, or 0.
char fold_vietnamese(UChar32 c) {
  if (c < 0xE0) return 0;
  switch (c) {
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0x103:
      return 'a';
    case 0xE8:
    case 0xE9:
    case 0xEA:
      return 'e';
    case 0xEC:
    case 0xED:
    case 0x129:
      return 'i';
    case 0xF2:
    case 0xF3:
    case 0xF4:
    case 0xF5:
    case 0x1A1:
      return 'o';
    case 0xF9:
    case 0xFA:
    case 0x169:
    case 0x1B0:
      return 'u';
    case 0xFD:
      return 'y';
    case 0x111:
      return 'd';
    default:
      break;
  }
  // In this block the lower-case letters have odd code points and the capitals even ones. For
  // example 0x1EAD is odd and not above 0x1EB7, so it folds to a. The upper bounds must be tested
  // in ascending order.
  if (c >= 0x1EA1 && c <= 0x1EF9 && (c & 1)) {
    if (c <= 0x1EB7) return 'a';
    if (c <= 0x1EC7) return 'e';
    if (c <= 0x1ECB) return 'i';
    if (c <= 0x1EE3) return 'o';
    if (c <= 0x1EF1) return 'u';
    return 'y';
  }
  return 0;
}

// Wider than letters and decimal digits: a superscript two also counts, through U_OTHER_NUMBER.
bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::string normalize_tracking_code(std::string_view text) {
  return to_upper(base::trim_white_space(text));
}

// Lower case must come first, since fold_vietnamese knows only small letters. "Mã vận đơn" becomes
// "ma van don", and "SKU / Mã" becomes "sku ma".
std::string normalize_header(std::string_view text) {
  std::string lower = to_lower(base::trim_white_space(text));
  std::string out;
  out.reserve(lower.size());
  // Starting as if after a separator keeps a space from opening the result; the flag also turns a
  // run of separators into one space.
  bool after_separator = true;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(lower.size());
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(lower.data(), i, length, c);
    if (c < 0) {
      // Not UTF-8: treated like any other character that is no letter.
      c = 0xFFFD;
    }
    char folded = 0;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      folded = static_cast<char>(c);
    } else {
      folded = fold_vietnamese(c);
    }
    if (folded) {
      out += folded;
      // Letters and numbers of other scripts keep their own bytes, copied from the lower-case
      // text. ASCII letters and digits were handled above, so what is left of ASCII separates
      // words.
      after_separator = false;
    } else if (c >= 0x80 && is_alphanumeric(c)) {
      out.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
      after_separator = false;
    } else if (!after_separator) {
      out += ' ';
      after_separator = true;
    }
  }
  // A closing separator, like the colon of "Số lượng:", has left one space behind, which is
  // dropped to give "so luong".
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string file_name_text(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || name == "..") return {};
  // A path ending in a single dot is named after the directory before it: exports/. gives exports.
  // A lone dot has an empty parent and gives an empty name.
  if (name == ".") return file_name_text(path.parent_path());
  std::string out;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(name.size());
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(name.data(), i, length, c);
    if (c < 0) {
      // File names can hold arbitrary bytes, so each malformed sequence becomes U+FFFD and the
      // result is valid UTF-8.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(name, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

}  // namespace lumetra::application
