// The modal dialog on the platform's dialog element, and its two kinds: the
// confirmation and the blocking progress overlay. A modal never closes
// itself: it asks its owner through onClose.

import { useEffect, useRef } from "react";
import type { ReactNode } from "react";

import { Loader } from "./Loader";

export type ModalProps = {
  open: boolean;
  title: ReactNode;
  subtitle?: string;
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  dismissible?: boolean;
};

export function Modal({
  open,
  title,
  subtitle,
  onClose,
  children,
  footer,
  wide = false,
  dismissible = true,
}: ModalProps) {
  const dialogRef = useRef<HTMLDialogElement>(null);

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    if (open && !dialog.open) {
      // jsdom has no showModal; the attribute stands in for it there.
      if (typeof dialog.showModal === "function") dialog.showModal();
      else dialog.setAttribute("open", "");
    } else if (!open && dialog.open) {
      if (typeof dialog.close === "function") dialog.close();
      else dialog.removeAttribute("open");
    }
  }, [open]);

  return (
    <dialog
      ref={dialogRef}
      className={wide ? "modal modal-wide" : "modal"}
      aria-labelledby="modal-title"
      onCancel={(event) => {
        event.preventDefault();
        if (dismissible) onClose();
      }}
      onClick={(event) => {
        if (dismissible && event.target === event.currentTarget) onClose();
      }}
    >
      <div className="modal-panel">
        <header>
          <div>
            <h2 id="modal-title">{title}</h2>
            {subtitle ? <p>{subtitle}</p> : null}
          </div>
          {dismissible ? (
            <button type="button" className="modal-close" aria-label="Đóng" onClick={onClose}>
              ×
            </button>
          ) : null}
        </header>
        <div className="modal-body">{children}</div>
        {footer ? <footer className="modal-footer">{footer}</footer> : null}
      </div>
    </dialog>
  );
}

export type ConfirmDialogProps = {
  open: boolean;
  title: ReactNode;
  message: ReactNode;
  consequence?: string;
  confirmLabel?: string;
  busy?: boolean;
  onConfirm: () => void;
  onClose: () => void;
};

export function ConfirmDialog({
  open,
  title,
  message,
  consequence,
  confirmLabel = "Xóa",
  busy = false,
  onConfirm,
  onClose,
}: ConfirmDialogProps) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (open) cancelRef.current?.focus();
  }, [open]);
  return (
    <Modal
      open={open}
      title={title}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="secondary" ref={cancelRef} disabled={busy} onClick={onClose}>
            Hủy
          </button>
          <button type="button" className="danger" disabled={busy} onClick={onConfirm}>
            {busy ? (
              <>
                <span className="spinner" aria-hidden="true" />
                Đang xử lý…
              </>
            ) : (
              confirmLabel
            )}
          </button>
        </>
      }
    >
      <p className="modal-message">{message}</p>
      {consequence ? (
        <p className="error" role="alert">
          {consequence}
        </p>
      ) : null}
    </Modal>
  );
}

export type LoadingOverlayProps = { open: boolean; title: string; message: string };

export function LoadingOverlay({ open, title, message }: LoadingOverlayProps) {
  return (
    <Modal open={open} title={title} subtitle={message} onClose={() => undefined} dismissible={false}>
      <div className="loading-overlay-content" role="status" aria-live="polite" aria-busy="true">
        <Loader size="lg" />
        <strong>{title}</strong>
      </div>
    </Modal>
  );
}
