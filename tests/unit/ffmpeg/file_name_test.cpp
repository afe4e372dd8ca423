/*
 * Runs a table of raw names through sanitize_file_component and compares each result exactly, from
 * names that end up empty to reserved device names.
 */
#include "infrastructure/ffmpeg/file_name.h"

#include <gtest/gtest.h>

namespace {

// Replacement is one for one, so six bad characters give six underscores, while trailing dots and
// spaces are dropped. A reserved name is matched in any case and up to the dot: "con.txt" gains a
// prefix, "CON .x" does not.
TEST(SanitizeFileComponent, Table) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", "_"},
      {"...", "_"},
      {"   ", "_"},
      {"..", "_"},
      {"a?b:", "a_b_"},
      {"SPX 12/34", "SPX 12_34"},
      {"A\tB", "A_B"},
      {std::string("x\0y", 3), "x_y"},
      {"a\x7F"
       "b",
       "a_b"},
      {R"(q"*<>\|z)", "q______z"},
      {"ab. .", "ab"},
      {"nul.", "_nul"},
      {"COM1.log", "_COM1.log"},
      {"con.txt", "_con.txt"},
      {"Lpt3", "_Lpt3"},
      {"Aux", "_Aux"},
      {"com10", "com10"},
      {"COM0", "COM0"},
      {"aux1", "aux1"},
      {"CON .x", "CON .x"},
      {".hidden", ".hidden"},
      {" lead", " lead"},
      {"M\xC3\x83"
       "01",
       "M\xC3\x83"
       "01"},
      {"c\xC2\x85"
       "d",
       "c\xC2\x85"
       "d"},  // U+0085 is not an ASCII control character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lumetra::ffmpeg::sanitize_file_component(c.in), c.out) << "input: " << c.in;
  }
}

}  // namespace
