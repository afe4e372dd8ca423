// The dashboard (managers and administrators): the shop's packing figures
// over a chosen number of days, from one request per range.

import { useEffect, useRef, useState } from "react";

import { commandApi, errorText } from "../api/commands";
import type { Dashboard } from "../api/types";
import { TextField } from "../components/Field";
import { formatBytes, formatTimestamp, sessionStatusLabel } from "../components/format";
import {
  barHeight,
  chartScaleMax,
  dailyTableRows,
  dayMonthLabel,
  labelledBarIndexes,
  percentOf,
  rangeOptions,
  resolveRangeDays,
  statusPillClass,
} from "./dashboard";
import type { RangeChoice } from "./dashboard";
import "../styles/dashboard.css";

export default function DashboardScreen() {
  const [rangeChoice, setRangeChoice] = useState<RangeChoice>("7");
  const [customDaysText, setCustomDaysText] = useState("14");
  const [appliedDays, setAppliedDays] = useState(7);
  const [data, setData] = useState<Dashboard | null>(null);
  const [errorMessage, setErrorMessage] = useState("");
  const [loading, setLoading] = useState(true);
  const request = useRef(0);

  useEffect(() => {
    const number = ++request.current;
    const current = () => number === request.current;
    setLoading(true);
    commandApi
      .getDashboard(appliedDays)
      .then(
        (reply) => {
          if (!current()) return;
          setData(reply);
          setErrorMessage("");
        },
        (error: unknown) => {
          if (current()) setErrorMessage(errorText(error));
        },
      )
      .finally(() => {
        if (current()) setLoading(false);
      });
    return () => {
      request.current += 1;
    };
  }, [appliedDays]);

  const rate = data ? percentOf(data.rangeTotal, data.rangeCompleted) : undefined;
  const dailyRows = data ? dailyTableRows(data.daily) : [];
  const scaleTop = data ? chartScaleMax(data.daily.map((day) => day.total)) : 1;
  const labelled = data ? labelledBarIndexes(data.daily) : new Set<number>();
  const busiest = data?.byWorkstation[0];
  const workstationTop = Math.max(1, data?.byWorkstation[0]?.total ?? 0);
  const employeeTop = Math.max(1, data?.topEmployees[0]?.total ?? 0);

  return (
    <main className="history-page">
      <header className="page-header">
        <div>
          <p className="eyebrow">TỔNG QUAN</p>
          <h1>Bảng điều hành</h1>
          <p className="page-description">
            Tình hình đóng gói của cửa hàng theo ngày, theo bàn và theo nhân viên.
          </p>
        </div>
        <div className="dashboard-range" aria-label="Khoảng thời gian">
          <span className="dashboard-range-label">Khoảng thời gian</span>
          <div className="range-segmented" role="group" aria-label="Chọn khoảng thời gian">
            {rangeOptions.map((option) => (
              <button
                key={option.value}
                type="button"
                className={rangeChoice === option.value ? "range-active" : undefined}
                aria-pressed={rangeChoice === option.value}
                onClick={() => {
                  setRangeChoice(option.value);
                  if (option.value !== "custom") setAppliedDays(resolveRangeDays(option.value, ""));
                }}
              >
                {option.label}
              </button>
            ))}
          </div>
          {rangeChoice === "custom" ? (
            <div className="range-custom">
              <TextField
                label="Số ngày"
                type="number"
                min="1"
                max="90"
                inputMode="numeric"
                suffix="ngày"
                value={customDaysText}
                onChange={(event) => setCustomDaysText(event.target.value)}
              />
              <button
                type="button"
                className="secondary"
                onClick={() => setAppliedDays(resolveRangeDays("custom", customDaysText))}
              >
                Áp dụng
              </button>
            </div>
          ) : null}
        </div>
      </header>

      {errorMessage ? (
        <p className="error" role="alert">
          {errorMessage}
        </p>
      ) : null}

      <section className="stat-row">
        <article className="stat-card">
          <span>Đơn đóng gói hôm nay</span>
          <strong>{data ? data.todayTotal : "—"}</strong>
          <small>
            {data ? `${data.todayCompleted} hoàn tất · ${data.todayFailed} lỗi` : "đang tải"}
          </small>
        </article>
        <article className="stat-card">
          <span>Đang quay</span>
          <strong className={data && data.activeNow !== 0 ? "stat-live" : undefined}>
            {data ? data.activeNow : "—"}
          </strong>
          <small>
            {data && data.activeNow !== 0 ? "bàn đang ghi hình" : "không có bàn nào đang ghi"}
          </small>
        </article>
        <article className="stat-card">
          <span>Tỷ lệ hoàn tất {data ? `${data.rangeDays} ngày` : ""}</span>
          <strong>{rate === undefined ? "—" : `${rate}%`}</strong>
          <small>{data ? `${data.rangeCompleted} / ${data.rangeTotal} phiên` : "đang tải"}</small>
        </article>
        <article className="stat-card">
          <span>Dung lượng video</span>
          <strong>{data ? formatBytes(data.videoBytes) : "—"}</strong>
          <small>đang lưu trên máy này</small>
        </article>
      </section>

      <div className="dash-grid">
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
                        {labelled.has(index) && day.total > 0 ? (
                          <span className="bar-value">{day.total}</span>
                        ) : null}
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
                    <span style={{ width: `${(row.total / workstationTop) * 100}%` }} />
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
                    <span style={{ width: `${(row.total / employeeTop) * 100}%` }} />
                  </div>
                  <small className="mono">{row.employeeCode}</small>
                  <small>{percentOf(row.total, row.completed) ?? 0}% hoàn tất</small>
                </li>
              ))
            )}
          </ul>
        </section>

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
                        <span className={`status-pill ${statusPillClass(row.status)}`}>
                          {sessionStatusLabel(row.status)}
                        </span>
                      </td>
                      <td className="mono">{formatBytes(row.fileSizeBytes)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </section>
      </div>
    </main>
  );
}
