// The resources page: the brand images with their sizes, proportions and
// uses, as a gallery and as a guide, and the program's version.

import { useEffect, useState } from "react";

import { brandImages } from "../brand/brand";
import { Modal } from "../components/Modal";
import { getVersion } from "../shell";
import { formatAspectRatio, formatPixelSize, imageOf, resourceCatalogue, stepSlide } from "./resources";
import type { ResourceEntry } from "./resources";
import "../styles/resources.css";

type Tab = "gallery" | "guide";

const sizeLine = (entry: ResourceEntry) =>
  `${formatPixelSize(entry.width, entry.height)} · ${formatAspectRatio(entry.width, entry.height)}`;

function Chevron({ direction }: { direction: "left" | "right" }) {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
      <path d={direction === "left" ? "M15 6l-6 6 6 6" : "M9 6l6 6-6 6"} />
    </svg>
  );
}

function LearnMore({ title, note, compact, onClick }: { title: string; note: string; compact?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      className={compact ? "resource-learn-more resource-learn-more-compact" : "resource-learn-more"}
      onClick={onClick}
    >
      <img src={brandImages.appIcon} alt="" aria-hidden="true" />
      <span>
        <strong>{title}</strong>
        <small>{note}</small>
      </span>
    </button>
  );
}

function Frame({ entry, decorative }: { entry: ResourceEntry; decorative?: boolean }) {
  return (
    <img
      src={imageOf(entry)}
      alt={decorative ? "" : entry.alt}
      aria-hidden={decorative ? true : undefined}
      width={entry.width}
      height={entry.height}
      style={{ aspectRatio: `${entry.width} / ${entry.height}` }}
    />
  );
}

export default function ResourcesScreen() {
  const [tab, setTab] = useState<Tab>("gallery");
  const [version, setVersion] = useState("Đang đọc phiên bản...");
  const [slide, setSlide] = useState(0);
  const [preview, setPreview] = useState<number | null>(null);

  useEffect(() => {
    let alive = true;
    getVersion().then(
      (text) => alive && setVersion(`Phiên bản ${text}`),
      () => alive && setVersion("Không đọc được phiên bản"),
    );
    return () => {
      alive = false;
    };
  }, []);

  const current = resourceCatalogue[slide];
  const previewed = preview === null ? undefined : resourceCatalogue[preview];

  return (
    <main className="settings-page resources-page">
      <section className="resources-hero">
        <div className="resources-hero-copy">
          <div>
            <p className="eyebrow">TÀI NGUYÊN</p>
            <h1>Lumetra Resource Center</h1>
            <p className="page-description">
              Bộ banner, poster và icon dùng trực tiếp trong phần mềm, hiển thị theo đúng kích thước
              gốc để không crop hoặc bóp hình.
            </p>
          </div>
          <ul className="resource-chip-row" aria-label="Tóm tắt tài nguyên">
            <li>{resourceCatalogue.length} mẫu local</li>
            <li>Banner, poster, icon</li>
            <li>{version}</li>
          </ul>
          <LearnMore
            title="Tìm hiểu thêm"
            note="Gán banner vào slide và nút nhỏ trong app"
            onClick={() => setTab("guide")}
          />
        </div>
        <figure className="resources-hero-preview">
          <div style={{ aspectRatio: "1717 / 916" }}>
            <img src={brandImages.miniBanner} alt="Mini banner Lumetra" />
          </div>
          <figcaption>Mini banner · 1717 × 916 px</figcaption>
        </figure>
      </section>

      <div className="resource-tabs" role="tablist" aria-label="Tài nguyên Lumetra">
        {(
          [
            ["gallery", "Bộ sưu tập"],
            ["guide", "Hướng dẫn"],
          ] as const
        ).map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={tab === id ? "nav-active" : undefined}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </div>

      {tab === "gallery" ? (
        <section className="resource-panel" role="tabpanel" aria-label="Bộ sưu tập">
          <div className="resource-gallery-layout">
            <div className="resource-stage">
              <header className="resource-stage-header">
                <div>
                  <span>{current.kind}</span>
                  <h2>{current.title}</h2>
                  <p>{current.usage}</p>
                </div>
                <div className="resource-slide-controls">
                  <button
                    type="button"
                    className="resource-icon-button"
                    aria-label="Mẫu trước"
                    onClick={() => setSlide((index) => stepSlide(index, -1))}
                  >
                    <Chevron direction="left" />
                  </button>
                  <button
                    type="button"
                    className="resource-icon-button"
                    aria-label="Mẫu tiếp theo"
                    onClick={() => setSlide((index) => stepSlide(index, 1))}
                  >
                    <Chevron direction="right" />
                  </button>
                </div>
              </header>
              <div className="resource-carousel" aria-live="polite">
                <div
                  className="resource-carousel-track"
                  style={{ transform: `translateX(-${slide * 100}%)` }}
                >
                  {resourceCatalogue.map((entry, index) => (
                    <div className="resource-carousel-slide" key={entry.id}>
                      <button
                        type="button"
                        className="resource-frame-button"
                        onClick={() => setPreview(index)}
                      >
                        <span className="resource-frame" style={{ aspectRatio: `${entry.width} / ${entry.height}` }}>
                          <Frame entry={entry} />
                          <span className="resource-size-badge">{sizeLine(entry)}</span>
                        </span>
                      </button>
                    </div>
                  ))}
                </div>
              </div>
              <footer className="resource-stage-footer">
                <p>{current.note}</p>
                <button type="button" className="secondary" onClick={() => setPreview(slide)}>
                  Phóng lớn
                </button>
              </footer>
            </div>
            <aside className="resource-rail" aria-label="Danh sách tài nguyên">
              <div>
                <p className="eyebrow">KÍCH THƯỚC GỐC</p>
                <h2>Chọn đúng mẫu trước khi dùng</h2>
              </div>
              <div className="resource-thumb-grid">
                {resourceCatalogue.map((entry, index) => (
                  <button
                    type="button"
                    key={entry.id}
                    className="resource-thumb"
                    aria-current={index === slide}
                    onClick={() => setSlide(index)}
                  >
                    <span className="resource-thumb-frame" style={{ aspectRatio: `${entry.width} / ${entry.height}` }}>
                      <Frame entry={entry} decorative />
                    </span>
                    <strong>{entry.title}</strong>
                    <small>{formatPixelSize(entry.width, entry.height)}</small>
                  </button>
                ))}
              </div>
            </aside>
          </div>
        </section>
      ) : (
        <section className="resource-panel" role="tabpanel" aria-label="Hướng dẫn">
          <div className="resource-guide-grid">
            <article className="settings-card resource-guide-card">
              <header>
                <h2>Bộ gợi ý vị trí</h2>
              </header>
              <p className="side-note">
                Mỗi asset được giữ đúng tỉ lệ gốc. Khi đưa vào nút, slide hoặc poster preview, chỉ
                đổi kích thước khung chứa, không kéo giãn ảnh.
              </p>
              <ul className="resource-slot-list">
                {resourceCatalogue.map((entry) => (
                  <li className="resource-slot-row" key={entry.id}>
                    <Frame entry={entry} decorative />
                    <span>
                      <strong>{entry.title}</strong>
                      <small>{entry.usage}</small>
                    </span>
                  </li>
                ))}
              </ul>
            </article>
            <article className="settings-card resource-guide-card">
              <header>
                <h2>Thông số hiển thị</h2>
              </header>
              <p className="side-note">
                Các số dưới đây lấy theo file ảnh đang đóng gói trong app, giúp kiểm tra nhanh khi
                cần xuất banner hoặc thiết kế thêm slide mới.
              </p>
              <ul className="resource-spec-list">
                {resourceCatalogue.map((entry) => (
                  <li className="resource-spec-row" key={entry.id}>
                    <span>
                      <strong>{entry.title}</strong>
                      <small>{entry.kind}</small>
                    </span>
                    <span className="mono">{formatPixelSize(entry.width, entry.height)}</span>
                    <span className="mono">{formatAspectRatio(entry.width, entry.height)}</span>
                  </li>
                ))}
              </ul>
              <LearnMore
                compact
                title="Xem slide"
                note="Quay lại bộ sưu tập"
                onClick={() => setTab("gallery")}
              />
            </article>
          </div>
        </section>
      )}

      <Modal
        open={previewed !== undefined}
        wide
        title={previewed?.title ?? "Tài nguyên Lumetra"}
        subtitle={previewed ? sizeLine(previewed) : undefined}
        onClose={() => setPreview(null)}
      >
        {previewed ? (
          <div className="resource-preview">
            <Frame entry={previewed} />
            <p className="side-note">{previewed.usage}</p>
          </div>
        ) : null}
      </Modal>
    </main>
  );
}
