// A labelled form control with its helper or error line, and the text field
// built on it.

import { useId } from "react";
import type { InputHTMLAttributes, ReactNode } from "react";

/** A page-unique id: "f" followed by a token. */
export function useFieldId(): string {
  return `f${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;
}

export type FieldFrameProps = {
  label: ReactNode;
  helper?: string;
  error?: string;
  optional?: boolean;
  className?: string;
};

export function Field({
  label,
  helper,
  error,
  optional,
  className,
  controlId,
  descriptionId,
  children,
}: FieldFrameProps & { controlId: string; descriptionId: string; children: ReactNode }) {
  const classes = ["field"];
  if (error) classes.push("field-invalid");
  if (className) classes.push(className);
  return (
    <div className={classes.join(" ")}>
      <label className="field-label" htmlFor={controlId}>
        {label}
        {optional ? <span className="field-optional">không bắt buộc</span> : null}
      </label>
      {children}
      {error ? (
        <p className="field-error" id={descriptionId} role="alert">
          {error}
        </p>
      ) : helper ? (
        <p className="field-helper" id={descriptionId}>
          {helper}
        </p>
      ) : null}
    </div>
  );
}

export type TextFieldProps = FieldFrameProps &
  Omit<InputHTMLAttributes<HTMLInputElement>, "className" | "id"> & {
    suffix?: string;
    mono?: boolean;
  };

export function TextField({
  label,
  helper,
  error,
  optional,
  className,
  suffix,
  mono,
  ...input
}: TextFieldProps) {
  const id = useFieldId();
  const descriptionId = `${id}-d`;
  return (
    <Field
      label={label}
      helper={helper}
      error={error}
      optional={optional}
      className={className}
      controlId={id}
      descriptionId={descriptionId}
    >
      <div className="control-wrap">
        <input
          {...input}
          id={id}
          className={mono ? "control control-mono" : "control"}
          aria-invalid={error ? true : undefined}
          aria-describedby={error || helper ? descriptionId : undefined}
        />
        {suffix ? <span className="control-suffix">{suffix}</span> : null}
      </div>
    </Field>
  );
}
