// The live pictures of an active session: one preview path per camera slot,
// asked for once when the session becomes active, and each slot's image
// reloaded every 125 ms through the local-file URL without re-rendering.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { commandApi } from "../../api/commands";
import { localFileUrl } from "../../shell";
import { CAMERA_IDS, PREVIEW_REFRESH_MS } from "./logic";
import type { CameraSlot } from "./logic";

export type SlotFlags = Partial<Record<CameraSlot, boolean>>;
export type SlotPaths = Partial<Record<CameraSlot, string>>;

const NO_PATHS: SlotPaths = {};
const NO_FLAGS: SlotFlags = {};

export type Previews = {
  paths: SlotPaths;
  loaded: SlotFlags;
  /** The ref callbacks of the slots' image elements. */
  imageRefs: Readonly<Record<CameraSlot, (element: HTMLImageElement | null) => void>>;
  onLoad: (slot: CameraSlot) => void;
  onError: (slot: CameraSlot) => void;
};

export function usePreviews(sessionId: string | null, active: boolean, camera2Enabled: boolean): Previews {
  const [paths, setPaths] = useState<SlotPaths>(NO_PATHS);
  const [loaded, setLoaded] = useState<SlotFlags>(NO_FLAGS);
  const images = useRef<Partial<Record<CameraSlot, HTMLImageElement>>>({});
  // A slot whose last address is still loading gets no new one: replacing a
  // pending load would abort it, and a slow disk would then never show a frame.
  const inFlight = useRef<SlotFlags>({});

  useEffect(() => {
    setPaths(NO_PATHS);
    setLoaded(NO_FLAGS);
    inFlight.current = {};
    if (sessionId === null || !active) return;
    let current = true;
    const slots: CameraSlot[] = camera2Enabled ? ["camera1", "camera2"] : ["camera1"];
    void Promise.all(
      slots.map((slot) =>
        commandApi.getRecordingPreview(sessionId, CAMERA_IDS[slot]).then(
          (preview) => (preview && preview.path ? preview.path : null),
          () => null,
        ),
      ),
    ).then((answers) => {
      if (!current) return;
      const found: SlotPaths = {};
      slots.forEach((slot, index) => {
        const path = answers[index];
        if (path) found[slot] = path;
      });
      setPaths(found);
    });
    return () => {
      current = false;
    };
  }, [sessionId, active, camera2Enabled]);

  useEffect(() => {
    const slots = Object.keys(paths) as CameraSlot[];
    if (!active || slots.length === 0) return;
    const reload = () => {
      const now = Date.now();
      for (const slot of slots) {
        const image = images.current[slot];
        if (!image || inFlight.current[slot]) continue;
        inFlight.current[slot] = true;
        image.src = `${localFileUrl(paths[slot]!)}?t=${now}`;
      }
    };
    reload();
    const timer = window.setInterval(reload, PREVIEW_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [paths, active]);

  const imageRefs = useMemo(() => {
    const refFor = (slot: CameraSlot) => (element: HTMLImageElement | null) => {
      if (element) {
        images.current[slot] = element;
      } else {
        delete images.current[slot];
        inFlight.current[slot] = false;
      }
    };
    return { camera1: refFor("camera1"), camera2: refFor("camera2") };
  }, []);

  const onLoad = useCallback((slot: CameraSlot) => {
    inFlight.current[slot] = false;
    setLoaded((latest) => (latest[slot] ? latest : { ...latest, [slot]: true }));
  }, []);

  // An error before the first good frame changes nothing: the loader stays.
  const onError = useCallback((slot: CameraSlot) => {
    inFlight.current[slot] = false;
    setLoaded((latest) => (latest[slot] ? { ...latest, [slot]: false } : latest));
  }, []);

  return { paths, loaded, imageRefs, onLoad, onError };
}
