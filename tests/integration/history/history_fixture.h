#pragma once
// A started application with sessions whose every column the history
// commands read can be chosen, and the signed-in employee set directly.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/state_fixture.h"
#include "support/wait.h"

namespace lumetra::testing {

struct HistoryRow {
  std::string id;
  std::string status = "Completed";
  std::string tracking_code = "SPX1";
  std::string employee_code = "NV01";
  std::string workstation_code = "BAN01";
  std::string started_at = "1700000000";
  std::optional<std::string> ended_at = std::nullopt;
  std::optional<std::string> final_video_path = std::nullopt;
  std::optional<std::int64_t> duration_ms = std::nullopt;
  std::optional<std::int64_t> file_size_bytes = std::nullopt;
  std::string storage_status = "Local";
  bool is_protected = false;
  std::optional<std::string> camera1_source_path = std::nullopt;
  std::optional<std::string> camera2_source_path = std::nullopt;
  std::optional<std::string> error_code = std::nullopt;
};

// An `xdg-open` first on PATH for the test's lifetime that appends each
// argument it gets, one per line, to a log file.
class StandInOpener {
 public:
  StandInOpener() {
    const auto script = dir_.path() / "xdg-open";
    write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                           log().string() + "'; done\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    previous_ = path ? path : "";
    setenv("PATH", (dir_.path().string() + ":" + previous_).c_str(), 1);
  }
  ~StandInOpener() { setenv("PATH", previous_.c_str(), 1); }

  std::filesystem::path log() const { return dir_.path() / "opened.log"; }
  // What the opener has written once it has run (the program does not wait
  // for it): the program passes one argument, so a whole line.
  std::string wait_for_arguments() const {
    std::string text;
    wait_until([&] {
      text = std::filesystem::exists(log()) ? read_file(log()) : "";
      return text.ends_with('\n');
    });
    return text;
  }

 private:
  TempDir dir_;
  std::string previous_;
};

// Makes every audit insert fail, as a full disk or a broken file would.
inline void break_audit_trail(const db::Pool& pool) {
  auto created = pool.execute_batch(
      "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, "
      "'refused'); END;");
  ASSERT_TRUE(created.has_value()) << created.error().message;
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    insert_employee(pool(), "AD01", "admin");
    insert_employee(pool(), "QL01", "manager");
    insert_employee(pool(), "NV01", "packer");
  }

  state::AppState& state() { return app_.state(); }
  const db::Pool& pool() { return app_.state().pool; }
  void sign_in(const std::string& code) { state().signed_in_employee->sign_in(code); }

  void insert(const HistoryRow& r) {
    auto inserted = pool().execute(
        "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
        "workstation_code, status, started_at, ended_at, camera1_source_path, "
        "camera2_source_path, final_video_path, duration_ms, file_size_bytes, storage_status, "
        "is_protected, error_code, error_message, created_at, updated_at) VALUES (?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '1')",
        {r.id, "req-" + r.id, r.tracking_code, r.employee_code, r.workstation_code, r.status,
         r.started_at, r.ended_at, r.camera1_source_path, r.camera2_source_path, r.final_video_path,
         r.duration_ms, r.file_size_bytes, r.storage_status, r.is_protected, r.error_code,
         r.error_code});
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
  }

  std::int64_t audit_rows(const std::string& action) {
    return count_rows(pool(), "SELECT count(*) FROM audit_events WHERE action = '" + action + "'");
  }

  StartedApp app_;
};

}  // namespace lumetra::testing
