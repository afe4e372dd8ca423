// The cards below the workstations (storage, processing, order import,
// maintenance) and the save bar that stays at the bottom of the view.

import { useRef } from "react";
import type { ReactNode } from "react";

import type { AppSettings } from "../../api/types";
import { LoadingButton } from "../../components/Loader";
import { Select } from "../../components/Select";
import {
  crfChoices,
  crfHelp,
  enhanceOptions,
  layoutHelp,
  layoutOptions,
  numberFromInput,
  presetChoices,
  upscaleValue,
  upscaleOptions,
} from "./model";
import { useStickyBar } from "./useStickyBar";

type Change = (settings: AppSettings) => AppSettings;

export type LowerCardsProps = {
  settings: AppSettings;
  busy: boolean;
  onChange: (change: Change) => void;
  onPickFolder: (field: "tempRoot" | "videoRoot") => void;
  onImport: () => void;
  onRecover: () => void;
  onCleanup: () => void;
  onBackup: () => void;
};

function Card({ caption, title, wide, children }: { caption: string; title: string; wide?: boolean; children: ReactNode }) {
  return (
    <article className={wide ? "settings-card settings-card-wide" : "settings-card"}>
      <header className="settings-card-header">
        <div>
          <span>{caption}</span>
          <h2>{title}</h2>
        </div>
      </header>
      {children}
    </article>
  );
}

export function LowerCards({ settings, busy, onChange, onPickFolder, onImport, onRecover, onCleanup, onBackup }: LowerCardsProps) {
  const { storage, processing } = settings;
  const storageField = (fields: Partial<AppSettings["storage"]>) =>
    onChange((latest) => ({ ...latest, storage: { ...latest.storage, ...fields } }));
  const processingField = (fields: Partial<AppSettings["processing"]>) =>
    onChange((latest) => ({ ...latest, processing: { ...latest.processing, ...fields } }));

  return (
    <div className="settings-grid lower-settings-grid">
      <Card caption="STORAGE" title="Lưu trữ cục bộ" wide>
        <div className="settings-card-body storage-fields">
          <FolderField id="temp-root" label="Thư mục tạm" value={storage.tempRoot} busy={busy} onPick={() => onPickFolder("tempRoot")} />
          <FolderField id="video-root" label="Thư mục video" value={storage.videoRoot} busy={busy} onPick={() => onPickFolder("videoRoot")} />
          <NumberField
            id="min-space"
            label="Dung lượng trống tối thiểu (GB)"
            value={storage.minFreeSpaceGb}
            onChange={(minFreeSpaceGb) => storageField({ minFreeSpaceGb })}
          />
          <NumberField
            id="retention-days"
            label="Thời gian lưu (ngày)"
            value={storage.retentionDays}
            onChange={(retentionDays) => storageField({ retentionDays })}
          />
        </div>
      </Card>

      <Card caption="PROCESSING" title="Chất lượng video xuất ra">
        <div className="settings-card-body">
          <Select
            label="Ghép hai camera thế nào"
            value={processing.layout}
            options={layoutOptions}
            helper={layoutHelp(settings)}
            onSelect={(layout) => processingField({ layout })}
          />
          <Select
            label="Độ nét video"
            value={String(processing.crf)}
            options={crfChoices(processing.crf)}
            helper={crfHelp(processing.crf)}
            onSelect={(crf) => processingField({ crf: Number(crf) })}
          />
          <Select
            label="Tốc độ ghép video"
            value={processing.preset.trim()}
            options={presetChoices(processing.preset)}
            helper="Ghép chậm hơn thì file nhẹ hơn ở cùng độ nét. Máy yếu hoặc nhiều bàn nên chọn nhanh."
            onSelect={(preset) => processingField({ preset })}
          />
          <Select
            label="Làm nét khi ghép"
            value={processing.enhance}
            options={enhanceOptions}
            helper="Khử nhiễu rồi làm nét viền. Giúp đọc mã vận đơn rõ hơn ở camera độ phân giải thấp."
            onSelect={(enhance) => processingField({ enhance })}
          />
          <Select
            label="Nâng độ phân giải"
            value={upscaleValue(processing.upscaleToHeight)}
            options={upscaleOptions}
            helper="Phóng to không tạo thêm chi tiết, chỉ giúp dễ xem trên màn hình lớn. Ghép sẽ lâu hơn."
            onSelect={(height) => processingField({ upscaleToHeight: height === "" ? null : Number(height) })}
          />
        </div>
      </Card>

      <Card caption="ORDERS" title="Import đơn hàng">
        <div className="settings-card-body">
          <p className="field-help">
            Xuất đơn từ Shopee/TikTok ra Excel hoặc CSV rồi nạp vào đây. Quét mã vận đơn ở màn Quay sẽ tự hiện đơn và danh
            sách sản phẩm.
          </p>
          <LoadingButton type="button" className="secondary full-width" loading={busy} loadingLabel="Đang nạp đơn…" onClick={onImport}>
            Chọn file Excel / CSV
          </LoadingButton>
          <p className="field-help">
            Cột bắt buộc: <strong>Mã vận đơn</strong>. Nhận thêm mã đơn, trạng thái, người mua, tên sản phẩm, phân loại, SKU
            và số lượng nếu có.
          </p>
        </div>
      </Card>

      <Card caption="MAINTENANCE" title="Bảo trì dữ liệu">
        <div className="settings-card-body maintenance-actions">
          <LoadingButton type="button" className="secondary" loading={busy} loadingLabel="Đang phục hồi…" onClick={onRecover}>
            Chạy phục hồi
          </LoadingButton>
          <button type="button" className="secondary" disabled={busy} onClick={onCleanup}>
            Dọn video hết hạn
          </button>
          <LoadingButton type="button" className="secondary" loading={busy} loadingLabel="Đang backup…" onClick={onBackup}>
            Backup database
          </LoadingButton>
        </div>
      </Card>
    </div>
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
