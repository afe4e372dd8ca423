// The packing sessions the UI tracks, one per workstation code, and the pure
// rules that change them. Every rule takes the latest map and returns either
// the same map (nothing changed, so nothing re-renders) or a new one.

import type { ActiveSession, RecordingStatusEvent } from "../api/types";

export type TrackedSession = { session: ActiveSession; message: string };
export type TrackedSessions = Readonly<Record<string, TrackedSession>>;

export const RESTORED_MESSAGE = "Đã khôi phục phiên đang chạy.";

/**
 * How far along its life a status is. A session only ever moves forward
 * (a retried merge excepted, which no reply of this window reports), so of a
 * command's reply and an event about the same session the one further along
 * is the newer, whichever reached the page first.
 */
export function statusStage(status: string): number {
  switch (status) {
    case "Draft":
    case "Validating":
    case "Ready":
      return 0;
    case "Starting":
      return 1;
    case "Recording":
      return 2;
    case "Stopping":
      return 3;
    case "Processing":
      return 4;
    default:
      return 5; // every status in which the session has ended
  }
}

/**
 * Stores a command's reply for its workstation. The core sends the status
 * event of a start or a stop before it answers the command, so the event may
 * reach the page first; `latest` is the last event seen for the session, and
 * when it is at least as far along as the reply, its status and message are
 * the session's real ones.
 */
export function trackSession(
  sessions: TrackedSessions,
  session: ActiveSession,
  message: string,
  latest?: RecordingStatusEvent,
): TrackedSessions {
  const entry =
    latest && latest.sessionId === session.id && statusStage(latest.status) >= statusStage(session.status)
      ? { session: { ...session, status: latest.status }, message: latest.message }
      : { session, message };
  return { ...sessions, [session.workstationCode]: entry };
}

/** The last status event of each of the most recent sessions, by session id. */
export type SeenEvents = Map<string, RecordingStatusEvent>;

/** How many sessions' last events are kept; a window tracks a few at a time. */
export const SEEN_EVENTS_KEPT = 64;

export function rememberEvent(seen: SeenEvents, event: RecordingStatusEvent): void {
  seen.delete(event.sessionId);
  seen.set(event.sessionId, event);
  while (seen.size > SEEN_EVENTS_KEPT) {
    const oldest = seen.keys().next().value as string;
    seen.delete(oldest);
  }
}

/** Applies a status event to the entry holding its session; others are lost. */
export function mergeStatusEvent(
  sessions: TrackedSessions,
  event: RecordingStatusEvent,
): TrackedSessions {
  for (const [code, entry] of Object.entries(sessions)) {
    if (entry.session.id !== event.sessionId) continue;
    return {
      ...sessions,
      [code]: { session: { ...entry.session, status: event.status }, message: event.message },
    };
  }
  return sessions;
}

/**
 * Adds the sessions the core still runs after a sign-in; an entry stored
 * meanwhile (a start made before the list arrived) keeps its place.
 */
export function mergeRestored(
  sessions: TrackedSessions,
  active: readonly ActiveSession[],
): TrackedSessions {
  const restored: Record<string, TrackedSession> = {};
  for (const session of active) {
    restored[session.workstationCode] = { session, message: RESTORED_MESSAGE };
  }
  return { ...restored, ...sessions };
}
