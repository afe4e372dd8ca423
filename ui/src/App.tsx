import { AppShell } from "./frame/AppShell";
import { ToastProvider } from "./components/Toast";
import { AppStateProvider } from "./state/AppState";

// From the outside in: notifications, application state, the shell.
export default function App() {
  return (
    <ToastProvider>
      <AppStateProvider>
        <AppShell />
      </AppStateProvider>
    </ToastProvider>
  );
}
