// The two questions the settings page asks before acting: removing a
// workstation from the draft, and deleting expired videos.

import { ConfirmDialog } from "../../components/Modal";

export function RemoveWorkstationDialog({
  code,
  onConfirm,
  onClose,
}: {
  /** The code of the workstation to remove; the dialog is closed without one. */
  code: string | undefined;
  onConfirm: () => void;
  onClose: () => void;
}) {
  return (
    <ConfirmDialog
      open={code !== undefined}
      title="Xóa bàn khỏi cấu hình?"
      confirmLabel="Xóa bàn"
      message={
        <>
          Bàn <strong className="mono">{code}</strong> sẽ bị gỡ khỏi danh sách. Camera đang gán cho bàn này sẽ được
          giải phóng.
        </>
      }
      consequence="Video đã quay của bàn này vẫn giữ nguyên trong Tra cứu. Thay đổi chỉ có hiệu lực sau khi bấm Lưu cấu hình."
      onConfirm={onConfirm}
      onClose={onClose}
    />
  );
}

export function CleanupDialog({
  open,
  busy,
  retentionDays,
  onConfirm,
  onClose,
}: {
  open: boolean;
  busy: boolean;
  retentionDays: number;
  onConfirm: () => void;
  onClose: () => void;
}) {
  return (
    <ConfirmDialog
      open={open}
      title="Dọn video đã hết hạn?"
      confirmLabel="Dọn ngay"
      busy={busy}
      message={
        <>
          Xóa các video cũ hơn <strong>{retentionDays} ngày</strong> khỏi ổ đĩa.
        </>
      }
      consequence="Không khôi phục được. Video đã bấm Bảo vệ ở màn Tra cứu sẽ được giữ lại."
      onConfirm={onConfirm}
      onClose={onClose}
    />
  );
}
