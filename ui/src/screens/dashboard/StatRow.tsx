// The four figures at the top of the dashboard; dashes while nothing is read.

import type { Dashboard } from "../../api/types";
import { formatBytes } from "../../components/format";
import { percentOf } from "./logic";

export function StatRow({ data }: { data: Dashboard | null }) {
  const rate = data ? percentOf(data.rangeTotal, data.rangeCompleted) : undefined;
  return (
    <section className="stat-row">
      <article className="stat-card">
        <span>Đơn đóng gói hôm nay</span>
        <strong>{data ? data.todayTotal : "—"}</strong>
        <small>{data ? `${data.todayCompleted} hoàn tất · ${data.todayFailed} lỗi` : "đang tải"}</small>
      </article>
      <article className="stat-card">
        <span>Đang quay</span>
        <strong className={data && data.activeNow !== 0 ? "stat-live" : undefined}>{data ? data.activeNow : "—"}</strong>
        <small>{data && data.activeNow !== 0 ? "bàn đang ghi hình" : "không có bàn nào đang ghi"}</small>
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
  );
}
