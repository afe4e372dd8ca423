// The pages of the signed-in frame, in navigation order, and who sees them.
// Hiding a page is presentation only: the core checks every command's role.

export type PageId = "dashboard" | "recording" | "history" | "employees" | "settings" | "resources";

type Page = {
  id: PageId;
  label: string;
  /** Roles whose navigation shows the entry. */
  shownTo: readonly string[] | "all";
  /** Roles for which the main area shows the screen. */
  screenFor: readonly string[] | "all";
};

const MANAGERS = ["manager", "admin"] as const;
const ADMINS = ["admin"] as const;

export const pages: readonly Page[] = [
  { id: "dashboard", label: "Tổng quan", shownTo: MANAGERS, screenFor: MANAGERS },
  { id: "recording", label: "Quay đóng gói", shownTo: "all", screenFor: "all" },
  { id: "history", label: "Tra cứu video", shownTo: "all", screenFor: "all" },
  { id: "employees", label: "Nhân viên", shownTo: ADMINS, screenFor: ADMINS },
  { id: "settings", label: "Cài đặt", shownTo: ADMINS, screenFor: ADMINS },
  { id: "resources", label: "Tài nguyên", shownTo: "all", screenFor: "all" },
];

export const INITIAL_PAGE: PageId = "recording";

export const shellRoleLabels: Readonly<Record<string, string>> = {
  packer: "Nhân viên đóng gói",
  manager: "Quản lý",
  admin: "Quản trị",
};

export function roleLabel(role: string): string {
  return Object.hasOwn(shellRoleLabels, role) ? shellRoleLabels[role] : role;
}

function allows(roles: readonly string[] | "all", role: string): boolean {
  return roles === "all" || roles.includes(role);
}

export function navigationFor(role: string): Page[] {
  return pages.filter((page) => allows(page.shownTo, role));
}

export function screenShown(page: PageId, role: string): boolean {
  const entry = pages.find((candidate) => candidate.id === page);
  return entry !== undefined && allows(entry.screenFor, role);
}

/**
 * The page the main area shows: the one last chosen when the signed-in role
 * has it, else the first of the role's navigation, so a packer signing in
 * after an administrator left the settings never meets an empty page.
 */
export function pageFor(chosen: PageId, role: string): PageId {
  if (screenShown(chosen, role) && navigationFor(role).some((page) => page.id === chosen)) return chosen;
  return navigationFor(role)[0]?.id ?? INITIAL_PAGE;
}
