// The packing sessions the UI tracks, one per workstation code, and the pure
// rules that change them. Every rule takes the latest map and returns either
// the same map (nothing changed, so nothing re-renders) or a new one.

import type { ActiveSession, RecordingStatusEvent } from "../api/types";

export type TrackedSession = { session: ActiveSession; message: string };
export type TrackedSessions = Readonly<Record<string, TrackedSession>>;

export const RESTORED_MESSAGE = "Đã khôi phục phiên đang chạy.";

export function trackSession(
  sessions: TrackedSessions,
  session: ActiveSession,
  message: string,
): TrackedSessions {
  return { ...sessions, [session.workstationCode]: { session, message } };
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
