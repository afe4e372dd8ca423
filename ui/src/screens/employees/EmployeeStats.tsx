// The figures over all accounts at the top of the employees page.

import type { EmployeeListItem } from "../../api/types";
import { percent, totals } from "./logic";

export function EmployeeStats({ rows }: { rows: readonly EmployeeListItem[] }) {
  const sums = totals(rows);
  return (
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
        <small>{sums.sessions !== 0 ? `${percent(sums.completed, sums.sessions)}% tổng số` : "chưa có dữ liệu"}</small>
      </article>
    </section>
  );
}
