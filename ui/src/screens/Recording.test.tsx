import { act, fireEvent, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell", () => import("../test/fakeShell"));

import type { ActiveSession, RuntimeSettings, Workstation } from "../api/types";
import { AppStateProvider, STATUS_EVENT, useAppState } from "../state/AppState";
import { answer, calls, emit, resetShell } from "../test/fakeShell";
import RecordingScreen from "./Recording";

const EMPLOYEE = { employeeCode: "NV01", fullName: "Trần Thị Bình", role: "packer" };

const station = (code: string, camera2 = false): Workstation => ({
  code,
  camera1: { enabled: true, source: { kind: "rtsp", url: "rtsp://u:pw@10.0.0.5/a" }, width: 1280, height: 720, fps: 25 },
  camera2: { enabled: camera2, source: { kind: "usb", deviceName: "USB Cam" }, width: 640, height: 480, fps: 30 },
});

const runtime = (workstations: Workstation[]): RuntimeSettings => ({
  needsRestart: false,
  settings: {
    workstations,
    storage: { tempRoot: "/t", videoRoot: "/v", minFreeSpaceGb: 5, retentionDays: 30 },
    processing: { layout: "pip", concurrency: 1, crf: 23, preset: "veryfast", enhance: "off", upscaleToHeight: null },
  },
});

const session = (over: Partial<ActiveSession> = {}): ActiveSession => ({
  id: "s-1",
  trackingCode: "SPX0001",
  workstationCode: "BAN01",
  status: "Recording",
  startedAt: String(Math.floor(Date.now() / 1000)),
  elapsedSeconds: 0,
  ...over,
});

function SignedIn({ children }: { children: ReactNode }) {
  const { employee, setEmployee } = useAppState();
  useEffect(() => setEmployee(EMPLOYEE), [setEmployee]);
  return employee ? children : null;
}

async function flush() {
  await act(async () => undefined);
}

async function renderScreen({
  workstations = [station("BAN01")],
  active = [] as ActiveSession[],
  preview = (args: Record<string, unknown>): unknown => ({
    path: `/tmp/rec/${args.sessionId}/${args.cameraId}-preview.jpg`,
  }),
} = {}) {
  answer("get_runtime_settings", () => runtime(workstations));
  answer("get_active_sessions", () => active);
  answer("find_order", () => null);
  answer("get_recording_preview", preview);
  render(
    <AppStateProvider>
      <SignedIn>
        <RecordingScreen />
      </SignedIn>
    </AppStateProvider>,
  );
  await flush();
  await flush();
}

// Role queries are slow on a page this size; the labels are checked once below.
const field = (label: "Mã vận đơn" | "Mã đơn hàng") =>
  document.querySelectorAll<HTMLInputElement>(".tracking-card input")[label === "Mã vận đơn" ? 0 : 1];
const button = (name: "Quét mã QR" | "Bắt đầu quay") =>
  document.querySelectorAll<HTMLButtonElement>(".tracking-actions button")[name === "Quét mã QR" ? 0 : 1];
const type = (label: "Mã vận đơn" | "Mã đơn hàng", text: string) => fireEvent.change(field(label), { target: { value: text } });
const errorLine = () => document.querySelector(".inline-error")?.textContent ?? null;
const sent = (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const stopButton = () => document.querySelector<HTMLButtonElement>(".controls button")!;

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  vi.useRealTimers();
  resetShell();
});

describe("start", () => {
  it("sends the field's text untrimmed, the order code trimmed and a fresh id per press", async () => {
    let fail = true;
    answer("start_recording", (args) => {
      if (fail) throw { code: "ACTIVE_SESSION_EXISTS", message: "an active session already exists for this workstation" };
      const request = args.request as { trackingCode: string; workstationCode: string };
      return session({ trackingCode: request.trackingCode.trim(), workstationCode: "BAN01" });
    });
    await renderScreen();
    expect(document.activeElement).toBe(field("Mã vận đơn"));
    type("Mã vận đơn", "  spx0001 ");
    type("Mã đơn hàng", " dh-77 ");
    expect(field("Mã vận đơn").value).toBe("  SPX0001 ");
    fireEvent.click(button("Bắt đầu quay"));
    await flush();
    expect(errorLine()).toBe("an active session already exists for this workstation");
    expect(field("Mã vận đơn").value).toBe("  SPX0001 ");
    expect(document.querySelector(".session-status")!.textContent).toBe("Sẵn sàng");

    fail = false;
    fireEvent.keyDown(field("Mã đơn hàng"), { key: "Enter" });
    await flush();
    const [first, second] = sent("start_recording").map((a) => a.request as Record<string, string>);
    expect(second).toEqual({
      requestId: second.requestId,
      trackingCode: "  SPX0001 ",
      orderCode: "DH-77",
      employeeCode: "NV01",
      workstationCode: "BAN01",
    });
    expect(second.requestId).not.toBe(first.requestId);
    expect(errorLine()).toBeNull();
    expect(field("Mã vận đơn").value).toBe("");
    expect(field("Mã vận đơn").disabled).toBe(true);
    expect(document.querySelector(".session-status")!.textContent).toBe("Đang quay");
    expect(document.querySelector(".recording-state small")!.textContent).toBe("Đang khởi tạo luồng quay và preview.");
    expect(stopButton().disabled).toBe(false);
  });

  it("leaves a blank order code out and does nothing on Enter with a blank tracking code", async () => {
    answer("start_recording", () => session());
    await renderScreen();
    type("Mã vận đơn", "   ");
    fireEvent.keyDown(field("Mã vận đơn"), { key: "Enter" });
    expect(button("Bắt đầu quay").disabled).toBe(true);
    type("Mã vận đơn", "SPX0001");
    type("Mã đơn hàng", "   ");
    fireEvent.keyDown(field("Mã vận đơn"), { key: "Enter" });
    await flush();
    expect(sent("start_recording")).toHaveLength(1);
    expect(sent("start_recording")[0].request).not.toHaveProperty("orderCode");
  });
});

describe("order lookup", () => {
  it("asks 250 ms after the last change, ignores a stale reply and clears below 4 characters", async () => {
    const replies = new Map<string, (v: unknown) => void>();
    await renderScreen();
    answer("find_order", (args) => new Promise((resolve) => replies.set(args.trackingCode as string, resolve)));
    type("Mã vận đơn", " spx");
    await act(async () => vi.advanceTimersByTime(400));
    expect(sent("find_order")).toEqual([]); // "SPX" after trimming

    type("Mã vận đơn", " spx1");
    await act(async () => vi.advanceTimersByTime(200));
    type("Mã vận đơn", " spx12 ");
    await act(async () => vi.advanceTimersByTime(200));
    expect(sent("find_order")).toEqual([]);
    await act(async () => vi.advanceTimersByTime(50));
    expect(sent("find_order")).toEqual([{ trackingCode: "SPX12" }]);

    type("Mã vận đơn", "SPX123");
    await act(async () => vi.advanceTimersByTime(250));
    expect(sent("find_order").map((a) => a.trackingCode)).toEqual(["SPX12", "SPX123"]);
    const order = (code: string, name: string) => ({
      trackingCode: code,
      orderCode: `DH-${code}`,
      buyerName: name,
      items: [
        { productName: "Áo thun", variation: "Đen, L", sku: "AT-01", quantity: 2 },
        { productName: "Tất", quantity: 3 },
      ],
    });
    await act(async () => replies.get("SPX123")!(order("SPX123", "Lê Văn C")));
    await act(async () => replies.get("SPX12")!(order("SPX12", "Stale Buyer")));
    expect(screen.queryByText("Stale Buyer")).toBeNull();
    expect(screen.getByText("Lê Văn C")).toBeTruthy();
    expect(screen.getByText("5 món")).toBeTruthy();
    expect([...document.querySelectorAll(".order-items li")].map((li) => li.textContent)).toEqual([
      "Áo thunĐen, LAT-012",
      "Tất3",
    ]);
    expect(document.querySelector(".side-note")!.textContent).not.toContain("Chưa có dữ liệu đơn");

    type("Mã vận đơn", "SPX");
    expect(screen.queryByText("Lê Văn C")).toBeNull();
    expect(document.querySelector(".order-items")).toBeNull();
  });

  it("treats a failed lookup as no order, without an error line", async () => {
    await renderScreen();
    answer("find_order", () => Promise.reject({ code: "DB", message: "Không thể hoàn thành thao tác lưu trữ." }));
    type("Mã vận đơn", "SPX9999");
    await act(async () => vi.advanceTimersByTime(250));
    await flush();
    expect(errorLine()).toBeNull();
    expect(screen.getByText(/Chưa có dữ liệu đơn cho mã này/)).toBeTruthy();
  });
});

describe("scan", () => {
  it.each([
    ["a code", () => ({ trackingCode: "SPX7788" }), "SPX7788", null],
    ["an empty code", () => ({ trackingCode: "" }), "TYPED", "Không đọc được mã trong khung hình. Đưa tem vào giữa camera rồi quét lại."],
    ["no code", () => ({}), "TYPED", "Không đọc được mã trong khung hình. Đưa tem vào giữa camera rồi quét lại."],
    ["null", () => null, "TYPED", "Không đọc được mã trong khung hình. Đưa tem vào giữa camera rồi quét lại."],
    [
      "a refusal",
      () => Promise.reject("Không thể quét khi đang có phiên ghi hình hoạt động."),
      "TYPED",
      "Không thể quét khi đang có phiên ghi hình hoạt động.",
    ],
  ])("with %s in the reply", async (_label, reply, fieldText, error) => {
    await renderScreen({ workstations: [station("BAN01"), station("BAN02")] });
    type("Mã vận đơn", "typed");
    fireEvent.click(screen.getByRole("combobox"));
    fireEvent.click(screen.getByRole("option", { name: "BAN02" }));
    let finish!: () => void;
    answer("scan_tracking_qr", () => new Promise<void>((r) => (finish = r)).then(reply));
    fireEvent.click(button("Quét mã QR"));
    expect(document.querySelector(".tracking-actions .secondary")!.textContent).toBe("Đang quét…");
    expect(button("Bắt đầu quay").disabled).toBe(true);
    expect(screen.getByRole("combobox").hasAttribute("disabled")).toBe(true);
    await act(async () => finish());
    expect(sent("scan_tracking_qr")).toEqual([{ workstationCode: "BAN02" }]);
    expect(field("Mã vận đơn").value).toBe(fieldText);
    expect(errorLine()).toBe(error);
    expect(sent("start_recording")).toEqual([]);
  });
});

describe("focus and status order", () => {
  it("gives the focus to the tracking-code field after a workstation is chosen, by pointer or keys", async () => {
    await renderScreen({ workstations: [station("BAN01"), station("BAN02"), station("BAN03")] });
    const picker = screen.getByRole("combobox");
    picker.focus();
    fireEvent.click(picker);
    fireEvent.click(screen.getByRole("option", { name: "BAN02" }));
    await flush();
    expect(document.activeElement).toBe(field("Mã vận đơn"));
    picker.focus();
    fireEvent.keyDown(picker, { key: "ArrowDown" });
    fireEvent.keyDown(picker, { key: "ArrowDown" });
    fireEvent.keyDown(picker, { key: "Enter" });
    await flush();
    expect(document.querySelector(".workstation-chip strong")!.textContent).toBe("BAN03");
    expect(document.activeElement).toBe(field("Mã vận đơn"));
    // Choosing the workstation already shown also hands the focus back.
    picker.focus();
    fireEvent.keyDown(picker, { key: "Enter" });
    fireEvent.keyDown(picker, { key: "Enter" });
    await flush();
    expect(document.activeElement).toBe(field("Mã vận đơn"));
  });

  it("shows the core's status line when the start's event arrives before its reply", async () => {
    let reply!: () => void;
    answer("start_recording", () => new Promise<void>((r) => (reply = r)).then(() => session()));
    await renderScreen();
    type("Mã vận đơn", "SPX0001");
    fireEvent.click(button("Bắt đầu quay"));
    await flush();
    act(() => emit(STATUS_EVENT, { sessionId: "s-1", status: "Recording", message: "Camera đang ghi hình." }));
    await act(async () => reply());
    expect(document.querySelector(".session-status")!.textContent).toBe("Đang quay");
    expect(document.querySelector(".recording-state small")!.textContent).toBe("Camera đang ghi hình.");
  });
});

describe("a session restored at sign-in", () => {
  it("shows as active at once, with the clock counted from its start", async () => {
    // Start on a whole second, so the clock cannot tick over before the first read.
    vi.setSystemTime(Math.floor(Date.now() / 1000) * 1000);
    const startedAt = String(Math.floor(Date.now() / 1000) - 125);
    await renderScreen({
      workstations: [station("BAN01"), station("ban02 ", true)],
      active: [session({ id: "s-9", workstationCode: "BAN02", trackingCode: "SPX4242", orderCode: "DH-1", startedAt, elapsedSeconds: 3 })],
    });
    // The picker marks the recording workstation even though settings keep it as "ban02 ".
    fireEvent.click(screen.getByRole("combobox"));
    expect(screen.getByRole("option", { name: /ban02/ }).textContent).toContain("Đang quay");
    fireEvent.click(screen.getByRole("option", { name: /ban02/ }));
    await flush();
    expect(document.querySelector(".session-status")!.textContent).toBe("Đang quay");
    expect(document.querySelector(".recording-state small")!.textContent).toBe("Đã khôi phục phiên đang chạy.");
    expect(document.querySelector(".elapsed")!.textContent).toBe("00:02:05");
    expect(document.querySelector(".elapsed")!.classList.contains("elapsed-live")).toBe(true);
    await act(async () => vi.advanceTimersByTime(2000));
    expect(document.querySelector(".elapsed")!.textContent).toBe("00:02:07");
    expect(field("Mã vận đơn").disabled).toBe(true);
    expect(stopButton().disabled).toBe(false);
    expect(sent("get_recording_preview")).toEqual([
      { sessionId: "s-9", cameraId: "cam1" },
      { sessionId: "s-9", cameraId: "cam2" },
    ]);
    expect(screen.getByText("DH-1")).toBeTruthy();
  });
});

describe("preview reload", () => {
  it("reloads each picture every 125 ms behind the shown frame, shows it once loaded and hides it on a later error", async () => {
    await renderScreen({ active: [session()] });
    expect(document.querySelectorAll("img.preview-frame")).toHaveLength(2); // camera 2 is off: one pair
    const back = () => document.querySelector<HTMLImageElement>("img.preview-frame[data-back]")!;
    const front = () => document.querySelector<HTMLImageElement>("img.preview-frame:not([data-back])")!;
    const loader = () => screen.queryByText("Đang mở luồng camera…");
    const firstBack = back();
    const first = firstBack.getAttribute("src")!;
    expect(first).toMatch(/^lumetra-file:\/\/localhost\/%2Ftmp%2Frec%2Fs-1%2Fcam1-preview\.jpg\?t=\d+$/);
    expect(front().getAttribute("src")).toBeNull();
    // A failure before the first picture changes nothing; the loader stays.
    fireEvent.error(firstBack);
    expect(firstBack.classList.contains("preview-frame-live")).toBe(false);
    expect(loader()).not.toBeNull();

    await act(async () => vi.advanceTimersByTime(125));
    const second = back().getAttribute("src")!;
    expect(second).not.toBe(first);
    // The next address waits for this one to finish loading.
    await act(async () => vi.advanceTimersByTime(250));
    expect(back().getAttribute("src")).toBe(second);

    fireEvent.load(firstBack);
    expect(front()).toBe(firstBack);
    expect(firstBack.classList.contains("preview-frame-live")).toBe(true);
    expect(loader()).toBeNull();
    expect(document.querySelector(".stamp-top-right")!.textContent).toBe("SPX0001");
    expect(document.querySelector(".stamp-bottom")!.textContent).toBe("BAN01 · Trần Thị Bình");
    expect(document.querySelector(".camera-panel footer")!.textContent).toBe("Preview trực tiếp từ luồng đang ghi");

    // The shown frame keeps its address; the other element loads the next one.
    await act(async () => vi.advanceTimersByTime(125));
    expect(front().getAttribute("src")).toBe(second);
    expect(back()).not.toBe(firstBack);
    const third = back().getAttribute("src")!;
    expect(third).not.toBe(second);
    fireEvent.load(back());
    expect(front().getAttribute("src")).toBe(third);
    // Events of the shown element change nothing.
    fireEvent.error(front());
    expect(loader()).toBeNull();

    await act(async () => vi.advanceTimersByTime(125));
    fireEvent.error(back());
    expect(front().classList.contains("preview-frame-live")).toBe(false);
    expect(loader()).not.toBeNull();
  });

  it("drops the pictures once the session has ended", async () => {
    await renderScreen({ workstations: [station("BAN01", true)], active: [session()] });
    expect(document.querySelectorAll("img.preview-frame")).toHaveLength(4);
    emit(STATUS_EVENT, { sessionId: "s-1", status: "Processing", message: "m" });
    await flush();
    expect(document.querySelectorAll("img.preview-frame")).toHaveLength(0);
    expect(document.querySelector(".camera-preview")!.textContent).toContain("Sẵn sàng quay");
  });

  it("shows the loader for a camera whose preview the core does not give", async () => {
    await renderScreen({
      workstations: [station("BAN01", true)],
      active: [session()],
      preview: (args) => (args.cameraId === "cam1" ? null : Promise.reject("Không thể đọc preview camera.")),
    });
    await flush();
    expect(document.querySelectorAll("img.preview-frame")).toHaveLength(0);
    expect(screen.getAllByText("Đang mở luồng camera…")).toHaveLength(2);
  });
});

describe("stop", () => {
  it("shows the overlay while stopping, then the merge state; the side column keeps the stopped session", async () => {
    await renderScreen({ active: [session({ orderCode: "DH-5" })] });
    let finish!: (v: unknown) => void;
    let fail!: (e: unknown) => void;
    answer("stop_recording", () => new Promise((r, j) => ((finish = r), (fail = j))));
    fireEvent.click(stopButton());
    expect(screen.getByText("Đang chốt phiên quay. Video sẽ tiếp tục ghép ở nền sau bước này.")).toBeTruthy();
    expect(stopButton().textContent).toBe("Đang dừng…");
    await act(async () => fail({ code: "X", message: "stop failed" }));
    expect(errorLine()).toBe("stop failed");
    expect(document.querySelector("dialog")!.hasAttribute("open")).toBe(false);
    expect(stopButton().disabled).toBe(false);

    fireEvent.click(stopButton());
    expect(errorLine()).toBeNull();
    await act(async () => finish(session({ orderCode: "DH-5", status: "Processing" })));
    expect(sent("stop_recording")[1]).toEqual({ request: { sessionId: "s-1" } });
    expect(stopButton().textContent).toBe("Đang ghép video nền");
    expect(stopButton().disabled).toBe(true);
    expect(document.querySelector(".side-card .status-pill")!.textContent).toBe("Đang ghép video");
    expect(field("Mã vận đơn").disabled).toBe(false);
    expect(document.activeElement).toBe(field("Mã vận đơn"));

    type("Mã vận đơn", "NEW0002");
    expect(document.querySelector(".fact-list dd")!.textContent).toBe("SPX0001");
    emit(STATUS_EVENT, { sessionId: "s-1", status: "Completed", message: "Video đã ghép xong và lưu vào Tra cứu." });
    await flush();
    expect(document.querySelector(".recording-state small")!.textContent).toBe("Video đã ghép xong và lưu vào Tra cứu.");
    expect(document.querySelector(".side-card .status-pill")!.className).toBe("status-pill status-success");
  });

  it("shows a session in Stopping with a disabled stop button and its spinner", async () => {
    await renderScreen({ active: [session({ status: "Stopping" })] });
    expect(stopButton().disabled).toBe(true);
    expect(stopButton().textContent).toBe("Đang dừng…");
    expect(stopButton().querySelector(".loader")).not.toBeNull();
  });
});

describe("settings", () => {
  it("shows a failure to read them in the error line and blocks everything", async () => {
    answer("get_active_sessions", () => []);
    answer("get_runtime_settings", () => Promise.reject({ code: "UNAUTHORIZED", message: "" }));
    render(
      <AppStateProvider>
        <SignedIn>
          <RecordingScreen />
        </SignedIn>
      </AppStateProvider>,
    );
    await flush();
    await flush();
    expect(errorLine()).toBe("UNAUTHORIZED");
    expect(document.querySelector(".workstation-chip strong")!.textContent).toBe("Đang tải");
    expect(document.querySelector(".session-status")!.textContent).toBe("Chưa cấu hình");
    expect(document.querySelector(".camera-panel footer")!.textContent).toBe("Đang đọc cấu hình camera…");
    expect(field("Mã vận đơn").disabled).toBe(true);
  });

  it("with one workstation shows no picker and masks the camera password", async () => {
    await renderScreen();
    expect(screen.getByRole("textbox", { name: "Mã vận đơn" })).toBe(field("Mã vận đơn"));
    expect(screen.getByRole("textbox", { name: /^Mã đơn hàng/ })).toBe(field("Mã đơn hàng"));
    expect(screen.getByRole("button", { name: "Quét mã QR" })).toBe(button("Quét mã QR"));
    expect(screen.getByRole("button", { name: "Bắt đầu quay" })).toBe(button("Bắt đầu quay"));
    expect(screen.queryByRole("combobox")).toBeNull();
    expect(document.querySelector(".camera-panel strong")!.textContent).toBe("rtsp://u:••••@10.0.0.5/a");
    expect(document.body.textContent).not.toContain(":pw@");
  });
});
