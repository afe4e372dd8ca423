// The recording page: pick the workstation, type or scan the tracking code,
// start, watch the live pictures and the clock, stop. The merge then runs in
// the background and its outcome arrives through the status event.

import { useCallback, useEffect, useRef, useState } from "react";
import type { KeyboardEvent } from "react";

import { commandApi, errorText } from "../api/commands";
import type { RuntimeSettings } from "../api/types";
import { TextField } from "../components/Field";
import { LoadingButton } from "../components/Loader";
import { LoadingOverlay } from "../components/Modal";
import { Select } from "../components/Select";
import { sessionStatusLabel, statusTone } from "../components/format";
import { useAppState } from "../state/AppState";
import { CameraPanel } from "./recording/CameraPanel";
import { SideColumn } from "./recording/SideColumn";
import {
  CAMERA_SLOTS,
  READY_MESSAGE,
  SCAN_EMPTY_TEXT,
  STARTED_MESSAGE,
  STOPPED_MESSAGE,
  buildStartRequest,
  canStart as canStartWith,
  coreWorkstationCode,
  disabledControls,
  formatElapsed,
  isActiveStatus,
  liveElapsedSeconds,
  lookupCodeOf,
  newRequestId,
  noticesFor,
  stopButtonLabel,
  typedCode,
  workstationAt,
} from "./recording/logic";
import type { PendingAction } from "./recording/logic";
import { useOrderLookup } from "./recording/useOrderLookup";
import { usePreviews } from "./recording/usePreviews";
import "./Recording.css";

const localDateTime = () => new Date().toLocaleString("vi-VN");

export default function RecordingScreen() {
  const { employee, sessions, trackSession } = useAppState();
  const [runtime, setRuntime] = useState<RuntimeSettings | null>(null);
  const [workstationIndex, setWorkstationIndex] = useState(0);
  const [trackingCodeInput, setTrackingCodeInput] = useState("");
  const [orderCodeInput, setOrderCodeInput] = useState("");
  const [pendingAction, setPendingAction] = useState<PendingAction>(null);
  const [inlineError, setInlineError] = useState("");
  const [elapsedDisplay, setElapsedDisplay] = useState(0);
  const [clockText, setClockText] = useState(localDateTime);
  const [focusAsked, setFocusAsked] = useState(0);
  const trackingCard = useRef<HTMLElement>(null);
  const controlBar = useRef<HTMLElement>(null);
  const errorLine = useRef<HTMLParagraphElement>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    commandApi.getRuntimeSettings().then(
      (result) => {
        if (mounted.current) setRuntime(result);
      },
      (error: unknown) => {
        if (mounted.current) setInlineError(errorText(error));
      },
    );
  }, []);

  const workstations = runtime?.settings.workstations ?? [];
  const workstation = workstationAt(runtime, workstationIndex);
  const tracked = workstation ? sessions[coreWorkstationCode(workstation.code)] : undefined;
  const session = tracked?.session ?? null;
  const status = session?.status ?? null;
  const active = isActiveStatus(status);
  const busy = pendingAction !== null;
  const canStart = canStartWith(runtime, workstation);
  const disabled = disabledControls({ busy, active, canStart, trackingCodeInput, status });
  const lookupCode = lookupCodeOf(session ? session.trackingCode : null, trackingCodeInput);
  const foundOrder = useOrderLookup(lookupCode);
  const camera2Enabled = workstation?.camera2.enabled === true;
  const previews = usePreviews(active && session ? session.id : null, active, camera2Enabled);

  // Elapsed clock: counts from the start while active, else shows the record.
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

  // Stamp clock: runs while active, keeps its last value otherwise.
  useEffect(() => {
    if (!active) return;
    const tick = () => setClockText(localDateTime());
    tick();
    const timer = window.setInterval(tick, 1000);
    return () => window.clearInterval(timer);
  }, [active]);

  // The packer's scanner types into the focused field: put the focus back
  // there whenever the field can take a new code (settings read, a session
  // ended, an action finished, a workstation chosen).
  useEffect(() => {
    if (!disabled.fields) trackingCard.current?.querySelector("input")?.focus();
  }, [disabled.fields, focusAsked]);

  // In a narrow or low window the control bar and the error line sit below
  // the cameras: bring them into view when they appear, so the stop button
  // and a failure are seen without hunting for them.
  useEffect(() => {
    if (active) controlBar.current?.scrollIntoView?.({ block: "nearest" });
  }, [active, session?.id]);
  useEffect(() => {
    if (inlineError) errorLine.current?.scrollIntoView?.({ block: "nearest" });
  }, [inlineError]);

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
  }, [employee, workstation, trackingCodeInput, orderCodeInput, canStart, busy, active, trackSession]);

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
  }, [workstation, busy]);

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
  }, [session, busy, trackSession]);

  const onFieldKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void startRecording();
  };

  const employeeName = employee?.fullName || employee?.employeeCode || "";
  const stampBottom =
    `${workstation?.code ?? ""} · ${employeeName}` + (session?.orderCode ? ` · ĐH ${session.orderCode}` : "");
  const stamp = { clock: clockText, trackingCode: session?.trackingCode ?? "", bottom: stampBottom };
  const stopping = pendingAction === "stop" || status === "Stopping";

  return (
    <main className="recording-page">
      <header className="page-header recording-header">
        <div>
          <p className="eyebrow">LUMETRA / BÀN ĐÓNG GÓI</p>
          <h1>Quay đóng gói</h1>
          <p className="page-description">Quét mã, ghi video và xem preview không chiếm thêm camera.</p>
        </div>
        <div className="workstation-picker">
          {workstations.length >= 2 ? (
            <Select
              label="Bàn đang quay"
              mono
              className="table-select"
              value={String(workstationIndex)}
              disabled={disabled.picker}
              options={workstations.map((candidate, index) => ({
                value: String(index),
                label: candidate.code,
                hint: isActiveStatus(sessions[coreWorkstationCode(candidate.code)]?.session.status)
                  ? "Đang quay"
                  : undefined,
              }))}
              onSelect={(value) => {
                setWorkstationIndex(Number(value));
                setFocusAsked((count) => count + 1);
              }}
            />
          ) : null}
          <div className="workstation-chip">
            <small>Bàn</small>
            <strong>{workstation ? workstation.code : "Đang tải"}</strong>
            <small>{employee?.employeeCode ?? ""}</small>
          </div>
        </div>
      </header>

      {noticesFor(runtime, workstation).map((notice) => (
        <p key={notice} className="notice">
          {notice}
        </p>
      ))}

      <section className="tracking-card" aria-label="Mã vận đơn" ref={trackingCard}>
        <TextField
          label="Mã vận đơn"
          mono
          placeholder="Quét hoặc nhập mã vận đơn"
          value={trackingCodeInput}
          disabled={disabled.fields}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => setTrackingCodeInput(typedCode(event.target.value))}
          onKeyDown={onFieldKey}
        />
        <TextField
          label="Mã đơn hàng"
          mono
          optional
          placeholder="Mã đơn trên sàn"
          value={orderCodeInput}
          disabled={disabled.fields}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => setOrderCodeInput(typedCode(event.target.value))}
          onKeyDown={onFieldKey}
        />
        <div className="tracking-actions">
          <LoadingButton
            type="button"
            className="secondary"
            title="Đọc mã vận đơn từ tem qua camera 1"
            loading={pendingAction === "scan"}
            loadingLabel="Đang quét…"
            disabled={disabled.scan}
            onClick={() => void scanCode()}
          >
            Quét mã QR
          </LoadingButton>
          <LoadingButton
            type="button"
            className="primary"
            loading={pendingAction === "start"}
            loadingLabel="Đang mở camera…"
            disabled={disabled.start}
            onClick={() => void startRecording()}
          >
            Bắt đầu quay
          </LoadingButton>
        </div>
      </section>

      <div className="recording-layout">
        <div className="recording-main">
          <section className="camera-grid" aria-label="Preview camera">
            {CAMERA_SLOTS.map((slot) => (
              <CameraPanel
                key={slot}
                slot={slot}
                workstation={workstation}
                active={active}
                path={previews.paths[slot]}
                loaded={previews.loaded[slot] === true}
                stamp={stamp}
                imageRefs={previews.imageRefs[slot]}
                onLoad={(element) => previews.onLoad(slot, element)}
                onError={(element) => previews.onError(slot, element)}
              />
            ))}
          </section>

          <section
            ref={controlBar}
            className={active ? "recording-control-bar recording-control-bar-live" : "recording-control-bar"}
          >
            <div className="recording-state">
              <span>Trạng thái</span>
              {session ? (
                <strong className={`session-status tone-${statusTone(status)}`}>
                  <span className="status-dot" aria-hidden="true" />
                  {sessionStatusLabel(status)}
                </strong>
              ) : (
                <strong className="session-status tone-idle">
                  <span className="status-dot" aria-hidden="true" />
                  {canStart ? "Sẵn sàng" : "Chưa cấu hình"}
                </strong>
              )}
              <small title={tracked?.message || READY_MESSAGE}>{tracked?.message || READY_MESSAGE}</small>
            </div>
            <div className={status === "Recording" ? "elapsed elapsed-live" : "elapsed"} aria-label="Thời lượng quay">
              {formatElapsed(elapsedDisplay)}
            </div>
            <div className="controls">
              <LoadingButton
                type="button"
                className="secondary"
                loading={stopping}
                loadingLabel={stopButtonLabel(status, pendingAction === "stop")}
                disabled={disabled.stop}
                onClick={() => void stopRecording()}
              >
                {stopButtonLabel(status, false)}
              </LoadingButton>
            </div>
          </section>

          {inlineError ? (
            <p ref={errorLine} className="error inline-error" role="alert">
              {inlineError}
            </p>
          ) : null}
        </div>

        <SideColumn
          session={session}
          workstation={workstation}
          employee={employee}
          trackingCodeInput={trackingCodeInput}
          orderCodeInput={orderCodeInput}
          foundOrder={foundOrder}
          lookupCode={lookupCode}
          elapsedDisplay={elapsedDisplay}
        />
      </div>

      <LoadingOverlay
        open={pendingAction === "stop"}
        title="Đang lưu video…"
        message="Đang chốt phiên quay. Video sẽ tiếp tục ghép ở nền sau bước này."
      />
    </main>
  );
}
