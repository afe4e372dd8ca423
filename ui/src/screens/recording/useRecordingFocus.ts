// Where the packer's attention is led on the recording page.
//
// The scanner types into the focused field: the focus goes back to the
// tracking-code field whenever it can take a new code (settings read, a
// session ended, an action finished, a workstation chosen). In a narrow or
// low window the control bar and the error line sit below the cameras: they
// are brought into view when they appear, so the stop button and a failure
// are seen without hunting for them.

import { useEffect, useRef } from "react";

type Inputs = {
  fieldsDisabled: boolean;
  /** Counts the requests to focus the field again although it stayed enabled. */
  focusAsked: number;
  active: boolean;
  sessionId: string | undefined;
  inlineError: string;
};

export function useRecordingFocus({ fieldsDisabled, focusAsked, active, sessionId, inlineError }: Inputs) {
  const trackingCard = useRef<HTMLElement>(null);
  const controlBar = useRef<HTMLElement>(null);
  const errorLine = useRef<HTMLParagraphElement>(null);

  useEffect(() => {
    if (!fieldsDisabled) trackingCard.current?.querySelector("input")?.focus();
  }, [fieldsDisabled, focusAsked]);

  useEffect(() => {
    if (active) controlBar.current?.scrollIntoView?.({ block: "nearest" });
  }, [active, sessionId]);
  useEffect(() => {
    if (inlineError) errorLine.current?.scrollIntoView?.({ block: "nearest" });
  }, [inlineError]);

  return { trackingCard, controlBar, errorLine };
}
