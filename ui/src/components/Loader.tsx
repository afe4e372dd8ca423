// The spinner family: a ring or icon loader, a loader with a label, and a
// button that shows a loader and a waiting label while its action runs.

import type { ButtonHTMLAttributes, ReactNode } from "react";

export type LoaderProps = {
  variant?: "ring" | "icon";
  size?: "sm" | "md" | "lg";
  icon?: ReactNode;
  className?: string;
};

export function Loader({ variant = "ring", size = "md", icon, className }: LoaderProps) {
  const classes = ["loader", variant === "icon" ? "loader-icon" : "loader-ring"];
  if (size !== "md") classes.push(`loader-${size}`);
  if (className) classes.push(className);
  return (
    <span className={classes.join(" ")} aria-hidden="true">
      {variant === "icon" ? icon : null}
    </span>
  );
}

export type InlineLoaderProps = LoaderProps & { label: string; description?: string };

export function InlineLoader({ label, description, className, ...loader }: InlineLoaderProps) {
  return (
    <span className={className ? `inline-loader ${className}` : "inline-loader"} role="status" aria-live="polite">
      <Loader {...loader} />
      <span>
        <strong>{label}</strong>
        {description ? <small>{description}</small> : null}
      </span>
    </span>
  );
}

export type LoadingButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  loading?: boolean;
  loadingLabel?: string;
};

export function LoadingButton({
  loading = false,
  loadingLabel = "Đang xử lý…",
  disabled,
  children,
  ...button
}: LoadingButtonProps) {
  return (
    <button {...button} disabled={disabled || loading} aria-busy={loading || undefined}>
      {loading ? (
        <>
          <Loader size="sm" />
          {loadingLabel}
        </>
      ) : (
        children
      )}
    </button>
  );
}
