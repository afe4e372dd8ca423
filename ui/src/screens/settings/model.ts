// What the settings page derives from its draft: source keys, the checks that
// block saving and the texts its actions report. Everything here is pure, so
// the page and its tests share it.

import type { SelectOption } from "../../components/Select";
import type {
  AppSettings,
  CameraMode,
  CameraSettings,
  CameraSource,
  OrderImportResult,
  Workstation,
} from "../../api/types";

export type Slot = "camera1" | "camera2";
export const SLOTS: readonly Slot[] = ["camera1", "camera2"];
export type ModesByDevice = Readonly<Record<string, readonly CameraMode[] | undefined>>;

export const defaultCamera: CameraSettings = {
  enabled: false,
  source: { kind: "usb", deviceName: "" },
  width: 1280,
  height: 720,
  fps: 15,
};

/** The workstation "Thêm bàn" appends when `count` already exist. */
export function newWorkstation(count: number): Workstation {
  return {
    code: `BAN${String(count + 1).padStart(2, "0")}`,
    camera1: { ...defaultCamera, enabled: true },
    camera2: { ...defaultCamera },
  };
}

export function usbSource(deviceName: string): CameraSource {
  return { kind: "usb", deviceName };
}

export function rtspSource(url: string, transport: "tcp" | "udp" = "tcp"): CameraSource {
  return { kind: "rtsp", url, transport };
}

/** The key under which test results are kept: device name or URL, as typed. */
export function sourceKey(source: CameraSource): string {
  return source.kind === "usb" ? source.deviceName : source.url;
}

/** Sources and workstation codes compare trimmed and lower-cased. */
export function normalizeSourceKey(key: string): string {
  return key.trim().toLocaleLowerCase();
}

export function cameraModeKey(mode: CameraMode): string {
  return `${mode.width}x${mode.height}@${mode.fps}:${mode.format}`;
}

export function modeOption(mode: CameraMode): SelectOption {
  return {
    value: cameraModeKey(mode),
    label: `${mode.width} × ${mode.height} @ ${mode.fps} FPS`,
    hint: mode.format,
  };
}

/** An RTSP address with its password replaced by four bullets. */
export function maskSource(key: string): string {
  return key.replace(/^([a-z][a-z0-9+.-]*:\/\/[^:@/]*):[^@]*@/i, "$1:••••@");
}

export function enabledCameras(settings: AppSettings): CameraSettings[] {
  const cameras: CameraSettings[] = [];
  for (const workstation of settings.workstations) {
    for (const slot of SLOTS) if (workstation[slot].enabled) cameras.push(workstation[slot]);
  }
  return cameras;
}

/** The first enabled camera source that an earlier enabled camera already uses. */
export function findDuplicateSource(settings: AppSettings): string | null {
  const seen = new Set<string>();
  for (const camera of enabledCameras(settings)) {
    const key = sourceKey(camera.source);
    const normal = normalizeSourceKey(key);
    if (!normal) continue;
    if (seen.has(normal)) return key;
    seen.add(normal);
  }
  return null;
}

export function findDuplicateWorkstationCode(settings: AppSettings): string | null {
  const seen = new Set<string>();
  for (const { code } of settings.workstations) {
    const normal = normalizeSourceKey(code);
    if (seen.has(normal)) return code;
    seen.add(normal);
  }
  return null;
}

export function hasBlankCode(settings: AppSettings): boolean {
  return settings.workstations.some((workstation) => workstation.code.trim() === "");
}

export function findMatchingMode(
  camera: CameraSettings,
  modes: readonly CameraMode[] | undefined,
): CameraMode | undefined {
  return modes?.find(
    (mode) => mode.width === camera.width && mode.height === camera.height && mode.fps === camera.fps,
  );
}

export function isCameraValid(camera: CameraSettings, modesByDevice: ModesByDevice): boolean {
  if (!camera.enabled) return true;
  if (camera.source.kind === "rtsp") return /^rtsps?:\/\/.+/i.test(camera.source.url.trim());
  const name = camera.source.deviceName;
  if (!name) return false;
  return findMatchingMode(camera, Object.hasOwn(modesByDevice, name) ? modesByDevice[name] : undefined) !== undefined;
}

/** The code of the workstation whose other enabled camera already uses `key`. */
export function findOtherUse(
  settings: AppSettings | null,
  index: number,
  slot: Slot,
  key: string,
): string | null {
  if (!settings || !key) return null;
  const normal = normalizeSourceKey(key);
  for (const [position, workstation] of settings.workstations.entries()) {
    for (const other of SLOTS) {
      if (position === index && other === slot) continue;
      const camera = workstation[other];
      if (camera.enabled && normalizeSourceKey(sourceKey(camera.source)) === normal) {
        return workstation.code;
      }
    }
  }
  return null;
}

/** True when anything on the page stops the save button. */
export function saveBlocked(settings: AppSettings, modesByDevice: ModesByDevice, busy: boolean): boolean {
  return (
    busy ||
    findDuplicateSource(settings) !== null ||
    findDuplicateWorkstationCode(settings) !== null ||
    hasBlankCode(settings) ||
    settings.workstations.some((workstation) =>
      SLOTS.some((slot) => !isCameraValid(workstation[slot], modesByDevice)),
    )
  );
}

function gigabytes(bytes: number): string {
  return (bytes / 1024 / 1024 / 1024).toFixed(1);
}

export function savedText(
  workstations: number,
  tempFreeBytes: number,
  videoFreeBytes: number,
  needsRestart: boolean,
): string {
  const text =
    `Đã lưu ${workstations} bàn. Còn trống: temp ${gigabytes(tempFreeBytes)} GB, ` +
    `video ${gigabytes(videoFreeBytes)} GB.`;
  return needsRestart ? `${text} Hãy khởi động lại ứng dụng.` : text;
}

export function importedText(result: OrderImportResult): string {
  const base = `Đã nạp ${result.orders} đơn và ${result.items} dòng sản phẩm từ ${result.sourceFile}`;
  return result.skippedRows !== 0
    ? `${base}. Bỏ qua ${result.skippedRows} dòng thiếu mã vận đơn.`
    : `${base}.`;
}

/** The number a number field stores: the text as a number, an emptied field 0. */
export function numberFromInput(text: string): number {
  return text === "" ? 0 : Number(text);
}

/**
 * Numbers the camera tests per source key: a run may apply its result only
 * while it is the latest run of its key, so a superseded answer is dropped.
 */
export function createTestRuns(): { start: (key: string) => () => boolean } {
  const latest = new Map<string, number>();
  return {
    start(key) {
      const run = (latest.get(key) ?? 0) + 1;
      latest.set(key, run);
      return () => latest.get(key) === run;
    },
  };
}

/** The USB devices that enabled cameras of the draft use, each once. */
export function usedUsbDevices(settings: AppSettings): Set<string> {
  const names = new Set<string>();
  for (const workstation of settings.workstations) {
    for (const slot of SLOTS) {
      const { enabled, source } = workstation[slot];
      if (enabled && source.kind === "usb" && source.deviceName) names.add(source.deviceName);
    }
  }
  return names;
}
