import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const dialog = vi.hoisted(() => ({ answer: null as string | null, options: [] as unknown[] }));
vi.mock("../shell", async () => ({
  ...(await import("../test/fakeShell")),
  openDialog: async (options: unknown) => {
    dialog.options.push(options);
    return dialog.answer;
  },
}));

import type { AppSettings, CameraSettings } from "../api/types";
import { ToastProvider } from "../components/Toast";
import { answer, calls, resetShell } from "../test/fakeShell";
import SettingsScreen from "./Settings";

afterEach(() => {
  resetShell();
  dialog.answer = null;
  dialog.options.length = 0;
});

const GB = 1024 ** 3;
const camera = (fields: Partial<CameraSettings>): CameraSettings => ({
  enabled: true,
  source: { kind: "usb", deviceName: "Cam A" },
  width: 1280,
  height: 720,
  fps: 30,
  ...fields,
});

function saved(): AppSettings {
  return {
    workstations: [
      {
        code: "BAN01",
        camera1: camera({}),
        camera2: camera({ source: { kind: "rtsp", url: "rtsp://admin:pw@10.0.0.5/live", transport: "tcp" } }),
      },
    ],
    storage: { tempRoot: "/data/temp", videoRoot: "/data/videos", minFreeSpaceGb: 5, retentionDays: 30 },
    processing: { layout: "pip", concurrency: 1, crf: 27, preset: "veryfast", enhance: "medium", upscaleToHeight: null },
  };
}

type Deferred<T> = { promise: Promise<T>; resolve: (value: T) => void; reject: (error: unknown) => void };
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => act(async () => undefined);

async function renderPage(settings = saved(), options: { listing?: () => unknown; running?: AppSettings } = {}) {
  answer("get_settings", () => structuredClone(settings));
  answer("get_runtime_settings", () => ({ settings: options.running ?? settings, needsRestart: false }));
  answer("list_cameras", options.listing ?? (() => [{ name: "Cam A" }, { name: "Cam B" }]));
  answer("probe_camera", (args) => ({
    deviceName: args.deviceName,
    modes: [{ width: 1280, height: 720, fps: 30, format: "mjpeg" }],
  }));
  render(
    <ToastProvider>
      <SettingsScreen />
    </ToastProvider>,
  );
  await flush();
}

const button = (name: string) => screen.getByRole("button", { name });
const toasts = () => [...document.querySelectorAll(".toast")].map((toast) => [toast.className, toast.querySelector("p")!.textContent]);
const block = (card: number, number: number) =>
  within(document.querySelectorAll<HTMLElement>(".workstation-card")[card]).getByRole("region", {
    name: `Camera ${number}`,
  });

describe("loading", () => {
  it("a failing camera listing shows in the USB camera blocks and leaves the rest of the page working", async () => {
    await renderPage(saved(), {
      listing: () => {
        throw { code: "CAMERA", message: "Không liệt kê được camera.", recoverable: true };
      },
    });
    expect(screen.queryByText("Đang tải cấu hình…")).toBeNull();
    expect(within(block(0, 1)).getByRole("alert").textContent).toBe("Không liệt kê được camera.");
    expect(within(block(0, 2)).queryByText("Không liệt kê được camera.")).toBeNull();
    expect(toasts()).toEqual([]);
    // The saved device is still probed and valid, so the page can save.
    expect(calls.filter((c) => c.cmd === "probe_camera").map((c) => c.args)).toEqual([{ deviceName: "Cam A" }]);
    expect(button("Lưu cấu hình").hasAttribute("disabled")).toBe(false);
  });

  it("a failing settings read keeps the loading notice and reports once", async () => {
    answer("get_settings", () => {
      throw { code: "IO", message: "Không thể truy cập dữ liệu ứng dụng.", recoverable: false };
    });
    answer("get_runtime_settings", () => {
      throw "UNAUTHORIZED";
    });
    answer("list_cameras", () => []);
    render(
      <ToastProvider>
        <SettingsScreen />
      </ToastProvider>,
    );
    await flush();
    expect(screen.getByText("Đang tải cấu hình…")).toBeTruthy();
    expect(toasts()).toEqual([["toast toast-error", "Không thể truy cập dữ liệu ứng dụng."]]);
  });
});

describe("saving", () => {
  const check = { tempRoot: "/data/temp", videoRoot: "/data/videos", tempFreeBytes: 50 * GB, videoFreeBytes: GB };

  it.each([
    [false, "Đã lưu 1 bàn. Còn trống: temp 50.0 GB, video 1.0 GB.", "Sẵn sàng lưu cấu hình?"],
    [true, "Đã lưu 1 bàn. Còn trống: temp 50.0 GB, video 1.0 GB. Hãy khởi động lại ứng dụng.", "Cần khởi động lại ứng dụng"],
  ])("runs check, save and runtime read in order (needs restart %s)", async (restart, text, title) => {
    await renderPage();
    answer("validate_storage_roots", () => check);
    answer("save_settings", () => null);
    answer("get_runtime_settings", () => ({ settings: saved(), needsRestart: restart }));
    fireEvent.change(screen.getByLabelText("Thời gian lưu (ngày)"), { target: { value: "90" } });
    fireEvent.click(button("Lưu cấu hình"));
    await flush();
    const sent = calls.filter((c) => c.cmd !== "list_cameras" && c.cmd !== "probe_camera").slice(-3);
    expect(sent.map((c) => c.cmd)).toEqual(["validate_storage_roots", "save_settings", "get_runtime_settings"]);
    const draft = sent[1].args.settings as AppSettings;
    expect(draft.storage.retentionDays).toBe(90);
    expect(draft.processing.concurrency).toBe(1);
    expect(toasts()).toEqual([["toast toast-success", text]]);
    expect(document.querySelector(".settings-save-bar strong")!.textContent).toBe(title);
    expect(screen.queryByRole("button", { name: "Khởi động lại ngay" }) !== null).toBe(restart);
  });

  it("a refused check writes nothing; a failing runtime read keeps the restart notice as it was", async () => {
    await renderPage();
    answer("validate_storage_roots", () => {
      throw { code: "SETTINGS", message: "Thư mục tạm và thư mục video phải tách biệt, không được lồng nhau.", recoverable: true };
    });
    answer("save_settings", () => null);
    fireEvent.click(button("Lưu cấu hình"));
    await flush();
    expect(calls.some((c) => c.cmd === "save_settings")).toBe(false);
    expect(toasts().at(-1)).toEqual(["toast toast-error", "Thư mục tạm và thư mục video phải tách biệt, không được lồng nhau."]);

    answer("validate_storage_roots", () => check);
    answer("get_runtime_settings", () => {
      throw "UNAUTHORIZED";
    });
    fireEvent.click(button("Lưu cấu hình"));
    await flush();
    expect(calls.filter((c) => c.cmd === "save_settings")).toHaveLength(1);
    expect(toasts().at(-1)).toEqual(["toast toast-error", "UNAUTHORIZED"]);
    expect(document.querySelector(".settings-save-bar strong")!.textContent).toBe("Sẵn sàng lưu cấu hình?");
    expect(button("Lưu cấu hình").hasAttribute("disabled")).toBe(false);
  });

  it("sends the draft of the press and counts its tables, while later edits stay unsaved", async () => {
    await renderPage();
    const pending = deferred<typeof check>();
    answer("validate_storage_roots", () => pending.promise);
    answer("save_settings", () => null);
    fireEvent.click(button("Lưu cấu hình"));
    fireEvent.click(button("Thêm bàn")); // disabled while saving
    fireEvent.change(document.getElementById("workstation-0")!, { target: { value: "bàn-x" } });
    expect(["Đang nạp đơn…", "Đang phục hồi…", "Đang backup…", "Đang lưu…"].map((label) => screen.getByText(label).closest("button")!.disabled)).toEqual([true, true, true, true]);
    pending.resolve(check);
    await flush();
    expect((calls.find((c) => c.cmd === "save_settings")!.args.settings as AppSettings).workstations.map((w) => w.code)).toEqual(["BAN01"]);
    expect((document.getElementById("workstation-0") as HTMLInputElement).value).toBe("BÀN-X");
    expect(toasts().at(-1)![1]).toMatch(/^Đã lưu 1 bàn\./);
  });

  it("is blocked by a duplicate source, named with its password masked", async () => {
    const settings = saved();
    settings.workstations.push({
      code: "BAN02",
      camera1: camera({ source: { kind: "rtsp", url: "RTSP://admin:pw@10.0.0.5/live ", transport: "tcp" } }),
      camera2: camera({ enabled: false }),
    });
    await renderPage(settings);
    expect(document.querySelector(".settings-page > .error")!.textContent).toBe(
      'Camera "RTSP://admin:••••@10.0.0.5/live " đang gán cho hai bàn. Mỗi camera chỉ phục vụ được một bàn.',
    );
    expect(button("Lưu cấu hình").hasAttribute("disabled")).toBe(true);
    fireEvent.click(within(block(1, 1)).getAllByRole("checkbox")[0]);
    expect(document.querySelector(".settings-page > .error")).toBeNull();
    expect(button("Lưu cấu hình").hasAttribute("disabled")).toBe(false);
  });
});

describe("camera tests", () => {
  it("each result lands under its own address; the RTSP size lands in the slot it was started from", async () => {
    await renderPage();
    const runs: Deferred<unknown>[] = [];
    answer("test_camera_source", () => {
      const run = deferred<unknown>();
      runs.push(run);
      return run.promise;
    });
    const rtspBlock = block(0, 2);
    const url = within(rtspBlock).getByLabelText("Đường dẫn RTSP");
    fireEvent.click(within(rtspBlock).getByRole("button", { name: "Thử kết nối camera IP" }));
    expect(within(rtspBlock).getByText("Đang kết nối tới camera IP…")).toBeTruthy();
    // Another address, tested too, then back to the first while its run is pending.
    fireEvent.change(url, { target: { value: "rtsp://admin:pw@10.0.0.6/live" } });
    fireEvent.click(within(rtspBlock).getByRole("button", { name: "Thử kết nối camera IP" }));
    fireEvent.change(url, { target: { value: "rtsp://admin:pw@10.0.0.5/live" } });
    expect(within(rtspBlock).getByText("Đang kết nối…")).toBeTruthy();

    // The second address answers while its URL is no longer shown: its size still lands in this slot.
    runs[1].resolve({ frameDataUrl: "data:image/jpeg;base64,Bw==", width: 1920, height: 1080, codec: "h264" });
    await flush();
    expect(within(rtspBlock).getByText("Độ phân giải hiện lưu: 1920 × 1080. Bấm thử kết nối để cập nhật theo camera.")).toBeTruthy();

    runs[0].reject({ code: "CAMERA", message: "Không mở được camera. Kiểm tra địa chỉ, tài khoản và mạng.", recoverable: true });
    await flush();
    expect(within(rtspBlock).getByText("Không mở được camera. Kiểm tra địa chỉ, tài khoản và mạng.")).toBeTruthy();
    expect(within(rtspBlock).queryByAltText("Ảnh kiểm tra camera")).toBeNull();

    fireEvent.change(url, { target: { value: "rtsp://admin:pw@10.0.0.6/live" } });
    expect(within(rtspBlock).getByText("Kết nối được — 1920 × 1080, mã hóa h264.")).toBeTruthy();
    expect(within(rtspBlock).getByAltText<HTMLImageElement>("Ảnh kiểm tra camera").src).toBe("data:image/jpeg;base64,Bw==");

    // A result without a size stores none.
    fireEvent.click(within(rtspBlock).getByRole("button", { name: "Thử kết nối camera IP" }));
    expect(within(rtspBlock).queryByAltText("Ảnh kiểm tra camera")).toBeNull();
    runs[2].resolve({ frameDataUrl: "data:image/jpeg;base64,AA==", width: 0, height: 0, codec: "" });
    await flush();
    expect(within(rtspBlock).getByText("Kết nối được — 0 × 0.")).toBeTruthy();
    expect(within(rtspBlock).getByText(/^Độ phân giải hiện lưu: 1920 × 1080\./)).toBeTruthy();
  });

  it("a USB test stores no size and reports in its block only", async () => {
    await renderPage();
    answer("test_camera_source", () => ({ frameDataUrl: "data:image/jpeg;base64,AA==", width: 640, height: 480, codec: "" }));
    answer("validate_storage_roots", () => ({ tempFreeBytes: GB, videoFreeBytes: GB }));
    answer("save_settings", () => null);
    fireEvent.click(within(block(0, 1)).getByRole("button", { name: "Kiểm tra camera (3 giây)" }));
    await flush();
    expect(calls.find((c) => c.cmd === "test_camera_source")!.args).toEqual({
      source: { kind: "usb", deviceName: "Cam A" },
      width: 1280,
      height: 720,
      fps: 30,
    });
    expect(within(block(0, 1)).getByText("Kết nối được — 640 × 480.")).toBeTruthy();
    expect(toasts()).toEqual([]);
    fireEvent.click(button("Lưu cấu hình"));
    await flush();
    expect((calls.find((c) => c.cmd === "save_settings")!.args.settings as AppSettings).workstations[0].camera1).toMatchObject({ width: 1280, height: 720 });
  });
});

describe("maintenance", () => {
  it("the clean-up confirmation names the running retention, not the draft's", async () => {
    const running = saved();
    running.storage.retentionDays = 30;
    const settings = saved();
    settings.storage.retentionDays = 90;
    await renderPage(settings, { running });
    answer("cleanup_storage", () => ({ deleted: 4, missing: 1, skipped: 0 }));
    fireEvent.change(screen.getByLabelText("Thời gian lưu (ngày)"), { target: { value: "120" } });
    fireEvent.click(button("Dọn video hết hạn"));
    expect(document.querySelector("dialog[open] .modal-message")!.textContent).toBe("Xóa các video cũ hơn 30 ngày khỏi ổ đĩa.");
    fireEvent.click(button("Dọn ngay"));
    await flush();
    expect(calls.filter((c) => c.cmd === "cleanup_storage")).toEqual([{ cmd: "cleanup_storage", args: {} }]);
    expect(toasts()).toEqual([["toast toast-success", "Đã dọn 4 video, thiếu 1 file."]]);
  });

  it.each([
    ["Chạy phục hồi", "run_recovery", () => ({ requeuedJobs: 2, interruptedSessions: 3, recoveredFiles: 0 }), "Đã phục hồi 2 job và 3 phiên."],
    ["Backup database", "backup_database_file", () => "/data/backups/app-1.db", "Backup database: /data/backups/app-1.db"],
    [
      "Backup database",
      "backup_database_file",
      () => {
        throw { code: "IO", message: "Không thể tạo backup database.", recoverable: true };
      },
      "Không thể tạo backup database.",
    ],
  ])("%s reports %s's outcome", async (label, cmd, handler, text) => {
    await renderPage();
    answer(cmd, handler);
    fireEvent.click(button(label));
    await flush();
    expect(toasts().map((toast) => toast[1])).toEqual([text]);
    expect(button(label).hasAttribute("disabled")).toBe(false);
  });

  it("imports the chosen file, and a cancelled dialog is reported as such", async () => {
    await renderPage();
    answer("import_orders", () => ({ orders: 2, items: 3, sourceFile: "don.csv", skippedRows: 1 }));
    fireEvent.click(button("Chọn file Excel / CSV"));
    await flush();
    dialog.answer = "/home/kho/don.csv";
    fireEvent.click(button("Chọn file Excel / CSV"));
    await flush();
    expect(dialog.options[0]).toEqual({
      multiple: false,
      title: "Chọn file đơn hàng",
      filters: [{ name: "Excel hoặc CSV", extensions: ["xlsx", "xls", "xlsm", "csv"] }],
    });
    expect(calls.filter((c) => c.cmd === "import_orders").map((c) => c.args)).toEqual([{ path: "/home/kho/don.csv" }]);
    expect(toasts().map((toast) => toast[1])).toEqual([
      "Đã hủy chọn file.",
      "Đã nạp 2 đơn và 3 dòng sản phẩm từ don.csv. Bỏ qua 1 dòng thiếu mã vận đơn.",
    ]);
  });
});
