// The settings' save bar stays stuck over the bottom of the view. While it is
// shown, two things must keep clear of it: whatever takes the focus or is
// scrolled into view (a control under the bar can be neither seen nor
// clicked), and the toasts, which would otherwise sit on "Lưu cấu hình".

import { useEffect } from "react";
import type { RefObject } from "react";

/** The custom property on the root that tells the page how much the bar covers. */
export const BAR_SPACE = "--sticky-bar-space";
/** Room kept between the bar and what is brought into view above it. */
const CLEARANCE = 12;

/** How far `target` must scroll up to end above `bar`; 0 when it already does. */
export function overlapWithBar(target: DOMRect, bar: DOMRect, viewHeight: number): number {
  // Only the bar's stuck position counts: at the end of the page the bar
  // rests in the flow below the last card and covers nothing.
  const barTop = Math.min(bar.top, viewHeight);
  if (target.bottom <= barTop - CLEARANCE + 0.5) return 0;
  if (target.top >= viewHeight) return 0;
  const shift = target.bottom - (barTop - CLEARANCE);
  // Never push the top of the target out of the view.
  return Math.max(0, Math.min(shift, target.top - CLEARANCE));
}

export function useStickyBar(barRef: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const bar = barRef.current;
    if (!bar) return;
    const root = document.documentElement;
    const page = bar.closest(".settings-page");
    const bottomGap = () => parseFloat(getComputedStyle(bar).bottom) || 0;
    const measure = () => {
      root.style.setProperty(BAR_SPACE, `${Math.ceil(bar.getBoundingClientRect().height + bottomGap())}px`);
    };
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(bar);

    // Focus moves scroll by the browser's own rule, which may ignore the
    // root's scroll padding: check where the focused control landed.
    const onFocusIn = (event: FocusEvent) => {
      const target = event.target;
      if (!(target instanceof HTMLElement) || bar.contains(target)) return;
      if (!page?.contains(target) || target.closest("dialog")) return;
      const shift = overlapWithBar(target.getBoundingClientRect(), bar.getBoundingClientRect(), window.innerHeight);
      if (shift > 0) window.scrollBy(0, shift);
    };
    document.addEventListener("focusin", onFocusIn);
    return () => {
      observer?.disconnect();
      document.removeEventListener("focusin", onFocusIn);
      root.style.removeProperty(BAR_SPACE);
    };
  }, [barRef]);
}
