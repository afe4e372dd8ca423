import { describe, expect, it } from "vitest";

import { installImmediate } from "./immediate";

type Host = Parameters<typeof installImmediate>[0];

/** A window stand-in whose posts arrive later, as "message" events from `source`. */
function fakeWindow() {
  const target = new EventTarget();
  const host = target as unknown as Host & { deliver: (data: unknown, source: unknown) => void };
  host.deliver = (data, source) => {
    const event = new Event("message");
    Object.defineProperty(event, "data", { value: data });
    Object.defineProperty(event, "source", { value: source });
    target.dispatchEvent(event);
  };
  host.postMessage = ((data: unknown) => {
    setTimeout(() => host.deliver(data, host), 0);
  }) as Host["postMessage"];
  return host;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 10));

describe("installImmediate", () => {
  it("runs each task once, later and in the order queued", async () => {
    const host = fakeWindow();
    installImmediate(host);
    const ran: string[] = [];
    host.setImmediate!(() => ran.push("first"));
    host.setImmediate!(() => ran.push("second"));
    expect(ran).toEqual([]);
    await settle();
    expect(ran).toEqual(["first", "second"]);
  });

  it("runs nothing for a post from elsewhere and leaves other messages alone", async () => {
    const host = fakeWindow();
    installImmediate(host);
    // Listens after the queue: sees the posts the queue leaves alone.
    const seen: unknown[] = [];
    host.addEventListener("message", (event) => seen.push((event as MessageEvent).data));
    const ran: string[] = [];
    host.setImmediate!(() => ran.push("task"));
    host.deliver("lumetra:immediate", {});
    host.deliver("lumetra:immediate", null);
    host.deliver("something else", host);
    expect(ran).toEqual([]);
    await settle();
    expect(ran).toEqual(["task"]);
    expect(seen).toEqual(["lumetra:immediate", "lumetra:immediate", "something else"]);
  });

  it("keeps a setImmediate the page already has", () => {
    const host = fakeWindow();
    const own = () => 7;
    host.setImmediate = own;
    installImmediate(host);
    expect(host.setImmediate).toBe(own);
  });
});
