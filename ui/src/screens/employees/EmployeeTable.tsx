// The accounts that pass the filter, with their packing figures and the
// button that opens each one in the form.

import type { EmployeeListItem } from "../../api/types";
import { formatBytes, formatTimestamp } from "../../components/format";
import { completionRate, roleLabel } from "./logic";

export type EmployeeTableProps = {
  rows: readonly EmployeeListItem[];
  /** The signed-in account, marked in its row. */
  ownCode: string | undefined;
  onEdit: (row: EmployeeListItem) => void;
};

export function EmployeeTable({ rows, ownCode, onEdit }: EmployeeTableProps) {
  return (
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
            {rows.map((row) => (
              <tr key={row.employeeCode}>
                <td>
                  <strong>{row.employeeCode}</strong>
                  <small>{row.fullName}</small>
                </td>
                <td>
                  {roleLabel(row.role)}
                  {row.employeeCode === ownCode ? <small>Tài khoản của bạn</small> : null}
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
                <td>{row.lastSessionAt ? formatTimestamp(row.lastSessionAt) : <span className="muted">Chưa có</span>}</td>
                <td className="actions-column">
                  <div className="row-actions">
                    <button type="button" className="table-action" onClick={() => onEdit(row)}>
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
  );
}
