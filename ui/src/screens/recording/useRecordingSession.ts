// The session of the chosen workstation and what the packer does to it: the
// running settings read once, the typed codes, and start, scan and stop, one
// at a time, with the failure of the last one in the error line.

import { useCallback, useEffect, useState } from "react";

import { commandApi, errorText } from "../../api/commands";
import type { RuntimeSettings } from "../../api/types";
import { useMounted } from "../../components/useMounted";
import { useAppState } from "../../state/AppState";
import {
  SCAN_EMPTY_TEXT,
  STARTED_MESSAGE,
  STOPPED_MESSAGE,
  buildStartRequest,
  canStart as canStartWith,
  coreWorkstationCode,
  disabledControls,
  isActiveStatus,
  newRequestId,
  workstationAt,
} from "./logic";
import type { PendingAction } from "./logic";

export function useRecordingSession() {
  const { employee, sessions, trackSession } = useAppState();
  const mounted = useMounted();
  const [runtime, setRuntime] = useState<RuntimeSettings | null>(null);
  const [workstationIndex, setWorkstationIndex] = useState(0);
  const [trackingCodeInput, setTrackingCodeInput] = useState("");
  const [orderCodeInput, setOrderCodeInput] = useState("");
  const [pendingAction, setPendingAction] = useState<PendingAction>(null);
  const [inlineError, setInlineError] = useState("");

  useEffect(() => {
    commandApi.getRuntimeSettings().then(
      (result) => {
        if (mounted.current) setRuntime(result);
      },
      (error: unknown) => {
        if (mounted.current) setInlineError(errorText(error));
      },
    );
  }, [mounted]);

  const workstations = runtime?.settings.workstations ?? [];
  const workstation = workstationAt(runtime, workstationIndex);
  const tracked = workstation ? sessions[coreWorkstationCode(workstation.code)] : undefined;
  const session = tracked?.session ?? null;
  const status = session?.status ?? null;
  const active = isActiveStatus(status);
  const busy = pendingAction !== null;
  const canStart = canStartWith(runtime, workstation);
  const disabled = disabledControls({ busy, active, canStart, trackingCodeInput, status });

  const startRecording = useCallback(async () => {
    if (!employee || !workstation || trackingCodeInput.trim() === "" || !canStart || busy || active) return;
    setPendingAction("start");
    setInlineError("");
    const request = buildStartRequest(
      newRequestId(),
      trackingCodeInput,
      orderCodeInput,
      employee.employeeCode,
      workstation.code,
    );
    try {
      const started = await commandApi.startRecording(request);
      trackSession(started, STARTED_MESSAGE);
      if (mounted.current) {
        setTrackingCodeInput("");
        setOrderCodeInput("");
      }
    } catch (error) {
      if (mounted.current) setInlineError(errorText(error));
    } finally {
      if (mounted.current) setPendingAction(null);
    }
  }, [employee, workstation, trackingCodeInput, orderCodeInput, canStart, busy, active, trackSession, mounted]);

  const scanCode = useCallback(async () => {
    if (!workstation || busy) return;
    setPendingAction("scan");
    setInlineError("");
    try {
      const reply = await commandApi.scanTrackingQr(workstation.code);
      if (!mounted.current) return;
      const code = reply?.trackingCode;
      if (typeof code === "string" && code !== "") setTrackingCodeInput(code);
      else setInlineError(SCAN_EMPTY_TEXT);
    } catch (error) {
      if (mounted.current) setInlineError(errorText(error));
    } finally {
      if (mounted.current) setPendingAction(null);
    }
  }, [workstation, busy, mounted]);

  const stopRecording = useCallback(async () => {
    if (!session || busy) return;
    setPendingAction("stop");
    setInlineError("");
    try {
      const stopped = await commandApi.stopRecording({ sessionId: session.id });
      trackSession(stopped, STOPPED_MESSAGE);
    } catch (error) {
      if (mounted.current) setInlineError(errorText(error));
    } finally {
      if (mounted.current) setPendingAction(null);
    }
  }, [session, busy, trackSession, mounted]);

  return {
    employee,
    sessions,
    runtime,
    workstations,
    workstationIndex,
    setWorkstationIndex,
    workstation,
    tracked,
    session,
    status,
    active,
    canStart,
    disabled,
    trackingCodeInput,
    setTrackingCodeInput,
    orderCodeInput,
    setOrderCodeInput,
    pendingAction,
    inlineError,
    startRecording,
    scanCode,
    stopRecording,
  };
}
