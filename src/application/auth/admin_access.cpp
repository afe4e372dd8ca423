/*
 * Applies the common role check and audit insert with the wording of the administrative commands.
 * require_admin passes ADMIN_ROLES to check_role and maps its two refusals to texts looked up by
 * message code; write_admin_audit_event uses the same storage text for a failed insert.
 */
#include "application/auth/admin_access.h"

#include "base/core_utils.h"

namespace lumetra::application {

std::string_view admin_storage_failure_text() {
  return base::user_message_for_code("storage");
}

std::expected<std::string, std::string> require_admin(
    const db::Pool& pool, const state::SignedInEmployeeSlot& signed_in_employee) {
  auto actor = check_role(pool, signed_in_employee, ADMIN_ROLES);
  if (!actor) {
    return std::unexpected(std::string(actor.error() == AccessRefusal::StorageFailed
                                           ? admin_storage_failure_text()
                                           : base::user_message_for_code("unauthorized")));
  }
  return std::move(actor->employee_code);
}

std::expected<void, std::string> write_admin_audit_event(const db::Pool& pool,
                                                         const AdminAuditEvent& event) {
  if (!insert_audit_event(pool, event)) {
    // The lookup gives a view, copied here because the error owns its text.
    return std::unexpected(std::string(admin_storage_failure_text()));
  }
  return {};
}

}  // namespace lumetra::application
