// One camera's panel: its source and state badge, the live picture with its
// stamp, or the loader or the empty block while there is no picture.

import type { Workstation } from "../../api/types";
import { InlineLoader } from "../../components/Loader";
import { cameraStatusText, slotNumber, sourceDisplayText } from "./logic";
import type { CameraSlot } from "./logic";

export type Stamp = { clock: string; trackingCode: string; bottom: string };

export type CameraPanelProps = {
  slot: CameraSlot;
  workstation: Workstation | null;
  active: boolean;
  path: string | undefined;
  loaded: boolean;
  stamp: Stamp;
  imageRefs: readonly [(element: HTMLImageElement | null) => void, (element: HTMLImageElement | null) => void];
  onLoad: (element: HTMLImageElement) => void;
  onError: (element: HTMLImageElement) => void;
};

export function CameraPanel({ slot, workstation, active, path, loaded, stamp, imageRefs, onLoad, onError }: CameraPanelProps) {
  const camera = workstation ? workstation[slot] : null;
  const enabled = camera?.enabled === true;
  const live = active && enabled;
  const source = camera ? sourceDisplayText(camera.source) : "";
  const statusText = cameraStatusText(workstation, slot, loaded, active);
  return (
    <article className={enabled ? "camera-panel" : "camera-panel camera-panel-disabled"}>
      <header>
        <div>
          <span className="camera-label">CAMERA {slotNumber(slot)}</span>
          <strong title={source || undefined}>{source || "Chưa cấu hình"}</strong>
        </div>
        <span className={live ? "camera-state camera-state-live" : "camera-state"}>
          {live ? "LIVE" : enabled ? "READY" : "OFF"}
        </span>
      </header>
      <div className="camera-preview">
        {path
          ? imageRefs.map((ref, index) => (
              <img
                key={index}
                ref={ref}
                className={loaded ? "preview-frame preview-frame-live" : "preview-frame"}
                alt=""
                onLoad={(event) => onLoad(event.currentTarget)}
                onError={(event) => onError(event.currentTarget)}
              />
            ))
          : null}
        {loaded ? (
          <div className="preview-stamp" aria-hidden="true">
            <span className="stamp-top-left">{stamp.clock}</span>
            <span className="stamp-top-right">{stamp.trackingCode}</span>
            <span className="stamp-bottom">{stamp.bottom}</span>
          </div>
        ) : live ? (
          <InlineLoader
            className="preview-loading"
            size="lg"
            label="Đang mở luồng camera…"
            description="Khung hình đầu tiên xuất hiện sau 1-2 giây."
          />
        ) : (
          <div className="preview-empty">
            <span>{statusText}</span>
            <small>Kiểm tra thiết bị trong Cài đặt trước khi quay.</small>
          </div>
        )}
      </div>
      <footer>{statusText}</footer>
    </article>
  );
}
