#include "application/auth/admin_access.h"

#include "base/core_utils.h"
#include "base/uuid.h"

namespace lumetra::application {
namespace {

std::unexpected<std::string> failure(std::string_view key) {
  return std::unexpected(std::string(base::user_message_for_code(key)));
}

}  // namespace

std::expected<std::string, std::string> require_admin(
    const db::Pool& pool, const state::SignedInEmployeeSlot& signed_in_employee) {
  // The slot is held only for the copy; the check runs for the copied code
  // even if someone signs in or out meanwhile.
  std::optional<std::string> code = signed_in_employee.current();
  if (!code) return failure("unauthorized");
  auto role =
      pool.query_optional("SELECT role FROM employees WHERE employee_code = ? AND is_active = 1",
                          {*code}, [](const db::Row& row) { return row.text(0); });
  if (!role) return failure("storage");
  if (!*role || **role != "admin") return failure("unauthorized");
  return std::move(*code);
}

std::expected<std::string, std::string> require_admin(const state::AppState& state) {
  return require_admin(state.pool, *state.signed_in_employee);
}

std::expected<void, std::string> write_admin_audit_event(const state::AppState& state,
                                                         const AdminAuditEvent& event) {
  return write_admin_audit_event(state.pool, event);
}

std::expected<void, std::string> write_admin_audit_event(const db::Pool& pool,
                                                         const AdminAuditEvent& event) {
  auto inserted = pool.execute(
      "INSERT INTO audit_events (id, actor_employee_code, action, entity_type, entity_id, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?)",
      {base::new_uuid_v4(), event.actor, event.action, event.entity_type, event.entity_id,
       base::current_timestamp()});
  if (!inserted) return failure("storage");
  return {};
}

}  // namespace lumetra::application
