// The full-page start-up state: waiting for the core, or why it failed.

import { useState } from "react";

import { brandImages } from "../brand/brand";
import { Loader } from "../components/Loader";

export type BootScreenProps = {
  title?: string;
  message?: string;
  error?: string;
  onRetry?: () => void;
};

const trust = [
  ["Quay ổn định", "Chất lượng cao"],
  ["Lưu an toàn", "Dữ liệu cục bộ"],
  ["Bảo mật", "Riêng tư và tin cậy"],
] as const;

export function BootScreen({
  title = "Đang khởi động Lumetra",
  message = "Chuẩn bị bàn quay và dữ liệu cục bộ.",
  error,
  onRetry,
}: BootScreenProps) {
  // Once an image has failed it stays replaced for the life of this screen.
  const [logoFailed, setLogoFailed] = useState(false);
  const [heroFailed, setHeroFailed] = useState(false);
  const failed = error !== undefined;

  return (
    <main className="app-boot" aria-busy={failed ? undefined : true}>
      <div className="app-boot-brand">
        {logoFailed ? (
          <>
            <img src={brandImages.flatMark} alt="" aria-hidden="true" />
            <span className="visually-hidden">LUMETRA</span>
          </>
        ) : (
          <img src={brandImages.logo} alt="Lumetra" onError={() => setLogoFailed(true)} />
        )}
      </div>
      <div className="app-boot-hero" aria-hidden="true">
        {heroFailed ? (
          <Loader variant="icon" size="lg" icon="LM" />
        ) : (
          <img src={brandImages.hero} alt="" onError={() => setHeroFailed(true)} />
        )}
      </div>
      <div className="app-boot-copy" aria-live="polite" role={failed ? undefined : "status"}>
        {failed ? (
          <>
            <h1>Không thể hoàn tất khởi động</h1>
            <p>Kiểm tra kết nối và thử lại để tiếp tục.</p>
            <p className="app-boot-error" role="alert">
              {error}
            </p>
            {onRetry ? (
              <button type="button" className="primary" onClick={onRetry}>
                Thử lại
              </button>
            ) : null}
          </>
        ) : (
          <>
            <h1>{title}</h1>
            <p>{message}</p>
            <div className="app-boot-progress app-boot-progress-indeterminate">
              <span />
            </div>
          </>
        )}
      </div>
      <ul className="app-boot-trust" aria-label="Cam kết vận hành">
        {trust.map(([headline, note]) => (
          <li key={headline}>
            <strong>{headline}</strong>
            <small>{note}</small>
          </li>
        ))}
      </ul>
    </main>
  );
}
