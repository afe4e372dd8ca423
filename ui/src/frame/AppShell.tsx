// The frame of the signed-in UI: the navigation column and the current page.
// With nobody signed in the sign-in screen fills the page instead.

import { useState } from "react";
import type { ComponentType } from "react";

import { brandImages } from "../brand/brand";
import DashboardScreen from "../screens/Dashboard";
import EmployeesScreen from "../screens/Employees";
import HistoryScreen from "../screens/History";
import LoginScreen from "../screens/Login";
import RecordingScreen from "../screens/Recording";
import ResourcesScreen from "../screens/Resources";
import SettingsScreen from "../screens/Settings";
import { useAppState } from "../state/AppState";
import { INITIAL_PAGE, navigationFor, pageFor, roleLabel } from "./pages";
import type { PageId } from "./pages";

const screens: Record<PageId, ComponentType> = {
  dashboard: DashboardScreen,
  recording: RecordingScreen,
  history: HistoryScreen,
  employees: EmployeesScreen,
  settings: SettingsScreen,
  resources: ResourcesScreen,
};

export function AppShell() {
  const { employee, logout } = useAppState();
  // Kept across sign-outs: the next sign-in returns to the page last chosen.
  const [chosen, setPage] = useState<PageId>(INITIAL_PAGE);

  if (employee === null) return <LoginScreen />;

  const page = pageFor(chosen, employee.role);
  const Screen = screens[page];
  return (
    <div className="app-shell">
      <nav className="app-nav" aria-label="Điều hướng chính">
        <div className="app-brand">
          <img className="app-brand-mark" src={brandImages.flatMark} alt="" aria-hidden="true" />
          <div>
            <strong>Lumetra</strong>
            <small>Quản lý đóng gói</small>
          </div>
        </div>
        {navigationFor(employee.role).map((entry) => (
          <button
            key={entry.id}
            type="button"
            className={entry.id === page ? "nav-active" : undefined}
            aria-current={entry.id === page ? "page" : undefined}
            onClick={() => setPage(entry.id)}
          >
            {entry.label}
          </button>
        ))}
        <div className="app-nav-spacer" />
        <div className="app-user">
          <strong>{employee.fullName}</strong>
          <span>
            {employee.employeeCode} · {roleLabel(employee.role)}
          </span>
        </div>
        <button type="button" onClick={() => void logout()}>
          Đăng xuất
        </button>
      </nav>
      <main className="app-main">
        <Screen key={page} />
      </main>
    </div>
  );
}
