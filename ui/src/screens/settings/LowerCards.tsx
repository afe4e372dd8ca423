// The cards below the workstations: storage, processing, order import and
// maintenance.

import type { AppSettings } from "../../api/types";
import { LoadingButton } from "../../components/Loader";
import { Card } from "./Card";
import { ProcessingCard } from "./ProcessingCard";
import { StorageCard } from "./StorageCard";
import type { StorageFolder } from "./useSettingsActions";
import type { DraftChange } from "./useSettingsDocument";

export type LowerCardsProps = {
  settings: AppSettings;
  busy: boolean;
  onChange: (change: DraftChange) => void;
  onPickFolder: (field: StorageFolder) => void;
  onImport: () => void;
  onRecover: () => void;
  onCleanup: () => void;
  onBackup: () => void;
};

export function LowerCards({ settings, busy, onChange, onPickFolder, onImport, onRecover, onCleanup, onBackup }: LowerCardsProps) {
  const storageField = (fields: Partial<AppSettings["storage"]>) =>
    onChange((latest) => ({ ...latest, storage: { ...latest.storage, ...fields } }));
  const processingField = (fields: Partial<AppSettings["processing"]>) =>
    onChange((latest) => ({ ...latest, processing: { ...latest.processing, ...fields } }));

  return (
    <div className="settings-grid lower-settings-grid">
      <StorageCard storage={settings.storage} busy={busy} onChange={storageField} onPickFolder={onPickFolder} />
      <ProcessingCard settings={settings} onChange={processingField} />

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
