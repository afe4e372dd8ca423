// The recording page's header: its title, the workstation picker when there
// are several, and the chip with the workstation and the packer.

import type { Workstation } from "../../api/types";
import { Select } from "../../components/Select";
import type { TrackedSessions } from "../../state/AppState";
import { coreWorkstationCode, isActiveStatus } from "./logic";

export type RecordingHeaderProps = {
  workstations: readonly Workstation[];
  workstationIndex: number;
  workstation: Workstation | null;
  sessions: TrackedSessions;
  employeeCode: string | undefined;
  pickerDisabled: boolean;
  onPick: (index: number) => void;
};

export function RecordingHeader(props: RecordingHeaderProps) {
  const { workstations, workstation, sessions } = props;
  return (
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
            value={String(props.workstationIndex)}
            disabled={props.pickerDisabled}
            options={workstations.map((candidate, index) => ({
              value: String(index),
              label: candidate.code,
              hint: isActiveStatus(sessions[coreWorkstationCode(candidate.code)]?.session.status)
                ? "Đang quay"
                : undefined,
            }))}
            onSelect={(value) => props.onPick(Number(value))}
          />
        ) : null}
        <div className="workstation-chip">
          <small>Bàn</small>
          <strong>{workstation ? workstation.code : "Đang tải"}</strong>
          <small>{props.employeeCode ?? ""}</small>
        </div>
      </div>
    </header>
  );
}
