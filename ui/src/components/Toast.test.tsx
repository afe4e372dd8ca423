import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ToastProvider, useToast } from "./Toast";
import type { ToastApi } from "./Toast";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function renderToasts() {
  const api: { current?: ToastApi } = {};
  function Probe() {
    api.current = useToast();
    return null;
  }
  render(
    <ToastProvider>
      <Probe />
    </ToastProvider>,
  );
  return api as { current: ToastApi };
}

const texts = () => [...document.querySelectorAll(".toast p")].map((p) => p.textContent);

describe("toasts", () => {
  it("keeps the last four and lets each success go 5 s after it appeared", () => {
    const toast = renderToasts();
    act(() => toast.current.success("một"));
    act(() => vi.advanceTimersByTime(1000));
    for (const text of ["hai", "ba", "bốn", "năm"]) act(() => toast.current.success(text));
    expect(texts()).toEqual(["hai", "ba", "bốn", "năm"]);
    act(() => vi.advanceTimersByTime(4999));
    expect(texts()).toHaveLength(4);
    act(() => vi.advanceTimersByTime(1));
    expect(texts()).toEqual([]);
  });

  it("drops the oldest entry whatever its tone", () => {
    const toast = renderToasts();
    act(() => toast.current.error("lỗi cũ"));
    for (const text of ["a", "b", "c", "d"]) act(() => toast.current.success(text));
    expect(texts()).toEqual(["a", "b", "c", "d"]);
  });

  it("leaves errors until closed and times each success by itself", () => {
    const toast = renderToasts();
    act(() => toast.current.error("Không lưu được"));
    act(() => toast.current.success("đầu"));
    act(() => vi.advanceTimersByTime(3000));
    act(() => toast.current.success("sau"));
    act(() => vi.advanceTimersByTime(2000));
    expect(texts()).toEqual(["Không lưu được", "sau"]);
    act(() => vi.advanceTimersByTime(60_000));
    expect(texts()).toEqual(["Không lưu được"]);

    const item = screen.getByRole("alert");
    expect(item.className).toBe("toast toast-error");
    expect(item.querySelector("strong")?.textContent).toBe("Lỗi");
    fireEvent.click(screen.getByRole("button", { name: "Đóng thông báo" }));
    expect(texts()).toEqual([]);
  });

  it("announces successes as status with their title, ids counting on", () => {
    const toast = renderToasts();
    act(() => toast.current.success("Đã lưu"));
    const item = screen.getByRole("status");
    expect(item.className).toBe("toast toast-success");
    expect(item.querySelector("strong")?.textContent).toBe("Thành công");
    act(() => toast.current.dismiss(1));
    act(() => toast.current.dismiss(99));
    expect(texts()).toEqual([]);
  });

  it("fails outside the provider", () => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    function Lost() {
      useToast();
      return null;
    }
    expect(() => render(<Lost />)).toThrow("ToastProvider is missing");
    quiet.mockRestore();
  });
});
