import { describe, expect, it } from "vitest";

import type { AppSettings, CameraSettings, CameraSource } from "../../api/types";
import {
  createTestRuns,
  findDuplicateSource,
  findDuplicateWorkstationCode,
  findOtherUse,
  hasBlankCode,
  importedText,
  isCameraValid,
  maskSource,
  newWorkstation,
  saveBlocked,
  savedText,
} from "./model";
import { crfChoices, crfHelp, presetChoices, upscaleValue } from "./options";

const usb = (deviceName: string): CameraSource => ({ kind: "usb", deviceName });
const rtsp = (url: string): CameraSource => ({ kind: "rtsp", url, transport: "tcp" });
const cam = (source: CameraSource, enabled = true, width = 1280, height = 720, fps = 30): CameraSettings => ({
  enabled,
  source,
  width,
  height,
  fps,
});
const off = cam(usb(""), false);

function draft(...workstations: [string, CameraSettings, CameraSettings?][]): AppSettings {
  return {
    workstations: workstations.map(([code, camera1, camera2]) => ({ code, camera1, camera2: camera2 ?? off })),
    storage: { tempRoot: "/t", videoRoot: "/v", minFreeSpaceGb: 1, retentionDays: 30 },
    processing: { layout: "pip", concurrency: 1, crf: 27, preset: "veryfast", enhance: "off", upscaleToHeight: null },
  };
}

const modes = { "Cam A": [{ width: 1280, height: 720, fps: 30, format: "mjpeg" }], "Cam B": [] };

describe("duplicate camera sources", () => {
  it.each([
    ["two devices differing in case and a leading blank", draft(["A", cam(usb("Cam A"))], ["B", cam(usb(" cam a"))]), " cam a"],
    ["the same device in both slots of one table", draft(["A", cam(usb("Cam A")), cam(usb("CAM A"))]), "CAM A"],
    ["a disabled camera never clashes", draft(["A", cam(usb("Cam A"))], ["B", cam(usb("Cam A"), false)]), null],
    ["empty device names never clash", draft(["A", cam(usb(""))], ["B", cam(usb("  "))]), null],
    [
      "RTSP URLs compare trimmed and lower-cased",
      draft(["A", cam(rtsp("rtsp://u:P@h/1"))], ["B", cam(rtsp("RTSP://U:p@H/1 "))]),
      "RTSP://U:p@H/1 ",
    ],
    ["a device name and a URL share one set", draft(["A", cam(usb("rtsp://h/1"))], ["B", cam(rtsp("rtsp://h/1"))]), "rtsp://h/1"],
    ["distinct sources", draft(["A", cam(usb("Cam A")), cam(rtsp("rtsp://h/1"))]), null],
  ])("%s", (_, settings, expected) => {
    expect(findDuplicateSource(settings)).toBe(expected);
  });

  it.each([
    ["rtsp://admin:s3cret@10.0.0.5:554/Streaming/Channels/102", "rtsp://admin:••••@10.0.0.5:554/Streaming/Channels/102"],
    ["RTSPS://user:p:a/ss@host/x", "RTSPS://user:••••@host/x"],
    ["rtsp://admin@10.0.0.5/live", "rtsp://admin@10.0.0.5/live"],
    ["rtsp://10.0.0.5:554/live", "rtsp://10.0.0.5:554/live"],
    ["USB Camera: Front", "USB Camera: Front"],
  ])("names %s as %s", (source, shown) => {
    expect(maskSource(source)).toBe(shown);
  });
});

describe("workstation codes", () => {
  it.each([
    ["lower case and a trailing blank are the same code", ["BAN01", "ban01 "], "ban01 ", false],
    ["the first repeated code is named", ["BAN01", "BAN02", "BAN02", "BAN01"], "BAN02", false],
    ["distinct codes", ["BAN01", "BAN02"], null, false],
    ["a blank code blocks without being a duplicate", ["BAN01", "  "], null, true],
  ])("%s", (_, codes, duplicate, blank) => {
    const settings = draft(...codes.map((code): [string, CameraSettings] => [code, off]));
    expect(findDuplicateWorkstationCode(settings)).toBe(duplicate);
    expect(hasBlankCode(settings)).toBe(blank);
    expect(saveBlocked(settings, modes, false)).toBe(duplicate !== null || blank);
  });

  it.each([
    [0, "BAN01"],
    [1, "BAN02"],
    [9, "BAN10"],
    [99, "BAN100"],
  ])("after %i workstations the next is %s with only camera 1 on", (count, code) => {
    const workstation = newWorkstation(count);
    expect(workstation.code).toBe(code);
    expect([workstation.camera1.enabled, workstation.camera2.enabled]).toEqual([true, false]);
    expect(workstation.camera1).toMatchObject({ source: usb(""), width: 1280, height: 720, fps: 15 });
  });
});

describe("isCameraValid", () => {
  it.each([
    ["a disabled camera with nothing set", cam(usb(""), false), true],
    ["an RTSP address", cam(rtsp("  rtsp://h/live ")), true],
    ["an RTSPS address in capitals", cam(rtsp("RTSPS://h")), true],
    ["an RTSP scheme with nothing after it", cam(rtsp("rtsp://")), false],
    ["an HTTP address", cam(rtsp("http://h/live")), false],
    ["a USB device with a probed matching mode", cam(usb("Cam A")), true],
    ["a USB device whose mode differs in fps", cam(usb("Cam A"), true, 1280, 720, 15), false],
    ["a USB device that differs in case from the probed one", cam(usb("cam a")), false],
    ["a USB device probed with no modes", cam(usb("Cam B")), false],
    ["a USB device never probed", cam(usb("Cam C")), false],
    ["no USB device chosen", cam(usb("")), false],
  ])("%s: %s", (_, camera, valid) => {
    expect(isCameraValid(camera, modes)).toBe(valid);
  });

  it("an invalid enabled camera blocks saving; busy blocks whatever the draft", () => {
    expect(saveBlocked(draft(["A", cam(usb("Cam A"))]), modes, false)).toBe(false);
    expect(saveBlocked(draft(["A", cam(usb("Cam A"))]), modes, true)).toBe(true);
    expect(saveBlocked(draft(["A", cam(usb("Cam A"))], ["B", cam(rtsp("h"))]), modes, false)).toBe(true);
  });
});

describe("findOtherUse", () => {
  const settings = draft(["BAN01", cam(usb("Cam A")), cam(usb("Cam B"), false)], ["BAN02", cam(usb("Cam C"))]);
  it.each([
    ["another table's enabled camera", 1, "camera2", " cam a ", "BAN01"],
    ["its own slot is not a use", 0, "camera1", "Cam A", null],
    ["a disabled camera is not a use", 1, "camera1", "Cam B", null],
    ["the other slot of the same table counts", 0, "camera2", "Cam A", "BAN01"],
    ["an empty name", 1, "camera1", "", null],
  ] as const)("%s", (_, index, slot, key, code) => {
    expect(findOtherUse(settings, index, slot, key)).toBe(code);
  });
});

describe("saved values outside the option tables", () => {
  it.each([
    [27, 4, undefined, "Nét hơn thì file nặng hơn. Đủ nét để đối chiếu hàng. Phù hợp phần lớn shop."],
    [25, 5, "Tùy chỉnh (CRF 25)", "Nét hơn thì file nặng hơn. Giá trị đã lưu từ trước"],
  ])("CRF %i", (crf, count, extra, help) => {
    const choices = crfChoices(crf);
    expect(choices).toHaveLength(count);
    expect(choices[4]?.label).toBe(extra);
    expect(crfHelp(crf)).toBe(help);
  });

  it.each([
    ["veryfast", 4, undefined],
    [" fast ", 4, undefined],
    ["slow", 5, { value: "slow", label: "Tùy chỉnh (slow)", hint: "Giá trị đã lưu từ trước" }],
    [" slow ", 5, { value: "slow", label: "Tùy chỉnh (slow)", hint: "Giá trị đã lưu từ trước" }],
  ])("preset %j", (preset, count, extra) => {
    const choices = presetChoices(preset);
    expect(choices).toHaveLength(count);
    expect(choices[4]).toEqual(extra);
  });

  it.each([
    [null, ""],
    [0, ""],
    [1080, "1080"],
    [720, "720"],
  ])("upscale height %j shows as %j", (height, shown) => {
    expect(upscaleValue(height)).toBe(shown);
  });
});

describe("action texts", () => {
  const GB = 1024 ** 3;
  it.each([
    [1, 50 * GB, GB, false, "Đã lưu 1 bàn. Còn trống: temp 50.0 GB, video 1.0 GB."],
    [2, 50 * GB, GB, true, "Đã lưu 2 bàn. Còn trống: temp 50.0 GB, video 1.0 GB. Hãy khởi động lại ứng dụng."],
    [3, 1.25 * GB, 0.04 * GB, false, "Đã lưu 3 bàn. Còn trống: temp 1.3 GB, video 0.0 GB."],
  ])("save of %i tables", (count, temp, video, restart, text) => {
    expect(savedText(count, temp, video, restart)).toBe(text);
  });

  it.each([
    [0, "Đã nạp 3 đơn và 5 dòng sản phẩm từ don.csv."],
    [2, "Đã nạp 3 đơn và 5 dòng sản phẩm từ don.csv. Bỏ qua 2 dòng thiếu mã vận đơn."],
  ])("import with %i skipped rows", (skippedRows, text) => {
    expect(importedText({ orders: 3, items: 5, sourceFile: "don.csv", skippedRows })).toBe(text);
  });
});

describe("test-result supersession", () => {
  it.each([
    ["a lone run applies", ["K"], [true]],
    ["a second run of one key drops the first", ["K", "K"], [false, true]],
    ["runs of other keys stay current", ["K", "L", "K"], [false, true, true]],
    ["keys are compared untrimmed", ["K", "K "], [true, true]],
    ["the third of three applies alone", ["K", "K", "K"], [false, false, true]],
  ])("%s", (_, keys, current) => {
    const runs = createTestRuns();
    const checks = keys.map((key) => runs.start(key));
    expect(checks.map((check) => check())).toEqual(current);
  });
});
