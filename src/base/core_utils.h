#pragma once
// Small helpers that every subsystem shares: the stored time text, user
// messages for internal error keys and the recording status event. Free space
// and path containment are platform layers (platform/disk_space.h,
// platform/storage_path.h).

#include <expected>
#include <string>
#include <string_view>

namespace lumetra::base {

// The current time as the decimal text of whole Unix seconds (UTC), the form of
// every time column and time field on the wire.
std::string current_timestamp();

// The text that the settings, employee and backup commands return for an
// internal error key: "camera", "backup", "settings", "unauthorized"; any other
// key (compared exactly) gets the storage message.
std::string_view user_message_for_code(std::string_view code);

inline constexpr std::string_view RECORDING_STATUS_EVENT = "recording://status";

// The shell's side of events: sends one named event with its payload (compact
// JSON text) to every listener in every window. Tests use a recording fake.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual std::expected<void, std::string> emit(std::string_view event,
                                                std::string_view payload_json) = 0;
};

// Sends `recording://status` with {sessionId, status, message}. An emit error
// is dropped: the caller's command still succeeds.
void emit_recording_status(EventEmitter& emitter, std::string_view session_id,
                           std::string_view status, std::string_view message);

}  // namespace lumetra::base
