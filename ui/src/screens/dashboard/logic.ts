// The rules of the dashboard that need no page: the range, the rates, the
// chart's scale and which bars carry their number.

import type { DashboardDay } from "../../api/types";
export { statusPillClass } from "../../components/format";

export const rangeOptions = [
  { value: "1", label: "1 ngày" },
  { value: "3", label: "3 ngày" },
  { value: "7", label: "7 ngày" },
  { value: "30", label: "30 ngày" },
  { value: "custom", label: "Tùy chỉnh" },
] as const;

export type RangeChoice = (typeof rangeOptions)[number]["value"];

/** The leading decimal integer of the text, clamped to 1..90; 7 when there is none. */
export function resolveRangeDays(choice: RangeChoice, customText: string): number {
  const text = choice === "custom" ? customText : choice;
  const match = /^\s*([+-]?\d+)/.exec(text);
  if (!match) return 7;
  return Math.min(90, Math.max(1, Number(match[1])));
}

export function percentOf(total: number, part: number): number | undefined {
  return total > 0 ? Math.floor((part / total) * 100 + 0.5) : undefined;
}

export function chartScaleMax(totals: readonly number[]): number {
  const top = Math.max(1, ...totals);
  const step = top <= 10 ? 2 : top <= 50 ? 10 : top <= 200 ? 25 : 100;
  return Math.ceil(top / step) * step;
}

export function dayMonthLabel(date: string): string {
  const parts = date.split("-");
  if (parts.length < 3) return date;
  return `${parts[2]}/${parts[1]}`;
}

export function labelledBarIndexes(daily: readonly DashboardDay[]): Set<number> {
  if (daily.length === 0) return new Set();
  let highest = 0;
  daily.forEach((day, index) => {
    if (day.total > daily[highest].total) highest = index;
  });
  return new Set([0, daily.length - 1, highest]);
}

export function barHeight(total: number, scaleTop: number): number {
  return Math.max(total > 0 ? 3 : 0, (total / scaleTop) * 100);
}


/** The last five days with sessions, newest first. */
export function dailyTableRows(daily: readonly DashboardDay[]): DashboardDay[] {
  return daily.filter((day) => day.total > 0).slice(-5).reverse();
}
