// One workstation of the draft: its number and code, the button that asks to
// remove it, and its two camera blocks.

import type { Workstation } from "../../api/types";
import { CameraBlock } from "./CameraBlock";
import type { CameraBlockProps } from "./CameraBlock";
import { SLOTS } from "./model";
import type { Slot } from "./model";

export type WorkstationCardProps = {
  index: number;
  workstation: Workstation;
  busy: boolean;
  removable: boolean;
  onCode: (code: string) => void;
  onRemove: () => void;
  /** What the camera block of `slot` shows and where its changes go. */
  camera: (slot: Slot) => Omit<CameraBlockProps, "number">;
};

export function WorkstationCard({ index, workstation, busy, removable, onCode, onRemove, camera }: WorkstationCardProps) {
  return (
    <article className="settings-card workstation-card">
      <header className="settings-card-header">
        <div className="workstation-heading">
          <span>BÀN {index + 1}</span>
          <small>Mã bàn</small>
          <input
            id={`workstation-${index}`}
            aria-label="Mã bàn"
            value={workstation.code}
            onChange={(event) => onCode(event.target.value.toUpperCase())}
          />
        </div>
        <button type="button" className="text-button" disabled={busy || !removable} onClick={onRemove}>
          Xóa bàn
        </button>
      </header>
      <div className="settings-card-body camera-settings-grid">
        {SLOTS.map((slot, number) => (
          <CameraBlock key={slot} number={number + 1} {...camera(slot)} />
        ))}
      </div>
    </article>
  );
}
