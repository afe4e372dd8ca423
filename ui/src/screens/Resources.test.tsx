import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell", () => import("../test/fakeShell"));

import { resetShell, setVersion } from "../test/fakeShell";
import ResourcesScreen from "./Resources";
import { formatAspectRatio, formatPixelSize, resourceCatalogue, stepSlide } from "./resources";

afterEach(() => {
  resetShell();
  setVersion("0.4.0");
});

describe("formatters", () => {
  it.each([
    [1717, 916, "1,717 × 916 px", "1.87:1"],
    [1983, 793, "1,983 × 793 px", "2.50:1"],
    [1254, 1254, "1,254 × 1,254 px", "1:1"],
    [1536, 1024, "1,536 × 1,024 px", "1.50:1"],
    [1024, 1536, "1,024 × 1,536 px", "1:1.50"],
    [1005, 1000, "1,005 × 1,000 px", "1:1"],
    [1000, 1020, "1,000 × 1,020 px", "1:1.02"],
  ])("%i × %i", (width, height, size, ratio) => {
    expect(formatPixelSize(width, height)).toBe(size);
    expect(formatAspectRatio(width, height)).toBe(ratio);
  });

  it.each([
    [0, -1, 5],
    [5, 1, 0],
    [2, 1, 3],
    [3, -1, 2],
  ])("from slide %i a step of %i leads to %i", (from, step, to) => {
    expect(stepSlide(from, step as 1 | -1)).toBe(to);
  });
});

const stageTitle = () => document.querySelector(".resource-stage-header h2")!.textContent;

describe("ResourcesScreen", () => {
  it("shows the version in its chip", async () => {
    render(<ResourcesScreen />);
    expect(screen.getByText("Đang đọc phiên bản...")).toBeTruthy();
    await act(async () => undefined);
    expect(screen.getByText("Phiên bản 0.4.0")).toBeTruthy();
  });

  it("says when the version cannot be read", async () => {
    setVersion(new Error("refused"));
    render(<ResourcesScreen />);
    await act(async () => undefined);
    expect(screen.getByText("Không đọc được phiên bản")).toBeTruthy();
  });

  it("wraps the carousel, keeps the slide across tabs and previews the pressed slide", async () => {
    render(<ResourcesScreen />);
    await act(async () => undefined);
    fireEvent.click(screen.getByRole("button", { name: "Mẫu trước" }));
    expect(stageTitle()).toBe("App icon");
    expect(document.querySelector(".resource-carousel-track")!.getAttribute("style")).toContain(
      "translateX(-500%)",
    );
    expect(screen.getByText("1,024 × 1,024 px · 1:1")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Mẫu tiếp theo" }));
    expect(stageTitle()).toBe("Mini banner");

    fireEvent.click(document.querySelectorAll(".resource-thumb")[2]);
    fireEvent.click(screen.getByRole("tab", { name: "Hướng dẫn" }));
    expect(screen.getByRole("tabpanel", { name: "Hướng dẫn" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Xem slide/ }));
    expect(stageTitle()).toBe("Banner vuông");

    // A slide that is not the current one opens its own image.
    const slides = document.querySelectorAll(".resource-frame-button");
    fireEvent.click(slides[4]);
    const dialog = within(document.querySelector("dialog")!);
    expect(dialog.getByRole("heading").textContent).toBe("Poster dọc");
    expect(dialog.getByText("1,024 × 1,536 px · 1:1.50")).toBeTruthy();
    fireEvent.click(dialog.getByRole("button", { name: "Đóng" }));
    expect(document.querySelector("dialog")!.open).toBe(false);
  });

  it("lists every entry with its size in the guide", () => {
    render(<ResourcesScreen />);
    fireEvent.click(screen.getByRole("button", { name: /Tìm hiểu thêm/ }));
    const rows = [...document.querySelectorAll(".resource-spec-row")].map((row) =>
      [...row.querySelectorAll(".mono")].map((cell) => cell.textContent),
    );
    expect(rows).toEqual(
      resourceCatalogue.map((e) => [formatPixelSize(e.width, e.height), formatAspectRatio(e.width, e.height)]),
    );
  });
});
