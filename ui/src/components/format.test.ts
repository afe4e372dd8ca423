import { describe, expect, it } from "vitest";

import {
  formatBytes,
  formatDuration,
  formatTimestamp,
  parseUnixSeconds,
  sessionStatusLabel,
  statusTone,
} from "./format";

describe("status helpers", () => {
  it.each([
    ["Recording", "Đang quay", "live"],
    ["Starting", "Đang khởi tạo", "busy"],
    ["Stopping", "Đang dừng", "busy"],
    ["Processing", "Đang ghép video", "busy"],
    ["Completed", "Hoàn tất", "done"],
    ["ProcessingFailed", "Ghép video lỗi", "error"],
    ["Interrupted", "Gián đoạn", "error"],
    ["StartFailed", "Không thể bắt đầu", "error"],
    ["CameraError", "Lỗi camera", "error"],
    ["Draft", "Draft", "error"],
    ["Cancelled", "Cancelled", "error"],
    ["toString", "toString", "error"],
    ["", "Sẵn sàng", "idle"],
    [undefined, "Sẵn sàng", "idle"],
    [null, "Sẵn sàng", "idle"],
  ])("%s is labelled %s with the tone %s", (status, label, tone) => {
    expect(sessionStatusLabel(status)).toBe(label);
    expect(statusTone(status)).toBe(tone);
  });
});

describe("parseUnixSeconds", () => {
  it.each([
    ["0", 0],
    ["0001", 1000],
    ["1700000000", 1_700_000_000_000],
    ["8640000000000", 8_640_000_000_000_000],
    ["8640000000001", undefined],
    ["99999999999999999999", undefined],
    ["-5", undefined],
    ["1.5", undefined],
    [" 1", undefined],
    ["1 ", undefined],
    ["", undefined],
    ["١٢", undefined],
  ])("%j gives %j", (text, ms) => {
    expect(parseUnixSeconds(text)).toBe(ms);
  });
});

describe("formatTimestamp", () => {
  it("writes a valid instant in the vi-VN form and anything else as unknown", () => {
    expect(formatTimestamp("1700000000")).toBe(new Date(1_700_000_000_000).toLocaleString("vi-VN"));
    expect(formatTimestamp("abc")).toBe("Không rõ thời gian");
    expect(formatTimestamp(undefined)).toBe("Không rõ thời gian");
  });
});

describe("formatDuration", () => {
  it.each([
    [undefined, "—"],
    [0, "—"],
    [499, "0 giây"],
    [500, "1 giây"],
    [59_499, "59 giây"],
    [59_500, "1 phút 0 giây"],
    [61_500, "1 phút 2 giây"],
    [3_600_000, "60 phút 0 giây"],
  ])("%j ms gives %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe("formatBytes", () => {
  it.each([
    [undefined, "—"],
    [0, "—"],
    [1, "0.0 MB"],
    [1_048_576, "1.0 MB"],
    [1_572_864, "1.5 MB"],
    [262_144, "0.3 MB"],
    [5 * 1024 ** 4, "5242880.0 MB"],
  ])("%j bytes give %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});
