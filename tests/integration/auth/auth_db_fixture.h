#pragma once
// A migrated app.db in a fresh folder, with helpers that put employees and
// sessions into it directly, and a hand-wound monotonic clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "application/auth/pin.h"
#include "infrastructure/db/database.h"
#include "infrastructure/db/migrations.h"
#include "state/session_slots.h"
#include "support/temp_dir.h"

namespace lumetra::testing {

class AuthDatabase {
 public:
  AuthDatabase() {
    std::filesystem::create_directories(dir_.path() / "data");
    auto pool = db::open_database(dir_.path());
    if (!pool) throw std::runtime_error(pool.error().message);
    auto migrated = db::migrate_database(*pool);
    if (!migrated) throw std::runtime_error(migrated.error().message);
    pool_.emplace(std::move(*pool));
  }

  const db::Pool& pool() const { return *pool_; }
  std::filesystem::path data_root() const { return dir_.path(); }

  // `pin_hash` defaults to a real hash of `pin`.
  void add_employee(const std::string& code, const std::string& role, bool active = true,
                    const std::string& pin = "1234", std::optional<std::string> pin_hash = {},
                    const std::string& name = "Nguyen Van A") const {
    std::string hash = pin_hash ? *pin_hash : application::hash_pin(pin).value();
    auto inserted = pool_->execute(
        "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, is_active, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, '1700000000')",
        {"id-" + code, code, name, hash, role, active});
    ASSERT_TRUE(inserted) << inserted.error().message;
  }

  void add_session(const std::string& id, const std::string& employee_code,
                   const std::string& status, const std::string& started_at,
                   std::optional<std::int64_t> file_size_bytes = {}) const {
    // The workstation is the session id, so any number of active sessions fit
    // the one-active-session-per-workstation index.
    auto inserted = pool_->execute(
        "INSERT INTO packing_sessions (id, request_id, tracking_code, employee_code, "
        "workstation_code, status, started_at, file_size_bytes, created_at, updated_at) "
        "VALUES (?, ?, 'SPX1', ?, ?, ?, ?, ?, ?, ?)",
        {id, "req-" + id, employee_code, "WS-" + id, status, started_at, file_size_bytes,
         started_at, started_at});
    ASSERT_TRUE(inserted) << inserted.error().message;
  }

  // Makes every later query on the employees table fail.
  void break_employees_table() const {
    auto renamed = pool_->execute("ALTER TABLE employees RENAME TO employees_gone");
    ASSERT_TRUE(renamed) << renamed.error().message;
  }

  std::int64_t count(const std::string& sql) const { return pool_->query_int64(sql).value(); }

 private:
  TempDir dir_;
  std::optional<db::Pool> pool_;
};

// A monotonic clock that moves only when the test says so.
class ManualClock {
 public:
  state::MonotonicClock clock() const {
    return [now = now_] { return *now; };
  }
  void advance(std::chrono::seconds by) const { *now_ += by; }

 private:
  std::shared_ptr<state::MonotonicInstant> now_ =
      std::make_shared<state::MonotonicInstant>(std::chrono::hours(1000));
};

}  // namespace lumetra::testing
