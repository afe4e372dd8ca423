#include "base/core_utils.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"

namespace lumetra::base {

std::string current_timestamp() {
  return timestamp_text(system_clock());
}

std::string_view user_message_for_code(std::string_view code) {
  if (code == "camera") return "Camera đã bật phải dùng một độ phân giải/FPS mà thiết bị hỗ trợ.";
  if (code == "backup") return "Không thể tạo backup database.";
  if (code == "settings") {
    return "Cấu hình không hợp lệ. Kiểm tra mã bàn, camera 1, thư mục lưu và giới hạn dung lượng.";
  }
  if (code == "unauthorized") return "UNAUTHORIZED";
  return "Không thể truy cập dữ liệu ứng dụng.";
}

void emit_recording_status(EventEmitter& emitter, std::string_view session_id,
                           std::string_view status, std::string_view message) {
  nlohmann::ordered_json payload;
  payload["sessionId"] = session_id;
  payload["status"] = status;
  payload["message"] = message;
  // Invalid UTF-8 in a message must not throw out of a call that cannot fail.
  const std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  try {
    (void)emitter.emit(RECORDING_STATUS_EVENT, text);
  } catch (...) {
    // The event is a notification only; its loss must not fail the command.
  }
}

}  // namespace lumetra::base
