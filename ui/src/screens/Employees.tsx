// The employees page (administrators): accounts with their packing figures,
// a filter, and the form that creates or edits an account. The core decides
// what it accepts; the page refuses only an incomplete form, a code already
// listed and a PIN shorter than 4 characters.

import { useCallback, useEffect, useRef, useState } from "react";

import { commandApi, errorText } from "../api/commands";
import type { EmployeeListItem } from "../api/types";
import { formatBytes, formatTimestamp } from "../components/format";
import { LoadingButton } from "../components/Loader";
import { Modal } from "../components/Modal";
import { Select } from "../components/Select";
import { TextField } from "../components/Field";
import { useToast } from "../components/Toast";
import { useAppState } from "../state/AppState";
import {
  checkForm,
  completionRate,
  employeeFormFor,
  newEmployeeForm,
  percent,
  roleLabel,
  roleOptions,
  saveRequest,
  statusOptions,
  totals,
  visibleRows,
} from "./employees";
import type { EmployeeForm } from "./employees";

const roleFilterOptions = [
  { value: "", label: "Tất cả vai trò" },
  ...roleOptions.map(({ value, label }) => ({ value, label })),
];

export default function EmployeesScreen() {
  const { employee } = useAppState();
  const toast = useToast();
  const [employees, setEmployees] = useState<EmployeeListItem[] | null>(null);
  const [form, setForm] = useState<EmployeeForm | null>(null);
  const [search, setSearch] = useState("");
  const [roleFilter, setRoleFilter] = useState("");
  const [saving, setSaving] = useState(false);
  const alive = useRef(true);

  const load = useCallback(async () => {
    try {
      const list = await commandApi.listEmployees();
      if (alive.current) setEmployees(list);
    } catch (error) {
      if (alive.current) toast.error(errorText(error));
    }
  }, [toast]);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, [load]);

  const rows = employees ?? [];
  const sums = totals(rows);
  const shown = visibleRows(rows, search, roleFilter);
  const checks = form ? checkForm(form, rows, saving) : null;

  function edit(change: Partial<EmployeeForm>) {
    setForm((current) => (current ? { ...current, ...change } : current));
  }

  function close() {
    if (!saving) setForm(null);
  }

  async function save() {
    if (!form) return;
    setSaving(true);
    try {
      const saved = await commandApi.saveEmployee(saveRequest(form), form.creating);
      toast.success(
        `${form.creating ? "Đã tạo nhân viên " : "Đã cập nhật nhân viên "}${saved.employeeCode}.`,
      );
      if (alive.current) setForm(null);
      await load();
    } catch (error) {
      toast.error(errorText(error));
    } finally {
      if (alive.current) setSaving(false);
    }
  }

  return (
    <main className="history-page">
      <header className="page-header">
        <div>
          <p className="eyebrow">NHÂN SỰ</p>
          <h1>Quản lý nhân viên</h1>
          <p className="page-description">
            Tạo tài khoản, phân quyền và theo dõi kết quả đóng gói của từng người.
          </p>
        </div>
        <button type="button" className="primary" onClick={() => setForm(newEmployeeForm())}>
          Thêm nhân viên
        </button>
      </header>

      <section className="stat-row">
        <article className="stat-card">
          <span>Tài khoản đang hoạt động</span>
          <strong>{sums.active}</strong>
          <small>trên tổng {rows.length}</small>
        </article>
        <article className="stat-card">
          <span>Tổng phiên đóng gói</span>
          <strong>{sums.sessions}</strong>
          <small>toàn bộ nhân viên</small>
        </article>
        <article className="stat-card">
          <span>Phiên có video hoàn tất</span>
          <strong>{sums.completed}</strong>
          <small>
            {sums.sessions !== 0
              ? `${percent(sums.completed, sums.sessions)}% tổng số`
              : "chưa có dữ liệu"}
          </small>
        </article>
      </section>

      <Modal
        open={form !== null}
        wide
        title={form?.creating === false ? `Sửa ${form.employeeCode}` : "Thêm nhân viên"}
        subtitle={
          form?.creating === false
            ? "Để trống PIN nếu không muốn đổi."
            : "Mã nhân viên không đổi được sau khi tạo."
        }
        onClose={close}
        footer={
          form ? (
            <>
              <button type="button" className="secondary" disabled={saving} onClick={close}>
                Hủy
              </button>
              <LoadingButton
                type="button"
                className="primary"
                loading={saving}
                loadingLabel="Đang lưu…"
                disabled={!checks?.canSubmit}
                onClick={() => void save()}
              >
                {form.creating ? "Tạo tài khoản" : "Lưu thay đổi"}
              </LoadingButton>
            </>
          ) : null
        }
      >
        {form && checks ? (
          <>
            <div className="modal-grid">
              <TextField
                label="Mã nhân viên"
                mono
                placeholder="VD: NV01"
                value={form.employeeCode}
                disabled={!form.creating || saving}
                error={checks.codeTaken ? "Mã này đã tồn tại." : undefined}
                onChange={(event) => edit({ employeeCode: event.target.value.toUpperCase() })}
              />
              <TextField
                label="Họ tên"
                placeholder="Nguyễn Văn A"
                value={form.fullName}
                disabled={saving}
                onChange={(event) => edit({ fullName: event.target.value })}
              />
              <Select
                label="Vai trò"
                value={form.role}
                options={roleOptions}
                disabled={saving}
                onSelect={(role) => edit({ role })}
              />
              <TextField
                label={form.creating ? "PIN đăng nhập" : "PIN mới"}
                optional={!form.creating}
                type="password"
                inputMode="numeric"
                placeholder={form.creating ? "Tối thiểu 4 ký tự" : "Để trống nếu giữ nguyên"}
                value={form.pin}
                disabled={saving}
                error={
                  checks.pinTooShort
                    ? "PIN cần ít nhất 4 ký tự."
                    : checks.pinMissing
                      ? "Tài khoản mới bắt buộc có PIN."
                      : undefined
                }
                helper={form.creating ? undefined : "Chỉ điền khi cần cấp lại PIN."}
                onChange={(event) => edit({ pin: event.target.value })}
              />
              <Select
                label="Trạng thái"
                value={form.isActive ? "active" : "off"}
                options={statusOptions}
                disabled={saving}
                onSelect={(value) => edit({ isActive: value === "active" })}
              />
            </div>
            <p className="field-helper">Phải luôn còn ít nhất một quản trị viên đang hoạt động.</p>
          </>
        ) : null}
      </Modal>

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

      {employees === null ? (
        <p className="empty">Đang tải danh sách nhân viên…</p>
      ) : shown.length === 0 ? (
        <p className="empty">Không có nhân viên phù hợp.</p>
      ) : (
        <div className="table-card">
          <div className="table-scroll">
            <table>
              <thead>
                <tr>
                  <th>Nhân viên</th>
                  <th>Vai trò</th>
                  <th>Trạng thái</th>
                  <th>Phiên đóng gói</th>
                  <th>Tỷ lệ hoàn tất</th>
                  <th>Phiên gần nhất</th>
                  <th className="actions-column">Thao tác</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((row) => (
                  <tr key={row.employeeCode}>
                    <td>
                      <strong>{row.employeeCode}</strong>
                      <small>{row.fullName}</small>
                    </td>
                    <td>
                      {roleLabel(row.role)}
                      {row.employeeCode === employee?.employeeCode ? (
                        <small>Tài khoản của bạn</small>
                      ) : null}
                    </td>
                    <td>
                      {row.isActive ? (
                        <span className="status-pill status-success">Hoạt động</span>
                      ) : (
                        <span className="status-pill status-danger">Đã khóa</span>
                      )}
                    </td>
                    <td>
                      <strong>{row.totalSessions}</strong>
                      <small>
                        {row.failedSessions} lỗi · {formatBytes(row.totalVideoBytes)}
                      </small>
                    </td>
                    <td>
                      <strong>{completionRate(row)}</strong>
                      <small>{row.completedSessions} hoàn tất</small>
                    </td>
                    <td>
                      {row.lastSessionAt ? (
                        formatTimestamp(row.lastSessionAt)
                      ) : (
                        <span className="muted">Chưa có</span>
                      )}
                    </td>
                    <td className="actions-column">
                      <div className="row-actions">
                        <button
                          type="button"
                          className="table-action"
                          onClick={() => setForm(employeeFormFor(row))}
                        >
                          Sửa
                        </button>
                      </div>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </div>
      )}
    </main>
  );
}
