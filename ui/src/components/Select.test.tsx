import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";

import { Select } from "./Select";
import { selectKey } from "./selectKeys";
import type { SelectOption } from "./selectKeys";

// a, b (disabled), c, d
const options: SelectOption[] = [
  { value: "a", label: "A" },
  { value: "b", label: "B", disabled: true },
  { value: "c", label: "C", hint: "gợi ý" },
  { value: "d", label: "D" },
];
const allDisabled: SelectOption[] = [
  { value: "x", label: "X", disabled: true },
  { value: "y", label: "Y", disabled: true },
];
const closed = { open: false, active: 0 };
const at = (active: number) => ({ open: true, active });

describe("Select keys", () => {
  it.each([
    // key, state, options, value -> state, chosen, default suppressed
    ["Enter", closed, options, "c", at(2), undefined, true],
    [" ", closed, options, "zz", at(0), undefined, true],
    ["ArrowDown", closed, options, "b", at(1), undefined, true],
    ["ArrowDown", closed, allDisabled, "", at(0), undefined, true],
    ["ArrowUp", closed, options, "a", closed, undefined, false],
    ["Home", closed, options, "a", closed, undefined, false],
    ["Escape", closed, options, "a", closed, undefined, false],
    ["Escape", at(2), options, "a", { open: false, active: 2 }, undefined, true],
    ["Enter", at(3), options, "a", at(3), 3, true],
    [" ", at(1), options, "a", at(1), 1, true],
    ["ArrowDown", at(0), options, "a", at(2), undefined, true],
    ["ArrowDown", at(3), options, "a", at(3), undefined, true],
    ["ArrowUp", at(2), options, "a", at(0), undefined, true],
    ["ArrowUp", at(0), options, "a", at(0), undefined, true],
    ["ArrowDown", at(1), options, "b", at(0), undefined, true],
    ["ArrowUp", at(1), options, "b", at(3), undefined, true],
    ["ArrowDown", at(0), allDisabled, "", at(0), undefined, true],
    ["Home", at(3), options, "a", at(0), undefined, true],
    ["End", at(0), options, "a", at(3), undefined, true],
    ["Home", at(1), allDisabled, "", at(0), undefined, true],
    ["End", at(1), allDisabled, "", at(0), undefined, true],
    ["Tab", at(2), options, "a", at(2), undefined, false],
  ])("%j on %j gives its row", (key, state, opts, value, next, choose, prevent) => {
    const outcome = selectKey(key, state, opts, value);
    expect(outcome.state).toEqual(next);
    expect(outcome.choose).toBe(choose);
    expect(outcome.preventDefault).toBe(prevent);
  });
});

function Owned({ onSelect, initial = "" }: { onSelect: (v: string) => void; initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <Select
        label="Vai trò"
        value={value}
        options={options}
        onSelect={(v) => {
          onSelect(v);
          setValue(v);
        }}
      />
      <p>ngoài</p>
    </>
  );
}

describe("Select", () => {
  it("shows the placeholder until a value matches, and opens on the first enabled option", () => {
    render(<Owned onSelect={() => undefined} initial="zz" />);
    const trigger = screen.getByRole("combobox");
    expect(trigger.className).toBe("control select-trigger select-empty");
    expect(trigger.textContent).toBe("Chọn…");
    fireEvent.click(trigger);
    const list = screen.getByRole("listbox", { name: "Vai trò" });
    expect(list.id).toBe(`${trigger.id}-list`);
    expect(trigger.getAttribute("aria-activedescendant")).toBe(`${trigger.id}-o0`);
    expect(screen.getByRole("option", { name: /^C/ }).querySelector("small")!.textContent).toBe("gợi ý");
  });

  it("chooses by keyboard and pointer, ignoring disabled options", () => {
    const chosen = vi.fn();
    render(<Owned onSelect={chosen} />);
    const trigger = screen.getByRole("combobox");
    fireEvent.keyDown(trigger, { key: "ArrowDown" });
    fireEvent.keyDown(trigger, { key: "ArrowDown" });
    fireEvent.keyDown(trigger, { key: "Enter" });
    expect(chosen).toHaveBeenLastCalledWith("c");
    expect(trigger.textContent).toBe("C");
    expect(screen.queryByRole("listbox")).toBeNull();

    fireEvent.click(trigger);
    const selected = screen.getByRole("option", { selected: true });
    expect(selected.className).toBe("select-option select-option-selected");
    fireEvent.click(screen.getByRole("option", { name: "B" }));
    expect(chosen).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.click(screen.getByRole("option", { name: "D" }));
    expect(chosen).toHaveBeenLastCalledWith("d");
  });

  it("closes on a press outside and on Escape, and does nothing while disabled", () => {
    const { rerender } = render(<Select label="L" value="" options={options} onSelect={() => undefined} />);
    const trigger = screen.getByRole("combobox");
    fireEvent.click(trigger);
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.keyDown(trigger, { key: "Enter" });
    fireEvent.keyDown(trigger, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    rerender(<Select label="L" value="" options={options} onSelect={() => undefined} disabled />);
    fireEvent.keyDown(trigger, { key: "Enter" });
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("shows a note when there is nothing to choose", () => {
    render(<Select label="L" value="" options={[]} onSelect={() => undefined} />);
    fireEvent.click(screen.getByRole("combobox"));
    expect(screen.getByRole("listbox").textContent).toBe("Không có lựa chọn");
  });
});
