// One page of sessions: code, time, workstation and packer, state, video and
// the actions the signed-in role may take on each, with the page controls.

import type { SessionListItem } from "../../api/types";
import { formatBytes, formatDuration, formatTimestamp, sessionStatusLabel } from "../../components/format";
import { Select } from "../../components/Select";
import { historyStatusPillClass, rowActions } from "./logic";
import type { RowAction } from "./logic";

const pageSizeOptions = ["25", "50", "100"].map((size) => ({ value: size, label: size }));

const actionLabels: Record<RowAction, string> = {
  video: "Mở video",
  folder: "Thư mục",
  protect: "Bảo vệ",
  unprotect: "Bỏ bảo vệ",
  retry: "Thử lại",
};

export type SessionTableProps = {
  items: readonly SessionListItem[];
  role: string | undefined;
  page: number;
  pages: number;
  pageSize: number;
  total: number;
  loading: boolean;
  onAction: (action: RowAction, row: SessionListItem) => void;
  onPageSize: (size: number) => void;
  onPage: (page: number) => void;
};

export function SessionTable(props: SessionTableProps) {
  const { page, pages, loading } = props;
  return (
    <div className="table-card">
      <div className="table-scroll">
        <table>
          <thead>
            <tr>
              <th>Mã vận đơn</th>
              <th>Thời gian</th>
              <th>Bàn / nhân viên</th>
              <th>Trạng thái</th>
              <th>Video</th>
              <th className="actions-column">Thao tác</th>
            </tr>
          </thead>
          <tbody>
            {props.items.map((row) => (
              <tr key={row.id}>
                <td>
                  <strong>{row.trackingCode}</strong>
                  <small>{row.id.slice(0, 8)}</small>
                </td>
                <td>
                  <time>{formatTimestamp(row.startedAt)}</time>
                  <small>{formatDuration(row.durationMs)}</small>
                </td>
                <td>
                  <strong>{row.workstationCode}</strong>
                  <small>{row.employeeCode}</small>
                </td>
                <td>
                  <span className={historyStatusPillClass(row.status)}>{sessionStatusLabel(row.status)}</span>
                  {row.isProtected ? <small className="protected-label">Đã bảo vệ</small> : null}
                </td>
                <td>
                  <strong>{row.hasFinalVideo ? "Sẵn sàng" : "Chưa có"}</strong>
                  <small>{formatBytes(row.fileSizeBytes)}</small>
                </td>
                <td className="actions-column">
                  <div className="row-actions">
                    {rowActions(row, props.role).map((action) => (
                      <button
                        type="button"
                        key={action}
                        className={action === "retry" ? "table-action table-action-warning" : "table-action"}
                        onClick={() => props.onAction(action, row)}
                      >
                        {actionLabels[action]}
                      </button>
                    ))}
                  </div>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div className="pagination-bar">
        <span>
          Trang {page} / {pages} · {props.total} phiên
        </span>
        <div>
          <Select
            className="page-size"
            label="Mỗi trang"
            value={String(props.pageSize)}
            options={pageSizeOptions}
            onSelect={(size) => props.onPageSize(Number(size))}
          />
          <button
            type="button"
            className="secondary"
            disabled={page <= 1 || loading}
            onClick={() => props.onPage(page - 1)}
          >
            Trước
          </button>
          <button
            type="button"
            className="secondary"
            disabled={page >= pages || loading}
            onClick={() => props.onPage(page + 1)}
          >
            Sau
          </button>
        </div>
      </div>
    </div>
  );
}
