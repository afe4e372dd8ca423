import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell", () => import("../test/fakeShell"));

import { AppStateProvider, useAppState } from "../state/AppState";
import { answer, calls, resetShell } from "../test/fakeShell";
import { BootScreen } from "./BootScreen";
import LoginScreen, { loadBootstrapStatus } from "./Login";

afterEach(resetShell);

function SignedIn() {
  const { employee } = useAppState();
  return employee ? <p>signed-in:{employee.employeeCode}</p> : <LoginScreen />;
}

async function renderLogin(adminReady: boolean) {
  answer("get_bootstrap_status", () => ({ adminReady }));
  answer("get_active_sessions", () => []);
  render(
    <AppStateProvider>
      <SignedIn />
    </AppStateProvider>,
  );
  await act(async () => undefined);
}

const type = (label: string, text: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
const submitButton = () => document.querySelector<HTMLButtonElement>("button[type=submit]")!;

describe("first administrator", () => {
  it("asks for code, name and PIN and sends them as typed", async () => {
    answer("create_first_admin", (args) => {
      const request = args.request as { employeeCode: string; fullName: string };
      return { employeeCode: request.employeeCode.trim(), fullName: request.fullName, role: "admin" };
    });
    await renderLogin(false);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Thiết lập quản trị viên");
    expect(document.querySelector(".notice")!.textContent).toBe(
      "Tạo tài khoản quản trị đầu tiên trước khi cấu hình bàn và camera.",
    );
    expect(document.activeElement).toBe(screen.getByLabelText("Mã nhân viên"));
    type("Mã nhân viên", " ad01 ");
    type("PIN", "2468");
    expect(submitButton().disabled).toBe(true);
    type("Họ tên", "Nguyễn Văn Ân");
    expect(submitButton().textContent).toBe("Tạo quản trị viên");
    expect((screen.getByLabelText("Mã nhân viên") as HTMLInputElement).value).toBe(" AD01 ");
    fireEvent.click(submitButton());
    await act(async () => undefined);
    expect(calls.find((c) => c.cmd === "create_first_admin")!.args).toEqual({
      request: { employeeCode: " AD01 ", fullName: "Nguyễn Văn Ân", pin: "2468" },
    });
    expect(screen.getByText("signed-in:AD01")).toBeTruthy();
  });
});

describe("sign-in", () => {
  it("upper-cases every letter of the code while typed", async () => {
    await renderLogin(true);
    type("Mã nhân viên", "nv01 đức");
    expect((screen.getByLabelText("Mã nhân viên") as HTMLInputElement).value).toBe("NV01 ĐỨC");
    expect(screen.queryByLabelText("Họ tên")).toBeNull();
  });

  it.each([
    ["a blank code", "   ", "1234"],
    ["a blank PIN", "NV01", "  "],
  ])("keeps the form from submitting with %s", async (_label, code, pin) => {
    await renderLogin(true);
    type("Mã nhân viên", code);
    type("PIN", pin);
    expect(submitButton().disabled).toBe(true);
    fireEvent.submit(submitButton().form!);
    await act(async () => undefined);
    expect(calls.some((c) => c.cmd === "login_employee")).toBe(false);
  });

  it("shows a refusal in the form and keeps every field, the PIN too", async () => {
    let reject!: (e: unknown) => void;
    answer("login_employee", () => new Promise((_r, j) => (reject = j)));
    await renderLogin(true);
    type("Mã nhân viên", "nv01");
    type("PIN", "0000");
    fireEvent.click(submitButton());
    expect(submitButton().textContent).toBe("Đang xử lý…");
    expect(submitButton().disabled).toBe(true);
    await act(async () => reject({ code: "PIN_INVALID", message: "PIN invalid", recoverable: true }));
    expect(screen.getByRole("alert").textContent).toBe("PIN invalid");
    expect((screen.getByLabelText("PIN") as HTMLInputElement).value).toBe("0000");
    expect(submitButton().textContent).toBe("Vào bàn làm việc");

    answer("login_employee", () => ({ employeeCode: "NV01", fullName: "A", role: "packer" }));
    fireEvent.click(submitButton());
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => undefined);
    expect(screen.getByText("signed-in:NV01")).toBeTruthy();
  });
});

describe("bootstrap check", () => {
  it("shows the failure with a retry that asks again", async () => {
    answer("get_bootstrap_status", () => Promise.reject({ code: "AUTH_STORAGE", message: "auth storage error" }));
    answer("get_active_sessions", () => []);
    render(
      <AppStateProvider>
        <LoginScreen />
      </AppStateProvider>,
    );
    expect(screen.getByRole("heading").textContent).toBe("Đang chuẩn bị bàn làm việc");
    await act(async () => undefined);
    expect(screen.getByRole("heading").textContent).toBe("Không thể hoàn tất khởi động");
    expect(screen.getByRole("alert").textContent).toBe("auth storage error");
    answer("get_bootstrap_status", () => ({ adminReady: true }));
    fireEvent.click(screen.getByRole("button", { name: "Thử lại" }));
    await act(async () => undefined);
    expect(screen.getByRole("heading").textContent).toBe("Đăng nhập bàn đóng gói");
  });

  it("shares one pending request among callers", async () => {
    let resolve!: (v: unknown) => void;
    answer("get_bootstrap_status", () => new Promise((r) => (resolve = r)));
    const first = loadBootstrapStatus();
    expect(loadBootstrapStatus()).toBe(first);
    resolve({ adminReady: true });
    await first;
    void loadBootstrapStatus();
    expect(calls.filter((c) => c.cmd === "get_bootstrap_status")).toHaveLength(2);
  });
});

describe("BootScreen", () => {
  it("replaces a failed logo by the flat mark and a failed hero by the LM loader", () => {
    render(<BootScreen />);
    expect(screen.getByRole("heading").textContent).toBe("Đang khởi động Lumetra");
    expect(document.querySelector(".app-boot")!.getAttribute("aria-busy")).toBe("true");
    fireEvent.error(screen.getByAltText("Lumetra"));
    expect(screen.queryByAltText("Lumetra")).toBeNull();
    expect(document.querySelector(".app-boot-brand .visually-hidden")!.textContent).toBe("LUMETRA");
    fireEvent.error(document.querySelector(".app-boot-hero img")!);
    expect(document.querySelector(".app-boot-hero .loader.loader-icon.loader-lg")!.textContent).toBe("LM");
  });
});
