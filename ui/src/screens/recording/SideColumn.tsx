// The side column: the order of the tracking code with its products, and
// the workstation's cameras.

import type { ActiveSession, MarketplaceOrder, SignedInEmployee, Workstation } from "../../api/types";
import { formatTimestamp, sessionStatusLabel } from "../../components/format";
import { CAMERA_SLOTS, MIN_LOOKUP_LENGTH, formatElapsed, slotNumber, sourceDisplayText, statusPillClass } from "./logic";

export type SideColumnProps = {
  session: ActiveSession | null;
  workstation: Workstation | null;
  employee: SignedInEmployee | null;
  trackingCodeInput: string;
  orderCodeInput: string;
  foundOrder: MarketplaceOrder | null;
  lookupCode: string;
  elapsedDisplay: number;
};

function Fact({ term, value, className }: { term: string; value: string; className?: string }) {
  return (
    <div>
      <dt>{term}</dt>
      <dd className={className} title={value}>
        {value}
      </dd>
    </div>
  );
}

export function SideColumn({
  session,
  workstation,
  employee,
  trackingCodeInput,
  orderCodeInput,
  foundOrder,
  lookupCode,
  elapsedDisplay,
}: SideColumnProps) {
  const items = foundOrder?.items ?? [];
  const totalQuantity = items.reduce((sum, item) => sum + item.quantity, 0);
  return (
    <aside className="recording-side" aria-label="Thông tin đơn hàng">
      <section className="side-card">
        <header>
          <h2>Thông tin đơn</h2>
          {session ? (
            <span className={`status-pill ${statusPillClass(session.status)}`}>{sessionStatusLabel(session.status)}</span>
          ) : null}
        </header>
        <dl className="fact-list">
          <Fact term="Mã vận đơn" value={session?.trackingCode || trackingCodeInput || "—"} className="mono strong" />
          <Fact
            term="Mã đơn hàng"
            value={session?.orderCode || orderCodeInput || foundOrder?.orderCode || "—"}
            className="mono"
          />
          {foundOrder?.orderStatus ? <Fact term="Trạng thái đơn" value={foundOrder.orderStatus} /> : null}
          {foundOrder?.shippingStatus ? <Fact term="Trạng thái gửi" value={foundOrder.shippingStatus} /> : null}
          {foundOrder?.buyerName ? <Fact term="Người mua" value={foundOrder.buyerName} /> : null}
          <Fact term="Bàn đóng gói" value={workstation?.code || "—"} className="mono" />
          <Fact term="Nhân viên" value={employee?.fullName || employee?.employeeCode || "—"} />
          <Fact term="Bắt đầu" value={session ? formatTimestamp(session.startedAt) : "—"} />
          <Fact term="Thời lượng" value={formatElapsed(elapsedDisplay)} className="mono" />
        </dl>
      </section>
      {items.length > 0 ? (
        <section className="side-card">
          <header>
            <h2>Sản phẩm trong đơn</h2>
            <span className="status-pill status-progress">{totalQuantity} món</span>
          </header>
          <ul className="order-items">
            {items.map((item, index) => (
              <li key={index}>
                <div>
                  <strong>{item.productName}</strong>
                  {item.variation ? <small>{item.variation}</small> : null}
                  {item.sku ? <small className="mono">{item.sku}</small> : null}
                </div>
                <span className="order-qty mono">{item.quantity}</span>
              </li>
            ))}
          </ul>
        </section>
      ) : null}
      {lookupCode.length >= MIN_LOOKUP_LENGTH && foundOrder === null ? (
        <p className="side-note">Chưa có dữ liệu đơn cho mã này. Vào Cài đặt để import file đơn hàng từ sàn.</p>
      ) : null}
      <section className="side-card">
        <header>
          <h2>Camera của bàn</h2>
        </header>
        <dl className="fact-list">
          {CAMERA_SLOTS.map((slot) => {
            const camera = workstation?.[slot];
            return (
              <div key={slot}>
                <dt>Camera {slotNumber(slot)}</dt>
                {camera?.enabled ? (
                  <dd>
                    <span>{sourceDisplayText(camera.source) || "Chưa chọn thiết bị"}</span>
                    <small>
                      {camera.width}×{camera.height} @ {camera.fps} FPS
                    </small>
                  </dd>
                ) : (
                  <dd className="muted">Không dùng</dd>
                )}
              </div>
            );
          })}
        </dl>
      </section>
      <p className="side-note">Mỗi video xuất ra được khắc sẵn thời gian, mã vận đơn và mã bàn lên khung hình.</p>
    </aside>
  );
}
