#include <gtest/gtest.h>

#include "application/cameras/cameras.h"

namespace lumetra::application {
namespace {

TEST(CameraHelpers, Base64) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
      {std::string_view("\0\0", 2), "AAA="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(encode_base64(bytes), text);
  EXPECT_EQ(jpeg_data_url(""), "data:image/jpeg;base64,");
}

TEST(CameraHelpers, SessionErrorMessage) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"not retryable", "Phiên này chưa thể thử xử lý lại."},
      {"UNAUTHORIZED", "UNAUTHORIZED"},
      {"unauthorized", "Không thể hoàn thành thao tác lưu trữ."},
      {"", "Không thể hoàn thành thao tác lưu trữ."},
      {"storage", "Không thể hoàn thành thao tác lưu trữ."},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(session_error_message(error), message);
}

}  // namespace
}  // namespace lumetra::application
