// The settings page: a draft of the saved settings that the administrator
// edits and sends back whole. Nothing here changes the running program; a
// saved draft applies after a restart.

import { useState } from "react";

import type { Workstation } from "../api/types";
import { useToast } from "../components/Toast";
import type { CameraBlockProps } from "./settings/CameraBlock";
import { CleanupDialog, RemoveWorkstationDialog } from "./settings/ConfirmDialogs";
import { LowerCards } from "./settings/LowerCards";
import { findDuplicateSource, findDuplicateWorkstationCode, findOtherUse, maskSource, saveBlocked } from "./settings/model";
import type { Slot } from "./settings/model";
import { SaveBar } from "./settings/SaveBar";
import { useCameraChoices } from "./settings/useCameraChoices";
import { useCameraModes } from "./settings/useCameraModes";
import { useCameraTests } from "./settings/useCameraTests";
import { useSettingsActions } from "./settings/useSettingsActions";
import { useSettingsDocument } from "./settings/useSettingsDocument";
import { WorkstationCard } from "./settings/WorkstationCard";
import "./settings/settings.css";

type Confirmation = null | { kind: "removeTable"; index: number } | { kind: "cleanup" };

export default function SettingsScreen() {
  const toast = useToast();
  const modes = useCameraModes();
  const draft = useSettingsDocument(modes.probe, toast);
  const actions = useSettingsActions(draft, toast);
  const tests = useCameraTests();
  const { settings, updateCamera } = draft;
  const choices = useCameraChoices({ ...modes, settings, updateCamera, setBusy: actions.setBusy, toast });
  const [confirmation, setConfirmation] = useState<Confirmation>(null);
  const { busy } = actions;

  if (!settings) {
    return (
      <section className="settings-page">
        <p className="notice">Đang tải cấu hình…</p>
      </section>
    );
  }

  const duplicateSource = findDuplicateSource(settings);
  const duplicateCode = findDuplicateWorkstationCode(settings);
  const removing = confirmation?.kind === "removeTable" ? settings.workstations[confirmation.index] : undefined;

  const cameraBlock =
    (index: number, workstation: Workstation) =>
    (slot: Slot): Omit<CameraBlockProps, "number"> => ({
      camera: workstation[slot],
      busy,
      devices: draft.devices,
      devicesError: draft.devicesError,
      deviceUser: (name) => findOtherUse(settings, index, slot, name),
      modesByDevice: modes.modesByDevice,
      probing: modes.probing,
      test: tests.view(workstation[slot].source),
      anyDuplicate: duplicateSource !== null,
      onChange: (fields) => updateCamera(index, slot, fields),
      onKind: (kind) => choices.changeSourceKind(index, slot, kind),
      onDevice: (name) => void choices.pickDevice(index, slot, name),
      onMode: (name, key) => void choices.pickMode(index, slot, name, key),
      onTest: () => void tests.run(workstation[slot], (size) => updateCamera(index, slot, size)),
      onError: (text) => toast.error(text),
    });

  return (
    <section className="settings-page">
      <header className="page-header">
        <div>
          <p className="eyebrow">CÀI ĐẶT</p>
          <h1>Cấu hình bàn đóng gói</h1>
          <p className="page-description">Mỗi bàn có camera riêng và ghi hình độc lập trên cùng máy này.</p>
        </div>
        <button type="button" className="secondary" disabled={busy} onClick={draft.addWorkstation}>
          Thêm bàn
        </button>
      </header>

      {duplicateSource !== null ? (
        <p className="error">
          {`Camera "${maskSource(duplicateSource)}" đang gán cho hai bàn. Mỗi camera chỉ phục vụ được một bàn.`}
        </p>
      ) : null}
      {duplicateCode !== null ? (
        <p className="error">{`Mã bàn "${duplicateCode}" bị trùng. Mỗi bàn cần một mã riêng.`}</p>
      ) : null}

      <RemoveWorkstationDialog
        code={removing?.code}
        onConfirm={() => {
          if (confirmation?.kind === "removeTable") draft.removeWorkstation(confirmation.index);
          setConfirmation(null);
        }}
        onClose={() => setConfirmation(null)}
      />
      <CleanupDialog
        open={confirmation?.kind === "cleanup"}
        busy={busy}
        retentionDays={draft.runningRetention ?? settings.storage.retentionDays}
        onConfirm={() => {
          setConfirmation(null);
          void actions.cleanup();
        }}
        onClose={() => setConfirmation(null)}
      />

      <div className="workstation-list" aria-label="Danh sách bàn đóng gói">
        {settings.workstations.map((workstation, index) => (
          <WorkstationCard
            key={index}
            index={index}
            workstation={workstation}
            busy={busy}
            removable={settings.workstations.length > 1}
            onCode={(code) => draft.updateWorkstation(index, { code })}
            onRemove={() => setConfirmation({ kind: "removeTable", index })}
            camera={cameraBlock(index, workstation)}
          />
        ))}
      </div>

      <LowerCards
        settings={settings}
        busy={busy}
        onChange={draft.change}
        onPickFolder={(field) => void actions.pickFolder(field)}
        onImport={() => void actions.importOrders()}
        onRecover={() => void actions.recover()}
        onCleanup={() => setConfirmation({ kind: "cleanup" })}
        onBackup={() => void actions.backup()}
      />
      <SaveBar
        busy={busy}
        needsRestart={draft.needsRestart}
        blocked={saveBlocked(settings, modes.modesByDevice, busy)}
        onSave={() => void actions.save(settings)}
        onRestart={() => void actions.restart()}
      />
    </section>
  );
}
