// The order shown beside the tracking code: looked up 250 ms after the code
// last changed, and only the reply for the code still current is used.

import { useEffect, useState } from "react";

import { commandApi } from "../../api/commands";
import type { MarketplaceOrder } from "../../api/types";
import { MIN_LOOKUP_LENGTH, ORDER_LOOKUP_DELAY_MS } from "./logic";

export function useOrderLookup(lookupCode: string): MarketplaceOrder | null {
  const [foundOrder, setFoundOrder] = useState<MarketplaceOrder | null>(null);

  useEffect(() => {
    if (lookupCode.length < MIN_LOOKUP_LENGTH) {
      setFoundOrder(null);
      return;
    }
    // Until the new reply arrives the previous order stays on screen.
    let current = true;
    const timer = window.setTimeout(() => {
      commandApi.findOrder(lookupCode).then(
        (order) => {
          if (current) setFoundOrder(order ?? null);
        },
        () => {
          // A failed lookup reads as "no order"; it is not the packer's error.
          if (current) setFoundOrder(null);
        },
      );
    }, ORDER_LOOKUP_DELAY_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [lookupCode]);

  return foundOrder;
}
