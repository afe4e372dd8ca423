// The rules of the history page that need no page: the search request built
// from the filter, and the status pills of its rows.

import type { SearchSessionsRequest } from "../../api/types";

export type HistoryFilter = {
  trackingCode: string;
  employeeCode: string;
  workstationCode: string;
  status: string;
  from: string;
  to: string;
};

export const emptyFilter: HistoryFilter = {
  trackingCode: "",
  employeeCode: "",
  workstationCode: "",
  status: "",
  from: "",
  to: "",
};

export function normalizeFilterCode(text: string): string | undefined {
  const code = text.trim().toUpperCase();
  return code === "" ? undefined : code;
}

/**
 * Unix seconds of local midnight starting the day of a YYYY-MM-DD date,
 * moved by a number of days; undefined for an empty or impossible date.
 */
export function localDayStartSeconds(date: string, days = 0): string | undefined {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!match) return undefined;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const check = new Date(year, month - 1, day);
  if (check.getFullYear() !== year || check.getMonth() !== month - 1 || check.getDate() !== day) {
    return undefined;
  }
  const start = new Date(year, month - 1, day + days);
  return String(Math.floor(start.getTime() / 1000));
}

export function buildSearchRequest(
  filter: HistoryFilter,
  page: number,
  pageSize: number,
): SearchSessionsRequest {
  return {
    trackingCode: normalizeFilterCode(filter.trackingCode),
    employeeCode: normalizeFilterCode(filter.employeeCode),
    workstationCode: normalizeFilterCode(filter.workstationCode),
    status: filter.status === "" ? undefined : filter.status,
    from: localDayStartSeconds(filter.from),
    // The whole end day: sessions started before the next local midnight.
    to: localDayStartSeconds(filter.to, 1),
    page,
    pageSize,
  };
}

export function historyStatusPillClass(status: string): string {
  if (status === "Completed") return "status-pill status-success";
  if (status === "Processing" || status === "Starting" || status === "Recording") {
    return "status-pill status-progress";
  }
  return "status-pill status-danger";
}

export function pageCount(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / Math.max(1, pageSize)));
}

export type RowAction = "video" | "folder" | "protect" | "unprotect" | "retry";

/** The row buttons an employee of the role sees, in their order. */
export function rowActions(
  row: { hasFinalVideo: boolean; isProtected: boolean; status: string },
  role: string | undefined,
): RowAction[] {
  const canManage = role === "manager" || role === "admin";
  const actions: RowAction[] = [];
  if (row.hasFinalVideo) actions.push("video", "folder");
  if (canManage) actions.push(row.isProtected ? "unprotect" : "protect");
  if (canManage && (row.status === "Interrupted" || row.status === "ProcessingFailed")) {
    actions.push("retry");
  }
  return actions;
}
