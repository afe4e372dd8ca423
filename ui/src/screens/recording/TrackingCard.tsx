// The codes of the next parcel: the tracking code, typed or scanned, and the
// optional order code, with the scan and start buttons. Enter in either
// field starts the recording.

import type { KeyboardEvent, RefObject } from "react";

import { TextField } from "../../components/Field";
import { LoadingButton } from "../../components/Loader";
import { typedCode } from "./logic";
import type { DisabledControls, PendingAction } from "./logic";

export type TrackingCardProps = {
  cardRef: RefObject<HTMLElement | null>;
  trackingCode: string;
  orderCode: string;
  disabled: DisabledControls;
  pendingAction: PendingAction;
  onTrackingCode: (code: string) => void;
  onOrderCode: (code: string) => void;
  onScan: () => void;
  onStart: () => void;
};

export function TrackingCard(props: TrackingCardProps) {
  const { disabled, pendingAction, onStart } = props;
  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    onStart();
  };
  return (
    <section className="tracking-card" aria-label="Mã vận đơn" ref={props.cardRef}>
      <TextField
        label="Mã vận đơn"
        mono
        placeholder="Quét hoặc nhập mã vận đơn"
        value={props.trackingCode}
        disabled={disabled.fields}
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => props.onTrackingCode(typedCode(event.target.value))}
        onKeyDown={onFieldKey}
      />
      <TextField
        label="Mã đơn hàng"
        mono
        optional
        placeholder="Mã đơn trên sàn"
        value={props.orderCode}
        disabled={disabled.fields}
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => props.onOrderCode(typedCode(event.target.value))}
        onKeyDown={onFieldKey}
      />
      <div className="tracking-actions">
        <LoadingButton
          type="button"
          className="secondary"
          title="Đọc mã vận đơn từ tem qua camera 1"
          loading={pendingAction === "scan"}
          loadingLabel="Đang quét…"
          disabled={disabled.scan}
          onClick={props.onScan}
        >
          Quét mã QR
        </LoadingButton>
        <LoadingButton
          type="button"
          className="primary"
          loading={pendingAction === "start"}
          loadingLabel="Đang mở camera…"
          disabled={disabled.start}
          onClick={onStart}
        >
          Bắt đầu quay
        </LoadingButton>
      </div>
    </section>
  );
}
