/*
 * Decides whether the signed-in employee may act, and records what they did. check_role copies the
 * code out of the session slot, reads the role from the active employee's row and compares it with
 * the allowed list; require_role turns a refusal into reply text and keeps only the code.
 * insert_audit_event reports a plain true or false, which write_audit_event turns into an error
 * text.
 */
#include "application/auth/access.h"

#include <algorithm>

#include "base/core_utils.h"
#include "base/uuid.h"

namespace lumetra::application {

std::expected<Actor, AccessRefusal> check_role(const db::Pool& pool,
                                               const state::SignedInEmployeeSlot& signed_in,
                                               RoleList roles) {
  std::optional<std::string> code = signed_in.current();
  if (!code) return std::unexpected(AccessRefusal::Unauthorized);

  auto role =
      pool.query_optional("SELECT role FROM employees WHERE employee_code = ? AND is_active = 1",
                          {*code}, [](const db::Row& row) { return row.text(0); });
  // The outer result is the query and the inner optional is the row: a failed query is a storage
  // error, while no row means an unknown code or an inactive employee.
  if (!role) return std::unexpected(AccessRefusal::StorageFailed);
  if (!*role) return std::unexpected(AccessRefusal::Unauthorized);
  // With MANAGER_ROLES a stored "packer" is refused, and so is "Manager", because the comparison
  // is exact.
  if (!roles.empty() && std::ranges::find(roles, std::string_view(**role)) == roles.end()) {
    return std::unexpected(AccessRefusal::Unauthorized);
  }
  return Actor{.employee_code = std::move(*code), .role = std::move(**role)};
}

std::expected<std::string, std::string> require_role(const state::AppState& state, RoleList roles) {
  auto actor = check_role(state.pool, *state.signed_in_employee, roles);
  if (!actor) {
    return std::unexpected(std::string(
        actor.error() == AccessRefusal::StorageFailed ? STORAGE_FAILURE_TEXT : UNAUTHORIZED_TEXT));
  }
  return std::move(actor->employee_code);
}

bool insert_audit_event(const db::Pool& pool, const AuditEvent& event) {
  return pool
      .execute(
          "INSERT INTO audit_events (id, actor_employee_code, action, entity_type, entity_id, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?)",
          {base::new_uuid_v4(), event.actor, event.action, event.entity_type, event.entity_id,
           base::current_timestamp()})
      .has_value();
}

std::expected<void, std::string> write_audit_event(const state::AppState& state,
                                                   const AuditEvent& event) {
  if (!insert_audit_event(state.pool, event)) {
    return std::unexpected(std::string(STORAGE_FAILURE_TEXT));
  }
  return {};
}

}  // namespace lumetra::application
