// The dashboard's figures for the applied number of days, one request per
// range. A reply for a range replaced meanwhile is dropped; a failure keeps
// the figures already shown beside the error.

import { useEffect, useRef, useState } from "react";

import { commandApi, errorText } from "../../api/commands";
import type { Dashboard } from "../../api/types";

export function useDashboard(days: number) {
  const [data, setData] = useState<Dashboard | null>(null);
  const [errorMessage, setErrorMessage] = useState("");
  const [loading, setLoading] = useState(true);
  const request = useRef(0);

  useEffect(() => {
    const number = ++request.current;
    const current = () => number === request.current;
    setLoading(true);
    commandApi
      .getDashboard(days)
      .then(
        (reply) => {
          if (!current()) return;
          setData(reply);
          setErrorMessage("");
        },
        (error: unknown) => {
          if (current()) setErrorMessage(errorText(error));
        },
      )
      .finally(() => {
        if (current()) setLoading(false);
      });
    return () => {
      request.current += 1;
    };
  }, [days]);

  return { data, errorMessage, loading };
}
