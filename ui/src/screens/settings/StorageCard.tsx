// The storage card: the two folders, chosen through the system's folder
// dialog, the free space to keep and how many days videos are kept.

import type { AppSettings } from "../../api/types";
import { Card } from "./Card";
import { numberFromInput } from "./model";
import type { StorageFolder } from "./useSettingsActions";

export type StorageCardProps = {
  storage: AppSettings["storage"];
  busy: boolean;
  onChange: (fields: Partial<AppSettings["storage"]>) => void;
  onPickFolder: (field: StorageFolder) => void;
};

export function StorageCard({ storage, busy, onChange, onPickFolder }: StorageCardProps) {
  return (
    <Card caption="STORAGE" title="Lưu trữ cục bộ" wide>
      <div className="settings-card-body storage-fields">
        <FolderField id="temp-root" label="Thư mục tạm" value={storage.tempRoot} busy={busy} onPick={() => onPickFolder("tempRoot")} />
        <FolderField id="video-root" label="Thư mục video" value={storage.videoRoot} busy={busy} onPick={() => onPickFolder("videoRoot")} />
        <NumberField
          id="min-space"
          label="Dung lượng trống tối thiểu (GB)"
          value={storage.minFreeSpaceGb}
          onChange={(minFreeSpaceGb) => onChange({ minFreeSpaceGb })}
        />
        <NumberField
          id="retention-days"
          label="Thời gian lưu (ngày)"
          value={storage.retentionDays}
          onChange={(retentionDays) => onChange({ retentionDays })}
        />
      </div>
    </Card>
  );
}

function FolderField({ id, label, value, busy, onPick }: { id: string; label: string; value: string; busy: boolean; onPick: () => void }) {
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <div className="storage-picker">
        <input id={id} className="control" readOnly value={value} title={value} />
        <button type="button" className="secondary" disabled={busy} onClick={onPick}>
          Chọn
        </button>
      </div>
    </div>
  );
}

function NumberField({ id, label, value, onChange }: { id: string; label: string; value: number; onChange: (value: number) => void }) {
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="control"
        type="number"
        min="1"
        value={value}
        onChange={(event) => onChange(numberFromInput(event.target.value))}
      />
    </div>
  );
}
