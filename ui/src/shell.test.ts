import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { getVersion, invoke, listen, localFileUrl, openDialog } from "./shell";

type Message = Record<string, unknown>;

const BRIDGE_URL = "lumetra://localhost/bridge";

// A stand-in for the shell's bridge path: answers each POSTed message with the
// JSON text of whatever the test's responder returns, as the shell does (a
// responder may return a text to answer raw).
function installBridge(responder: (message: Message) => unknown) {
  const posted: Message[] = [];
  const fetch = vi.fn(async (url: string, init: RequestInit) => {
    expect(url).toBe(BRIDGE_URL);
    expect(init.method).toBe("POST");
    const message = JSON.parse(String(init.body)) as Message;
    posted.push(message);
    const answer = responder(message);
    return new Response(typeof answer === "string" ? answer : JSON.stringify(answer), {
      headers: { "Content-Type": "application/json" },
    });
  });
  vi.stubGlobal("fetch", fetch);
  return posted;
}

// Outside the shell nothing serves the app origin: the fetch itself fails.
function noShell() {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => {
      throw new TypeError("Load failed");
    }),
  );
}

beforeEach(() => {
  noShell();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("invoke", () => {
  it("sends the command with JSON arguments and resolves with its value", async () => {
    const posted = installBridge(() => ({ ok: true, value: { adminReady: true } }));
    const value = await invoke("start_recording", {
      request: { trackingCode: "SPX1", orderCode: undefined },
    });
    expect(value).toEqual({ adminReady: true });
    expect(posted).toEqual([
      { kind: "invoke", cmd: "start_recording", args: { request: { trackingCode: "SPX1" } } },
    ]);
  });

  it("sends an empty object when the command takes no argument and maps no value to null", async () => {
    const posted = installBridge(() => ({ ok: true }));
    await expect(invoke("logout_employee")).resolves.toBeNull();
    expect(posted[0]).toEqual({ kind: "invoke", cmd: "logout_employee", args: {} });
  });

  it.each([
    ["a plain text", "Command foo not found"],
    ["a CommandError object", { code: "PIN_INVALID", message: "PIN invalid", recoverable: true }],
  ])("rejects with %s unchanged", async (_label, error) => {
    installBridge(() => ({ ok: false, error }));
    await expect(invoke("foo")).rejects.toEqual(error);
  });

  it("keeps the key order of the reply text's objects", async () => {
    installBridge(() => '{"ok":true,"value":[{"employeeCode":"NV01","fullName":"A","role":"packer","isActive":true}]}');
    const [row] = await invoke<Record<string, unknown>[]>("list_employees");
    expect(Object.keys(row)).toEqual(["employeeCode", "fullName", "role", "isActive"]);
  });

  it.each([["not JSON", "{ok"], ["no verdict", '{"value":1}'], ["null", "null"]])(
    "rejects a malformed reply (%s)",
    async (_label, text) => {
      installBridge(() => text);
      await expect(invoke("foo")).rejects.toBe("Malformed reply from the Lumetra shell");
    },
  );

  it("rejects when the page runs outside the shell", async () => {
    await expect(invoke("get_bootstrap_status")).rejects.toBe(
      "Lumetra shell bridge is unavailable",
    );
  });
});

describe("shell services", () => {
  it("builds local-file URLs with the whole path percent-encoded", () => {
    expect(localFileUrl("/var/lib/Corvantis/temp/a b/cam1-preview.jpg")).toBe(
      "lumetra-file://localhost/%2Fvar%2Flib%2FCorvantis%2Ftemp%2Fa%20b%2Fcam1-preview.jpg",
    );
    expect(localFileUrl("/tmp/dọc?#.jpg")).toBe(
      "lumetra-file://localhost/%2Ftmp%2Fd%E1%BB%8Dc%3F%23.jpg",
    );
  });

  it("passes dialog options through and answers the chosen path or null", async () => {
    const answers: unknown[] = ["/home/kho/orders.xlsx", null];
    const posted = installBridge(() => ({ ok: true, value: answers.shift() }));
    const filters = [{ name: "Đơn hàng", extensions: ["csv", "xlsx"] }];
    await expect(openDialog({ filters })).resolves.toBe("/home/kho/orders.xlsx");
    await expect(openDialog({ directory: true })).resolves.toBeNull();
    expect(posted).toEqual([
      { kind: "dialog", options: { filters } },
      { kind: "dialog", options: { directory: true } },
    ]);
  });

  it("asks the shell for the version", async () => {
    installBridge((m) => (m.kind === "version" ? { ok: true, value: "0.4.0" } : { ok: false }));
    await expect(getVersion()).resolves.toBe("0.4.0");
  });
});

describe("events", () => {
  it("delivers events of the subscribed name until unsubscribed", async () => {
    const posted = installBridge((m) => ({ ok: true, value: m.kind === "listen" ? 7 : null }));
    const seen: unknown[] = [];
    const unlisten = await listen<{ sessionId: string }>("recording://status", (e) =>
      seen.push(e.payload),
    );

    window.__lumetraEvent!("recording://status", { sessionId: "s1" });
    window.__lumetraEvent!("other://event", { sessionId: "nope" });
    unlisten();
    unlisten();
    window.__lumetraEvent!("recording://status", { sessionId: "s2" });

    expect(seen).toEqual([{ sessionId: "s1" }]);
    expect(posted).toEqual([
      { kind: "listen", event: "recording://status" },
      { kind: "unlisten", event: "recording://status", id: 7 },
    ]);
  });

  it("keeps other handlers running when one throws", async () => {
    installBridge(() => ({ ok: true, value: 1 }));
    const seen: string[] = [];
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const a = await listen("e", () => {
      throw new Error("boom");
    });
    const b = await listen("e", () => seen.push("b"));
    window.__lumetraEvent!("e", null);
    a();
    b();
    quiet.mockRestore();
    expect(seen).toEqual(["b"]);
  });

  it("drops the handler when the shell refuses the subscription", async () => {
    installBridge(() => ({ ok: false, error: "refused" }));
    const handler = vi.fn();
    await expect(listen("e", handler)).rejects.toBe("refused");
    window.__lumetraEvent!("e", null);
    expect(handler).not.toHaveBeenCalled();
  });
});
