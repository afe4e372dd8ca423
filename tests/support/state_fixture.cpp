#include "support/state_fixture.h"

#include <gtest/gtest.h>

#include "app/startup.h"

namespace lumetra::testing {

StartedApp::StartedApp(std::filesystem::path ffprobe, std::filesystem::path ffmpeg)
    : data_root_(dir_.path() / "Corvantis") {
  auto started = app::build_app_state(std::move(ffmpeg), std::move(ffprobe), data_root_);
  if (!started) {
    ADD_FAILURE() << "start-up failed: " << started.error().message;
    throw std::runtime_error(started.error().message);
  }
  state_.emplace(std::move(*started));
}

void insert_employee(const db::Pool& pool, const std::string& code, const std::string& role,
                     bool active) {
  auto inserted = pool.execute(
      "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, is_active, "
      "created_at) VALUES (?, ?, ?, 'not-a-hash', ?, ?, '1700000000')",
      {"emp-" + code, code, "Employee " + code, role, active});
  ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
}

void insert_session(const db::Pool& pool, const SessionRow& s) {
  auto known =
      pool.query_int64("SELECT count(*) FROM employees WHERE employee_code = ?", {s.employee_code});
  ASSERT_TRUE(known.has_value()) << known.error().message;
  if (*known == 0) insert_employee(pool, s.employee_code, "packer");
  auto inserted = pool.execute(
      "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
      "workstation_code, status, started_at, camera1_source_path, camera2_source_path, "
      "final_video_path, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1700000000', '1700000000')",
      {s.id, "req-" + s.id, s.tracking_code, s.employee_code, s.workstation_code, s.status,
       s.started_at, s.camera1_source_path, s.camera2_source_path, s.final_video_path});
  ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
}

void insert_job(const db::Pool& pool, const JobRow& j) {
  auto inserted = pool.execute(
      "INSERT INTO processing_jobs (id, session_id, job_type, status, attempts, started_at, "
      "error_code, created_at, updated_at) "
      "VALUES (?, ?, 'merge', ?, ?, ?, ?, '1700000000', '1700000000')",
      {j.id, j.session_id, j.status, j.attempts, j.started_at, j.error_code});
  ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
}

std::optional<std::string> optional_text_column(const db::Pool& pool, const std::string& sql,
                                                const std::string& id) {
  auto value = pool.query_one(sql, {id}, [](const db::Row& row) { return row.optional_text(0); });
  if (!value) {
    ADD_FAILURE() << sql << ": " << value.error().message;
    return std::nullopt;
  }
  return *value;
}

std::string text_column(const db::Pool& pool, const std::string& sql, const std::string& id) {
  return optional_text_column(pool, sql, id).value_or("<NULL>");
}

std::int64_t count_rows(const db::Pool& pool, const std::string& sql) {
  auto count = pool.query_int64(sql);
  if (!count) {
    ADD_FAILURE() << sql << ": " << count.error().message;
    return -1;
  }
  return *count;
}

}  // namespace lumetra::testing
