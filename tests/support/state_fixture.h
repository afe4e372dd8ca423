#pragma once
// A started application on a fresh data root, and rows to put in its database:
// what the state, access and recovery tests share.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "state/app_state.h"
#include "support/temp_dir.h"

namespace lumetra::testing {

// FFmpeg that cannot be found: encoder detection then costs nothing.
inline const std::filesystem::path MISSING_TOOL = "/nonexistent/lumetra-test/ffmpeg";

// build_app_state on <temp>/Corvantis; fails the test when the start-up fails.
class StartedApp {
 public:
  explicit StartedApp(std::filesystem::path ffprobe = MISSING_TOOL,
                      std::filesystem::path ffmpeg = MISSING_TOOL);
  state::AppState& state() { return *state_; }
  const std::filesystem::path& data_root() const { return data_root_; }
  const std::filesystem::path& temp_root() const { return state_->settings.storage.temp_root; }
  const std::filesystem::path& video_root() const { return state_->settings.storage.video_root; }

 private:
  TempDir dir_;
  std::filesystem::path data_root_;
  std::optional<state::AppState> state_;
};

struct SessionRow {
  std::string id;
  std::string status = "Recording";
  std::string workstation_code = "BAN01";
  std::string employee_code = "NV01";
  std::string tracking_code = "SPX123";
  std::string started_at = "1734567890";
  std::optional<std::string> camera1_source_path = std::nullopt;
  std::optional<std::string> camera2_source_path = std::nullopt;
  std::optional<std::string> final_video_path = std::nullopt;
};

struct JobRow {
  std::string id;
  std::string session_id;
  std::string status = "PENDING";
  std::int64_t attempts = 0;
  std::optional<std::string> started_at = std::nullopt;
  std::optional<std::string> error_code = std::nullopt;
};

// Each fails the running test on a database error.
void insert_employee(const db::Pool& pool, const std::string& code, const std::string& role,
                     bool active = true);
// Inserts the session's employee first when it does not exist yet.
void insert_session(const db::Pool& pool, const SessionRow& session);
void insert_job(const db::Pool& pool, const JobRow& job);

std::string text_column(const db::Pool& pool, const std::string& sql, const std::string& id);
std::optional<std::string> optional_text_column(const db::Pool& pool, const std::string& sql,
                                                const std::string& id);
std::int64_t count_rows(const db::Pool& pool, const std::string& sql);

}  // namespace lumetra::testing
