#pragma once
// The employee list with packing statistics, and creating or editing an
// employee. Employees are never deleted: leaving service means inactive.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "application/auth/error.h"
#include "infrastructure/db/pool.h"
#include "records/requests.h"
#include "records/results.h"

namespace lumetra::application {

// The one failure text of save_employee, whatever the cause.
inline constexpr std::string_view SAVE_EMPLOYEE_FAILURE_TEXT =
    "Không lưu được nhân viên. Kiểm tra mã trùng, PIN tối thiểu 4 ký tự, và phải còn ít nhất "
    "một quản trị viên đang hoạt động.";

inline constexpr std::size_t MAX_NEW_EMPLOYEE_CODE_BYTES = 32;

// Every employee once, active ones first, then by code in byte order, with
// the counts of their sessions. Storage on any failure (no partial list).
std::expected<std::vector<records::EmployeeListItem>, AuthError> list_employees_with_stats(
    const db::Pool& pool);

// The list row of one employee (code compared byte for byte); Storage when
// there is none.
std::expected<records::EmployeeListItem, AuthError> find_employee_list_item(
    const db::Pool& pool, std::string_view employee_code);

// A new employee; ValidationFailed for a bad role, code, name or PIN and for
// a code that already exists, Storage when hashing fails.
std::expected<void, AuthError> create_employee(const db::Pool& pool,
                                               const records::SaveEmployeeRequest& request);

// Changes name, role, active flag and (when a non-blank PIN is given) the PIN
// of an existing employee. `actor` is the signed-in administrator: he can
// neither deactivate nor demote himself, and the last active administrator
// cannot be demoted or deactivated. The checks and the writes run in one
// BEGIN IMMEDIATE transaction, so two saves cannot together remove the last
// active administrator.
std::expected<void, AuthError> update_employee(const db::Pool& pool, std::string_view actor,
                                               const records::SaveEmployeeRequest& request);

// The work of list_employees and save_employee once the administrator check
// has passed, with the one failure text of each. `actor` is the signed-in
// administrator; a save writes the audit record "EMPLOYEE_CREATED" or
// "EMPLOYEE_UPDATED".
std::expected<std::vector<records::EmployeeListItem>, std::string> list_employees(
    const db::Pool& pool);
std::expected<records::EmployeeListItem, std::string> save_employee(
    const db::Pool& pool, std::string_view actor, const records::SaveEmployeeRequest& request,
    bool creating);

}  // namespace lumetra::application
