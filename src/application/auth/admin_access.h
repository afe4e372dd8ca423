#pragma once
// The role check of the administrative commands (employees, settings, backup)
// and the audit record of what they change. These commands have their own
// text for a database failure; otherwise the check is the common one.

#include <expected>
#include <string>
#include <string_view>

#include "application/auth/access.h"
#include "infrastructure/db/pool.h"
#include "state/app_state.h"
#include "state/session_slots.h"

namespace lumetra::application {

// What the administrative commands reply when the database fails them.
std::string_view admin_storage_failure_text();

// The signed-in employee's code when that employee is an active administrator;
// "UNAUTHORIZED" when nobody is signed in (without touching the database) or
// the employee is unknown, inactive or not an administrator; the
// administrative storage text when the query fails.
std::expected<std::string, std::string> require_admin(
    const db::Pool& pool, const state::SignedInEmployeeSlot& signed_in_employee);

using AdminAuditEvent = AuditEvent;

// One audit_events row; the administrative storage text when the insert fails.
std::expected<void, std::string> write_admin_audit_event(const db::Pool& pool,
                                                         const AdminAuditEvent& event);

}  // namespace lumetra::application
