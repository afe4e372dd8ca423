import { useEffect, useState } from "react";

import { invoke } from "./shell";

type BootstrapStatus = { adminReady: boolean };

type Boot =
  | { phase: "loading" }
  | { phase: "ready"; status: BootstrapStatus }
  | { phase: "failed"; message: string };

function describeError(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object") {
    const { message, code } = error as { message?: unknown; code?: unknown };
    if (typeof message === "string" && message) return message;
    if (typeof code === "string" && code) return code;
    return "Không thể hoàn thành thao tác.";
  }
  return "Có lỗi không xác định.";
}

// Until the screens exist, the root asks the core whether an administrator
// exists, which exercises the whole path from page to command and back.
export default function App() {
  const [boot, setBoot] = useState<Boot>({ phase: "loading" });

  useEffect(() => {
    let alive = true;
    invoke<BootstrapStatus>("get_bootstrap_status")
      .then((status) => alive && setBoot({ phase: "ready", status }))
      .catch((error: unknown) => alive && setBoot({ phase: "failed", message: describeError(error) }));
    return () => {
      alive = false;
    };
  }, []);

  return (
    <main className="app-root" data-boot={boot.phase}>
      <h1>Lumetra</h1>
      {boot.phase === "loading" && <p className="muted">Đang khởi động bàn đóng gói…</p>}
      {boot.phase === "ready" && (
        <p data-admin-ready={String(boot.status.adminReady)}>
          {boot.status.adminReady ? "Sẵn sàng đăng nhập." : "Chưa có quản trị viên."}
        </p>
      )}
      {boot.phase === "failed" && (
        <p className="error" role="alert">
          {boot.message}
        </p>
      )}
    </main>
  );
}
