// The one Node routine the UI's tests use to read files of the repository
// (the UI itself is typed for the browser only).
declare module "node:fs" {
  export function readFileSync(path: string): Uint8Array;
  export function readFileSync(path: string, encoding: "utf8"): string;
}
