import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell", () => import("../test/fakeShell"));

import type { ActiveSession, SignedInEmployee } from "../api/types";
import { answer, calls, emit, listenerCount, resetShell } from "../test/fakeShell";
import { AppStateProvider, useAppState } from "./AppState";
import type { AppState } from "./AppState";
import {
  RESTORED_MESSAGE,
  SEEN_EVENTS_KEPT,
  mergeRestored,
  mergeStatusEvent,
  rememberEvent,
  trackSession,
} from "./sessions";
import type { SeenEvents } from "./sessions";

afterEach(resetShell);

function session(id: string, workstationCode: string, status = "Recording"): ActiveSession {
  return { id, trackingCode: `T-${id}`, workstationCode, status, startedAt: "1700000000", elapsedSeconds: 4 };
}

const admin: SignedInEmployee = { employeeCode: "AD01", fullName: "Quản trị", role: "admin" };
const packer: SignedInEmployee = { employeeCode: "NV01", fullName: "Đóng gói", role: "packer" };

describe("session rules", () => {
  const b1 = session("s1", "B1");
  const b2 = session("s2", "B2");
  const tracked = trackSession(trackSession({}, b1, "bắt đầu"), b2, "bắt đầu");

  it("a status event replaces the status and message of its session only", () => {
    const next = mergeStatusEvent(tracked, { sessionId: "s1", status: "Processing", message: "ghép" });
    expect(next.B1).toEqual({ session: { ...b1, status: "Processing" }, message: "ghép" });
    expect(next.B2).toBe(tracked.B2);
  });

  it("an event for an untracked session returns the same map", () => {
    expect(mergeStatusEvent(tracked, { sessionId: "nope", status: "Completed", message: "x" })).toBe(tracked);
  });

  it("entries already present win over the restored ones; later rows of one code win", () => {
    const restored = mergeRestored(trackSession({}, b1, "vừa bắt đầu"), [
      session("old", "B1"),
      session("s3", "B3"),
      session("s4", "B3"),
    ]);
    expect(restored).toEqual({
      B1: { session: b1, message: "vừa bắt đầu" },
      B3: { session: session("s4", "B3"), message: RESTORED_MESSAGE },
    });
  });

  it("tracking a new session of a workstation replaces its entry", () => {
    const next = trackSession(tracked, session("s9", "B1"), "mới");
    expect(next.B1.session.id).toBe("s9");
    expect(next.B2).toBe(tracked.B2);
  });
});

describe("a reply and an event about the same session", () => {
  const started = session("s1", "B1", "Recording");
  const event = (status: string, message: string, sessionId = "s1") => ({ sessionId, status, message });
  it.each([
    // reply status, last event seen, stored status and message
    ["Recording", undefined, "Recording", "reply"],
    ["Recording", event("Recording", "core"), "Recording", "core"],
    ["Recording", event("Recording", "other", "s2"), "Recording", "reply"],
    ["Starting", event("Recording", "core"), "Recording", "core"],
    ["Processing", event("Recording", "core"), "Processing", "reply"],
    ["Processing", event("Processing", "core"), "Processing", "core"],
    ["Processing", event("Completed", "done"), "Completed", "done"],
    ["Processing", event("ProcessingFailed", "failed"), "ProcessingFailed", "failed"],
  ])("reply %s with event %j keeps %s / %s", (status, latest, kept, message) => {
    const entry = trackSession({}, { ...started, status }, "reply", latest).B1;
    expect(entry).toEqual({ session: { ...started, status: kept }, message });
  });

  it("remembers the last event of the most recent sessions only", () => {
    const seen: SeenEvents = new Map();
    rememberEvent(seen, event("Recording", "a", "first"));
    rememberEvent(seen, event("Processing", "b", "first"));
    for (let n = 0; n < SEEN_EVENTS_KEPT - 1; n++) rememberEvent(seen, event("Recording", "x", `s${n}`));
    expect(seen.get("first")?.message).toBe("b");
    rememberEvent(seen, event("Recording", "x", "one more"));
    expect(seen.size).toBe(SEEN_EVENTS_KEPT);
    expect(seen.has("first")).toBe(false);
  });
});

function renderState() {
  const state: { current?: AppState } = {};
  function Probe() {
    state.current = useAppState();
    return null;
  }
  render(
    <AppStateProvider>
      <Probe />
    </AppStateProvider>,
  );
  return state as { current: AppState };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("AppStateProvider", () => {
  it("restores the running sessions after a sign-in, keeping a start made meanwhile", async () => {
    const list = deferred<ActiveSession[]>();
    answer("get_active_sessions", () => list.promise);
    const state = renderState();
    act(() => state.current.setEmployee(admin));
    act(() => state.current.trackSession(session("new", "B1"), "Đang ghi"));
    await act(async () => list.resolve([session("old", "B1"), session("s2", "B2")]));
    expect(state.current.sessions).toEqual({
      B1: { session: session("new", "B1"), message: "Đang ghi" },
      B2: { session: session("s2", "B2"), message: RESTORED_MESSAGE },
    });
  });

  it("drops a restore list that arrives after the employee changed", async () => {
    const first = deferred<ActiveSession[]>();
    const second = deferred<ActiveSession[]>();
    const replies = [first.promise, second.promise];
    answer("get_active_sessions", () => replies.shift());
    answer("logout_employee", () => null);
    const state = renderState();
    act(() => state.current.setEmployee(admin));
    act(() => state.current.setEmployee(packer));
    await act(async () => first.resolve([session("s1", "B1")]));
    expect(state.current.sessions).toEqual({});
    await act(async () => second.resolve([session("s2", "B2")]));
    expect(Object.keys(state.current.sessions)).toEqual(["B2"]);
  });

  it("ignores a failed restore", async () => {
    answer("get_active_sessions", () => Promise.reject("UNAUTHORIZED"));
    const state = renderState();
    act(() => state.current.trackSession(session("s1", "B1"), "x"));
    await act(async () => state.current.setEmployee(admin));
    expect(Object.keys(state.current.sessions)).toEqual(["B1"]);
  });

  it("applies status events to tracked sessions only, from before any sign-in", async () => {
    answer("get_active_sessions", () => []);
    const state = renderState();
    await act(async () => undefined);
    expect(listenerCount("recording://status")).toBe(1);
    await act(async () => state.current.setEmployee(admin));
    act(() => state.current.trackSession(session("s1", "B1"), "Đang ghi"));
    const before = state.current.sessions;
    act(() => emit("recording://status", { sessionId: "other", status: "Completed", message: "x" }));
    expect(state.current.sessions).toBe(before);
    act(() => emit("recording://status", { sessionId: "s1", status: "Processing", message: "Đang ghép" }));
    expect(state.current.sessions.B1).toEqual({
      session: { ...session("s1", "B1"), status: "Processing" },
      message: "Đang ghép",
    });
  });

  it("keeps the core's status and message when the start's event comes before its reply", async () => {
    answer("get_active_sessions", () => []);
    const state = renderState();
    await act(async () => state.current.setEmployee(admin));
    act(() => emit("recording://status", { sessionId: "s1", status: "Recording", message: "Đang ghi hình" }));
    act(() => state.current.trackSession(session("s1", "B1", "Recording"), "Đang khởi tạo"));
    expect(state.current.sessions.B1.message).toBe("Đang ghi hình");
    // The stop's events too: a merge done before the stop's reply stays done.
    act(() => emit("recording://status", { sessionId: "s1", status: "Completed", message: "Xong" }));
    act(() => state.current.trackSession(session("s1", "B1", "Processing"), "Đang ghép"));
    expect(state.current.sessions.B1).toEqual({
      session: { ...session("s1", "B1"), status: "Completed" },
      message: "Xong",
    });
  });

  it("signs out only when the core agrees, emptying the sessions", async () => {
    answer("get_active_sessions", () => [session("s1", "B1")]);
    let refuse = true;
    answer("logout_employee", () => (refuse ? Promise.reject("busy") : null));
    const state = renderState();
    await act(async () => state.current.setEmployee(admin));
    await act(() => state.current.logout());
    expect(state.current.employee).toEqual(admin);
    expect(Object.keys(state.current.sessions)).toEqual(["B1"]);
    refuse = false;
    await act(() => state.current.logout());
    expect(state.current.employee).toBeNull();
    expect(state.current.sessions).toEqual({});
    expect(calls.filter((c) => c.cmd === "logout_employee")).toEqual([
      { cmd: "logout_employee", args: {} },
      { cmd: "logout_employee", args: {} },
    ]);
  });

  it("unsubscribes when removed", async () => {
    const { unmount } = render(<AppStateProvider>{null}</AppStateProvider>);
    await act(async () => undefined);
    unmount();
    expect(listenerCount("recording://status")).toBe(0);
  });

  it("fails outside the provider", () => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    function Lost() {
      useAppState();
      return null;
    }
    expect(() => render(<Lost />)).toThrow("AppStateProvider is missing");
    quiet.mockRestore();
  });
});
