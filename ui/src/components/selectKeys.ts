// The keyboard rules of the Select list, kept apart from the component so the
// whole key table can be checked without a page.

export type SelectOption = { value: string; label: string; hint?: string; disabled?: boolean };

export type SelectListState = { open: boolean; active: number };

export type KeyOutcome = {
  state: SelectListState;
  /** The position to choose (rule: a missing or disabled one is ignored). */
  choose?: number;
  preventDefault: boolean;
};

function enabledPositions(options: readonly SelectOption[]): number[] {
  const positions: number[] = [];
  options.forEach((option, index) => {
    if (!option.disabled) positions.push(index);
  });
  return positions;
}

/** The active position on opening: the current value, else the first enabled, else 0. */
export function activeOnOpen(options: readonly SelectOption[], value: string): number {
  const current = options.findIndex((option) => option.value === value);
  if (current >= 0) return current;
  const [first] = enabledPositions(options);
  return first ?? 0;
}

export function moveActive(options: readonly SelectOption[], active: number, step: 1 | -1): number {
  const enabled = enabledPositions(options);
  if (enabled.length === 0) return active;
  const at = enabled.indexOf(active);
  if (at < 0) return step > 0 ? enabled[0] : enabled[enabled.length - 1];
  return enabled[Math.min(enabled.length - 1, Math.max(0, at + step))];
}

export function selectKey(
  key: string,
  state: SelectListState,
  options: readonly SelectOption[],
  value: string,
): KeyOutcome {
  const keep = { state, preventDefault: false };
  const enabled = enabledPositions(options);
  if (!state.open) {
    if (key === "Enter" || key === " " || key === "ArrowDown") {
      return { state: { open: true, active: activeOnOpen(options, value) }, preventDefault: true };
    }
    return keep;
  }
  switch (key) {
    case "Escape":
      // Handled: the Escape that closes a list must not also close the
      // dialog the list sits in.
      return { state: { ...state, open: false }, preventDefault: true };
    case "Enter":
    case " ":
      return { state, choose: state.active, preventDefault: true };
    case "ArrowDown":
      return { state: { ...state, active: moveActive(options, state.active, 1) }, preventDefault: true };
    case "ArrowUp":
      return { state: { ...state, active: moveActive(options, state.active, -1) }, preventDefault: true };
    case "Home":
      return { state: { ...state, active: enabled[0] ?? 0 }, preventDefault: true };
    case "End":
      return { state: { ...state, active: enabled[enabled.length - 1] ?? 0 }, preventDefault: true };
    default:
      return keep;
  }
}

/** True when the position names an option that may be chosen. */
export function canChoose(options: readonly SelectOption[], position: number): boolean {
  const option = options[position];
  return option !== undefined && !option.disabled;
}
