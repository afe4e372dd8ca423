// Vietnamese labels and display tones of session statuses, and the
// formatters of times, durations and sizes that every screen shares.

export const sessionStatusLabels: Readonly<Record<string, string>> = {
  Starting: "Đang khởi tạo",
  Recording: "Đang quay",
  Stopping: "Đang dừng",
  Processing: "Đang ghép video",
  Completed: "Hoàn tất",
  ProcessingFailed: "Ghép video lỗi",
  Interrupted: "Gián đoạn",
  StartFailed: "Không thể bắt đầu",
  CameraError: "Lỗi camera",
};

/** The statuses the history screen's filter offers, in its order. */
export const searchableStatuses = [
  "Completed",
  "Processing",
  "ProcessingFailed",
  "Interrupted",
  "StartFailed",
  "CameraError",
] as const;

export type StatusTone = "idle" | "live" | "busy" | "done" | "error";

export function sessionStatusLabel(status?: string | null): string {
  if (!status) return "Sẵn sàng";
  return Object.hasOwn(sessionStatusLabels, status) ? sessionStatusLabels[status] : status;
}

export function statusTone(status?: string | null): StatusTone {
  if (!status) return "idle";
  if (status === "Recording") return "live";
  if (status === "Starting" || status === "Stopping" || status === "Processing") return "busy";
  if (status === "Completed") return "done";
  return "error";
}

/** The pill colour of a session status: finished, failed or still under way. */
export function statusPillClass(status?: string | null): string {
  const tone = statusTone(status);
  if (tone === "done") return "status-success";
  if (tone === "error") return "status-danger";
  return "status-progress";
}

// The largest instant a Date can hold, in seconds.
const MAX_UNIX_SECONDS = 8_640_000_000_000;

/** Milliseconds of a decimal Unix-seconds text, or undefined. */
export function parseUnixSeconds(text: string): number | undefined {
  if (!/^[0-9]+$/.test(text)) return undefined;
  const seconds = Number(text);
  return seconds <= MAX_UNIX_SECONDS ? seconds * 1000 : undefined;
}


export function formatTimestamp(text: string | null | undefined): string {
  const ms = typeof text === "string" ? parseUnixSeconds(text) : undefined;
  if (ms === undefined) return "Không rõ thời gian";
  return new Date(ms).toLocaleString("vi-VN");
}

export function formatDuration(ms?: number | null): string {
  if (!ms) return "—";
  const s = Math.floor(ms / 1000 + 0.5);
  if (s < 60) return `${s} giây`;
  return `${Math.floor(s / 60)} phút ${s % 60} giây`;
}

export function formatBytes(bytes?: number | null): string {
  if (!bytes) return "—";
  const tenths = Math.floor((bytes / 1024 / 1024) * 10 + 0.5);
  return `${Math.trunc(tenths / 10)}.${Math.abs(tenths % 10)} MB`;
}
