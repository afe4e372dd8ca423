import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

// Tests run from the UI's folder.
const file = (name: string) => `src/brand/${name}`;

// Width, height and PNG colour type (6: with alpha, 2: without) of each image.
const images: [string, number, number, number][] = [
  ["lumetra-logo.png", 768, 512, 6],
  ["lumetra-app-icon-square.png", 1024, 1024, 6],
  ["lumetra-hero-illustration-1.png", 1536, 1024, 6],
  ["lumetra-banner-ngang.png", 1983, 793, 2],
  ["lumetra-banner-vuông.png", 1254, 1254, 2],
  ["lumetra-poster-dọc.png", 1024, 1536, 2],
  ["lumetra-poster-ngang.png", 1536, 1024, 2],
  ["lumetra-minibanner.png", 1717, 916, 2],
];

describe("brand images", () => {
  it.each(images)("%s is a %i × %i PNG of colour type %i", (name, width, height, colourType) => {
    const data = readFileSync(file(name));
    const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
    const ascii = (from: number, to: number) => String.fromCharCode(...data.subarray(from, to));
    expect(ascii(1, 4)).toBe("PNG");
    expect(ascii(12, 16)).toBe("IHDR");
    expect([view.getUint32(16), view.getUint32(20), data[24], data[25]]).toEqual([
      width,
      height,
      8,
      colourType,
    ]);
  });

  it("the flat mark is a 64 × 64 SVG with its title and description", () => {
    const text = readFileSync(file("lumetra-flat-mark.svg"), "utf8");
    expect(text).toContain('viewBox="0 0 64 64"');
    expect(text).toContain("<title id=\"t\">Lumetra flat mark</title>");
    expect(text).toContain(
      "<desc id=\"d\">A simplified orange camera and package mark for small Lumetra surfaces.</desc>",
    );
  });
});
