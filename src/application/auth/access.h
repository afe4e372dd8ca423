#pragma once
// Who may run a command: the signed-in employee's stored role checked against
// the roles a command allows, and the audit trail of what they do. The checks
// read the role anew on every call, so a change of role or of the active flag
// takes effect at the next command.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "infrastructure/db/pool.h"
#include "state/app_state.h"
#include "state/session_slots.h"

namespace lumetra::application {

using RoleList = std::span<const std::string_view>;

inline constexpr std::array<std::string_view, 3> ALL_ROLES{"packer", "manager", "admin"};
inline constexpr std::array<std::string_view, 2> MANAGER_ROLES{"manager", "admin"};
inline constexpr std::array<std::string_view, 1> ADMIN_ROLES{"admin"};

inline constexpr std::string_view UNAUTHORIZED_TEXT = "UNAUTHORIZED";
inline constexpr std::string_view STORAGE_FAILURE_TEXT = "Không thể hoàn thành thao tác lưu trữ.";

// The signed-in employee who passed a role check: the code as held in the
// slot (the audit actor) and the role as stored.
struct Actor {
  std::string employee_code;
  std::string role;
};

enum class AccessRefusal {
  Unauthorized,   // nobody signed in, an unknown or inactive employee, a role not allowed
  StorageFailed,  // the role could not be read
};

// The signed-in employee when that employee is active and their stored role
// equals one of `roles` exactly; an empty list allows every role. Nobody
// signed in is refused before any database access; the slot's lock is held
// for the copy only, never across the query.
std::expected<Actor, AccessRefusal> check_role(const db::Pool& pool,
                                               const state::SignedInEmployeeSlot& signed_in,
                                               RoleList roles);

// check_role on the application state as one plain text: the actor's code, or
// "UNAUTHORIZED", or STORAGE_FAILURE_TEXT when the query fails.
std::expected<std::string, std::string> require_role(const state::AppState& state, RoleList roles);

struct AuditEvent {
  std::string_view actor;  // the code of the employee who passed the role check
  std::string_view action;
  std::string_view entity_type;
  std::optional<std::string_view> entity_id = std::nullopt;  // NULL when absent
};

// Inserts one row into audit_events with a new UUID v4 and the current time;
// false on any database failure.
bool insert_audit_event(const db::Pool& pool, const AuditEvent& event);

// insert_audit_event on the application state; STORAGE_FAILURE_TEXT on failure.
std::expected<void, std::string> write_audit_event(const state::AppState& state,
                                                   const AuditEvent& event);

}  // namespace lumetra::application
