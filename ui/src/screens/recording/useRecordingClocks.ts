// The two clocks of the recording page: the session's length, counted from
// its start while it is active and else its recorded length, and the date
// and time of the picture stamps, which run while a session is active and
// keep their last value otherwise.

import { useEffect, useState } from "react";

import type { ActiveSession } from "../../api/types";
import { liveElapsedSeconds } from "./logic";

const localDateTime = () => new Date().toLocaleString("vi-VN");

export function useRecordingClocks(session: ActiveSession | null, active: boolean) {
  const [elapsedDisplay, setElapsedDisplay] = useState(0);
  const [clockText, setClockText] = useState(localDateTime);

  const sessionStartedAt = session?.startedAt ?? "";
  const sessionElapsed = session?.elapsedSeconds ?? 0;
  useEffect(() => {
    if (!active) {
      setElapsedDisplay(sessionElapsed);
      return;
    }
    const tick = () => setElapsedDisplay(liveElapsedSeconds(sessionStartedAt, sessionElapsed));
    tick();
    const timer = window.setInterval(tick, 1000);
    return () => window.clearInterval(timer);
  }, [active, sessionStartedAt, sessionElapsed, session?.id]);

  useEffect(() => {
    if (!active) return;
    const tick = () => setClockText(localDateTime());
    tick();
    const timer = window.setInterval(tick, 1000);
    return () => window.clearInterval(timer);
  }, [active]);

  return { elapsedDisplay, clockText };
}
