// The settings document the page edits: read once together with the running
// settings and the camera listing, changed as a draft, and sent back whole.

import { useEffect, useState } from "react";

import { commandApi, errorText } from "../../api/commands";
import type { AppSettings, CameraMode, CameraSettings, Workstation } from "../../api/types";
import type { ToastApi } from "../../components/Toast";
import { useMounted } from "../../components/useMounted";
import { newWorkstation, savedText, usedUsbDevices } from "./model";
import type { Slot } from "./model";

export type DraftChange = (settings: AppSettings) => AppSettings;

export function useSettingsDocument(probe: (name: string) => Promise<CameraMode[]>, toast: ToastApi) {
  const alive = useMounted();
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [needsRestart, setNeedsRestart] = useState(false);
  const [runningRetention, setRunningRetention] = useState<number | null>(null);
  const [devices, setDevices] = useState<string[]>([]);
  const [devicesError, setDevicesError] = useState<string | null>(null);

  // The camera listing is awaited apart from the settings: a machine without
  // a working listing still gets its storage and maintenance cards, and the
  // listing's error shows in the USB camera blocks.
  useEffect(() => {
    let left = false;
    let reported = false;
    const report = (error: unknown) => {
      if (left || reported) return;
      reported = true;
      toast.error(errorText(error));
    };
    const listing = commandApi.listCameras().then(
      (found) => ({ names: found.map((device) => device.name), error: null }),
      (error: unknown) => ({ names: [] as string[], error: errorText(error) }),
    );
    Promise.all([commandApi.getSettings(), commandApi.getRuntimeSettings(), listing]).then(
      ([draft, runtime, listed]) => {
        if (left) return;
        setSettings(draft);
        setNeedsRestart(runtime.needsRestart);
        setRunningRetention(runtime.settings.storage.retentionDays);
        setDevices(listed.names);
        setDevicesError(listed.error);
        for (const name of usedUsbDevices(draft)) probe(name).catch(report);
      },
      report,
    );
    return () => {
      left = true;
    };
  }, [probe, toast]);

  const change = (update: DraftChange) => setSettings((latest) => latest && update(latest));

  const updateWorkstation = (index: number, fields: Partial<Workstation>) =>
    change((latest) => ({
      ...latest,
      workstations: latest.workstations.map((workstation, position) =>
        position === index ? { ...workstation, ...fields } : workstation,
      ),
    }));

  const updateCamera = (index: number, slot: Slot, fields: Partial<CameraSettings>) =>
    change((latest) => ({
      ...latest,
      workstations: latest.workstations.map((workstation, position) =>
        position === index ? { ...workstation, [slot]: { ...workstation[slot], ...fields } } : workstation,
      ),
    }));

  const addWorkstation = () =>
    change((latest) => ({
      ...latest,
      workstations: [...latest.workstations, newWorkstation(latest.workstations.length)],
    }));

  const removeWorkstation = (index: number) =>
    change((latest) => ({
      ...latest,
      workstations: latest.workstations.filter((_, position) => position !== index),
    }));

  /** Checks the folders, writes the draft and reads back whether a restart is due; returns the text to report. */
  const save = async (draft: AppSettings): Promise<string> => {
    const check = await commandApi.validateStorageRoots(draft);
    await commandApi.saveSettings(draft);
    const runtime = await commandApi.getRuntimeSettings();
    if (alive.current) {
      setNeedsRestart(runtime.needsRestart);
      setRunningRetention(runtime.settings.storage.retentionDays);
    }
    return savedText(draft.workstations.length, check.tempFreeBytes, check.videoFreeBytes, runtime.needsRestart);
  };

  return {
    settings,
    needsRestart,
    runningRetention,
    devices,
    devicesError,
    change,
    updateWorkstation,
    updateCamera,
    addWorkstation,
    removeWorkstation,
    save,
  };
}
