// The dialog that creates an account or edits one: code, name, role, PIN and
// state, with the page's own checks shown under their fields.

import { TextField } from "../../components/Field";
import { LoadingButton } from "../../components/Loader";
import { Modal } from "../../components/Modal";
import { Select } from "../../components/Select";
import { roleOptions, statusOptions } from "./logic";
import type { EmployeeForm, FormChecks } from "./logic";

export type EmployeeDialogProps = {
  form: EmployeeForm | null;
  checks: FormChecks | null;
  saving: boolean;
  onEdit: (change: Partial<EmployeeForm>) => void;
  onSave: () => void;
  onClose: () => void;
};

export function EmployeeDialog({ form, checks, saving, onEdit, onSave, onClose }: EmployeeDialogProps) {
  return (
    <Modal
      open={form !== null}
      wide
      title={form?.creating === false ? `Sửa ${form.employeeCode}` : "Thêm nhân viên"}
      subtitle={form?.creating === false ? "Để trống PIN nếu không muốn đổi." : "Mã nhân viên không đổi được sau khi tạo."}
      onClose={onClose}
      footer={
        form ? (
          <>
            <button type="button" className="secondary" disabled={saving} onClick={onClose}>
              Hủy
            </button>
            <LoadingButton
              type="button"
              className="primary"
              loading={saving}
              loadingLabel="Đang lưu…"
              disabled={!checks?.canSubmit}
              onClick={onSave}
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
              onChange={(event) => onEdit({ employeeCode: event.target.value.toUpperCase() })}
            />
            <TextField
              label="Họ tên"
              placeholder="Nguyễn Văn A"
              value={form.fullName}
              disabled={saving}
              onChange={(event) => onEdit({ fullName: event.target.value })}
            />
            <Select
              label="Vai trò"
              value={form.role}
              options={roleOptions}
              disabled={saving}
              onSelect={(role) => onEdit({ role })}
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
              onChange={(event) => onEdit({ pin: event.target.value })}
            />
            <Select
              label="Trạng thái"
              value={form.isActive ? "active" : "off"}
              options={statusOptions}
              disabled={saving}
              onSelect={(value) => onEdit({ isActive: value === "active" })}
            />
          </div>
          <p className="field-helper">Phải luôn còn ít nhất một quản trị viên đang hoạt động.</p>
        </>
      ) : null}
    </Modal>
  );
}
