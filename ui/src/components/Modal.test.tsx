import { createEvent, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

import { Field, TextField } from "./Field";
import { LoadingButton } from "./Loader";
import { ConfirmDialog, LoadingOverlay, Modal } from "./Modal";

function escape(dialog: HTMLElement) {
  const event = createEvent("cancel", dialog, { cancelable: true });
  fireEvent(dialog, event);
  return event.defaultPrevented;
}

describe("Modal", () => {
  it("asks its owner to close on Escape, the close button and the backdrop, never closing itself", () => {
    const onClose = vi.fn();
    const { container } = render(
      <Modal open title="Sửa NV01" subtitle="Để trống PIN" onClose={onClose} footer={<button>OK</button>}>
        <p>nội dung</p>
      </Modal>,
    );
    const dialog = container.querySelector("dialog")!;
    expect(dialog.open).toBe(true);
    expect(dialog.className).toBe("modal");
    expect(escape(dialog)).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Đóng" }));
    fireEvent.click(dialog);
    fireEvent.click(screen.getByText("nội dung"));
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(dialog.open).toBe(true);
  });

  it("follows its open input", () => {
    const { container, rerender } = render(<Modal open wide title="T" onClose={() => undefined} />);
    const dialog = container.querySelector("dialog")!;
    expect(dialog.className).toBe("modal modal-wide");
    rerender(<Modal open={false} wide title="T" onClose={() => undefined} />);
    expect(dialog.open).toBe(false);
  });
});

describe("ConfirmDialog", () => {
  it("while busy disables both buttons yet still closes on Escape", () => {
    const onClose = vi.fn();
    const onConfirm = vi.fn();
    const { container } = render(
      <ConfirmDialog open busy title="Xóa?" message="m" consequence="Không hoàn tác được." onConfirm={onConfirm} onClose={onClose} />,
    );
    expect((screen.getByRole("button", { name: "Hủy" }) as HTMLButtonElement).disabled).toBe(true);
    const confirm = container.querySelector("button.danger") as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    expect(confirm.textContent).toBe("Đang xử lý…");
    expect(screen.getByRole("alert").textContent).toBe("Không hoàn tác được.");
    escape(container.querySelector("dialog")!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("focuses the cancel button and confirms with its label", () => {
    const onConfirm = vi.fn();
    render(<ConfirmDialog open title="Xóa?" message="m" onConfirm={onConfirm} onClose={() => undefined} />);
    expect(document.activeElement?.textContent).toBe("Hủy");
    fireEvent.click(screen.getByRole("button", { name: "Xóa" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });
});

describe("LoadingOverlay", () => {
  it("has no close button and ignores Escape and the backdrop", () => {
    const { container } = render(<LoadingOverlay open title="Đang sao lưu" message="Chờ" />);
    const dialog = container.querySelector("dialog")!;
    expect(screen.queryByRole("button")).toBeNull();
    expect(escape(dialog)).toBe(true);
    fireEvent.click(dialog);
    expect(dialog.open).toBe(true);
  });
});

describe("form controls", () => {
  it("a text field ties its label, input and error or helper together", () => {
    const { rerender } = render(<TextField label="PIN" helper="4 ký tự" suffix="GB" mono value="" onChange={() => undefined} />);
    const input = screen.getByLabelText("PIN");
    expect(input.id).toMatch(/^f[A-Za-z0-9_-]+$/);
    expect(input.className).toBe("control control-mono");
    expect(input.getAttribute("aria-describedby")).toBe(`${input.id}-d`);
    expect(document.getElementById(`${input.id}-d`)!.className).toBe("field-helper");
    rerender(<TextField label="PIN" helper="4 ký tự" error="Quá ngắn" value="" onChange={() => undefined} />);
    expect(document.getElementById(`${input.id}-d`)!.textContent).toBe("Quá ngắn");
    expect(input.closest(".field")!.className).toBe("field field-invalid");
    expect(input.getAttribute("aria-invalid")).toBe("true");
  });

  it("marks an optional field", () => {
    render(
      <Field label="PIN mới" optional controlId="x" descriptionId="x-d">
        <input id="x" />
      </Field>,
    );
    expect(document.querySelector(".field-optional")!.textContent).toBe("không bắt buộc");
  });

  it("a loading button is disabled and shows its waiting label", () => {
    const { rerender } = render(<LoadingButton className="primary">Lưu</LoadingButton>);
    const button = screen.getByRole("button");
    expect(button.textContent).toBe("Lưu");
    rerender(<LoadingButton className="primary" loading loadingLabel="Đang lưu…">Lưu</LoadingButton>);
    expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(button.getAttribute("aria-busy")).toBe("true");
    expect(button.textContent).toBe("Đang lưu…");
    expect(button.className).toBe("primary");
  });
});
