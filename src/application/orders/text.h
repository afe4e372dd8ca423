#pragma once
// The Unicode text rules of order files: tracking codes are trimmed and
// upper-cased with full case mapping (so "ß" becomes "SS"), headers become
// plain keys for matching.

#include <filesystem>
#include <string>
#include <string_view>

namespace lumetra::application {

// Trimmed (Unicode White_Space) and upper-cased with full Unicode case mapping.
std::string normalize_tracking_code(std::string_view text);

// Trimmed, lower-cased, Vietnamese letters without their marks, every run of
// other characters (blanks, punctuation, symbols) one blank: "Mã vận đơn" ->
// "ma van don", "order_sn" -> "order sn". Letters and digits of other scripts stay.
std::string normalize_header(std::string_view text);

// The last component of `path` as text, bytes that are not UTF-8 as U+FFFD;
// empty when the path has no last component (a bare root, or one that ends in "..").
std::string file_name_text(const std::filesystem::path& path);

}  // namespace lumetra::application
