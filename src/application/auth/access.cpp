#include "application/auth/access.h"

#include <algorithm>

#include "base/core_utils.h"
#include "base/uuid.h"

namespace lumetra::application {
namespace {

std::unexpected<std::string> storage_failure() {
  return std::unexpected(std::string(STORAGE_FAILURE_TEXT));
}

}  // namespace

std::expected<std::string, std::string> require_role(const state::AppState& state, RoleList roles) {
  // The slot's lock is held for the copy only, never across the query.
  std::optional<std::string> code = state.signed_in_employee->current();
  if (!code) return std::unexpected(std::string(UNAUTHORIZED_TEXT));

  auto role = state.pool.query_optional(
      "SELECT role FROM employees WHERE employee_code = ? AND is_active = 1", {*code},
      [](const db::Row& row) { return row.text(0); });
  if (!role) return storage_failure();
  if (!*role || std::ranges::find(roles, std::string_view(**role)) == roles.end()) {
    return std::unexpected(std::string(UNAUTHORIZED_TEXT));
  }
  return std::move(*code);
}

std::expected<void, std::string> write_audit_event(const state::AppState& state,
                                                   const AuditEvent& event) {
  auto inserted = state.pool.execute(
      "INSERT INTO audit_events (id, actor_employee_code, action, entity_type, entity_id, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?)",
      {base::new_uuid_v4(), event.actor, event.action, event.entity_type, event.entity_id,
       base::current_timestamp()});
  if (!inserted) return storage_failure();
  return {};
}

}  // namespace lumetra::application
