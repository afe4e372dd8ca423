// The rules of the employees page that need no page: filtering, totals,
// rates and the checks of the account form.

import type { EmployeeListItem, SaveEmployeeRequest } from "../../api/types";
import type { SelectOption } from "../../components/Select";

export type EmployeeForm = {
  employeeCode: string;
  fullName: string;
  role: string;
  isActive: boolean;
  pin: string;
  creating: boolean;
};

export const roleOptions: SelectOption[] = [
  { value: "packer", label: "Nhân viên đóng gói", hint: "Chỉ quay và tra cứu" },
  { value: "manager", label: "Quản lý", hint: "Thêm quyền bảo vệ và thử lại video" },
  { value: "admin", label: "Quản trị", hint: "Toàn quyền, kể cả cấu hình và nhân sự" },
];

export const statusOptions: SelectOption[] = [
  { value: "active", label: "Đang hoạt động", hint: "Đăng nhập được" },
  { value: "off", label: "Đã khóa", hint: "Không đăng nhập được" },
];

export const newEmployeeForm = (): EmployeeForm => ({
  employeeCode: "",
  fullName: "",
  role: "packer",
  isActive: true,
  pin: "",
  creating: true,
});

export const employeeFormFor = (row: EmployeeListItem): EmployeeForm => ({
  employeeCode: row.employeeCode,
  fullName: row.fullName,
  role: row.role,
  isActive: row.isActive,
  pin: "",
  creating: false,
});

export function roleLabel(role: string): string {
  return roleOptions.find((option) => option.value === role)?.label ?? role;
}

/** Halves round upwards. */
export function percent(part: number, whole: number): number {
  return Math.floor((part / whole) * 100 + 0.5);
}

export function completionRate(row: EmployeeListItem): string {
  return row.totalSessions !== 0 ? `${percent(row.completedSessions, row.totalSessions)}%` : "—";
}

export function visibleRows(
  rows: readonly EmployeeListItem[],
  search: string,
  roleFilter: string,
): EmployeeListItem[] {
  const q = search.trim().toLocaleLowerCase();
  return rows.filter(
    (row) =>
      (roleFilter === "" || row.role === roleFilter) &&
      (q === "" ||
        row.employeeCode.toLocaleLowerCase().includes(q) ||
        row.fullName.toLocaleLowerCase().includes(q)),
  );
}

export function totals(rows: readonly EmployeeListItem[]) {
  let active = 0;
  let sessions = 0;
  let completed = 0;
  for (const row of rows) {
    if (row.isActive) active += 1;
    sessions += row.totalSessions;
    completed += row.completedSessions;
  }
  return { active, sessions, completed };
}

export type FormChecks = {
  codeTaken: boolean;
  pinTooShort: boolean;
  pinMissing: boolean;
  canSubmit: boolean;
};

export function checkForm(
  form: EmployeeForm,
  rows: readonly EmployeeListItem[],
  saving: boolean,
): FormChecks {
  const code = form.employeeCode.trim().toUpperCase();
  const pin = form.pin.trim();
  const codeTaken = form.creating && rows.some((row) => row.employeeCode === code);
  const pinTooShort = pin !== "" && [...pin].length < 4;
  const pinMissing = form.creating && pin === "";
  const canSubmit =
    form.employeeCode.trim() !== "" &&
    form.fullName.trim() !== "" &&
    !codeTaken &&
    !pinTooShort &&
    !pinMissing &&
    !saving;
  return { codeTaken, pinTooShort, pinMissing, canSubmit };
}

/** The request as the form stands; a blank PIN leaves the key out. */
export function saveRequest(form: EmployeeForm): SaveEmployeeRequest {
  const pin = form.pin.trim();
  return {
    employeeCode: form.employeeCode,
    fullName: form.fullName,
    role: form.role,
    isActive: form.isActive,
    ...(pin === "" ? {} : { pin }),
  };
}
