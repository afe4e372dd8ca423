// Sign-in, or the creation of the first administrator while no employee
// exists yet. Shown whenever nobody is signed in.

import { useCallback, useEffect, useRef, useState } from "react";
import type { FormEvent } from "react";

import { commandApi, errorText } from "../api/commands";
import type { BootstrapStatus } from "../api/types";
import { brandImages } from "../brand/brand";
import { LoadingButton } from "../components/Loader";
import { useAppState } from "../state/AppState";
import { BootScreen } from "./BootScreen";

let pendingBootstrap: Promise<BootstrapStatus> | null = null;

/** One request at a time: callers while one is pending share its answer. */
export function loadBootstrapStatus(): Promise<BootstrapStatus> {
  if (pendingBootstrap === null) {
    const request = commandApi.getBootstrapStatus();
    pendingBootstrap = request;
    const settle = () => {
      if (pendingBootstrap === request) pendingBootstrap = null;
    };
    request.then(settle, settle);
  }
  return pendingBootstrap;
}

type Bootstrap =
  | { phase: "loading" }
  | { phase: "ready"; adminReady: boolean }
  | { phase: "failed"; error: string };

const modes = {
  signIn: { heading: "Đăng nhập bàn đóng gói", submit: "Vào bàn làm việc" },
  firstAdmin: { heading: "Thiết lập quản trị viên", submit: "Tạo quản trị viên" },
} as const;

export default function LoginScreen() {
  const { setEmployee } = useAppState();
  const [bootstrap, setBootstrap] = useState<Bootstrap>({ phase: "loading" });
  const alive = useRef(true);

  const check = useCallback(() => {
    setBootstrap({ phase: "loading" });
    loadBootstrapStatus().then(
      (status) => alive.current && setBootstrap({ phase: "ready", adminReady: status.adminReady }),
      (error: unknown) => alive.current && setBootstrap({ phase: "failed", error: errorText(error) }),
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    check();
    return () => {
      alive.current = false;
    };
  }, [check]);

  if (bootstrap.phase === "loading") {
    return (
      <BootScreen
        title="Đang chuẩn bị bàn làm việc"
        message="Đang kiểm tra tài khoản quản trị trên máy này."
      />
    );
  }
  if (bootstrap.phase === "failed") return <BootScreen error={bootstrap.error} onRetry={check} />;
  return <SignInCard adminReady={bootstrap.adminReady} onSignedIn={setEmployee} />;
}

function SignInCard({
  adminReady,
  onSignedIn,
}: {
  adminReady: boolean;
  onSignedIn: ReturnType<typeof useAppState>["setEmployee"];
}) {
  const [code, setCode] = useState("");
  const [fullName, setFullName] = useState("");
  const [pin, setPin] = useState("");
  const [formError, setFormError] = useState("");
  const [busy, setBusy] = useState(false);
  const mode = adminReady ? modes.signIn : modes.firstAdmin;
  const complete =
    code.trim() !== "" && pin.trim() !== "" && (adminReady || fullName.trim() !== "");

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (!complete || busy) return;
    setFormError("");
    setBusy(true);
    try {
      // Sent as typed: the core trims and normalises the code itself.
      const employee = adminReady
        ? await commandApi.loginEmployee({ employeeCode: code, pin })
        : await commandApi.createFirstAdmin({ employeeCode: code, fullName, pin });
      onSignedIn(employee);
    } catch (error) {
      setFormError(errorText(error));
    } finally {
      setBusy(false);
    }
  }

  return (
    <main className="auth-shell">
      <section className="auth-card auth-card-split">
        <div className="auth-form-panel">
          <img className="auth-logo" src={brandImages.logo} alt="Lumetra" />
          <p className="eyebrow">LUMETRA / LOCAL WORKSTATION</p>
          <h1>{mode.heading}</h1>
          <p className="muted">Quay và lưu bằng chứng cho từng vận đơn.</p>
          {adminReady ? null : (
            <p className="notice">Tạo tài khoản quản trị đầu tiên trước khi cấu hình bàn và camera.</p>
          )}
          <form onSubmit={submit}>
            <label>
              Mã nhân viên
              <input
                type="text"
                value={code}
                autoFocus
                autoComplete="username"
                onChange={(event) => setCode(event.target.value.toUpperCase())}
              />
            </label>
            {adminReady ? null : (
              <label>
                Họ tên
                <input
                  type="text"
                  value={fullName}
                  autoComplete="name"
                  onChange={(event) => setFullName(event.target.value)}
                />
              </label>
            )}
            <label>
              PIN
              <input
                type="password"
                inputMode="numeric"
                value={pin}
                autoComplete={adminReady ? "current-password" : "new-password"}
                onChange={(event) => setPin(event.target.value)}
              />
            </label>
            {formError ? (
              <p className="error" role="alert">
                {formError}
              </p>
            ) : null}
            <LoadingButton
              type="submit"
              className="primary"
              loading={busy}
              disabled={!complete}
            >
              {mode.submit}
            </LoadingButton>
          </form>
        </div>
        <aside className="auth-hero-panel" aria-label="Minh họa Lumetra">
          <img src={brandImages.hero} alt="" aria-hidden="true" />
          <div>
            <strong>Quay tự động</strong>
            <span>Lưu trữ an toàn · Tra cứu dễ dàng</span>
          </div>
        </aside>
      </section>
    </main>
  );
}
