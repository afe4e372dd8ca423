// The employees page (administrators): accounts with their packing figures,
// a filter, and the form that creates or edits an account. The core decides
// what it accepts; the page refuses only an incomplete form, a code already
// listed and a PIN shorter than 4 characters.

import { useState } from "react";

import { TextField } from "../components/Field";
import { Select } from "../components/Select";
import { useToast } from "../components/Toast";
import { useAppState } from "../state/AppState";
import { EmployeeDialog } from "./employees/EmployeeDialog";
import { EmployeeStats } from "./employees/EmployeeStats";
import { EmployeeTable } from "./employees/EmployeeTable";
import { employeeFormFor, newEmployeeForm, roleOptions, visibleRows } from "./employees/logic";
import { useEmployees } from "./employees/useEmployees";

const roleFilterOptions = [
  { value: "", label: "Tất cả vai trò" },
  ...roleOptions.map(({ value, label }) => ({ value, label })),
];

export default function EmployeesScreen() {
  const { employee } = useAppState();
  const toast = useToast();
  const accounts = useEmployees(toast);
  const [search, setSearch] = useState("");
  const [roleFilter, setRoleFilter] = useState("");
  const shown = visibleRows(accounts.rows, search, roleFilter);

  return (
    <main className="history-page">
      <header className="page-header">
        <div>
          <p className="eyebrow">NHÂN SỰ</p>
          <h1>Quản lý nhân viên</h1>
          <p className="page-description">Tạo tài khoản, phân quyền và theo dõi kết quả đóng gói của từng người.</p>
        </div>
        <button type="button" className="primary" onClick={() => accounts.open(newEmployeeForm())}>
          Thêm nhân viên
        </button>
      </header>

      <EmployeeStats rows={accounts.rows} />

      <EmployeeDialog
        form={accounts.form}
        checks={accounts.checks}
        saving={accounts.saving}
        onEdit={accounts.edit}
        onSave={() => void accounts.save()}
        onClose={accounts.close}
      />

      <section className="filter-card" aria-label="Lọc nhân viên">
        <div className="filter-grid">
          <TextField
            label="Tìm kiếm"
            placeholder="Mã hoặc tên nhân viên"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <Select
            label="Vai trò"
            placeholder="Tất cả vai trò"
            value={roleFilter}
            options={roleFilterOptions}
            onSelect={setRoleFilter}
          />
        </div>
      </section>

      {accounts.employees === null ? (
        <p className="empty">Đang tải danh sách nhân viên…</p>
      ) : shown.length === 0 ? (
        <p className="empty">Không có nhân viên phù hợp.</p>
      ) : (
        <EmployeeTable
          rows={shown}
          ownCode={employee?.employeeCode}
          onEdit={(row) => accounts.open(employeeFormFor(row))}
        />
      )}
    </main>
  );
}
