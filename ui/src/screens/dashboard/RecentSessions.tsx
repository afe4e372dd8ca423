// The most recent sessions of the shop with their state and video size.

import type { Dashboard } from "../../api/types";
import { formatBytes, formatTimestamp, sessionStatusLabel } from "../../components/format";
import { statusPillClass } from "./logic";

export function RecentSessions({ data }: { data: Dashboard | null }) {
  return (
    <section className="side-card dash-recent">
      <header>
        <h2>Phiên gần đây</h2>
      </header>
      {!data || data.recent.length === 0 ? (
        // No table without rows: a header over nothing reads as a fault.
        <p className="chart-empty">Chưa có phiên nào.</p>
      ) : (
        <div className="table-scroll">
          <table>
            <thead>
              <tr>
                <th>Mã vận đơn</th>
                <th>Bàn / nhân viên</th>
                <th>Thời gian</th>
                <th>Trạng thái</th>
                <th>Dung lượng</th>
              </tr>
            </thead>
            <tbody>
              {data.recent.map((row) => (
                <tr key={row.id}>
                  <td>
                    <strong>{row.trackingCode}</strong>
                  </td>
                  <td>
                    <strong>{row.workstationCode}</strong>
                    <small>{row.employeeCode}</small>
                  </td>
                  <td>{formatTimestamp(row.startedAt)}</td>
                  <td>
                    <span className={`status-pill ${statusPillClass(row.status)}`}>{sessionStatusLabel(row.status)}</span>
                  </td>
                  <td className="mono">{formatBytes(row.fileSizeBytes)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
