/// <reference types="vitest/config" />
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The built files are compiled into the program and served from its own
// origin, so the output must stay a page, one script, one stylesheet and
// image files: nothing inlined as data URLs, no split chunks.
export default defineConfig({
  plugins: [react()],
  base: "/",
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: false,
    sourcemap: false,
    rollupOptions: {
      output: { inlineDynamicImports: true },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    // Role queries are slow in jsdom and the machine may be busy: a test that
    // waits for nothing should still not fail on the clock.
    testTimeout: 30_000,
    // A shop seven hours ahead of UTC, so local days differ from UTC days.
    env: { TZ: "Asia/Ho_Chi_Minh" },
  },
});
