import { describe, expect, it } from "vitest";

import { PANEL_GAP, PANEL_MAX_HEIGHT, VIEW_MARGIN, placePanel } from "./selectPlacement";

const view = { width: 900, height: 640 };
const trigger = (top: number, left = 100, width = 200) => ({ top, bottom: top + 38, left, width });

describe("placePanel", () => {
  it.each([
    // trigger top, wanted height -> above, top, max height
    [100, 120, false, 100 + 38 + PANEL_GAP, PANEL_MAX_HEIGHT],
    [500, 120, true, 500 - PANEL_GAP - 120, PANEL_MAX_HEIGHT],
    [300, 600, false, 300 + 38 + PANEL_GAP, PANEL_MAX_HEIGHT],
    [400, 600, true, 400 - PANEL_GAP - PANEL_MAX_HEIGHT, PANEL_MAX_HEIGHT],
    [20, 400, false, 20 + 38 + PANEL_GAP, PANEL_MAX_HEIGHT],
  ])("trigger at %d wanting %d: above %s at %d, at most %d high", (top, wanted, above, at, max) => {
    const spot = placePanel(trigger(top), wanted, view);
    expect(spot.above).toBe(above);
    expect(spot.top).toBe(at);
    expect(spot.maxHeight).toBe(max);
  });

  it("never leaves the view: short views limit the height, wide triggers the width", () => {
    // Too little room both ways: the larger side, scrolling within it.
    const low = placePanel(trigger(150), 400, { width: 900, height: 360 });
    expect(low.above).toBe(false);
    expect(low.maxHeight).toBe(360 - 188 - PANEL_GAP - VIEW_MARGIN);
    const lowAbove = placePanel(trigger(200), 400, { width: 900, height: 360 });
    expect(lowAbove.above).toBe(true);
    expect(lowAbove.top).toBe(VIEW_MARGIN);
    const right = placePanel(trigger(100, 800, 300), 100, view);
    expect(right.left + right.width).toBeLessThanOrEqual(view.width - VIEW_MARGIN);
    expect(right.left).toBeGreaterThanOrEqual(VIEW_MARGIN);
  });
});
