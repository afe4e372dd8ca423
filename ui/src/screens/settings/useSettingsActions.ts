// The page's actions that go to the core: save, restart, order import,
// recovery, clean-up and backup, one at a time while the page shows busy,
// and the folder pickers of the storage card.

import { useState } from "react";

import { commandApi, errorText } from "../../api/commands";
import type { AppSettings } from "../../api/types";
import type { ToastApi } from "../../components/Toast";
import { useMounted } from "../../components/useMounted";
import { openDialog } from "../../shell";
import { importedText } from "./model";
import type { DraftChange } from "./useSettingsDocument";

export type StorageFolder = "tempRoot" | "videoRoot";

/** What the actions need of the settings document. */
type Draft = {
  save: (draft: AppSettings) => Promise<string>;
  change: (update: DraftChange) => void;
};

export function useSettingsActions(draft: Draft, toast: ToastApi) {
  const alive = useMounted();
  const [busy, setBusy] = useState(false);

  // The outcome is reported even when the page was left meanwhile: the toasts
  // outlive it, and a save or clean-up that ended unseen would be a surprise.
  const runAction = async (action: () => Promise<string>) => {
    setBusy(true);
    try {
      toast.success(await action());
    } catch (error) {
      toast.error(errorText(error));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const save = (settings: AppSettings) => runAction(() => draft.save(settings));

  const restart = () =>
    runAction(async () => {
      await commandApi.restartApp();
      return "Đang khởi động lại ứng dụng.";
    });

  const importOrders = () =>
    runAction(async () => {
      const path = await openDialog({
        multiple: false,
        title: "Chọn file đơn hàng",
        filters: [{ name: "Excel hoặc CSV", extensions: ["xlsx", "xls", "xlsm", "csv"] }],
      });
      if (!path) return "Đã hủy chọn file.";
      return importedText(await commandApi.importOrders(path));
    });

  const recover = () =>
    runAction(async () => {
      const report = await commandApi.runRecovery();
      return `Đã phục hồi ${report.requeuedJobs} job và ${report.interruptedSessions} phiên.`;
    });

  const cleanup = () =>
    runAction(async () => {
      const report = await commandApi.cleanupStorage();
      return `Đã dọn ${report.deleted} video, thiếu ${report.missing} file.`;
    });

  const backup = () => runAction(async () => `Backup database: ${await commandApi.backupDatabaseFile()}`);

  const pickFolder = async (field: StorageFolder) => {
    let path: string | null = null;
    try {
      path = await openDialog({
        directory: true,
        multiple: false,
        title: field === "tempRoot" ? "Chọn thư mục tạm" : "Chọn thư mục video",
      });
    } catch {
      return;
    }
    if (path && alive.current) {
      draft.change((latest) => ({ ...latest, storage: { ...latest.storage, [field]: path } }));
    }
  };

  return { busy, setBusy, save, restart, importOrders, recover, cleanup, backup, pickFolder };
}
