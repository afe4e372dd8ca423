// The rules of the recording page that need no page: what may be pressed,
// what each camera line says, the start request, the clocks and the address
// masking. The page renders what these say.

import type { CameraSettings, CameraSource, RuntimeSettings, StartRecordingRequest, Workstation } from "../../api/types";
export { statusPillClass } from "../../components/format";

export type CameraSlot = "camera1" | "camera2";
export const CAMERA_SLOTS: readonly CameraSlot[] = ["camera1", "camera2"];
export const CAMERA_IDS: Readonly<Record<CameraSlot, "cam1" | "cam2">> = { camera1: "cam1", camera2: "cam2" };
export const slotNumber = (slot: CameraSlot): 1 | 2 => (slot === "camera1" ? 1 : 2);

/** Period of the live preview reload. */
export const PREVIEW_REFRESH_MS = 125;
/** Wait after the last change of the looked-up code before asking for its order. */
export const ORDER_LOOKUP_DELAY_MS = 250;
export const MIN_LOOKUP_LENGTH = 4;

export const UNCONFIGURED_CODE = "UNCONFIGURED";
export const READY_MESSAGE = "Sẵn sàng nhận mã vận đơn.";
export const STARTED_MESSAGE = "Đang khởi tạo luồng quay và preview.";
export const STOPPED_MESSAGE = "Đã lưu nguồn quay, video đang được ghép ở nền.";
export const SCAN_EMPTY_TEXT = "Không đọc được mã trong khung hình. Đưa tem vào giữa camera rồi quét lại.";

export type PendingAction = "start" | "scan" | "stop" | null;

export function isActiveStatus(status: string | null | undefined): boolean {
  return status === "Starting" || status === "Recording" || status === "Stopping";
}

/**
 * The form in which the core files a workstation's sessions: trimmed, ASCII
 * letters upper-cased. A code kept with a trailing blank in the settings
 * still meets the session the core started for it.
 */
export function coreWorkstationCode(code: string): string {
  return code.trim().replace(/[a-z]+/g, (letters) => letters.toUpperCase());
}

export function workstationAt(runtime: RuntimeSettings | null, index: number): Workstation | null {
  return runtime?.settings.workstations[index] ?? null;
}

export function canStart(runtime: RuntimeSettings | null, workstation: Workstation | null): boolean {
  return (
    runtime !== null &&
    !runtime.needsRestart &&
    workstation !== null &&
    workstation.code !== UNCONFIGURED_CODE &&
    workstation.camera1.enabled
  );
}

export type DisabledInputs = {
  busy: boolean;
  active: boolean;
  canStart: boolean;
  trackingCodeInput: string;
  status: string | null;
};

export type DisabledControls = {
  picker: boolean;
  fields: boolean;
  scan: boolean;
  start: boolean;
  stop: boolean;
};

export function disabledControls({ busy, active, canStart, trackingCodeInput, status }: DisabledInputs): DisabledControls {
  const blocked = busy || active || !canStart;
  return {
    picker: busy,
    fields: blocked,
    scan: blocked,
    start: blocked || trackingCodeInput.trim() === "",
    stop: busy || status !== "Recording",
  };
}

/** Codes are upper-cased as typed (full Unicode mapping) and never trimmed here. */
export function typedCode(text: string): string {
  return text.toUpperCase();
}

export function lookupCodeOf(sessionTrackingCode: string | null, trackingCodeInput: string): string {
  return sessionTrackingCode ?? trackingCodeInput.trim();
}

export function newRequestId(random: () => number = Math.random, now: () => number = Date.now): string {
  const crypto = globalThis.crypto;
  if (crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const fraction = random().toString(16);
  const dot = fraction.indexOf(".");
  return `recording-${now()}-${dot >= 0 ? fraction.slice(dot + 1) : fraction}`;
}

export function buildStartRequest(
  requestId: string,
  trackingCodeInput: string,
  orderCodeInput: string,
  employeeCode: string,
  workstationCode: string,
): StartRecordingRequest {
  const orderCode = orderCodeInput.trim();
  const request: StartRecordingRequest = { requestId, trackingCode: trackingCodeInput, employeeCode, workstationCode };
  if (orderCode !== "") request.orderCode = orderCode;
  return request;
}

export function sourceKey(source: CameraSource): string {
  return source.kind === "usb" ? source.deviceName : source.url;
}

export function hasSource(camera: CameraSettings): boolean {
  return (sourceKey(camera.source) ?? "").trim() !== "";
}

// "rtsp://" (any case), a user without ":", "/" and "@", ":", a password
// without "@", then "@". Only the first such place is masked.
const RTSP_CREDENTIALS = /(rtsp:\/\/[^:/@]*:)([^@]*)(@)/i;

export function maskRtspPassword(address: string): string {
  return address.replace(RTSP_CREDENTIALS, "$1••••$3");
}

export function sourceDisplayText(source: CameraSource): string {
  return source.kind === "usb" ? source.deviceName : maskRtspPassword(source.url);
}

export function formatElapsed(seconds: number): string {
  const t = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(t / 3600))}:${two(Math.floor((t % 3600) / 60))}:${two(t % 60)}`;
}

export function liveElapsedSeconds(startedAt: string, elapsedSeconds: number, nowMs: number = Date.now()): number {
  if (!/^[0-9]+$/.test(startedAt)) return elapsedSeconds;
  return Math.max(elapsedSeconds, Math.floor(nowMs / 1000) - Number(startedAt));
}

export function stopButtonLabel(status: string | null | undefined, stopping: boolean): string {
  if (stopping || status === "Stopping") return "Đang dừng…";
  if (status === "Processing") return "Đang ghép video nền";
  return "Kết thúc quay";
}


export function cameraStatusText(
  workstation: Workstation | null,
  slot: CameraSlot,
  previewLoaded: boolean,
  active: boolean,
): string {
  if (workstation === null) return "Đang đọc cấu hình camera…";
  const camera = workstation[slot];
  if (!camera.enabled) return slot === "camera1" ? "Camera bắt buộc chưa được bật" : "Camera 2 chưa được bật";
  if (!hasSource(camera)) return "Chưa chọn thiết bị camera";
  if (previewLoaded) return "Preview trực tiếp từ luồng đang ghi";
  if (active) return "Đang khởi tạo preview an toàn…";
  return "Sẵn sàng quay";
}

/** The notices above the tracking card, in their order. */
export function noticesFor(runtime: RuntimeSettings | null, workstation: Workstation | null): string[] {
  const notices: string[] = [];
  if (runtime?.needsRestart) notices.push("Cấu hình vừa lưu cần khởi động lại ứng dụng trước khi quay.");
  if (runtime !== null && workstation === null) notices.push("Chưa có bàn nào được cấu hình. Vào Cài đặt để thêm bàn.");
  if (workstation?.code === UNCONFIGURED_CODE) notices.push("Vào Cài đặt để đặt mã bàn và camera trước khi quay.");
  if (workstation !== null && !workstation.camera1.enabled) {
    notices.push(`Camera 1 của bàn ${workstation.code} phải được bật trong Cài đặt trước khi quay.`);
  }
  return notices;
}
