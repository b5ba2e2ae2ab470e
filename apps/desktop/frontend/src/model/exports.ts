// Exports as the page sees them: the formats this build writes (and why the others can't be
// written here), the request sent to export_start, and the queue's state folded from the
// program's "export:job" events.
import { isObject } from "./json.js";

export interface FormatChoice {
  id: string;
  label: string;
  format: string;
  codec: string;
  extension: string;
  // Set when this build can't write the format: the reason shown beside it.
  reason?: string;
}

export const FORMATS: FormatChoice[] = [
  { id: "mp4-vp9", label: "MP4 · VP9 video, AAC sound", format: "mp4", codec: "vp9", extension: "mp4" },
  {
    id: "webm-alpha",
    label: "WebM · see-through (VP9 with alpha)",
    format: "webm",
    codec: "vp9",
    extension: "webm",
  },
  {
    id: "mp4-h264",
    label: "MP4 · H.264",
    format: "mp4",
    codec: "h264",
    extension: "mp4",
    reason: "needs a hardware H.264 encoder (VA-API, NVENC or Vulkan); this build has no software one",
  },
  {
    id: "mp4-hevc",
    label: "MP4 · HEVC",
    format: "mp4",
    codec: "hevc",
    extension: "mp4",
    reason: "needs a hardware HEVC encoder (VA-API, NVENC or Vulkan); this build has no software one",
  },
  {
    id: "mov",
    label: "MOV · ProRes",
    format: "mov",
    codec: "prores",
    extension: "mov",
    reason: "ProRes export is only on macOS",
  },
  { id: "gif", label: "GIF · animated picture, no sound", format: "gif", codec: "", extension: "gif" },
  { id: "webp", label: "WebP · animated picture, no sound", format: "webp", codec: "", extension: "webp" },
  { id: "wav", label: "WAV · sound only", format: "wav", codec: "", extension: "wav" },
  {
    id: "svg",
    label: "SVG · vector, for graphics without video",
    format: "svg",
    codec: "",
    extension: "svg",
  },
  {
    id: "lottie",
    label: "Lottie · vector animation, for graphics without video",
    format: "lottie",
    codec: "",
    extension: "json",
  },
];

export const SIZES = [
  { label: "2160p", short: 2160 },
  { label: "1080p", short: 1080 },
  { label: "720p", short: 720 },
  { label: "480p", short: 480 },
  { label: "360p", short: 360 },
  { label: "180p", short: 180 },
];
export const FRAME_RATES = [24, 25, 30, 50, 60];

export interface ExportForm {
  formatId: string;
  short: number; // pixels of the shorter side
  fps: number;
  range: "all" | "play_area";
  quality: "web" | "standard" | "high" | "max";
  name: string;
  folder: string | null; // null: the export folder of the settings
  webCopy?: boolean; // an MP4 also gets a smaller copy for uploading
  shape?: ExportShape; // another shape than the project's
}

// How the video takes another shape: the whole picture inside it, the picture covering it, or
// cropped around the recorded cursor.
export type Reframe = "fit" | "fill" | "follow_cursor";
export interface ExportShape {
  aspect: string;
  reframe: Reframe;
}

// The frame size of a project shape ("16:9", "9:16", "1:1", "4:5", "W:H") at a short side,
// both sides even.
export function frameSize(aspect: string, short: number): { width: number; height: number } {
  const m = /^(\d+):(\d+)$/.exec(aspect);
  const w = m ? Number(m[1]) : 16;
  const h = m ? Number(m[2]) : 9;
  const even = (n: number) => Math.max(2, Math.ceil(n / 2) * 2);
  return w >= h
    ? { width: even((short * w) / h), height: even(short) }
    : { width: even(short), height: even((short * h) / w) };
}

// The request export_start takes, as the dialog builds it.
export interface ExportRequest {
  name: string;
  width: number;
  height: number;
  fps: number;
  quality: ExportForm["quality"];
  codec: string;
  format: string;
  play_area_only: boolean;
  path?: string;
  web_copy?: boolean;
  aspect?: string;
  reframe?: Reframe;
}

// The request export_batch takes.
export interface BatchRequest {
  items: { short_id: string; name: string }[];
  short_side: number;
  fps: number;
  quality: ExportForm["quality"];
  codec: string;
  folder: string | null;
  folder_name: string;
}

export type BuiltRequest = { request: ExportRequest } | { error: string };
export type BuiltBatchRequest = { request: BatchRequest } | { error: string };

export function buildRequest(form: ExportForm, aspect: string): BuiltRequest {
  const choice = FORMATS.find((f) => f.id === form.formatId);
  if (!choice) return { error: "Pick a format." };
  if (choice.reason) return { error: `${choice.label} can't be written here: ${choice.reason}.` };
  const name = form.name.trim();
  if (!name) return { error: "The export needs a file name." };
  if (name.includes("/")) return { error: "A file name can't hold a slash." };
  if (form.folder !== null && !form.folder.startsWith("/")) return { error: "Pick a folder for the export." };
  const reshaped = form.shape && form.shape.aspect !== aspect ? form.shape : null;
  const { width, height } = frameSize(reshaped?.aspect ?? aspect, form.short);
  const request: ExportRequest = {
    name,
    width,
    height,
    fps: form.fps,
    quality: form.quality,
    codec: choice.codec,
    format: choice.format,
    play_area_only: form.range === "play_area",
  };
  if (form.folder !== null) request.path = `${form.folder.replace(/\/+$/, "")}/${name}.${choice.extension}`;
  if (form.webCopy && choice.format === "mp4") request.web_copy = true;
  if (reshaped) {
    request.aspect = reshaped.aspect;
    request.reframe = reshaped.reframe;
  }
  return { request };
}

// The project's shorts as the dialog offers them: id and title, in the timeline's order.
export function shortsOf(project: unknown): { id: string; title: string }[] {
  const timeline = isObject(project) && isObject(project.timeline) ? project.timeline : null;
  const list = timeline && Array.isArray(timeline.shorts) ? timeline.shorts : [];
  return list.flatMap((s, i) =>
    isObject(s) && typeof s.id === "string"
      ? [
          {
            id: s.id,
            title: typeof s.title === "string" && s.title.trim() ? s.title.trim() : `Short ${i + 1}`,
          },
        ]
      : [],
  );
}

// The batch request of export_batch for the chosen shorts, each to its own MP4 named for its
// title, into a new folder named for the export in the dialog's folder (else the export folder).
export function buildBatchRequest(
  form: ExportForm,
  shorts: { id: string; title: string }[],
): BuiltBatchRequest {
  if (!shorts.length) return { error: "Pick at least one short to export." };
  const name = form.name.trim();
  if (!name) return { error: "The export needs a file name." };
  if (form.folder !== null && !form.folder.startsWith("/")) return { error: "Pick a folder for the export." };
  const folderName = `${name} shorts`;
  return {
    request: {
      items: shorts.map((s) => ({ short_id: s.id, name: s.title })),
      short_side: form.short,
      fps: form.fps,
      quality: form.quality,
      codec: "vp9",
      folder: form.folder !== null ? `${form.folder.replace(/\/+$/, "")}/${folderName}` : null,
      folder_name: folderName,
    },
  };
}

export type JobState = "queued" | "running" | "done" | "failed" | "cancelled";

export interface ExportJob {
  id: number;
  path: string;
  state: JobState;
  done: number;
  total: number;
  fps: number;
  eta_s: number;
  // "fonts" while the fonts the project needs are fetched, before drawing starts.
  phase: string | null;
  bytes: number;
  error: string | null;
  notes: string[];
  // How many "running" reports came in (the progress bar moved that often).
  reports: number;
}

const STATES = new Set<string>(["queued", "running", "done", "failed", "cancelled"]);

function isJobState(s: string): s is JobState {
  return STATES.has(s);
}

// One "export:job" payload into the list (in queue order); anything malformed is ignored.
export function applyJobEvent(jobs: ExportJob[], payload: unknown): ExportJob[] {
  if (
    !isObject(payload) ||
    typeof payload.id !== "number" ||
    typeof payload.state !== "string" ||
    !isJobState(payload.state) ||
    typeof payload.path !== "string"
  )
    return jobs;
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  const at = jobs.findIndex((j) => j.id === payload.id);
  const before = at >= 0 ? jobs[at] : undefined;
  // A finished export stays finished: a late report can't bring it back.
  if (before && before.state !== "queued" && before.state !== "running") return jobs;
  const job: ExportJob = {
    id: payload.id,
    path: payload.path,
    state: payload.state,
    done: num(payload.done),
    total: num(payload.total),
    fps: num(payload.fps),
    eta_s: num(payload.eta_s),
    phase: typeof payload.phase === "string" ? payload.phase : null,
    bytes: num(payload.bytes),
    error: typeof payload.error === "string" ? payload.error : null,
    notes: Array.isArray(payload.notes)
      ? payload.notes.filter((n): n is string => typeof n === "string")
      : [],
    reports: (before?.reports ?? 0) + (payload.state === "running" ? 1 : 0),
  };
  if (at < 0) return [...jobs, job];
  const out = jobs.slice();
  out[at] = job;
  return out;
}

export function fraction(job: ExportJob): number {
  if (job.state === "done") return 1;
  return job.total > 0 ? Math.min(1, job.done / job.total) : 0;
}

export function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function folderOf(path: string): string {
  const i = path.lastIndexOf("/");
  return i > 0 ? path.slice(0, i) : "/";
}

export function jobLine(job: ExportJob): string {
  switch (job.state) {
    case "queued":
      return "Waiting";
    case "running":
      if (job.phase === "fonts")
        return job.total > 0
          ? `Getting fonts · ${formatBytes(job.done)} of ${formatBytes(job.total)}`
          : "Getting fonts";
      return job.total > 0
        ? `${job.done} / ${job.total} frames${job.eta_s > 0 ? ` · ${Math.ceil(job.eta_s)} s left` : ""}`
        : "Starting";
    case "done":
      return `Done · ${formatBytes(job.bytes)}`;
    case "failed":
      return `Failed: ${job.error ?? "no reason given"}`;
    case "cancelled":
      return "Cancelled";
  }
}

export function formatBytes(n: number): string {
  if (n >= 1e9) return `${(n / 1e9).toFixed(1)} GB`;
  if (n >= 1e6) return `${(n / 1e6).toFixed(1)} MB`;
  if (n >= 1e3) return `${Math.round(n / 1e3)} kB`;
  return `${n} B`;
}
