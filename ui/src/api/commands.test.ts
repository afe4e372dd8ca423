import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell", () => import("../test/fakeShell"));

import { answer, calls, resetShell } from "../test/fakeShell";
import { commandApi, errorText } from "./commands";

afterEach(resetShell);

describe("errorText", () => {
  it.each([
    ["a text", "abc", "abc"],
    ["an empty text", "", ""],
    ["nothing", undefined, "Có lỗi không xác định."],
    ["null", null, "Có lỗi không xác định."],
    ["a number", 42, "Có lỗi không xác định."],
    ["a CommandError", { code: "PIN_INVALID", message: "PIN invalid", recoverable: true }, "PIN invalid"],
    ["an empty message with a code", { message: "", code: "X" }, "X"],
    ["a message that is no text", { message: 5, code: "X" }, "X"],
    ["neither message nor code", { recoverable: true }, "Không thể hoàn thành thao tác."],
    ["an array", [], "Không thể hoàn thành thao tác."],
  ])("%s", (_label, error, shown) => {
    expect(errorText(error)).toBe(shown);
  });
});

describe("commandApi", () => {
  it.each([
    ["getBootstrapStatus", () => commandApi.getBootstrapStatus(), "get_bootstrap_status", {}],
    [
      "saveEmployee without a PIN",
      () =>
        commandApi.saveEmployee(
          { employeeCode: "NV01", fullName: "A", role: "packer", isActive: true, pin: undefined },
          false,
        ),
      "save_employee",
      { request: { employeeCode: "NV01", fullName: "A", role: "packer", isActive: true }, creating: false },
    ],
    [
      "startRecording without an order code",
      () =>
        commandApi.startRecording({
          requestId: "r1",
          trackingCode: "SPX1",
          employeeCode: "NV01",
          workstationCode: "B1",
        }),
      "start_recording",
      { request: { requestId: "r1", trackingCode: "SPX1", employeeCode: "NV01", workstationCode: "B1" } },
    ],
    ["protectSession", () => commandApi.protectSession("s1", true), "protect_session", { sessionId: "s1", protected: true }],
    ["getRecordingPreview", () => commandApi.getRecordingPreview("s1", "cam2"), "get_recording_preview", { sessionId: "s1", cameraId: "cam2" }],
    ["getDashboard", () => commandApi.getDashboard(7), "get_dashboard", { rangeDays: 7 }],
    ["testCameraSource", () => commandApi.testCameraSource({ kind: "usb", deviceName: "Cam" }, 1280, 720, 30), "test_camera_source", { source: { kind: "usb", deviceName: "Cam" }, width: 1280, height: 720, fps: 30 }],
  ])("%s sends exactly its argument object", async (_label, call, cmd, args) => {
    answer(cmd, () => null);
    await call();
    expect(calls).toEqual([{ cmd, args }]);
  });

  it("hands back the error value unchanged", async () => {
    const error = { code: "E", message: "m", recoverable: true };
    answer("list_employees", () => Promise.reject(error));
    await expect(commandApi.listEmployees()).rejects.toBe(error);
  });
});
