// The settings page: a draft of the saved settings that the administrator
// edits and sends back whole. Nothing here changes the running program; a
// saved draft applies after a restart.

import { useCallback, useEffect, useRef, useState } from "react";

import { commandApi, errorText } from "../api/commands";
import type { AppSettings, CameraMode, CameraSettings, CameraSource, Workstation } from "../api/types";
import { ConfirmDialog } from "../components/Modal";
import { useToast } from "../components/Toast";
import { openDialog } from "../shell";
import { CameraBlock } from "./settings/CameraBlock";
import type { TestView } from "./settings/CameraBlock";
import { LowerCards, SaveBar } from "./settings/LowerCards";
import {
  SLOTS,
  cameraModeKey,
  createTestRuns,
  findDuplicateSource,
  findDuplicateWorkstationCode,
  findOtherUse,
  importedText,
  maskSource,
  newWorkstation,
  rtspSource,
  saveBlocked,
  savedText,
  sourceKey,
  usbSource,
} from "./settings/model";
import type { Slot } from "./settings/model";
import "./settings/settings.css";

type Confirmation = null | { kind: "removeTable"; index: number } | { kind: "cleanup" };
type Flags = Readonly<Record<string, boolean | undefined>>;
type Texts = Readonly<Record<string, string | undefined>>;

function set<T>(map: Readonly<Record<string, T | undefined>>, key: string, value: T | undefined) {
  return { ...map, [key]: value };
}

export default function SettingsScreen() {
  const toast = useToast();
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirmation, setConfirmation] = useState<Confirmation>(null);
  const [devices, setDevices] = useState<string[]>([]);
  const [devicesError, setDevicesError] = useState<string | null>(null);
  const [modesByDevice, setModesByDevice] = useState<Record<string, CameraMode[] | undefined>>({});
  const [probing, setProbing] = useState<Flags>({});
  const [testFrames, setTestFrames] = useState<Texts>({});
  const [testRunning, setTestRunning] = useState<Flags>({});
  const [testStatus, setTestStatus] = useState<Texts>({});
  const [needsRestart, setNeedsRestart] = useState(false);
  const [runningRetention, setRunningRetention] = useState<number | null>(null);
  const testRuns = useRef(createTestRuns());
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const probe = useCallback(async (name: string): Promise<CameraMode[]> => {
    setProbing((latest) => set(latest, name, true));
    try {
      const { modes } = await commandApi.probeCamera(name);
      if (alive.current) setModesByDevice((latest) => ({ ...latest, [name]: modes }));
      return modes;
    } finally {
      if (alive.current) setProbing((latest) => set(latest, name, false));
    }
  }, []);

  // Loading. The camera listing is awaited apart from the settings: a machine
  // without a working listing still gets its storage and maintenance cards,
  // and the listing's error shows in the USB camera blocks.
  useEffect(() => {
    let left = false;
    let reported = false;
    const report = (error: unknown) => {
      if (left || reported) return;
      reported = true;
      toast.error(errorText(error));
    };
    const listing = commandApi.listCameras().then(
      (found) => ({ names: found.map((device) => device.name), error: null }),
      (error: unknown) => ({ names: [] as string[], error: errorText(error) }),
    );
    Promise.all([commandApi.getSettings(), commandApi.getRuntimeSettings(), listing]).then(
      ([draft, runtime, listed]) => {
        if (left) return;
        setSettings(draft);
        setNeedsRestart(runtime.needsRestart);
        setRunningRetention(runtime.settings.storage.retentionDays);
        setDevices(listed.names);
        setDevicesError(listed.error);
        const names = new Set<string>();
        for (const workstation of draft.workstations) {
          for (const slot of SLOTS) {
            const { enabled, source } = workstation[slot];
            if (enabled && source.kind === "usb" && source.deviceName) names.add(source.deviceName);
          }
        }
        for (const name of names) probe(name).catch(report);
      },
      report,
    );
    return () => {
      left = true;
    };
  }, [probe, toast]);

  const ensureModes = useCallback(
    async (name: string): Promise<CameraMode[] | undefined> => {
      if (!name || modesByDevice[name]) return undefined;
      return probe(name);
    },
    [modesByDevice, probe],
  );

  const updateWorkstation = (index: number, fields: Partial<Workstation>) =>
    setSettings((latest) =>
      latest && {
        ...latest,
        workstations: latest.workstations.map((workstation, position) =>
          position === index ? { ...workstation, ...fields } : workstation,
        ),
      },
    );

  const updateCamera = (index: number, slot: Slot, fields: Partial<CameraSettings>) =>
    setSettings((latest) =>
      latest && {
        ...latest,
        workstations: latest.workstations.map((workstation, position) =>
          position === index ? { ...workstation, [slot]: { ...workstation[slot], ...fields } } : workstation,
        ),
      },
    );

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

  const changeSourceKind = (index: number, slot: Slot, kind: string) =>
    updateCamera(index, slot, { source: kind === "rtsp" ? rtspSource("") : usbSource("") });

  const pickDevice = async (index: number, slot: Slot, name: string) => {
    const user = findOtherUse(settings, index, slot, name);
    if (user !== null) {
      toast.error(`Camera "${name}" đang gán cho bàn ${user}. Mỗi camera chỉ phục vụ được một bàn.`);
      return;
    }
    updateCamera(index, slot, { source: usbSource(name) });
    if (!name) return;
    try {
      const modes = modesByDevice[name] ?? (await ensureModes(name));
      const first = modes?.[0];
      if (first && alive.current) {
        updateCamera(index, slot, { width: first.width, height: first.height, fps: first.fps });
      }
    } catch (error) {
      if (alive.current) toast.error(errorText(error));
    }
  };

  const pickMode = async (index: number, slot: Slot, deviceName: string, key: string) => {
    const mode = modesByDevice[deviceName]?.find((candidate) => cameraModeKey(candidate) === key);
    if (!mode) return;
    setBusy(true);
    try {
      await commandApi.validateCameraMode(deviceName, mode);
      if (alive.current) updateCamera(index, slot, { width: mode.width, height: mode.height, fps: mode.fps });
    } catch (error) {
      if (alive.current) toast.error(errorText(error));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const testSource = async (index: number, slot: Slot, camera: CameraSettings) => {
    const { source } = camera;
    const key = sourceKey(source);
    const latest = testRuns.current.start(key);
    const current = () => alive.current && latest();
    setTestRunning((latest) => set(latest, key, true));
    setTestStatus((latest) =>
      set(latest, key, source.kind === "rtsp" ? "Đang kết nối tới camera IP…" : "Đang kiểm tra camera…"),
    );
    setTestFrames((latest) => set(latest, key, undefined));
    try {
      const result = await commandApi.testCameraSource(source, camera.width, camera.height, camera.fps);
      if (!current()) return;
      setTestFrames((latest) => set(latest, key, result.frameDataUrl));
      if (source.kind === "rtsp" && result.width > 0 && result.height > 0) {
        updateCamera(index, slot, { width: result.width, height: result.height });
      }
      const codec = result.codec ? `, mã hóa ${result.codec}` : "";
      setTestStatus((latest) => set(latest, key, `Kết nối được — ${result.width} × ${result.height}${codec}.`));
    } catch (error) {
      if (current()) setTestStatus((latest) => set(latest, key, errorText(error)));
    } finally {
      if (current()) setTestRunning((latest) => set(latest, key, false));
    }
  };

  const save = (draft: AppSettings) =>
    runAction(async () => {
      const check = await commandApi.validateStorageRoots(draft);
      await commandApi.saveSettings(draft);
      const runtime = await commandApi.getRuntimeSettings();
      if (alive.current) {
        setNeedsRestart(runtime.needsRestart);
        setRunningRetention(runtime.settings.storage.retentionDays);
      }
      return savedText(draft.workstations.length, check.tempFreeBytes, check.videoFreeBytes, runtime.needsRestart);
    });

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

  const cleanup = () => {
    setConfirmation(null);
    void runAction(async () => {
      const report = await commandApi.cleanupStorage();
      return `Đã dọn ${report.deleted} video, thiếu ${report.missing} file.`;
    });
  };

  const backup = () => runAction(async () => `Backup database: ${await commandApi.backupDatabaseFile()}`);

  const pickFolder = async (field: "tempRoot" | "videoRoot") => {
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
      setSettings((latest) => latest && { ...latest, storage: { ...latest.storage, [field]: path } });
    }
  };

  if (!settings) {
    return (
      <section className="settings-page">
        <p className="notice">Đang tải cấu hình…</p>
      </section>
    );
  }

  const duplicateSource = findDuplicateSource(settings);
  const duplicateCode = findDuplicateWorkstationCode(settings);
  const removing = confirmation?.kind === "removeTable" ? settings.workstations[confirmation.index] : undefined;
  const testView = (source: CameraSource): TestView => {
    const key = sourceKey(source);
    return { frame: testFrames[key], status: testStatus[key], running: testRunning[key] === true };
  };

  return (
    <section className="settings-page">
      <header className="page-header">
        <div>
          <p className="eyebrow">CÀI ĐẶT</p>
          <h1>Cấu hình bàn đóng gói</h1>
          <p className="page-description">Mỗi bàn có camera riêng và ghi hình độc lập trên cùng máy này.</p>
        </div>
        <button
          type="button"
          className="secondary"
          disabled={busy}
          onClick={() =>
            setSettings(
              (latest) =>
                latest && {
                  ...latest,
                  workstations: [...latest.workstations, newWorkstation(latest.workstations.length)],
                },
            )
          }
        >
          Thêm bàn
        </button>
      </header>

      {duplicateSource !== null ? (
        <p className="error">
          {`Camera "${maskSource(duplicateSource)}" đang gán cho hai bàn. Mỗi camera chỉ phục vụ được một bàn.`}
        </p>
      ) : null}
      {duplicateCode !== null ? (
        <p className="error">{`Mã bàn "${duplicateCode}" bị trùng. Mỗi bàn cần một mã riêng.`}</p>
      ) : null}

      <ConfirmDialog
        open={removing !== undefined}
        title="Xóa bàn khỏi cấu hình?"
        confirmLabel="Xóa bàn"
        message={
          <>
            Bàn <strong className="mono">{removing?.code}</strong> sẽ bị gỡ khỏi danh sách. Camera đang gán cho bàn
            này sẽ được giải phóng.
          </>
        }
        consequence="Video đã quay của bàn này vẫn giữ nguyên trong Tra cứu. Thay đổi chỉ có hiệu lực sau khi bấm Lưu cấu hình."
        onConfirm={() => {
          if (confirmation?.kind === "removeTable") {
            const index = confirmation.index;
            setSettings(
              (latest) =>
                latest && {
                  ...latest,
                  workstations: latest.workstations.filter((_, position) => position !== index),
                },
            );
          }
          setConfirmation(null);
        }}
        onClose={() => setConfirmation(null)}
      />
      <ConfirmDialog
        open={confirmation?.kind === "cleanup"}
        title="Dọn video đã hết hạn?"
        confirmLabel="Dọn ngay"
        busy={busy}
        message={
          <>
            Xóa các video cũ hơn <strong>{runningRetention ?? settings.storage.retentionDays} ngày</strong> khỏi ổ
            đĩa.
          </>
        }
        consequence="Không khôi phục được. Video đã bấm Bảo vệ ở màn Tra cứu sẽ được giữ lại."
        onConfirm={cleanup}
        onClose={() => setConfirmation(null)}
      />

      <div className="workstation-list" aria-label="Danh sách bàn đóng gói">
        {settings.workstations.map((workstation, index) => (
          <article className="settings-card workstation-card" key={index}>
            <header className="settings-card-header">
              <div className="workstation-heading">
                <span>BÀN {index + 1}</span>
                <small>Mã bàn</small>
                <input
                  id={`workstation-${index}`}
                  aria-label="Mã bàn"
                  value={workstation.code}
                  onChange={(event) => updateWorkstation(index, { code: event.target.value.toUpperCase() })}
                />
              </div>
              <button
                type="button"
                className="text-button"
                disabled={busy || settings.workstations.length <= 1}
                onClick={() => setConfirmation({ kind: "removeTable", index })}
              >
                Xóa bàn
              </button>
            </header>
            <div className="settings-card-body camera-settings-grid">
              {SLOTS.map((slot, number) => (
                <CameraBlock
                  key={slot}
                  number={number + 1}
                  camera={workstation[slot]}
                  busy={busy}
                  devices={devices}
                  devicesError={devicesError}
                  deviceUser={(name) => findOtherUse(settings, index, slot, name)}
                  modesByDevice={modesByDevice}
                  probing={probing}
                  test={testView(workstation[slot].source)}
                  anyDuplicate={duplicateSource !== null}
                  onChange={(fields) => updateCamera(index, slot, fields)}
                  onKind={(kind) => changeSourceKind(index, slot, kind)}
                  onDevice={(name) => void pickDevice(index, slot, name)}
                  onMode={(name, key) => void pickMode(index, slot, name, key)}
                  onTest={() => void testSource(index, slot, workstation[slot])}
                  onError={(text) => toast.error(text)}
                />
              ))}
            </div>
          </article>
        ))}
      </div>

      <LowerCards
        settings={settings}
        busy={busy}
        onChange={(change) => setSettings((latest) => latest && change(latest))}
        onPickFolder={(field) => void pickFolder(field)}
        onImport={() => void importOrders()}
        onRecover={() => void recover()}
        onCleanup={() => setConfirmation({ kind: "cleanup" })}
        onBackup={() => void backup()}
      />
      <SaveBar
        busy={busy}
        needsRestart={needsRestart}
        blocked={saveBlocked(settings, modesByDevice, busy)}
        onSave={() => void save(settings)}
        onRestart={() => void restart()}
      />
    </section>
  );
}
