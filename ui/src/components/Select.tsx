// A labelled drop-down list drawn by the page (not the platform's select), so
// options can carry hints and a disabled look. It never stores the value: it
// shows what its owner passes and reports choices through onSelect.

import { useEffect, useRef, useState } from "react";
import type { KeyboardEvent, ReactNode } from "react";

import { Field, useFieldId } from "./Field";
import type { FieldFrameProps } from "./Field";
import { activeOnOpen, canChoose, selectKey } from "./selectKeys";
import type { SelectListState, SelectOption } from "./selectKeys";

export type { SelectOption } from "./selectKeys";

export type SelectProps = FieldFrameProps & {
  value: string;
  options: readonly SelectOption[];
  onSelect: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
  mono?: boolean;
};

export function Select({
  label,
  helper,
  error,
  optional,
  className,
  value,
  options,
  onSelect,
  placeholder = "Chọn…",
  disabled = false,
  mono = false,
}: SelectProps) {
  const id = useFieldId();
  const descriptionId = `${id}-d`;
  const listId = `${id}-list`;
  const [list, setList] = useState<SelectListState>({ open: false, active: 0 });
  const rootRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const open = list.open && !disabled;
  const current = options.find((option) => option.value === value);

  function choose(position: number) {
    if (!canChoose(options, position)) return;
    onSelect(options[position].value);
    setList((latest) => ({ ...latest, open: false }));
  }

  function onKeyDown(event: KeyboardEvent<HTMLButtonElement>) {
    if (disabled) return;
    const outcome = selectKey(event.key, list, options, value);
    if (outcome.preventDefault) event.preventDefault();
    if (outcome.choose !== undefined) choose(outcome.choose);
    else setList(outcome.state);
  }

  // A press anywhere outside closes the list; listened to only while open.
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) {
        setList((latest) => ({ ...latest, open: false }));
      }
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const item = document.getElementById(`${id}-o${list.active}`);
    if (item && listRef.current?.contains(item)) item.scrollIntoView?.({ block: "nearest" });
  }, [open, list.active, id]);

  const triggerClasses = ["control", "select-trigger"];
  if (mono) triggerClasses.push("control-mono");
  if (!current) triggerClasses.push("select-empty");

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
      <div className="select-root" ref={rootRef}>
        <button
          type="button"
          id={id}
          role="combobox"
          className={triggerClasses.join(" ")}
          disabled={disabled}
          aria-expanded={open}
          aria-controls={listId}
          aria-haspopup="listbox"
          aria-activedescendant={open ? `${id}-o${list.active}` : undefined}
          aria-invalid={error ? true : undefined}
          aria-describedby={error || helper ? descriptionId : undefined}
          onClick={() =>
            setList((latest) =>
              latest.open
                ? { ...latest, open: false }
                : { open: true, active: activeOnOpen(options, value) },
            )
          }
          onKeyDown={onKeyDown}
        >
          <span className="select-value">{current ? current.label : placeholder}</span>
          <span className="select-caret" aria-hidden="true" />
        </button>
        {open ? (
          <ul
            className="select-panel"
            id={listId}
            role="listbox"
            ref={listRef}
            aria-label={typeof label === "string" ? label : undefined}
          >
            {options.length === 0 ? (
              <li className="select-empty-note">Không có lựa chọn</li>
            ) : (
              options.map((option, index) => (
                <OptionItem
                  key={`${index}-${option.value}`}
                  id={`${id}-o${index}`}
                  option={option}
                  selected={option.value === value}
                  active={index === list.active}
                  onPointerEnter={() => {
                    if (!option.disabled) setList((latest) => ({ ...latest, active: index }));
                  }}
                  onChoose={() => choose(index)}
                />
              ))
            )}
          </ul>
        ) : null}
      </div>
    </Field>
  );
}

function OptionItem({
  id,
  option,
  selected,
  active,
  onPointerEnter,
  onChoose,
}: {
  id: string;
  option: SelectOption;
  selected: boolean;
  active: boolean;
  onPointerEnter: () => void;
  onChoose: () => void;
}): ReactNode {
  const classes = ["select-option"];
  if (selected) classes.push("select-option-selected");
  if (option.disabled) classes.push("select-option-disabled");
  return (
    <li
      id={id}
      role="option"
      className={classes.join(" ")}
      aria-selected={selected}
      aria-disabled={option.disabled === true}
      data-active={active ? "true" : undefined}
      onPointerEnter={onPointerEnter}
      onMouseDown={(event) => event.preventDefault()}
      onClick={onChoose}
    >
      <span>{option.label}</span>
      {option.hint ? <small>{option.hint}</small> : null}
    </li>
  );
}
