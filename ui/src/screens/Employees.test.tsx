import { act, createEvent, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell", () => import("../test/fakeShell"));

import type { EmployeeListItem } from "../api/types";
import { ToastProvider } from "../components/Toast";
import { AppStateProvider, useAppState } from "../state/AppState";
import { answer, calls, resetShell } from "../test/fakeShell";
import EmployeesScreen from "./Employees";
import { checkForm, completionRate, newEmployeeForm, saveRequest, visibleRows } from "./employees/logic";

afterEach(resetShell);

function row(code: string, fullName: string, extra: Partial<EmployeeListItem> = {}): EmployeeListItem {
  return {
    employeeCode: code,
    fullName,
    role: "packer",
    isActive: true,
    createdAt: "1700000000",
    totalSessions: 0,
    completedSessions: 0,
    failedSessions: 0,
    totalVideoBytes: 0,
    ...extra,
  };
}

const rows = [
  row("AD01", "Trần Quản Trị", { role: "admin" }),
  row("MAN01", "Lê Văn Bình", { role: "manager" }),
  row("NV01", "Nguyễn Văn An"),
  row("NV02", "Phạm Thị Hoa", { isActive: false }),
];

describe("form checks", () => {
  const creating = newEmployeeForm();
  const editing = { ...creating, creating: false, employeeCode: "NV01", fullName: "A" };
  it.each([
    ["a free code", { ...creating, employeeCode: "NV09", fullName: "A", pin: "1234" }, false, false, false, true],
    ["a taken code typed with a blank", { ...creating, employeeCode: "NV01 ", fullName: "A", pin: "1234" }, true, false, false, false],
    ["the same code when editing", editing, false, false, false, true],
    ["a three-character PIN", { ...creating, employeeCode: "NV09", fullName: "A", pin: " 123 " }, false, true, false, false],
    ["a blank PIN on creation", { ...creating, employeeCode: "NV09", fullName: "A", pin: "   " }, false, false, true, false],
    ["a blank PIN when editing", { ...editing, pin: "   " }, false, false, false, true],
    ["a blank name", { ...creating, employeeCode: "NV09", fullName: " ", pin: "1234" }, false, false, false, false],
  ])("%s", (_label, form, codeTaken, pinTooShort, pinMissing, canSubmit) => {
    expect(checkForm(form, rows, false)).toEqual({ codeTaken, pinTooShort, pinMissing, canSubmit });
  });

  it("blocks submitting while saving", () => {
    const form = { ...creating, employeeCode: "NV09", fullName: "A", pin: "1234" };
    expect(checkForm(form, rows, true).canSubmit).toBe(false);
  });

  it.each([
    [" 1357 ", { pin: "1357" }],
    ["   ", {}],
  ])("sends the PIN %j trimmed, or no PIN key", (pin, expected) => {
    const form = { ...newEmployeeForm(), employeeCode: "NV09 ", fullName: " Ân ", pin };
    expect(saveRequest(form)).toEqual({
      employeeCode: "NV09 ",
      fullName: " Ân ",
      role: "packer",
      isActive: true,
      ...expected,
    });
  });
});

describe("list helpers", () => {
  it.each([
    ["an", "", ["MAN01", "NV01"]],
    ["  AN ", "", ["MAN01", "NV01"]],
    ["", "packer", ["NV01", "NV02"]],
    ["hoa", "packer", ["NV02"]],
    ["", "admin", ["AD01"]],
    ["zzz", "", []],
  ])("search %j with role %j shows %j", (search, role, codes) => {
    expect(visibleRows(rows, search, role).map((r) => r.employeeCode)).toEqual(codes);
  });

  it.each([
    [0, 0, "—"],
    [3, 2, "67%"],
    [8, 1, "13%"],
    [200, 1, "1%"],
    [8, 8, "100%"],
  ])("%i sessions of which %i completed give %s", (total, completed, rate) => {
    expect(completionRate(row("X", "x", { totalSessions: total, completedSessions: completed }))).toBe(rate);
  });
});

function Page() {
  const { employee, setEmployee } = useAppState();
  if (!employee) {
    setTimeout(() => setEmployee({ employeeCode: "AD01", fullName: "Trần Quản Trị", role: "admin" }));
    return null;
  }
  return <EmployeesScreen />;
}

async function renderPage(list: EmployeeListItem[]) {
  answer("get_active_sessions", () => []);
  answer("list_employees", () => list);
  render(
    <ToastProvider>
      <AppStateProvider>
        <Page />
      </AppStateProvider>
    </ToastProvider>,
  );
  await act(async () => new Promise((r) => setTimeout(r, 0)));
  await act(async () => undefined);
}

describe("EmployeesScreen", () => {
  it("shows totals of all rows and marks the signed-in account", async () => {
    await renderPage([
      row("AD01", "Trần Quản Trị", { role: "admin", totalSessions: 3, completedSessions: 2, failedSessions: 1, totalVideoBytes: 1_572_864 }),
      row("NV02", "Phạm Thị Hoa", { isActive: false }),
    ]);
    const cards = [...document.querySelectorAll(".stat-card")].map((c) => [...c.children].map((e) => e.textContent));
    expect(cards).toEqual([
      ["Tài khoản đang hoạt động", "1", "trên tổng 2"],
      ["Tổng phiên đóng gói", "3", "toàn bộ nhân viên"],
      ["Phiên có video hoàn tất", "2", "67% tổng số"],
    ]);
    const first = document.querySelectorAll("tbody tr")[0];
    expect([...first.querySelectorAll("td")].map((td) => td.textContent).slice(0, 6)).toEqual([
      "AD01Trần Quản Trị",
      "Quản trịTài khoản của bạn",
      "Hoạt động",
      "31 lỗi · 1.5 MB",
      "67%2 hoàn tất",
      "Chưa có",
    ]);
  });

  it("creates an account, keeping the form open on a refusal and ignoring Escape while saving", async () => {
    await renderPage([row("NV01", "Nguyễn Văn An")]);
    fireEvent.click(screen.getByRole("button", { name: "Thêm nhân viên" }));
    const dialog = document.querySelector("dialog")!;
    const modal = within(dialog);
    expect(modal.getByText("Tài khoản mới bắt buộc có PIN.")).toBeTruthy();
    fireEvent.change(modal.getByLabelText("Mã nhân viên"), { target: { value: "nv01" } });
    expect(modal.getByText("Mã này đã tồn tại.")).toBeTruthy();
    fireEvent.change(modal.getByLabelText("Mã nhân viên"), { target: { value: "nv02" } });
    fireEvent.change(modal.getByLabelText("Họ tên"), { target: { value: "Hoa" } });
    fireEvent.change(modal.getByLabelText("PIN đăng nhập"), { target: { value: " 2468 " } });

    let refuse!: (e: unknown) => void;
    answer("save_employee", () => new Promise((_r, j) => (refuse = j)));
    fireEvent.click(modal.getByRole("button", { name: "Tạo tài khoản" }));
    const cancel = createEvent("cancel", dialog, { cancelable: true });
    fireEvent(dialog, cancel);
    expect(dialog.open).toBe(true);
    expect(modal.getByRole("button", { name: /Đang lưu/ })).toBeTruthy();
    await act(async () => refuse("UNAUTHORIZED"));
    expect(screen.getByRole("alert").textContent).toContain("UNAUTHORIZED");
    expect((modal.getByLabelText("Họ tên") as HTMLInputElement).value).toBe("Hoa");

    answer("save_employee", (args) => ({ ...row("NV02", "Hoa"), employeeCode: (args.request as { employeeCode: string }).employeeCode }));
    answer("list_employees", () => [row("NV01", "Nguyễn Văn An"), row("NV02", "Hoa")]);
    fireEvent.click(modal.getByRole("button", { name: "Tạo tài khoản" }));
    await act(async () => undefined);
    await act(async () => undefined);
    expect(calls.filter((c) => c.cmd === "save_employee").pop()!.args).toEqual({
      request: { employeeCode: "NV02", fullName: "Hoa", role: "packer", isActive: true, pin: "2468" },
      creating: true,
    });
    expect(screen.getByRole("status").textContent).toContain("Đã tạo nhân viên NV02.");
    expect(dialog.open).toBe(false);
    expect(document.querySelectorAll("tbody tr")).toHaveLength(2);
  });

  it("edits with the code locked and sends no PIN when left blank", async () => {
    answer("save_employee", () => row("NV01", "An"));
    await renderPage([row("NV01", "Nguyễn Văn An")]);
    fireEvent.click(screen.getByRole("button", { name: "Sửa" }));
    const modal = within(document.querySelector("dialog")!);
    expect(modal.getByRole("heading").textContent).toBe("Sửa NV01");
    expect((modal.getByLabelText("Mã nhân viên") as HTMLInputElement).disabled).toBe(true);
    expect(modal.getByText("Chỉ điền khi cần cấp lại PIN.")).toBeTruthy();
    fireEvent.click(modal.getByRole("button", { name: "Lưu thay đổi" }));
    await act(async () => undefined);
    expect(calls.find((c) => c.cmd === "save_employee")!.args).toEqual({
      request: { employeeCode: "NV01", fullName: "Nguyễn Văn An", role: "packer", isActive: true },
      creating: false,
    });
  });

  it("reports a failed load and stays on the loading line with zero totals", async () => {
    answer("get_active_sessions", () => []);
    answer("list_employees", () => Promise.reject("Không thể hoàn thành thao tác lưu trữ."));
    render(
      <ToastProvider>
        <AppStateProvider>
          <EmployeesScreen />
        </AppStateProvider>
      </ToastProvider>,
    );
    await act(async () => undefined);
    expect(screen.getByRole("alert").textContent).toContain("Không thể hoàn thành thao tác lưu trữ.");
    expect(document.querySelector(".empty")!.textContent).toBe("Đang tải danh sách nhân viên…");
    expect(document.querySelector(".stat-card small")!.textContent).toBe("trên tổng 0");
  });
});
