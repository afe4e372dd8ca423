import { describe, expect, it } from "vitest";

// The UI's folders from top to bottom. A file may import from its own folder
// and from the folders below it, never from one above: the frame shows the
// screens, the screens use the state and the shared components, and these
// know nothing of who shows them.
const LAYERS = ["frame", "screens", "state", "components", "api"] as const;

// Every source file of the UI, tests included, as text, keyed "./folder/file".
const sources = import.meta.glob<string>(["./**/*.ts", "./**/*.tsx"], {
  query: "?raw",
  import: "default",
  eager: true,
});

/** The folder under src/ that a relative import written in `file` lands in. */
function targetFolder(file: string, specifier: string): string | null {
  if (!specifier.startsWith(".")) return null;
  const resolved = new URL(specifier, new URL(file, "file:///src/")).pathname;
  const parts = resolved.replace(/^\/src\//, "").split("/");
  return parts.length > 1 ? parts[0] : null;
}

function folderOf(file: string): string | null {
  const parts = file.replace(/^\.\//, "").split("/");
  return parts.length > 1 ? parts[0] : null;
}

/** Modules named by import and export statements, dynamic imports and module mocks. */
function importedSpecifiers(text: string): string[] {
  const found: string[] = [];
  const patterns = [/\bfrom\s+["']([^"']+)["']/g, /\bimport\s*\(?\s*["']([^"']+)["']/g, /\bvi\.mock\(\s*["']([^"']+)["']/g];
  for (const pattern of patterns) {
    for (const match of text.matchAll(pattern)) found.push(match[1]);
  }
  return found;
}

function upwardImports(files: Readonly<Record<string, string>>): string[] {
  const rank = new Map<string, number>(LAYERS.map((folder, index) => [folder, index]));
  const faults: string[] = [];
  for (const [file, text] of Object.entries(files)) {
    const own = rank.get(folderOf(file) ?? "");
    if (own === undefined) continue;
    for (const specifier of importedSpecifiers(text)) {
      const target = rank.get(targetFolder(file, specifier) ?? "");
      if (target !== undefined && target < own) faults.push(`${file} imports ${specifier}`);
    }
  }
  return faults.sort();
}

describe("UI folder layers", () => {
  it("no file imports from a folder above its own", () => {
    expect(Object.keys(sources).length).toBeGreaterThan(20);
    expect(upwardImports(sources)).toEqual([]);
  });

  it.each([
    ["./screens/Settings.tsx", 'import { useToast } from "../frame/Toast";'],
    ["./screens/settings/Save.tsx", 'import { useToast } from "../../frame/Toast";'],
    ["./screens/Employees.test.tsx", 'vi.mock("../frame/Toast", () => ({}));'],
    ["./components/Modal.tsx", 'import type { AppState } from "../state/AppState";'],
    ["./state/AppState.tsx", 'const screen = await import("../screens/Login");'],
    ["./api/commands.ts", 'export { pages } from "../frame/pages";'],
  ])("catches %s reaching up: %s", (file, line) => {
    expect(upwardImports({ [file]: line })).toEqual([`${file} imports ${line.match(/["']([^"']+)["']/)![1]}`]);
  });

  it.each([
    ["./frame/AppShell.tsx", 'import SettingsScreen from "../screens/Settings";'],
    ["./screens/settings/Save.tsx", 'import { commandApi } from "../../api/commands";'],
    ["./screens/Recording.tsx", 'import "./Recording.css";'],
    ["./App.tsx", 'import { AppShell } from "./frame/AppShell";'],
  ])("lets %s import downwards or sideways: %s", (file, line) => {
    expect(upwardImports({ [file]: line })).toEqual([]);
  });
});
