// Whether the component that asked is still on the page. A reply that arrives
// after its page was left must not set that page's state.

import { useEffect, useRef } from "react";
import type { RefObject } from "react";

export function useMounted(): RefObject<boolean> {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
