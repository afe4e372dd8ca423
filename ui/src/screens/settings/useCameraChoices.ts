// Choosing a camera's kind, USB device and mode. A device already serving
// another camera is refused; a newly chosen device takes its first mode, and
// a chosen mode is checked against the device before the draft keeps it.

import { commandApi, errorText } from "../../api/commands";
import type { AppSettings, CameraMode, CameraSettings } from "../../api/types";
import type { ToastApi } from "../../components/Toast";
import { useMounted } from "../../components/useMounted";
import { cameraModeKey, findOtherUse, rtspSource, usbSource } from "./model";
import type { Slot } from "./model";

type Inputs = {
  settings: AppSettings | null;
  modesByDevice: Readonly<Record<string, CameraMode[] | undefined>>;
  ensureModes: (name: string) => Promise<CameraMode[] | undefined>;
  updateCamera: (index: number, slot: Slot, fields: Partial<CameraSettings>) => void;
  setBusy: (busy: boolean) => void;
  toast: ToastApi;
};

export function useCameraChoices({ settings, modesByDevice, ensureModes, updateCamera, setBusy, toast }: Inputs) {
  const alive = useMounted();

  const changeSourceKind = (index: number, slot: Slot, kind: string) =>
    updateCamera(index, slot, { source: kind === "rtsp" ? rtspSource("") : usbSource("") });

  const pickDevice = async (index: number, slot: Slot, name: string) => {
    const user = findOtherUse(settings, index, slot, name);
    if (user !== null) {
      toast.error(`Camera "${name}" đang gán cho bàn ${user}. Mỗi camera chỉ phục vụ được một bàn.`);
      return;
    }
    updateCamera(index, slot, { source: usbSource(name) });
    if (!name) return;
    try {
      const modes = modesByDevice[name] ?? (await ensureModes(name));
      const first = modes?.[0];
      if (first && alive.current) {
        updateCamera(index, slot, { width: first.width, height: first.height, fps: first.fps });
      }
    } catch (error) {
      if (alive.current) toast.error(errorText(error));
    }
  };

  const pickMode = async (index: number, slot: Slot, deviceName: string, key: string) => {
    const mode = modesByDevice[deviceName]?.find((candidate) => cameraModeKey(candidate) === key);
    if (!mode) return;
    setBusy(true);
    try {
      await commandApi.validateCameraMode(deviceName, mode);
      if (alive.current) updateCamera(index, slot, { width: mode.width, height: mode.height, fps: mode.fps });
    } catch (error) {
      if (alive.current) toast.error(errorText(error));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  return { changeSourceKind, pickDevice, pickMode };
}
