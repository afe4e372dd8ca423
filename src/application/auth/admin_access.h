#pragma once
// The permission gate of the administrative commands (employees, settings,
// backup) and the audit record of what they change. Both fail with the one
// plain text the command then replies.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/db/pool.h"
#include "state/app_state.h"
#include "state/session_slots.h"

namespace lumetra::application {

// The signed-in employee's code when that employee is an active administrator,
// read afresh from the database each time; "UNAUTHORIZED" when nobody is
// signed in (without touching the database) or the employee is unknown,
// inactive or not an administrator; the storage text when the query fails.
std::expected<std::string, std::string> require_admin(
    const db::Pool& pool, const state::SignedInEmployeeSlot& signed_in_employee);

// The same check on the application state, for the administrative commands.
std::expected<std::string, std::string> require_admin(const state::AppState& state);

struct AdminAuditEvent {
  std::string_view actor;  // the code require_admin returned
  std::string_view action;
  std::string_view entity_type;
  std::optional<std::string_view> entity_id;  // NULL when absent
};

// One audit_events row with a new UUID v4 and the current time; the storage
// text when the insert fails.
std::expected<void, std::string> write_admin_audit_event(const db::Pool& pool,
                                                         const AdminAuditEvent& event);
std::expected<void, std::string> write_admin_audit_event(const state::AppState& state,
                                                         const AdminAuditEvent& event);

}  // namespace lumetra::application
