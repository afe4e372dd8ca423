// The bar under the cameras: the session's state and status line, its
// length, and the stop button.

import type { RefObject } from "react";

import { LoadingButton } from "../../components/Loader";
import { sessionStatusLabel, statusTone } from "../../components/format";
import { READY_MESSAGE, formatElapsed, stopButtonLabel } from "./logic";

export type ControlBarProps = {
  barRef: RefObject<HTMLElement | null>;
  active: boolean;
  hasSession: boolean;
  status: string | null;
  canStart: boolean;
  message: string | undefined;
  elapsedSeconds: number;
  stopping: boolean;
  stopPressed: boolean;
  stopDisabled: boolean;
  onStop: () => void;
};

export function ControlBar(props: ControlBarProps) {
  const { active, status } = props;
  return (
    <section
      ref={props.barRef}
      className={active ? "recording-control-bar recording-control-bar-live" : "recording-control-bar"}
    >
      <div className="recording-state">
        <span>Trạng thái</span>
        {props.hasSession ? (
          <strong className={`session-status tone-${statusTone(status)}`}>
            <span className="status-dot" aria-hidden="true" />
            {sessionStatusLabel(status)}
          </strong>
        ) : (
          <strong className="session-status tone-idle">
            <span className="status-dot" aria-hidden="true" />
            {props.canStart ? "Sẵn sàng" : "Chưa cấu hình"}
          </strong>
        )}
        <small title={props.message || READY_MESSAGE}>{props.message || READY_MESSAGE}</small>
      </div>
      <div className={status === "Recording" ? "elapsed elapsed-live" : "elapsed"} aria-label="Thời lượng quay">
        {formatElapsed(props.elapsedSeconds)}
      </div>
      <div className="controls">
        <LoadingButton
          type="button"
          className="secondary"
          loading={props.stopping}
          loadingLabel={stopButtonLabel(status, props.stopPressed)}
          disabled={props.stopDisabled}
          onClick={props.onStop}
        >
          {stopButtonLabel(status, false)}
        </LoadingButton>
      </div>
    </section>
  );
}
