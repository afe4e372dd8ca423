// What the settings page derives from its draft: source keys, the checks that
// block saving, the option tables of the selects and the texts its actions
// report. Everything here is pure, so the page and its tests share it.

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

export const sourceKindOptions: readonly SelectOption[] = [
  { value: "usb", label: "Camera USB / Webcam", hint: "Cắm thẳng vào máy này" },
  { value: "rtsp", label: "Camera IP (RTSP)", hint: "Camera an ninh, camera WiFi, đầu ghi NVR" },
];

export const transportOptions: readonly SelectOption[] = [
  { value: "tcp", label: "TCP", hint: "Nên dùng. Không vỡ hình khi mạng chập." },
  { value: "udp", label: "UDP", hint: "Chỉ dùng khi camera từ chối TCP." },
];

export const rtspBrandOptions: readonly SelectOption[] = [
  { value: "hikvision", label: "Hikvision" },
  { value: "dahua", label: "Dahua" },
  { value: "imou", label: "Imou" },
  { value: "tplink", label: "TP-Link / Tapo" },
  { value: "reolink", label: "Reolink" },
  { value: "uniview", label: "Uniview" },
  { value: "khac", label: "Hãng khác — tự nhập đường dẫn" },
];

export const layoutOptions: readonly SelectOption[] = [
  {
    value: "pip",
    label: "Camera phụ lồng trong góc",
    hint: "Video chính là camera 1, camera 2 thu nhỏ ở góc dưới bên phải",
  },
  { value: "side_by_side", label: "Hai camera đặt cạnh nhau", hint: "Chia đôi khung hình, mỗi camera một nửa" },
];

export const crfOptions: readonly SelectOption[] = [
  { value: "23", label: "Nét cao", hint: "Đọc được chữ nhỏ trên tem. File nặng nhất." },
  { value: "27", label: "Cân bằng", hint: "Đủ nét để đối chiếu hàng. Phù hợp phần lớn shop." },
  { value: "30", label: "Tiết kiệm dung lượng", hint: "Nhẹ hơn khoảng một phần ba so với Cân bằng." },
  { value: "34", label: "Rất tiết kiệm", hint: "Nhẹ nhất, hình có thể nhòe khi hàng chuyển động nhanh." },
];

export const presetOptions: readonly SelectOption[] = [
  { value: "ultrafast", label: "Rất nhanh", hint: "Ghép xong gần như tức thì, file nặng hơn" },
  { value: "veryfast", label: "Nhanh", hint: "Mặc định, cân bằng giữa thời gian ghép và dung lượng" },
  { value: "fast", label: "Vừa", hint: "Chậm hơn một chút, file nhẹ hơn" },
  { value: "medium", label: "Chậm", hint: "File nhẹ nhất, tốn CPU nhất. Không nên dùng khi chạy nhiều bàn." },
];

export const enhanceOptions: readonly SelectOption[] = [
  { value: "off", label: "Không xử lý", hint: "Giữ nguyên ảnh camera. Nhanh nhất khi ghép." },
  { value: "light", label: "Nhẹ", hint: "Khử nhiễu nhẹ rồi làm nét. Hợp với phòng đủ sáng." },
  { value: "medium", label: "Vừa", hint: "Mặc định nên dùng. Chữ trên tem rõ hơn rõ rệt." },
  { value: "strong", label: "Mạnh", hint: "Cho bàn thiếu sáng. Ghép chậm hơn và ảnh có thể hơi bệt." },
];

export const upscaleOptions: readonly SelectOption[] = [
  { value: "", label: "Giữ nguyên độ phân giải camera", hint: "Không phóng to, file nhẹ nhất" },
  { value: "1080", label: "Phóng lên 1080p", hint: "Chữ to hơn trên màn hình lớn" },
  { value: "1440", label: "Phóng lên 1440p", hint: "File nặng hơn nhiều" },
];

const SAVED_BEFORE = "Giá trị đã lưu từ trước";

/** The CRF choices, with the saved value added when it is none of the four. */
export function crfChoices(crf: number): SelectOption[] {
  const value = String(crf);
  if (crfOptions.some((option) => option.value === value)) return [...crfOptions];
  return [...crfOptions, { value, label: `Tùy chỉnh (CRF ${value})`, hint: SAVED_BEFORE }];
}

/** The preset choices, with the trimmed saved value added when it is none of the four. */
export function presetChoices(preset: string): SelectOption[] {
  const value = preset.trim();
  if (presetOptions.some((option) => option.value === value)) return [...presetOptions];
  return [...presetOptions, { value, label: `Tùy chỉnh (${value})`, hint: SAVED_BEFORE }];
}

export function layoutHelp(settings: AppSettings): string {
  return settings.workstations.some((workstation) => workstation.camera1.enabled && workstation.camera2.enabled)
    ? "Chỉ áp dụng cho bàn có bật cả hai camera."
    : "Hiện chưa bàn nào bật camera 2 nên lựa chọn này chưa có tác dụng.";
}

export function crfHelp(crf: number): string {
  const chosen = crfChoices(crf).find((option) => option.value === String(crf));
  return `Nét hơn thì file nặng hơn. ${chosen?.hint ?? ""}`;
}

/** The value the upscale select shows: empty stands for "keep the camera's size". */
export function upscaleValue(height: number | null): string {
  return height === null || height === 0 ? "" : String(height);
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
