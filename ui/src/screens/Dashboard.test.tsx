import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell", () => import("../test/fakeShell"));

import type { Dashboard, DashboardDay } from "../api/types";
import { answer, calls, resetShell } from "../test/fakeShell";
import DashboardScreen from "./Dashboard";
import {
  barHeight,
  chartScaleMax,
  dailyTableRows,
  dayMonthLabel,
  labelledBarIndexes,
  percentOf,
  resolveRangeDays,
  statusPillClass,
} from "./dashboard/logic";

afterEach(resetShell);

const day = (date: string, total: number): DashboardDay => ({ date, total, completed: total, failed: 0 });

describe("dashboard helpers", () => {
  it.each([
    ["7", "", 7],
    ["30", "", 30],
    ["custom", "", 7],
    ["custom", "abc", 7],
    ["custom", "0", 1],
    ["custom", "120", 90],
    ["custom", "4.9", 4],
    ["custom", "-3", 1],
    ["custom", "  +12 ngày", 12],
  ] as const)("choice %s with %j gives %i days", (choice, text, days) => {
    expect(resolveRangeDays(choice, text)).toBe(days);
  });

  it.each([
    [[7], 8],
    [[10], 10],
    [[11], 20],
    [[50], 50],
    [[51], 75],
    [[200], 200],
    [[201], 300],
    [[0, 0], 2],
    [[], 2],
  ])("scale top for %j is %i", (totals, top) => {
    expect(chartScaleMax(totals)).toBe(top);
  });

  it.each([
    [3, 2, 67],
    [0, 0, undefined],
    [8, 1, 13],
  ])("percentOf(%i, %i) is %j", (total, part, rate) => {
    expect(percentOf(total, part)).toBe(rate);
  });

  it("labels the first, the last and the earliest highest day", () => {
    expect([...labelledBarIndexes([day("a", 1), day("b", 5), day("c", 5), day("d", 0)])].sort()).toEqual([0, 1, 3]);
    expect(labelledBarIndexes([]).size).toBe(0);
  });

  it.each([
    [0, 10, 0],
    [1, 200, 3],
    [5, 10, 50],
  ])("a day of %i sessions under a top of %i has a bar of %i%%", (total, top, height) => {
    expect(barHeight(total, top)).toBe(height);
  });

  it("writes day and month, and keeps an odd date text", () => {
    expect(dayMonthLabel("2026-12-07")).toBe("07/12");
    expect(dayMonthLabel("hôm nay")).toBe("hôm nay");
  });

  it("lists the last five days with sessions, newest first", () => {
    const daily = ["01", "02", "03", "04", "05", "06", "07", "08"].map((d, i) => day(`2026-12-${d}`, i % 3));
    expect(dailyTableRows(daily).map((d) => d.date)).toEqual([
      "2026-12-08",
      "2026-12-06",
      "2026-12-05",
      "2026-12-03",
      "2026-12-02",
    ]);
  });

  it.each([
    ["Stopping", "status-progress"],
    ["Completed", "status-success"],
    ["Interrupted", "status-danger"],
  ])("%s shows %s", (status, pill) => {
    expect(statusPillClass(status)).toBe(pill);
  });
});

function reply(rangeDays: number, extra: Partial<Dashboard> = {}): Dashboard {
  return {
    rangeDays,
    todayTotal: 3,
    todayCompleted: 2,
    todayFailed: 1,
    activeNow: 1,
    rangeTotal: 3,
    rangeCompleted: 2,
    rangeFailed: 1,
    videoBytes: 1_572_864,
    daily: [day("2026-12-16", 0), day("2026-12-17", 3)],
    byWorkstation: [{ workstationCode: "BAN01", total: 3, completed: 2, failed: 1 }],
    topEmployees: [{ employeeCode: "NV01", fullName: "Nguyễn Văn An", total: 3, completed: 2 }],
    recent: [],
    ...extra,
  };
}

const sent = () => calls.filter((c) => c.cmd === "get_dashboard").map((c) => c.args.rangeDays);

describe("DashboardScreen", () => {
  it("shows the figures of a reply and sends nothing for the range already shown", async () => {
    answer("get_dashboard", (args) => reply(args.rangeDays as number));
    render(<DashboardScreen />);
    expect(document.querySelector(".chart-empty")!.textContent).toBe("Đang tải dữ liệu…");
    await act(async () => undefined);
    const cards = [...document.querySelectorAll(".stat-card")].map((c) => [...c.children].map((e) => e.textContent));
    expect(cards).toEqual([
      ["Đơn đóng gói hôm nay", "3", "2 hoàn tất · 1 lỗi"],
      ["Đang quay", "1", "bàn đang ghi hình"],
      ["Tỷ lệ hoàn tất 7 ngày", "67%", "2 / 3 phiên"],
      ["Dung lượng video", "1.5 MB", "đang lưu trên máy này"],
    ]);
    expect([...document.querySelectorAll(".bar-value")].map((e) => e.textContent)).toEqual(["3"]);
    fireEvent.click(screen.getByRole("button", { name: "7 ngày" }));
    fireEvent.click(screen.getByRole("button", { name: "Tùy chỉnh" }));
    await act(async () => undefined);
    expect(sent()).toEqual([7]);
    fireEvent.change(screen.getByLabelText("Số ngày"), { target: { value: "120" } });
    fireEvent.click(screen.getByRole("button", { name: "Áp dụng" }));
    await act(async () => undefined);
    expect(sent()).toEqual([7, 90]);
  });

  it("ignores the reply of a replaced range and keeps the figures on a failure", async () => {
    const pending: Record<number, (d: Dashboard) => void> = {};
    answer("get_dashboard", (args) => new Promise((resolve) => (pending[args.rangeDays as number] = resolve)));
    render(<DashboardScreen />);
    fireEvent.click(screen.getByRole("button", { name: "30 ngày" }));
    await act(async () => pending[30](reply(30)));
    await act(async () => pending[7](reply(7, { todayTotal: 99 })));
    expect(document.querySelector(".stat-card strong")!.textContent).toBe("3");

    answer("get_dashboard", () => Promise.reject("UNAUTHORIZED"));
    fireEvent.click(screen.getByRole("button", { name: "1 ngày" }));
    await act(async () => undefined);
    expect(screen.getByRole("alert").textContent).toBe("UNAUTHORIZED");
    expect(document.querySelectorAll(".stat-card span")[2].textContent).toBe("Tỷ lệ hoàn tất 30 ngày");
  });

  it("shows the texts for no data after a first failure", async () => {
    answer("get_dashboard", () => Promise.reject("UNAUTHORIZED"));
    render(<DashboardScreen />);
    await act(async () => undefined);
    expect(document.querySelector(".chart-body")!.textContent).toBe("Chưa có phiên nào trong khoảng này.");
    expect([...document.querySelectorAll(".stat-card strong")].map((e) => e.textContent)).toEqual(["—", "—", "—", "—"]);
    expect(screen.getByText("Chưa có phiên nào.")).toBeTruthy();
  });

  it("draws no table without rows: an empty range and no recent sessions show their texts only", async () => {
    answer("get_dashboard", (args) =>
      reply(args.rangeDays as number, { rangeTotal: 0, daily: [day("2026-12-16", 0), day("2026-12-17", 0)] }),
    );
    render(<DashboardScreen />);
    await act(async () => undefined);
    expect(document.querySelectorAll("table")).toHaveLength(0);
    expect(document.querySelector(".dash-recent .chart-empty")!.textContent).toBe("Chưa có phiên nào.");
    expect(document.querySelector(".chart-body")!.textContent).toBe("Chưa có phiên nào trong khoảng này.");
  });
});
