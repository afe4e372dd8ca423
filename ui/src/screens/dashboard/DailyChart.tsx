// Sessions per day: a bar chart over the range, with a small table of the
// last days that had sessions.

import type { Dashboard } from "../../api/types";
import { barHeight, chartScaleMax, dailyTableRows, dayMonthLabel, labelledBarIndexes } from "./logic";

export function DailyChart({ data, loading }: { data: Dashboard | null; loading: boolean }) {
  const dailyRows = data ? dailyTableRows(data.daily) : [];
  const scaleTop = data ? chartScaleMax(data.daily.map((day) => day.total)) : 1;
  const labelled = data ? labelledBarIndexes(data.daily) : new Set<number>();
  const busiest = data?.byWorkstation[0];

  return (
    <section className="side-card dash-chart">
      <header>
        <h2>Số phiên đóng gói mỗi ngày</h2>
        {busiest ? (
          <span className="muted">
            Bàn bận nhất: <strong className="mono">{busiest.workstationCode}</strong>
          </span>
        ) : null}
      </header>
      <div className="chart-body">
        {loading ? (
          <p className="chart-empty">Đang tải dữ liệu…</p>
        ) : !data || data.rangeTotal === 0 ? (
          <p className="chart-empty">Chưa có phiên nào trong khoảng này.</p>
        ) : (
          <>
            <div className="chart-scale" aria-hidden="true">
              <span>{scaleTop}</span>
              <span>{Math.floor(scaleTop / 2 + 0.5)}</span>
              <span>0</span>
            </div>
            <ol className="chart-bars">
              {data.daily.map((day, index) => (
                <li
                  key={day.date}
                  title={`${dayMonthLabel(day.date)}: ${day.total} phiên, ${day.completed} hoàn tất, ${day.failed} lỗi`}
                >
                  <span className="bar" style={{ height: `${barHeight(day.total, scaleTop)}%` }}>
                    {labelled.has(index) && day.total > 0 ? <span className="bar-value">{day.total}</span> : null}
                  </span>
                  <small>{dayMonthLabel(day.date)}</small>
                </li>
              ))}
            </ol>
          </>
        )}
      </div>
      {dailyRows.length > 0 ? (
        <table className="chart-table">
          <caption className="visually-hidden">Số phiên đóng gói theo ngày</caption>
          <thead>
            <tr>
              <th>Ngày</th>
              <th>Tổng</th>
              <th>Hoàn tất</th>
              <th>Lỗi</th>
            </tr>
          </thead>
          <tbody>
            {dailyRows.map((day) => (
              <tr key={day.date}>
                <td>{dayMonthLabel(day.date)}</td>
                <td>{day.total}</td>
                <td>{day.completed}</td>
                <td>{day.failed}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
    </section>
  );
}
