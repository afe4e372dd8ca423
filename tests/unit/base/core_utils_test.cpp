#include "base/core_utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumetra::base {
namespace {

long long now_seconds() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
      .time_since_epoch()
      .count();
}

TEST(CurrentTimestamp, IsUnixSecondsTextWhateverTheTimeZone) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  for (const char* zone : {"UTC", "Asia/Ho_Chi_Minh", "America/Los_Angeles"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    const long long before = now_seconds();
    const std::string text = current_timestamp();
    const long long after = now_seconds();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    EXPECT_NE(text.front(), '0');
    const long long value = std::stoll(text);
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
  }
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(UserMessageForCode, MapsKeysExactly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"camera", "Camera đã bật phải dùng một độ phân giải/FPS mà thiết bị hỗ trợ."},
      {"backup", "Không thể tạo backup database."},
      {"settings",
       "Cấu hình không hợp lệ. Kiểm tra mã bàn, camera 1, thư mục lưu và giới hạn dung lượng."},
      {"unauthorized", "UNAUTHORIZED"},
      {"storage", "Không thể truy cập dữ liệu ứng dụng."},
      {"Settings", "Không thể truy cập dữ liệu ứng dụng."},
      {" camera", "Không thể truy cập dữ liệu ứng dụng."},
      {"", "Không thể truy cập dữ liệu ứng dụng."},
  };
  for (const auto& [key, text] : cases) {
    EXPECT_EQ(user_message_for_code(key), text) << "key '" << key << "'";
  }
}

class RecordingEmitter : public EventEmitter {
 public:
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload) override {
    events.emplace_back(std::string(event), std::string(payload));
    if (fail == 1) return std::unexpected(std::string("window gone"));
    if (fail == 2) throw std::runtime_error("shell broke");
    return {};
  }
  int fail = 0;
  std::vector<std::pair<std::string, std::string>> events;
};

TEST(EmitRecordingStatus, SendsTheStatusEventToTheShell) {
  RecordingEmitter emitter;
  emit_recording_status(emitter, "0b1c", "Processing", "Đang xử lý \"video\"");
  ASSERT_EQ(emitter.events.size(), 1u);
  EXPECT_EQ(emitter.events[0].first, "recording://status");
  EXPECT_EQ(emitter.events[0].second,
            R"({"sessionId":"0b1c","status":"Processing","message":"Đang xử lý \"video\""})");
}

TEST(EmitRecordingStatus, NeverFailsItsCaller) {
  RecordingEmitter emitter;
  emitter.fail = 1;
  emit_recording_status(emitter, "s", "Completed", "ok");
  emitter.fail = 2;
  EXPECT_NO_THROW(emit_recording_status(emitter, "s", "Completed", "bad \xff utf-8"));
  EXPECT_EQ(emitter.events.size(), 2u);
}

}  // namespace
}  // namespace lumetra::base
