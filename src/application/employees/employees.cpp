/*
 * Lists employees with figures summed from their sessions, and creates or edits one employee. A
 * save normalizes the code, checks the request, hashes the PIN if one is given, writes, then reads
 * the employee back through the list query and records an audit event. An edit runs its database
 * checks and updates in one immediate transaction, while a creation is a single insert that leans
 * on the table's unique constraint. The inner functions tell Storage from ValidationFailed;
 * list_employees and save_employee replace both with fixed texts.
 */
#include "application/employees/employees.h"

#include <optional>

#include "application/auth/admin_access.h"
#include "application/auth/pin.h"
#include "base/core_utils.h"
#include "base/uuid.h"
#include "infrastructure/db/transaction.h"
#include "records/db_rows.h"

namespace lumetra::application {
namespace {

// The LEFT JOIN keeps an employee without sessions as one row whose session columns are NULL.
// count(s.id) skips that NULL and gives 0, where count(*) would give 1. A sum over nothing but
// NULL sizes is NULL, which coalesce turns into 0; last_session_at stays NULL.
constexpr std::string_view EMPLOYEE_STATS_SQL =
    "SELECT e.employee_code, e.full_name, e.role, e.is_active, e.created_at, "
    "count(s.id) AS total_sessions, "
    "coalesce(sum(CASE WHEN s.status = 'Completed' THEN 1 ELSE 0 END), 0) AS completed_sessions, "
    "coalesce(sum(CASE WHEN s.status IN ('Interrupted', 'ProcessingFailed', 'StartFailed', "
    "'CameraError') THEN 1 ELSE 0 END), 0) AS failed_sessions, "
    "coalesce(sum(s.file_size_bytes), 0) AS total_video_bytes, "
    "max(s.started_at) AS last_session_at "
    "FROM employees e LEFT JOIN packing_sessions s ON s.employee_code = e.employee_code "
    "GROUP BY e.employee_code, e.full_name, e.role, e.is_active, e.created_at "
    "ORDER BY e.is_active DESC, e.employee_code";

bool is_known_role(std::string_view role) {
  return records::parse_employee_role(role).has_value();
}

struct StoredAccess {
  std::string role;
  std::int64_t is_active = 0;
};

db::Result<StoredAccess> decode_stored_access(const db::Row& row) {
  StoredAccess access;
  LUMETRA_TRY(access.role, row.text(0));
  LUMETRA_TRY(access.is_active, row.int64(1));
  return access;
}

}  // namespace

std::expected<std::vector<records::EmployeeListItem>, AuthError> list_employees_with_stats(
    const db::Pool& pool) {
  auto rows = pool.query_all(EMPLOYEE_STATS_SQL, {}, records::decode_employee_list_row);
  if (!rows) return std::unexpected(AuthError::Storage);
  return std::move(*rows);
}

// Runs the full list query and picks one row, so a saved employee comes back with the same fields
// and figures as in the list, at the cost of the whole aggregation.
std::expected<records::EmployeeListItem, AuthError> find_employee_list_item(
    const db::Pool& pool, std::string_view employee_code) {
  auto rows = list_employees_with_stats(pool);
  if (!rows) return std::unexpected(rows.error());
  for (auto& row : *rows) {
    if (row.employee_code == employee_code) return std::move(row);
  }
  return std::unexpected(AuthError::Storage);
}

std::expected<void, AuthError> create_employee(const db::Pool& pool,
                                               const records::SaveEmployeeRequest& request) {
  const std::string code = normalize_employee_code(request.employee_code);
  const std::string name(base::trim_white_space(request.full_name));
  // The cheap checks come before hash_pin, so a request they reject costs no Argon2 run.
  if (!is_known_role(request.role)) return std::unexpected(AuthError::ValidationFailed);
  if (code.empty() || code.size() > MAX_NEW_EMPLOYEE_CODE_BYTES || name.empty()) {
    return std::unexpected(AuthError::ValidationFailed);
  }
  // A PIN is required on creation: an absent one fails the rule like an empty one.
  const std::string_view pin = request.pin ? std::string_view(*request.pin) : std::string_view();
  LUMETRA_TRY_VOID(validate_pin(pin));
  LUMETRA_TRY(std::string pin_hash, hash_pin(pin));

  auto inserted = pool.execute(
      "INSERT INTO employees (id, employee_code, full_name, pin_hash, role, is_active, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {base::new_uuid_v4(), code, name, pin_hash, request.role, request.is_active,
       base::current_timestamp()});
  // A taken code (the unique constraint) is the usual cause; every failure of
  // the insert is reported alike.
  if (!inserted) return std::unexpected(AuthError::ValidationFailed);
  return {};
}

std::expected<void, AuthError> update_employee(const db::Pool& pool, std::string_view actor,
                                               const records::SaveEmployeeRequest& request) {
  const std::string code = normalize_employee_code(request.employee_code);
  const std::string name(base::trim_white_space(request.full_name));
  if (!is_known_role(request.role)) return std::unexpected(AuthError::ValidationFailed);
  // No upper bound on the code here: an older, longer code stays editable.
  if (code.empty() || name.empty()) return std::unexpected(AuthError::ValidationFailed);

  // Both codes are normalized before they are compared, so the actor's own row is recognized in
  // whatever spelling normalization evens out. An administrator saving his own row must keep the
  // admin role and stay active; a new name or PIN alone passes.
  const bool stays_active_admin = request.role == "admin" && request.is_active;
  if (normalize_employee_code(actor) == code && !stays_active_admin) {
    return std::unexpected(AuthError::ValidationFailed);
  }

  // A blank or absent PIN keeps the stored hash. Hashing happens before the
  // transaction so the write lock is not held across Argon2.
  std::optional<std::string> new_pin_hash;
  // Trimming serves only the blank test; the PIN goes to validate_pin and hash_pin as it was sent.
  if (request.pin && !base::trim_white_space(*request.pin).empty()) {
    LUMETRA_TRY_VOID(validate_pin(*request.pin));
    LUMETRA_TRY(new_pin_hash, hash_pin(*request.pin));
  }

  // The checks run inside the write transaction, so a concurrent save cannot
  // slip between the count of active administrators and this change.
  auto transaction = db::Transaction::begin_immediate(pool);
  if (!transaction) return std::unexpected(AuthError::Storage);
  db::Connection& connection = transaction->connection();

  // The result has two levels: an error means the query failed, while an empty value means no
  // employee has this code, which counts as invalid input.
  auto stored =
      connection.query_optional("SELECT role, is_active FROM employees WHERE employee_code = ?",
                                {code}, decode_stored_access);
  if (!stored) return std::unexpected(AuthError::Storage);
  if (!*stored) return std::unexpected(AuthError::ValidationFailed);

  const bool was_active_admin = (*stored)->role == "admin" && (*stored)->is_active == 1;
  // Only a save that takes someone out of the active administrators needs the count. With A as the
  // sole one, demoting A finds 0 others and is refused; with B also active it finds 1 and goes on.
  if (was_active_admin && !stays_active_admin) {
    auto others = connection.query_int64(
        "SELECT count(*) FROM employees WHERE role = 'admin' AND is_active = 1 AND "
        "employee_code <> ?",
        {code});
    if (!others) return std::unexpected(AuthError::Storage);
    if (*others == 0) return std::unexpected(AuthError::ValidationFailed);
  }

  auto changed = connection.execute(
      "UPDATE employees SET full_name = ?, role = ?, is_active = ? WHERE employee_code = ?",
      {name, request.role, request.is_active, code});
  if (!changed) return std::unexpected(AuthError::Storage);
  if (*changed == 0) return std::unexpected(AuthError::ValidationFailed);
  // Kept apart from the first update so that a save without a new PIN leaves the stored hash
  // alone; both updates take effect with the same commit.
  if (new_pin_hash) {
    auto pin_changed = connection.execute(
        "UPDATE employees SET pin_hash = ? WHERE employee_code = ?", {*new_pin_hash, code});
    if (!pin_changed) return std::unexpected(AuthError::Storage);
  }
  if (!transaction->commit()) return std::unexpected(AuthError::Storage);
  return {};
}

std::expected<std::vector<records::EmployeeListItem>, std::string> list_employees(
    const db::Pool& pool) {
  auto rows = list_employees_with_stats(pool);
  if (!rows) return std::unexpected(std::string(admin_storage_failure_text()));
  return std::move(*rows);
}

std::expected<records::EmployeeListItem, std::string> save_employee(
    const db::Pool& pool, std::string_view actor, const records::SaveEmployeeRequest& request,
    bool creating) {
  const auto failed = [] { return std::unexpected(std::string(SAVE_EMPLOYEE_FAILURE_TEXT)); };
  // find_employee_list_item compares byte for byte, so the lookup below needs the code in the same
  // normalized form the save used.
  const std::string code = normalize_employee_code(request.employee_code);
  auto saved = creating ? create_employee(pool, request) : update_employee(pool, actor, request);
  if (!saved) return failed();

  auto item = find_employee_list_item(pool, code);
  if (!item) return failed();

  // Reached only after the save and the re-read have succeeded, so a refused save leaves no such
  // audit record.
  LUMETRA_TRY_VOID(write_admin_audit_event(
      pool, {actor, creating ? "EMPLOYEE_CREATED" : "EMPLOYEE_UPDATED", "employee", code}));
  return std::move(*item);
}

}  // namespace lumetra::application
