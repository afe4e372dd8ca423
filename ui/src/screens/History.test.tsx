import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell", () => import("../test/fakeShell"));

import type { SessionListItem, SessionPage, SignedInEmployee } from "../api/types";
import { AppStateProvider, useAppState } from "../state/AppState";
import { answer, calls, resetShell } from "../test/fakeShell";
import HistoryScreen from "./History";
import { buildSearchRequest, emptyFilter, historyStatusPillClass, pageCount, rowActions } from "./history/logic";

afterEach(resetShell);

describe("buildSearchRequest", () => {
  it("trims and upper-cases the codes and leaves blank fields out", () => {
    const request = buildSearchRequest(
      { ...emptyFilter, trackingCode: "  spxvn123 ", employeeCode: "   ", workstationCode: "bàn1" },
      1,
      25,
    );
    expect(JSON.parse(JSON.stringify(request))).toEqual({
      trackingCode: "SPXVN123",
      workstationCode: "BÀN1",
      page: 1,
      pageSize: 25,
    });
  });

  it.each([
    // In UTC+7 a local day starts at 17:00 UTC of the day before.
    ["2024-05-01", "2024-05-01", "1714496400", "1714582800"],
    ["2024-02-28", "2024-02-29", "1709053200", "1709226000"],
    ["2024-12-31", "2024-12-31", "1735578000", "1735664400"],
    ["", "2024-05-01", undefined, "1714582800"],
    ["2024-02-30", "", undefined, undefined],
    ["01/05/2024", "2024-5-1", undefined, undefined],
  ])("from %j to %j covers local days", (from, to, fromSeconds, toSeconds) => {
    const request = buildSearchRequest({ ...emptyFilter, from, to, status: "Completed" }, 2, 50);
    expect([request.from, request.to, request.status]).toEqual([fromSeconds, toSeconds, "Completed"]);
  });
});

describe("row helpers", () => {
  it.each([
    ["Completed", "status-pill status-success"],
    ["Processing", "status-pill status-progress"],
    ["Starting", "status-pill status-progress"],
    ["Recording", "status-pill status-progress"],
    ["Stopping", "status-pill status-danger"],
    ["Interrupted", "status-pill status-danger"],
    ["Draft", "status-pill status-danger"],
  ])("%s gets %s", (status, pill) => {
    expect(historyStatusPillClass(status)).toBe(pill);
  });

  it.each([
    ["packer", { hasFinalVideo: true, isProtected: false, status: "Completed" }, ["video", "folder"]],
    ["packer", { hasFinalVideo: false, isProtected: true, status: "Interrupted" }, []],
    ["manager", { hasFinalVideo: true, isProtected: true, status: "Completed" }, ["video", "folder", "unprotect"]],
    ["admin", { hasFinalVideo: false, isProtected: false, status: "ProcessingFailed" }, ["protect", "retry"]],
    ["admin", { hasFinalVideo: false, isProtected: false, status: "Interrupted" }, ["protect", "retry"]],
    ["manager", { hasFinalVideo: false, isProtected: false, status: "CameraError" }, ["protect"]],
  ])("a %s sees on %j the actions %j", (role, row, actions) => {
    expect(rowActions(row, role)).toEqual(actions);
  });

  it.each([
    [0, 25, 1],
    [25, 25, 1],
    [26, 25, 2],
    [101, 50, 3],
    [5, 0, 5],
  ])("%i sessions by %i rows make %i pages", (total, size, pages) => {
    expect(pageCount(total, size)).toBe(pages);
  });
});

function item(id: string, status: string, extra: Partial<SessionListItem> = {}): SessionListItem {
  return {
    id,
    trackingCode: `SPX${id}`,
    employeeCode: "NV01",
    workstationCode: "BAN01",
    status,
    startedAt: "1714550000",
    endedAt: null,
    hasFinalVideo: false,
    durationMs: 61_500,
    fileSizeBytes: null,
    storageStatus: "local",
    isProtected: false,
    ...extra,
  };
}

const manager: SignedInEmployee = { employeeCode: "QL01", fullName: "Quản lý", role: "manager" };

function SignedIn() {
  const { employee, setEmployee } = useAppState();
  if (!employee) {
    queueMicrotask(() => setEmployee(manager));
    return null;
  }
  return <HistoryScreen />;
}

async function renderHistory(reply: (args: Record<string, unknown>) => SessionPage | Promise<SessionPage>) {
  answer("get_active_sessions", () => []);
  answer("search_sessions", reply);
  render(
    <AppStateProvider>
      <SignedIn />
    </AppStateProvider>,
  );
  await act(async () => undefined);
  await act(async () => undefined);
}

const searches = () => calls.filter((c) => c.cmd === "search_sessions").map((c) => c.args.request);

describe("HistoryScreen", () => {
  it("loads page 1 at once and searches with the fields as they stand", async () => {
    await renderHistory(() => ({ items: [item("a1b2c3d4e5", "Stopping")], page: 1, pageSize: 25, total: 1 }));
    expect(searches()).toEqual([{ page: 1, pageSize: 25 }]);
    const cells = [...document.querySelectorAll("tbody td")].map((td) => td.textContent);
    expect(cells.slice(0, 5)).toEqual([
      "SPXa1b2c3d4e5a1b2c3d4",
      `${new Date(1_714_550_000_000).toLocaleString("vi-VN")}1 phút 2 giây`,
      "BAN01NV01",
      "Đang dừng",
      "Chưa có—",
    ]);
    expect(document.querySelector(".status-pill")!.className).toBe("status-pill status-danger");

    fireEvent.change(screen.getByLabelText("Mã vận đơn"), { target: { value: " spx9 " } });
    fireEvent.keyDown(screen.getByLabelText("Mã vận đơn"), { key: "Enter" });
    await act(async () => undefined);
    expect(searches().pop()).toEqual({ trackingCode: "SPX9", page: 1, pageSize: 25 });
    expect(screen.getByText("Trang 1 / 1 · 1 phiên")).toBeTruthy();
  });

  it("shows a failed action in the error line without reloading, and reloads after a success", async () => {
    await renderHistory(() => ({ items: [item("s1", "ProcessingFailed")], page: 1, pageSize: 25, total: 1 }));
    answer("retry_processing", () => Promise.reject("Không thể hoàn thành thao tác lưu trữ."));
    const row = within(document.querySelector("tbody tr")!);
    fireEvent.click(row.getByRole("button", { name: "Thử lại" }));
    await act(async () => undefined);
    expect(document.querySelector("p.error")!.textContent).toBe("Không thể hoàn thành thao tác lưu trữ.");
    expect(searches()).toHaveLength(1);

    answer("protect_session", () => null);
    fireEvent.click(row.getByRole("button", { name: "Bảo vệ" }));
    await act(async () => undefined);
    await act(async () => undefined);
    expect(calls.find((c) => c.cmd === "protect_session")!.args).toEqual({ sessionId: "s1", protected: true });
    expect(searches()).toHaveLength(2);
    expect(document.querySelector("p.error")).toBeNull();
  });

  it("keeps the rows on a failed search and shows the empty text only without rows", async () => {
    let fail = false;
    await renderHistory(() => (fail ? Promise.reject("UNAUTHORIZED") : { items: [], page: 1, pageSize: 25, total: 0 }));
    expect(screen.getByText("Chưa có phiên phù hợp với bộ lọc hiện tại.")).toBeTruthy();
    expect(document.querySelector(".pagination-bar")).toBeNull();
    fail = true;
    fireEvent.click(screen.getByRole("button", { name: "Làm mới" }));
    await act(async () => undefined);
    expect(document.querySelector("p.error")!.textContent).toBe("UNAUTHORIZED");
  });

  it("loads page 1 with the chosen page size and moves by pages", async () => {
    await renderHistory((args) => {
      const request = args.request as { page: number; pageSize: number };
      return { items: [item(`p${request.page}`, "Completed")], page: request.page, pageSize: request.pageSize, total: 120 };
    });
    fireEvent.click(screen.getByRole("combobox", { name: "Mỗi trang" }));
    fireEvent.click(screen.getByRole("option", { name: "50" }));
    await act(async () => undefined);
    expect(searches().pop()).toEqual({ page: 1, pageSize: 50 });
    expect(screen.getByText("Trang 1 / 3 · 120 phiên")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Sau" }));
    await act(async () => undefined);
    expect(searches().pop()).toEqual({ page: 2, pageSize: 50 });
  });
});
