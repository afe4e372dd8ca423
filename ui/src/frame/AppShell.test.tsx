import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell", () => import("../test/fakeShell"));
// Stand-ins that name themselves, so the test sees which screen is mounted.
vi.mock("../screens/Dashboard", () => ({ default: () => <p>dashboard-screen</p> }));
vi.mock("../screens/Recording", () => ({ default: () => <p>recording-screen</p> }));
vi.mock("../screens/Employees", () => ({ default: () => <p>employees-screen</p> }));
vi.mock("../screens/Settings", () => ({ default: () => <p>settings-screen</p> }));
vi.mock("../screens/History", () => ({ default: () => <p>history-screen</p> }));

import type { SignedInEmployee } from "../api/types";
import { AppStateProvider, useAppState } from "../state/AppState";
import type { AppState } from "../state/AppState";
import { answer, resetShell } from "../test/fakeShell";
import { AppShell } from "./AppShell";
import { navigationFor, pageFor } from "./pages";

afterEach(resetShell);

describe("navigation per role", () => {
  it.each([
    ["packer", ["Quay đóng gói", "Tra cứu video", "Tài nguyên"]],
    ["manager", ["Tổng quan", "Quay đóng gói", "Tra cứu video", "Tài nguyên"]],
    ["admin", ["Tổng quan", "Quay đóng gói", "Tra cứu video", "Nhân viên", "Cài đặt", "Tài nguyên"]],
    ["Admin", ["Quay đóng gói", "Tra cứu video", "Tài nguyên"]],
  ])("%s sees %j", (role, labels) => {
    expect(navigationFor(role).map((page) => page.label)).toEqual(labels);
  });
});

describe("page after sign-in", () => {
  it.each([
    ["settings", "admin", "settings"],
    ["settings", "packer", "recording"],
    ["employees", "manager", "dashboard"],
    ["dashboard", "packer", "recording"],
    ["history", "packer", "history"],
    ["resources", "manager", "resources"],
    ["dashboard", "Admin", "recording"],
  ] as const)("%s chosen, %s signs in: %s", (chosen, role, shown) => {
    expect(pageFor(chosen, role)).toBe(shown);
  });
});

const people: Record<string, SignedInEmployee> = {
  admin: { employeeCode: "AD01", fullName: "Trần Quản Trị", role: "admin" },
  manager: { employeeCode: "QL01", fullName: "Lê Quản Lý", role: "manager" },
  packer: { employeeCode: "NV01", fullName: "Phạm Đóng Gói", role: "packer" },
  guest: { employeeCode: "K01", fullName: "Khách", role: "guest" },
};

function renderShell() {
  answer("get_active_sessions", () => []);
  answer("logout_employee", () => null);
  answer("get_bootstrap_status", () => ({ adminReady: true }));
  const state: { current?: AppState } = {};
  function Probe() {
    state.current = useAppState();
    return null;
  }
  render(
    <AppStateProvider>
      <Probe />
      <AppShell />
    </AppStateProvider>,
  );
  const signIn = (who: string) => act(async () => state.current!.setEmployee(people[who]));
  return { signIn };
}

const nav = () => screen.getByRole("navigation", { name: "Điều hướng chính" });
const marked = () => [...nav().querySelectorAll(".nav-active")].map((b) => b.textContent);
const main = () => document.querySelector(".app-main")!;

describe("AppShell", () => {
  it("shows the sign-in screen while nobody is signed in", async () => {
    renderShell();
    await act(async () => undefined);
    expect(screen.getByRole("heading", { name: "Đăng nhập bàn đóng gói" })).toBeTruthy();
    expect(screen.queryByRole("navigation")).toBeNull();
  });

  it("opens on the recording page with the user box and moves between pages", async () => {
    const { signIn } = renderShell();
    await signIn("admin");
    expect(marked()).toEqual(["Quay đóng gói"]);
    expect(main().textContent).toBe("recording-screen");
    const user = nav().querySelector(".app-user")!;
    expect(user.textContent).toBe("Trần Quản TrịAD01 · Quản trị");
    fireEvent.click(within(nav()).getByRole("button", { name: "Nhân viên" }));
    expect(marked()).toEqual(["Nhân viên"]);
    expect(main().textContent).toBe("employees-screen");
  });

  it("keeps the page across sign-in when the role has it, else opens the role's first page", async () => {
    const { signIn } = renderShell();
    const signOut = async () => {
      fireEvent.click(within(nav()).getByRole("button", { name: "Đăng xuất" }));
      await act(async () => undefined);
      expect(screen.queryByRole("navigation")).toBeNull();
    };
    await signIn("admin");
    fireEvent.click(within(nav()).getByRole("button", { name: "Nhân viên" }));
    await signOut();

    await signIn("manager");
    expect(marked()).toEqual(["Tổng quan"]);
    expect(main().textContent).toBe("dashboard-screen");
    fireEvent.click(within(nav()).getByRole("button", { name: "Tra cứu video" }));
    await signOut();

    await signIn("admin");
    expect(marked()).toEqual(["Tra cứu video"]);
    fireEvent.click(within(nav()).getByRole("button", { name: "Cài đặt" }));
    expect(main().textContent).toBe("settings-screen");
    await signOut();

    await signIn("packer");
    expect(marked()).toEqual(["Quay đóng gói"]);
    expect(main().textContent).toBe("recording-screen");
  });

  it("shows an unknown role by its own text", async () => {
    const { signIn } = renderShell();
    await signIn("guest");
    expect(nav().querySelector(".app-user span")!.textContent).toBe("K01 · guest");
  });
});
