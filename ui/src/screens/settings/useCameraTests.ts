// The camera tests of the page: each source's latest picture and status line,
// kept under the source's address so a result lands where it was asked for,
// and only the latest run of an address may write it.

import { useRef, useState } from "react";

import { commandApi, errorText } from "../../api/commands";
import type { CameraSettings, CameraSource } from "../../api/types";
import { useMounted } from "../../components/useMounted";
import type { TestView } from "./CameraBlock";
import { createTestRuns, sourceKey } from "./model";

type Flags = Readonly<Record<string, boolean | undefined>>;
type Texts = Readonly<Record<string, string | undefined>>;

function set<T>(map: Readonly<Record<string, T | undefined>>, key: string, value: T | undefined) {
  return { ...map, [key]: value };
}

export type MeasuredSize = { width: number; height: number };

export function useCameraTests() {
  const alive = useMounted();
  const [frames, setFrames] = useState<Texts>({});
  const [running, setRunning] = useState<Flags>({});
  const [statuses, setStatuses] = useState<Texts>({});
  const runs = useRef(createTestRuns());

  /** Tests the camera's source; `onMeasured` receives the size an RTSP camera reports. */
  const run = async (camera: CameraSettings, onMeasured: (size: MeasuredSize) => void) => {
    const { source } = camera;
    const key = sourceKey(source);
    const latest = runs.current.start(key);
    const current = () => alive.current && latest();
    setRunning((latest) => set(latest, key, true));
    setStatuses((latest) =>
      set(latest, key, source.kind === "rtsp" ? "Đang kết nối tới camera IP…" : "Đang kiểm tra camera…"),
    );
    setFrames((latest) => set(latest, key, undefined));
    try {
      const result = await commandApi.testCameraSource(source, camera.width, camera.height, camera.fps);
      if (!current()) return;
      setFrames((latest) => set(latest, key, result.frameDataUrl));
      if (source.kind === "rtsp" && result.width > 0 && result.height > 0) {
        onMeasured({ width: result.width, height: result.height });
      }
      const codec = result.codec ? `, mã hóa ${result.codec}` : "";
      setStatuses((latest) => set(latest, key, `Kết nối được — ${result.width} × ${result.height}${codec}.`));
    } catch (error) {
      if (current()) setStatuses((latest) => set(latest, key, errorText(error)));
    } finally {
      if (current()) setRunning((latest) => set(latest, key, false));
    }
  };

  const view = (source: CameraSource): TestView => {
    const key = sourceKey(source);
    return { frame: frames[key], status: statuses[key], running: running[key] === true };
  };

  return { run, view };
}
