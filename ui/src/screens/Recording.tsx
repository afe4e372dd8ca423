// The recording page: pick the workstation, type or scan the tracking code,
// start, watch the live pictures and the clock, stop. The merge then runs in
// the background and its outcome arrives through the status event.

import { useState } from "react";

import { LoadingOverlay } from "../components/Modal";
import { CameraPanel } from "./recording/CameraPanel";
import { ControlBar } from "./recording/ControlBar";
import { RecordingHeader } from "./recording/RecordingHeader";
import { SideColumn } from "./recording/SideColumn";
import { TrackingCard } from "./recording/TrackingCard";
import { CAMERA_SLOTS, lookupCodeOf, noticesFor } from "./recording/logic";
import { useOrderLookup } from "./recording/useOrderLookup";
import { usePreviews } from "./recording/usePreviews";
import { useRecordingClocks } from "./recording/useRecordingClocks";
import { useRecordingFocus } from "./recording/useRecordingFocus";
import { useRecordingSession } from "./recording/useRecordingSession";
import "./Recording.css";

export default function RecordingScreen() {
  const recording = useRecordingSession();
  const { employee, workstation, session, status, active, disabled, pendingAction } = recording;
  const [focusAsked, setFocusAsked] = useState(0);
  const lookupCode = lookupCodeOf(session ? session.trackingCode : null, recording.trackingCodeInput);
  const foundOrder = useOrderLookup(lookupCode);
  const camera2Enabled = workstation?.camera2.enabled === true;
  const previews = usePreviews(active && session ? session.id : null, active, camera2Enabled);
  const { elapsedDisplay, clockText } = useRecordingClocks(session, active);
  const focus = useRecordingFocus({
    fieldsDisabled: disabled.fields,
    focusAsked,
    active,
    sessionId: session?.id,
    inlineError: recording.inlineError,
  });

  const employeeName = employee?.fullName || employee?.employeeCode || "";
  const stampBottom =
    `${workstation?.code ?? ""} · ${employeeName}` + (session?.orderCode ? ` · ĐH ${session.orderCode}` : "");
  const stamp = { clock: clockText, trackingCode: session?.trackingCode ?? "", bottom: stampBottom };

  return (
    <main className="recording-page">
      <RecordingHeader
        workstations={recording.workstations}
        workstationIndex={recording.workstationIndex}
        workstation={workstation}
        sessions={recording.sessions}
        employeeCode={employee?.employeeCode}
        pickerDisabled={disabled.picker}
        onPick={(index) => {
          recording.setWorkstationIndex(index);
          setFocusAsked((count) => count + 1);
        }}
      />

      {noticesFor(recording.runtime, workstation).map((notice) => (
        <p key={notice} className="notice">
          {notice}
        </p>
      ))}

      <TrackingCard
        cardRef={focus.trackingCard}
        trackingCode={recording.trackingCodeInput}
        orderCode={recording.orderCodeInput}
        disabled={disabled}
        pendingAction={pendingAction}
        onTrackingCode={recording.setTrackingCodeInput}
        onOrderCode={recording.setOrderCodeInput}
        onScan={() => void recording.scanCode()}
        onStart={() => void recording.startRecording()}
      />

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

          <ControlBar
            barRef={focus.controlBar}
            active={active}
            hasSession={session !== null}
            status={status}
            canStart={recording.canStart}
            message={recording.tracked?.message}
            elapsedSeconds={elapsedDisplay}
            stopping={pendingAction === "stop" || status === "Stopping"}
            stopPressed={pendingAction === "stop"}
            stopDisabled={disabled.stop}
            onStop={() => void recording.stopRecording()}
          />

          {recording.inlineError ? (
            <p ref={focus.errorLine} className="error inline-error" role="alert">
              {recording.inlineError}
            </p>
          ) : null}
        </div>

        <SideColumn
          session={session}
          workstation={workstation}
          employee={employee}
          trackingCodeInput={recording.trackingCodeInput}
          orderCodeInput={recording.orderCodeInput}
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
