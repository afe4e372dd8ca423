// The modes each USB camera offers, read from the device once and kept for
// the page, with which devices are being read at the moment.

import { useCallback, useState } from "react";

import { commandApi } from "../../api/commands";
import type { CameraMode } from "../../api/types";
import { useMounted } from "../../components/useMounted";

export function useCameraModes() {
  const alive = useMounted();
  const [modesByDevice, setModesByDevice] = useState<Record<string, CameraMode[] | undefined>>({});
  const [probing, setProbing] = useState<Readonly<Record<string, boolean | undefined>>>({});

  const probe = useCallback(
    async (name: string): Promise<CameraMode[]> => {
      setProbing((latest) => ({ ...latest, [name]: true }));
      try {
        const { modes } = await commandApi.probeCamera(name);
        if (alive.current) setModesByDevice((latest) => ({ ...latest, [name]: modes }));
        return modes;
      } finally {
        if (alive.current) setProbing((latest) => ({ ...latest, [name]: false }));
      }
    },
    [alive],
  );

  /** Reads the device's modes unless they are known; undefined when nothing was read. */
  const ensureModes = useCallback(
    async (name: string): Promise<CameraMode[] | undefined> => {
      if (!name || modesByDevice[name]) return undefined;
      return probe(name);
    },
    [modesByDevice, probe],
  );

  return { modesByDevice, probing, probe, ensureModes };
}
