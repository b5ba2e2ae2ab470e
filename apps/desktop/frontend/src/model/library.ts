// The projects library as the start page shows it.
import { isObject, type JsonObject } from "./json.js";

export interface ProjectEntry {
  path: string;
  id: string;
  title: string;
  modified_ms: number;
  created_ms: number;
  duration_us: number;
  clip_count: number;
  size_bytes: number;
  cover: string | null;
  cover_ms: number;
  recorded: boolean;
  missing_media: number;
  brand: string | null;
}

export interface LibraryListing {
  folder: string;
  projects: ProjectEntry[];
  open: string | null;
}

// The program lists newest first already; the page keeps that order after its own changes
// (a rename or a copy) without asking again. Equal times keep their order.
export function newestFirst(projects: ProjectEntry[]): ProjectEntry[] {
  return projects
    .map((p, i) => [p, i] as const)
    .sort((a, b) => b[0].modified_ms - a[0].modified_ms || a[1] - b[1])
    .map(([p]) => p);
}

export function readListing(v: unknown): LibraryListing {
  if (!isObject(v) || !Array.isArray(v.projects)) throw new Error("The library listing is malformed.");
  return {
    folder: typeof v.folder === "string" ? v.folder : "",
    projects: (v.projects.filter(isObject) as JsonObject[]).map((p) => p as unknown as ProjectEntry),
    open: typeof v.open === "string" ? v.open : null,
  };
}

// Local files reach the page through the asset scheme. Each name of the path is
// percent-encoded on its own: the program refuses encoded separators.
export function assetUrl(path: string): string {
  const names = path.split("/").filter((n, i) => i > 0 || n !== "");
  return "asset://localhost/" + names.map(encodeURIComponent).join("/");
}

// A cover changes on disk under the same name: its time stamp makes the address new.
export function coverUrl(p: ProjectEntry): string | null {
  return p.cover ? `${assetUrl(p.cover)}?v=${p.cover_ms}` : null;
}

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  const units = ["KB", "MB", "GB", "TB"];
  let v = n / 1024;
  let u = 0;
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024;
    u++;
  }
  return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[u]}`;
}

export function formatDuration(us: number): string {
  const s = Math.max(0, Math.round(us / 1_000_000));
  const m = Math.floor(s / 60);
  const h = Math.floor(m / 60);
  const two = (x: number) => String(x).padStart(2, "0");
  return h > 0 ? `${h}:${two(m % 60)}:${two(s % 60)}` : `${m}:${two(s % 60)}`;
}

// "just now", "5 min ago", "3 h ago", "yesterday", else the date.
export function formatWhen(ms: number, now: number): string {
  const d = Math.max(0, now - ms);
  if (d < 60_000) return "just now";
  if (d < 3_600_000) return `${Math.floor(d / 60_000)} min ago`;
  if (d < 86_400_000) return `${Math.floor(d / 3_600_000)} h ago`;
  if (d < 2 * 86_400_000) return "yesterday";
  const date = new Date(ms);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

// The package folder's name without ".quillmont".
export function packageName(path: string): string {
  const base = path.replace(/\/+$/, "").split("/").pop() ?? path;
  return base.replace(/\.quillmont$/, "");
}
