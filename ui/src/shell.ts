// The one module that knows the desktop shell. Every other UI file reaches the
// native core through what this module exports and nothing else.
//
// The page POSTs each `{kind, ...}` message as JSON to the app origin's bridge
// path; the response body is the JSON text of `{ok: true, value}` or
// `{ok: false, error}`, parsed here so that every object keeps the key order
// the core gave it. Events come back the other way: the shell evaluates
// `window.__lumetraEvent(name, payload)` in the page.

export type ShellEvent<T> = { event: string; payload: T };
export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

export type DialogFilter = { name: string; extensions: string[] };
export type DialogOptions = {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
};

type Reply = { ok: true; value?: unknown } | { ok: false; error?: unknown };

declare global {
  interface Window {
    __lumetraEvent?: (name: string, payload: unknown) => void;
  }
}

const BRIDGE_URL = "lumetra://localhost/bridge";
const BRIDGE_MISSING = "Lumetra shell bridge is unavailable";
const LOCAL_FILE_ORIGIN = "lumetra-file://localhost/";

async function send(message: Record<string, unknown>): Promise<unknown> {
  let raw: string;
  try {
    const response = await fetch(BRIDGE_URL, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(message),
      cache: "no-store",
    });
    raw = await response.text();
  } catch {
    // Outside the shell nothing serves the app origin.
    throw BRIDGE_MISSING;
  }
  let reply: Reply | null | undefined;
  try {
    reply = JSON.parse(raw) as Reply | null | undefined;
  } catch {
    reply = null;
  }
  if (reply && reply.ok === true) return reply.value ?? null;
  if (reply && reply.ok === false) throw reply.error ?? null;
  throw "Malformed reply from the Lumetra shell";
}

// Arguments travel as JSON: keys whose value is undefined are left out.
function plainJson(value: Record<string, unknown>): Record<string, unknown> {
  return JSON.parse(JSON.stringify(value)) as Record<string, unknown>;
}

/** Runs a native command; rejects with the command's error value unchanged. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return Promise.resolve()
    .then(() => send({ kind: "invoke", cmd, args: plainJson(args) }))
    .then((value) => value as T);
}

/** The URL under which the page may load a local file (live previews only). */
export function localFileUrl(path: string): string {
  return LOCAL_FILE_ORIGIN + encodeURIComponent(path);
}

/** Opens the native folder or file chooser; resolves with the path or null. */
export async function openDialog(options: DialogOptions = {}): Promise<string | null> {
  const chosen = await send({ kind: "dialog", options: plainJson(options) });
  return typeof chosen === "string" ? chosen : null;
}

/** The product version of the running program. */
export async function getVersion(): Promise<string> {
  return String(await send({ kind: "version" }));
}

type Subscription = { event: string; handler: EventHandler<unknown>; active: boolean };
const subscriptions = new Set<Subscription>();

function deliver(name: string, payload: unknown): void {
  for (const sub of [...subscriptions]) {
    if (!sub.active || sub.event !== name) continue;
    try {
      sub.handler({ event: name, payload });
    } catch (err) {
      console.error(err);
    }
  }
}

if (typeof window !== "undefined") {
  window.__lumetraEvent = deliver;
}

/**
 * Subscribes to a named event of the core. Resolves, once the shell has taken
 * the subscription, with the routine that ends it.
 */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const sub: Subscription = { event, handler: handler as EventHandler<unknown>, active: true };
  subscriptions.add(sub);
  let id: unknown;
  try {
    id = await send({ kind: "listen", event });
  } catch (err) {
    subscriptions.delete(sub);
    throw err;
  }
  return () => {
    if (!sub.active) return;
    sub.active = false;
    subscriptions.delete(sub);
    send({ kind: "unlisten", event, id }).catch(() => undefined);
  };
}
