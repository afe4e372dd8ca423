// The state every screen shares: who is signed in through this window and the
// packing sessions tracked per workstation, kept current by the status event.
// Nothing of it is stored: every start of the UI begins signed out.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";

import { commandApi } from "../api/commands";
import type { ActiveSession, RecordingStatusEvent, SignedInEmployee } from "../api/types";
import { invoke, listen } from "../shell";
import type { UnlistenFn } from "../shell";
import { mergeRestored, mergeStatusEvent, rememberEvent, trackSession } from "./sessions";
import type { SeenEvents, TrackedSessions } from "./sessions";

export type { TrackedSession, TrackedSessions } from "./sessions";

export type AppState = {
  employee: SignedInEmployee | null;
  setEmployee: (employee: SignedInEmployee | null) => void;
  logout: () => Promise<void>;
  sessions: TrackedSessions;
  trackSession: (session: ActiveSession, message: string) => void;
};

export const STATUS_EVENT = "recording://status";

const AppStateContext = createContext<AppState | null>(null);
const NO_SESSIONS: TrackedSessions = {};

export function AppStateProvider({ children }: { children: ReactNode }) {
  const [employee, setEmployee] = useState<SignedInEmployee | null>(null);
  const [sessions, setSessions] = useState<TrackedSessions>(NO_SESSIONS);
  // The last event of each recent session, tracked or not: a start's event
  // comes before its reply and must not be lost when it does.
  const seenEvents = useRef<SeenEvents>(new Map());

  // Restore on sign-in; a list that arrives after the employee changed is dropped.
  useEffect(() => {
    if (employee === null) {
      setSessions(NO_SESSIONS);
      return;
    }
    let current = true;
    commandApi.getActiveSessions().then(
      (active) => {
        if (current) setSessions((latest) => mergeRestored(latest, active));
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [employee]);

  // Subscribed from the start, before anybody signs in.
  useEffect(() => {
    let released = false;
    let unlisten: UnlistenFn | null = null;
    listen<RecordingStatusEvent>(STATUS_EVENT, ({ payload }) => {
      if (released) return;
      rememberEvent(seenEvents.current, payload);
      setSessions((latest) => mergeStatusEvent(latest, payload));
    }).then(
      (stop) => {
        if (released) stop();
        else unlisten = stop;
      },
      () => undefined,
    );
    return () => {
      released = true;
      unlisten?.();
    };
  }, []);

  const logout = useCallback(async () => {
    try {
      await invoke("logout_employee");
    } catch {
      return; // still signed in; nothing to show
    }
    setEmployee(null);
  }, []);

  const track = useCallback((session: ActiveSession, message: string) => {
    setSessions((latest) => trackSession(latest, session, message, seenEvents.current.get(session.id)));
  }, []);

  const value = useMemo<AppState>(
    () => ({ employee, setEmployee, logout, sessions, trackSession: track }),
    [employee, logout, sessions, track],
  );
  return <AppStateContext.Provider value={value}>{children}</AppStateContext.Provider>;
}

export function useAppState(): AppState {
  const state = useContext(AppStateContext);
  if (state === null) throw new Error("AppStateProvider is missing");
  return state;
}
