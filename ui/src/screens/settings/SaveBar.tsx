// The save bar that stays at the bottom of the view: saving the draft, and
// restarting once a saved draft waits for it.

import { useRef } from "react";

import { LoadingButton } from "../../components/Loader";
import { useStickyBar } from "./useStickyBar";

export type SaveBarProps = {
  busy: boolean;
  needsRestart: boolean;
  blocked: boolean;
  onSave: () => void;
  onRestart: () => void;
};

export function SaveBar({ busy, needsRestart, blocked, onSave, onRestart }: SaveBarProps) {
  const bar = useRef<HTMLDivElement>(null);
  useStickyBar(bar);
  return (
    <div className="settings-save-bar" ref={bar}>
      <div>
        <strong>{needsRestart ? "Cần khởi động lại ứng dụng" : "Sẵn sàng lưu cấu hình?"}</strong>
        <span>Ứng dụng cần khởi động lại để áp dụng bàn, camera và thư mục mới.</span>
      </div>
      <div className="settings-save-actions">
        {needsRestart ? (
          <LoadingButton type="button" className="secondary" loading={busy} loadingLabel="Đang khởi động lại…" onClick={onRestart}>
            Khởi động lại ngay
          </LoadingButton>
        ) : null}
        <LoadingButton
          type="button"
          className="primary"
          loading={busy}
          loadingLabel="Đang lưu…"
          disabled={blocked}
          onClick={onSave}
        >
          Lưu cấu hình
        </LoadingButton>
      </div>
    </div>
  );
}
