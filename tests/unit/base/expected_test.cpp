#include "base/expected.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::expected<int, std::string> parse_positive(int v) {
  if (v <= 0) return lumetra::base::fail(std::string("not positive"));
  return v;
}

std::expected<int, std::string> doubled(int v) {
  LUMETRA_TRY(int checked, parse_positive(v));
  return checked * 2;
}

std::expected<void, std::string> checked_only(int v) {
  LUMETRA_TRY_VOID(parse_positive(v));
  return {};
}

TEST(Expected, TryPassesValuesAndErrorsThrough) {
  EXPECT_EQ(doubled(4).value(), 8);
  EXPECT_EQ(doubled(-1).error(), "not positive");
  EXPECT_TRUE(checked_only(1).has_value());
  EXPECT_EQ(checked_only(0).error(), "not positive");
}

}  // namespace
