import { describe, expect, it } from "vitest";

import type { CameraSettings, RuntimeSettings, Workstation } from "../../api/types";
import {
  buildStartRequest,
  cameraStatusText,
  canStart,
  coreWorkstationCode,
  disabledControls,
  formatElapsed,
  liveElapsedSeconds,
  maskRtspPassword,
  newRequestId,
  noticesFor,
  statusPillClass,
  stopButtonLabel,
} from "./logic";

const usb = (deviceName: string, enabled = true): CameraSettings => ({
  enabled,
  source: { kind: "usb", deviceName },
  width: 1280,
  height: 720,
  fps: 30,
});

const station = (code: string, camera1 = usb("Cam A"), camera2 = usb("", false)): Workstation => ({
  code,
  camera1,
  camera2,
});

const runtimeWith = (workstations: Workstation[], needsRestart = false): RuntimeSettings => ({
  needsRestart,
  settings: {
    workstations,
    storage: { tempRoot: "", videoRoot: "", minFreeSpaceGb: 5, retentionDays: 30 },
    processing: { layout: "pip", concurrency: 1, crf: 23, preset: "veryfast", enhance: "off", upscaleToHeight: null },
  },
});

describe("canStart", () => {
  const ready = station("BAN01");
  it.each([
    ["settings ready", runtimeWith([ready]), ready, true],
    ["settings not read yet", null, null, false],
    ["no workstation", runtimeWith([]), null, false],
    ["settings await a restart", runtimeWith([ready], true), ready, false],
    ["placeholder code", runtimeWith([station("UNCONFIGURED")]), station("UNCONFIGURED"), false],
    ["camera 1 off", runtimeWith([station("BAN01", usb("Cam A", false))]), station("BAN01", usb("Cam A", false)), false],
  ])("%s", (_label, runtime, workstation, expected) => {
    expect(canStart(runtime, workstation)).toBe(expected);
  });

  it("shows each blocking reason as its notice, in order", () => {
    const off = station("UNCONFIGURED", usb("Cam A", false));
    expect(noticesFor(runtimeWith([off], true), off)).toEqual([
      "Cấu hình vừa lưu cần khởi động lại ứng dụng trước khi quay.",
      "Vào Cài đặt để đặt mã bàn và camera trước khi quay.",
      "Camera 1 của bàn UNCONFIGURED phải được bật trong Cài đặt trước khi quay.",
    ]);
    expect(noticesFor(runtimeWith([]), null)).toEqual(["Chưa có bàn nào được cấu hình. Vào Cài đặt để thêm bàn."]);
    expect(noticesFor(null, null)).toEqual([]);
  });
});

describe("disabled controls", () => {
  // busy, active, canStart, tracking code, status → picker, fields, scan, start, stop
  it.each([
    [false, false, true, "SPX1", null, [false, false, false, false, true]],
    [false, false, true, "   ", null, [false, false, false, true, true]],
    [false, false, false, "SPX1", null, [false, true, true, true, true]],
    [true, false, true, "SPX1", null, [true, true, true, true, true]],
    [false, true, true, "SPX1", "Recording", [false, true, true, true, false]],
    [true, true, true, "", "Recording", [true, true, true, true, true]],
    [false, true, true, "", "Starting", [false, true, true, true, true]],
    [false, true, true, "", "Stopping", [false, true, true, true, true]],
    [false, false, true, "SPX1", "Processing", [false, false, false, false, true]],
    [false, false, true, "SPX1", "Completed", [false, false, false, false, true]],
  ] as const)(
    "busy %s, active %s, canStart %s, code %j, status %s",
    (busy, active, canStartFlag, trackingCodeInput, status, expected) => {
      const d = disabledControls({ busy, active, canStart: canStartFlag, trackingCodeInput, status });
      expect([d.picker, d.fields, d.scan, d.start, d.stop]).toEqual(expected);
    },
  );
});

describe("start request", () => {
  it.each([
    ["  spx01  ", "", { trackingCode: "  spx01  " }],
    ["SPX01", "   ", { trackingCode: "SPX01" }],
    ["SPX01", "  DH-9  ", { trackingCode: "SPX01", orderCode: "DH-9" }],
  ])("tracking %j, order %j", (tracking, order, expected) => {
    const request = buildStartRequest("id-1", tracking, order, "NV01", "BAN01 ");
    expect(request).toEqual({ requestId: "id-1", employeeCode: "NV01", workstationCode: "BAN01 ", ...expected });
    expect("orderCode" in request).toBe("orderCode" in expected);
  });

  it("draws a fresh id each time, and has a fallback without randomUUID", () => {
    expect(newRequestId()).not.toBe(newRequestId());
    const saved = globalThis.crypto;
    Object.defineProperty(globalThis, "crypto", { value: undefined, configurable: true });
    try {
      expect(newRequestId(() => 0.5, () => 1700000000123)).toBe("recording-1700000000123-8");
    } finally {
      Object.defineProperty(globalThis, "crypto", { value: saved, configurable: true });
    }
  });
});

describe("workstation code as the core files it", () => {
  it.each([
    ["BAN01", "BAN01"],
    [" ban01 ", "BAN01"],
    ["bàn-2", "BàN-2"],
  ])("%j → %j", (code, expected) => expect(coreWorkstationCode(code)).toBe(expected));
});

describe("maskRtspPassword", () => {
  it.each([
    ["rtsp://admin:s3cret@10.0.0.5:554/Streaming", "rtsp://admin:••••@10.0.0.5:554/Streaming"],
    ["RTSP://Admin:p@10.0.0.5/", "RTSP://Admin:••••@10.0.0.5/"],
    ["rtsp://admin:pa:ss/x@10.0.0.5/", "rtsp://admin:••••@10.0.0.5/"],
    ["rtsp://:pw@host/", "rtsp://:••••@host/"],
    ["rtsp://admin@10.0.0.5/live", "rtsp://admin@10.0.0.5/live"],
    ["rtsp://10.0.0.5:554/live", "rtsp://10.0.0.5:554/live"],
    ["rtsps://admin:s3cret@10.0.0.5/", "rtsps://admin:s3cret@10.0.0.5/"],
    ["rtsp://a:b@h1/ rtsp://c:d@h2/", "rtsp://a:••••@h1/ rtsp://c:d@h2/"],
    ["", ""],
  ])("%j", (address, expected) => expect(maskRtspPassword(address)).toBe(expected));
});

describe("formatElapsed", () => {
  it.each([
    [0, "00:00:00"],
    [59.9, "00:00:59"],
    [3725, "01:02:05"],
    [360000, "100:00:00"],
    [-5, "00:00:00"],
    [Number.NaN, "00:00:00"],
  ])("%s s", (seconds, expected) => expect(formatElapsed(seconds)).toBe(expected));
});

describe("liveElapsedSeconds", () => {
  const now = 1_700_000_100_500;
  it.each([
    ["counted from startedAt", "1700000000", 3, 100],
    ["never below the recorded figure", "1700000000", 250, 250],
    ["startedAt in the future", "1700000200", 7, 7],
    ["startedAt not all digits", "2023-11-14T22:13:20Z", 42, 42],
    ["empty startedAt", "", 5, 5],
  ])("%s", (_label, startedAt, recorded, expected) => {
    expect(liveElapsedSeconds(startedAt, recorded, now)).toBe(expected);
  });
});

describe("stopButtonLabel and pill class", () => {
  it.each([
    [null, false, "Kết thúc quay", "status-progress"],
    ["Recording", false, "Kết thúc quay", "status-progress"],
    ["Recording", true, "Đang dừng…", "status-progress"],
    ["Stopping", false, "Đang dừng…", "status-progress"],
    ["Processing", false, "Đang ghép video nền", "status-progress"],
    ["Processing", true, "Đang dừng…", "status-progress"],
    ["Completed", false, "Kết thúc quay", "status-success"],
    ["ProcessingFailed", false, "Kết thúc quay", "status-danger"],
  ] as const)("%s, stopping %s", (status, stopping, label, pill) => {
    expect(stopButtonLabel(status, stopping)).toBe(label);
    expect(statusPillClass(status)).toBe(pill);
  });
});

describe("cameraStatusText", () => {
  const rtsp: CameraSettings = { enabled: true, source: { kind: "rtsp", url: "  " }, width: 1, height: 1, fps: 1 };
  it.each([
    ["no workstation", null, "camera1", false, false, "Đang đọc cấu hình camera…"],
    ["camera 1 off", station("B", usb("A", false)), "camera1", false, false, "Camera bắt buộc chưa được bật"],
    ["camera 2 off", station("B"), "camera2", true, true, "Camera 2 chưa được bật"],
    ["no source", station("B", usb("  ")), "camera1", true, true, "Chưa chọn thiết bị camera"],
    ["blank rtsp address", station("B", rtsp), "camera1", false, true, "Chưa chọn thiết bị camera"],
    ["picture loaded", station("B"), "camera1", true, true, "Preview trực tiếp từ luồng đang ghi"],
    ["active, no picture yet", station("B"), "camera1", false, true, "Đang khởi tạo preview an toàn…"],
    ["idle", station("B"), "camera1", false, false, "Sẵn sàng quay"],
  ] as const)("%s", (_label, workstation, slot, loaded, active, expected) => {
    expect(cameraStatusText(workstation, slot, loaded, active)).toBe(expected);
  });
});
