#pragma once
// The role check of the commands open to some roles only, and the audit trail
// of what they do. Both fail with one plain text that the UI shows unchanged.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "state/app_state.h"

namespace lumetra::application {

using RoleList = std::span<const std::string_view>;

inline constexpr std::array<std::string_view, 3> ALL_ROLES{"packer", "manager", "admin"};
inline constexpr std::array<std::string_view, 2> MANAGER_ROLES{"manager", "admin"};
inline constexpr std::array<std::string_view, 1> ADMIN_ROLES{"admin"};

inline constexpr std::string_view UNAUTHORIZED_TEXT = "UNAUTHORIZED";
inline constexpr std::string_view STORAGE_FAILURE_TEXT = "Không thể hoàn thành thao tác lưu trữ.";

// The signed-in employee's code when that employee is active and their stored
// role equals one of `roles` exactly; "UNAUTHORIZED" otherwise (nobody signed
// in: before any database access); STORAGE_FAILURE_TEXT when the query fails.
// Roles are read anew on every call.
std::expected<std::string, std::string> require_role(const state::AppState& state, RoleList roles);

struct AuditEvent {
  std::string_view actor;  // the code that require_role returned in the same command
  std::string_view action;
  std::string_view entity_type;
  std::optional<std::string_view> entity_id = std::nullopt;  // NULL when absent
};

// Inserts one row into audit_events with a new UUID v4 and the current time;
// STORAGE_FAILURE_TEXT on any database failure.
std::expected<void, std::string> write_audit_event(const state::AppState& state,
                                                   const AuditEvent& event);

}  // namespace lumetra::application
