// A stand-in for the shell module in component tests: commands are answered
// by the test's handlers, events are sent by the test.
//
//   vi.mock("../shell", () => import("../test/fakeShell"));

import type { EventHandler, UnlistenFn } from "../shell";

type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export const calls: { cmd: string; args: Record<string, unknown> }[] = [];
const handlers = new Map<string, Handler>();
const listeners = new Map<string, Set<EventHandler<unknown>>>();

/** Answers `cmd` with the handler's value, or rejects with what it throws. */
export function answer(cmd: string, handler: Handler): void {
  handlers.set(cmd, handler);
}

export function resetShell(): void {
  calls.length = 0;
  handlers.clear();
  listeners.clear();
}

export function emit(event: string, payload: unknown): void {
  for (const handler of listeners.get(event) ?? []) handler({ event, payload });
}

export function listenerCount(event: string): number {
  return listeners.get(event)?.size ?? 0;
}

export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const plain = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
  calls.push({ cmd, args: plain });
  const handler = handlers.get(cmd);
  if (!handler) throw `Command ${cmd} not found`;
  return (await handler(plain)) as T;
}

export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const set = listeners.get(event) ?? new Set();
  listeners.set(event, set);
  set.add(handler as EventHandler<unknown>);
  return () => set.delete(handler as EventHandler<unknown>);
}

export function localFileUrl(path: string): string {
  return `lumetra-file://localhost/${encodeURIComponent(path)}`;
}

export let version: string | Error = "0.4.0";
export function setVersion(value: string | Error): void {
  version = value;
}

export async function getVersion(): Promise<string> {
  if (version instanceof Error) throw version.message;
  return version;
}

export async function openDialog(): Promise<string | null> {
  return null;
}
