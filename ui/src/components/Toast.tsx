// The notification stack through which screens report the outcome of their
// actions. It lives outside the signed-in frame, so an error stays across a
// sign-out until it is closed.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";

import { SUCCESS_TOAST_MS, addToast, removeToast, toastTitles } from "./toasts";
import type { ToastEntry } from "./toasts";

export type ToastApi = {
  success: (text: string) => void;
  error: (text: string) => void;
  dismiss: (id: number) => void;
};

const ToastContext = createContext<ToastApi | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [entries, setEntries] = useState<readonly ToastEntry[]>([]);
  const nextId = useRef(1);

  const dismiss = useCallback((id: number) => {
    setEntries((latest) => removeToast(latest, id));
  }, []);
  const push = useCallback((tone: ToastEntry["tone"], text: string) => {
    const id = nextId.current++;
    setEntries((latest) => addToast(latest, { id, tone, text }));
  }, []);
  const api = useMemo<ToastApi>(
    () => ({
      success: (text) => push("success", text),
      error: (text) => push("error", text),
      dismiss,
    }),
    [push, dismiss],
  );

  return (
    <ToastContext.Provider value={api}>
      {children}
      <ul className="toast-stack" aria-live="polite">
        {entries.map((entry) => (
          <ToastItem key={entry.id} entry={entry} onClose={() => dismiss(entry.id)} />
        ))}
      </ul>
    </ToastContext.Provider>
  );
}

function ToastItem({ entry, onClose }: { entry: ToastEntry; onClose: () => void }) {
  // The timer belongs to the entry: it starts when the entry is first shown
  // and ends with it, whatever else arrives or leaves meanwhile.
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    if (entry.tone !== "success") return;
    const timer = window.setTimeout(() => close.current(), SUCCESS_TOAST_MS);
    return () => window.clearTimeout(timer);
  }, [entry.tone]);

  return (
    <li className={`toast toast-${entry.tone}`} role={entry.tone === "error" ? "alert" : "status"}>
      <span className="toast-mark" aria-hidden="true" />
      <div>
        <strong>{toastTitles[entry.tone]}</strong>
        <p>{entry.text}</p>
      </div>
      <button type="button" className="toast-close" aria-label="Đóng thông báo" onClick={onClose}>
        ×
      </button>
    </li>
  );
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (api === null) throw new Error("ToastProvider is missing");
  return api;
}
