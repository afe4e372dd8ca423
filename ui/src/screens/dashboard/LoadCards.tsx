// How the sessions of the range spread over the workstations and over the
// most active employees, each bar relative to the busiest.

import type { Dashboard } from "../../api/types";
import { formatTimestamp } from "../../components/format";
import { percentOf } from "./logic";

export function WorkstationLoad({ data }: { data: Dashboard | null }) {
  const top = Math.max(1, data?.byWorkstation[0]?.total ?? 0);
  return (
    <section className="side-card">
      <header>
        <h2>Theo bàn đóng gói</h2>
      </header>
      <ul className="load-list">
        {!data || data.byWorkstation.length === 0 ? (
          <li className="chart-empty">Chưa có dữ liệu.</li>
        ) : (
          data.byWorkstation.map((row) => (
            <li key={row.workstationCode}>
              <div className="load-head">
                <strong className="mono">{row.workstationCode}</strong>
                <span className="mono">{row.total} phiên</span>
              </div>
              <div className="load-track">
                <span style={{ width: `${(row.total / top) * 100}%` }} />
              </div>
              <small>
                {row.completed} hoàn tất · {row.failed} lỗi
                {row.lastAt ? ` · gần nhất ${formatTimestamp(row.lastAt)}` : ""}
              </small>
            </li>
          ))
        )}
      </ul>
    </section>
  );
}

export function EmployeeLoad({ data }: { data: Dashboard | null }) {
  const top = Math.max(1, data?.topEmployees[0]?.total ?? 0);
  return (
    <section className="side-card">
      <header>
        <h2>Nhân viên tích cực nhất</h2>
      </header>
      <ul className="load-list">
        {!data || data.topEmployees.length === 0 ? (
          <li className="chart-empty">Chưa có dữ liệu.</li>
        ) : (
          data.topEmployees.map((row) => (
            <li key={row.employeeCode}>
              <div className="load-head">
                <strong>{row.fullName}</strong>
                <span className="mono">{row.total} phiên</span>
              </div>
              <div className="load-track">
                <span style={{ width: `${(row.total / top) * 100}%` }} />
              </div>
              <small className="mono">{row.employeeCode}</small>
              <small>{percentOf(row.total, row.completed) ?? 0}% hoàn tất</small>
            </li>
          ))
        )}
      </ul>
    </section>
  );
}
