// The notification list: entries oldest first, at most four kept.

export type ToastTone = "success" | "error";
export type ToastEntry = { id: number; tone: ToastTone; text: string };

export const MAX_TOASTS = 4;
export const SUCCESS_TOAST_MS = 5000;

export const toastTitles: Record<ToastTone, string> = { success: "Thành công", error: "Lỗi" };

export function addToast(entries: readonly ToastEntry[], entry: ToastEntry): ToastEntry[] {
  return [...entries, entry].slice(-MAX_TOASTS);
}

export function removeToast(entries: readonly ToastEntry[], id: number): readonly ToastEntry[] {
  return entries.some((entry) => entry.id === id) ? entries.filter((entry) => entry.id !== id) : entries;
}
