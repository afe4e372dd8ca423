// The live pictures of an active session: one preview path per camera slot,
// asked for once when the session becomes active, and each slot's picture
// reloaded every 125 ms through the local-file URL without re-rendering.
//
// The web view blanks an image element from the moment its address changes
// until the new picture has arrived, so each slot has two elements: the next
// frame loads into the one at the back (marked data-back, hidden by the
// stylesheet) while the front one keeps the last good frame; once loaded the
// two change places. The front element's address never changes while shown.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { commandApi } from "../../api/commands";
import { localFileUrl } from "../../shell";
import { CAMERA_IDS, PREVIEW_REFRESH_MS } from "./logic";
import type { CameraSlot } from "./logic";

export type SlotFlags = Partial<Record<CameraSlot, boolean>>;
export type SlotPaths = Partial<Record<CameraSlot, string>>;
type ImageRef = (element: HTMLImageElement | null) => void;

const NO_PATHS: SlotPaths = {};
const NO_FLAGS: SlotFlags = {};

export type Previews = {
  paths: SlotPaths;
  loaded: SlotFlags;
  /** The ref callbacks of each slot's two image elements. */
  imageRefs: Readonly<Record<CameraSlot, readonly [ImageRef, ImageRef]>>;
  onLoad: (slot: CameraSlot, element: HTMLImageElement) => void;
  onError: (slot: CameraSlot, element: HTMLImageElement) => void;
};

const isBack = (element: HTMLImageElement) => element.dataset.back !== undefined;

export function usePreviews(sessionId: string | null, active: boolean, camera2Enabled: boolean): Previews {
  const [paths, setPaths] = useState<SlotPaths>(NO_PATHS);
  const [loaded, setLoaded] = useState<SlotFlags>(NO_FLAGS);
  const images = useRef<Partial<Record<CameraSlot, [HTMLImageElement | null, HTMLImageElement | null]>>>({});
  // A slot whose next frame is still loading gets no new address: replacing
  // a pending load would abort it, and a slow disk would then show nothing.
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
        const back = images.current[slot]?.find((element) => element !== null && isBack(element));
        if (!back || inFlight.current[slot]) continue;
        inFlight.current[slot] = true;
        back.src = `${localFileUrl(paths[slot]!)}?t=${now}`;
      }
    };
    reload();
    const timer = window.setInterval(reload, PREVIEW_REFRESH_MS);
    return () => {
      inFlight.current = {};
      window.clearInterval(timer);
    };
  }, [paths, active]);

  const imageRefs = useMemo(() => {
    const refFor =
      (slot: CameraSlot, index: 0 | 1): ImageRef =>
      (element) => {
        const pair = images.current[slot] ?? [null, null];
        images.current[slot] = pair;
        pair[index] = element;
        if (element) {
          if (index === 1) element.dataset.back = "";
          else delete element.dataset.back;
        } else {
          inFlight.current[slot] = false;
        }
      };
    return {
      camera1: [refFor("camera1", 0), refFor("camera1", 1)] as const,
      camera2: [refFor("camera2", 0), refFor("camera2", 1)] as const,
    };
  }, []);

  const onLoad = useCallback((slot: CameraSlot, element: HTMLImageElement) => {
    if (!isBack(element)) return;
    for (const other of images.current[slot] ?? []) {
      if (other && other !== element) other.dataset.back = "";
    }
    delete element.dataset.back;
    inFlight.current[slot] = false;
    setLoaded((latest) => (latest[slot] ? latest : { ...latest, [slot]: true }));
  }, []);

  // An error before the first good frame changes nothing: the loader stays.
  const onError = useCallback((slot: CameraSlot, element: HTMLImageElement) => {
    if (!isBack(element)) return;
    inFlight.current[slot] = false;
    setLoaded((latest) => (latest[slot] ? { ...latest, [slot]: false } : latest));
  }, []);

  return { paths, loaded, imageRefs, onLoad, onError };
}
