// Where a Select's open list goes. The list is drawn in a layer of its own,
// fixed to the view, so no dialog footer or card with hidden overflow can cut
// it; this rule keeps it inside the view, below its trigger when there is
// room, above it when there is more room there.

export type Box = { top: number; bottom: number; left: number; width: number };

export type Placement = {
  top: number;
  left: number;
  width: number;
  /** Height the list may take before it scrolls. */
  maxHeight: number;
  above: boolean;
};

/** Tallest the list is drawn before it scrolls, in CSS pixels. */
export const PANEL_MAX_HEIGHT = 280;
/** Space between the trigger and the list. */
export const PANEL_GAP = 4;
/** Space kept free at the edges of the view. */
export const VIEW_MARGIN = 8;
/** A list is never squeezed below this, even when the view has less room. */
const PANEL_MIN_HEIGHT = 80;

/**
 * `trigger` is the trigger's box in view coordinates, `wanted` the height the
 * list needs to show every option; `view` the size of the view.
 */
export function placePanel(
  trigger: Box,
  wanted: number,
  view: { width: number; height: number },
): Placement {
  const needed = Math.min(wanted, PANEL_MAX_HEIGHT);
  const below = view.height - trigger.bottom - PANEL_GAP - VIEW_MARGIN;
  const above = trigger.top - PANEL_GAP - VIEW_MARGIN;
  const goAbove = below < needed && above > below;
  const room = Math.max(PANEL_MIN_HEIGHT, goAbove ? above : below);
  const maxHeight = Math.min(PANEL_MAX_HEIGHT, room);
  const height = Math.min(needed, maxHeight);
  const width = Math.min(trigger.width, Math.max(0, view.width - 2 * VIEW_MARGIN));
  const left = Math.max(VIEW_MARGIN, Math.min(trigger.left, view.width - VIEW_MARGIN - width));
  const top = goAbove ? trigger.top - PANEL_GAP - height : trigger.bottom + PANEL_GAP;
  return { top, left, width, maxHeight, above: goAbove };
}
