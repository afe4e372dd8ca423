// A labelled drop-down list drawn by the page (not the platform's select), so
// options can carry hints and a disabled look. It never stores the value: it
// shows what its owner passes and reports choices through onSelect.
//
// The open list is drawn fixed to the view in a layer of its own (the open
// dialog the Select sits in, else the page body), so no dialog footer and no
// card with hidden overflow can cut it; it flips above its trigger when the
// view has more room there.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { FocusEvent, KeyboardEvent, ReactNode } from "react";
import { createPortal } from "react-dom";

import { Field, useFieldId } from "./Field";
import type { FieldFrameProps } from "./Field";
import { PANEL_GAP, placePanel } from "./selectPlacement";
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
    if (outcome.preventDefault) {
      event.preventDefault();
      // A key the list used is not the dialog's (Escape would close it too).
      event.stopPropagation();
    }
    if (outcome.choose !== undefined) choose(outcome.choose);
    else setList(outcome.state);
  }

  const inside = (target: EventTarget | null) =>
    target instanceof Node && (rootRef.current?.contains(target) || listRef.current?.contains(target)) === true;

  // A press anywhere outside closes the list; listened to only while open.
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!inside(event.target)) setList((latest) => ({ ...latest, open: false }));
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open]);

  // The list follows its trigger while anything scrolls or the view resizes.
  useLayoutEffect(() => {
    if (!open) return;
    const place = () => {
      const trigger = rootRef.current?.querySelector("button");
      const panel = listRef.current;
      if (!trigger || !panel) return;
      const box = trigger.getBoundingClientRect();
      const edges = panel.offsetHeight - panel.clientHeight;
      const spot = placePanel(box, panel.scrollHeight + edges, {
        width: document.documentElement.clientWidth,
        height: window.innerHeight,
      });
      panel.style.maxHeight = `${spot.maxHeight}px`;
      panel.style.width = `${spot.width}px`;
      panel.dataset.side = spot.above ? "above" : "below";
      const height = panel.getBoundingClientRect().height;
      const top = spot.above ? box.top - PANEL_GAP - height : spot.top;
      // A transformed ancestor (a dialog while it animates in) moves what is
      // fixed; measure where the list landed and make up the difference.
      panel.style.top = `${top}px`;
      panel.style.left = `${spot.left}px`;
      const landed = panel.getBoundingClientRect();
      if (landed.top !== top) panel.style.top = `${2 * top - landed.top}px`;
      if (landed.left !== spot.left) panel.style.left = `${2 * spot.left - landed.left}px`;
    };
    place();
    window.addEventListener("resize", place);
    document.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("resize", place);
      document.removeEventListener("scroll", place, true);
    };
  }, [open, options]);

  // Keeps the active option in sight inside the list, without scrolling the page.
  useEffect(() => {
    if (!open) return;
    const panel = listRef.current;
    const item = document.getElementById(`${id}-o${list.active}`);
    if (!panel || !item || !panel.contains(item)) return;
    if (item.offsetTop < panel.scrollTop) panel.scrollTop = item.offsetTop;
    else if (item.offsetTop + item.offsetHeight > panel.scrollTop + panel.clientHeight) {
      panel.scrollTop = item.offsetTop + item.offsetHeight - panel.clientHeight;
    }
  }, [open, list.active, id]);

  // Focus leaving for elsewhere closes the list: it must not float over
  // whatever the focus went to.
  const onBlur = (event: FocusEvent<HTMLButtonElement>) => {
    if (!inside(event.relatedTarget)) setList((latest) => ({ ...latest, open: false }));
  };

  const layer = open ? (rootRef.current?.closest("dialog[open]") ?? document.body) : null;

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
          onBlur={onBlur}
        >
          <span className="select-value">{current ? current.label : placeholder}</span>
          <span className="select-caret" aria-hidden="true" />
        </button>
        {open && layer
          ? createPortal(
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
              </ul>,
              layer,
            )
          : null}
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
