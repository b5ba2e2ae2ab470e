// The screenshot editor's pure parts: the program's view of a picture's edits as the page reads
// it, where the picture and each mark land on the exported canvas, the export request's headers,
// and the editor's address.

export interface ShotMark {
  id: string;
  kind: string;
  color: string;
  width: number;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  text?: string | null;
  n?: number | null;
  style?: string | null;
  points?: [number, number][] | null;
}

export interface ShotExportSettings {
  format: string;
  quality: number;
  lossless: boolean;
  optimize: boolean;
  scale: number;
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ShotView {
  width: number | null;
  // Where the shown part of the picture lands on the canvas, and the plate zoom.
  layout: { picture: Box; zoom: number } | null;
  height: number | null;
  picture: { width: number; height: number } | null;
  marks: ShotMark[];
  crop: { x: number; y: number; w: number; h: number } | null;
  backdrop: string;
  color: string | null;
  exportSettings: ShotExportSettings;
  canUndo: boolean;
  canRedo: boolean;
}

const num = (v: unknown, d = 0): number => (typeof v === "number" && Number.isFinite(v) ? v : d);
const obj = (v: unknown): Record<string, unknown> =>
  (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

function readMark(v: unknown): ShotMark | null {
  const m = obj(v);
  if (typeof m.id !== "string" || typeof m.kind !== "string") return null;
  return {
    id: m.id, kind: m.kind, color: typeof m.color === "string" ? m.color : "#ff3b30", width: num(m.width, 4),
    x1: num(m.x1), y1: num(m.y1), x2: num(m.x2), y2: num(m.y2),
    text: typeof m.text === "string" ? m.text : null, n: typeof m.n === "number" ? m.n : null,
    style: typeof m.style === "string" ? m.style : null,
    points: Array.isArray(m.points) ? (m.points as [number, number][]) : null,
  };
}

// The program's view ({"width", "height", "doc", "picture", "output", "can_undo", "can_redo"}).
export function readShotView(v: unknown): ShotView {
  const view = obj(v);
  const doc = obj(view.doc);
  const pic = obj(view.picture);
  const crop = obj(doc.crop);
  const backdrop = obj(doc.backdrop);
  const ex = obj(doc.export);
  const out = obj(view.output);
  const pbox = obj(out.picture);
  const layout = typeof pbox.w === "number" && pbox.w > 0 && typeof pbox.h === "number" && pbox.h > 0
    ? { picture: { x: num(pbox.x), y: num(pbox.y), w: num(pbox.w), h: num(pbox.h) }, zoom: Math.max(1, num(out.zoom, 1)) }
    : null;
  return {
    width: typeof view.width === "number" ? view.width : null,
    layout,
    height: typeof view.height === "number" ? view.height : null,
    picture: typeof pic.width === "number" && typeof pic.height === "number"
      ? { width: pic.width, height: pic.height } : null,
    marks: Array.isArray(doc.marks) ? doc.marks.flatMap((m) => readMark(m) ?? []) : [],
    crop: typeof crop.w === "number" ? { x: num(crop.x), y: num(crop.y), w: num(crop.w), h: num(crop.h) } : null,
    backdrop: typeof backdrop.preset === "string" ? backdrop.preset : "none",
    color: typeof backdrop.color === "string" ? backdrop.color : null,
    exportSettings: {
      format: typeof ex.format === "string" ? ex.format : "png",
      quality: num(ex.quality, 90),
      lossless: ex.lossless !== false,
      optimize: ex.optimize !== false,
      scale: Math.max(1, num(ex.scale, 1)),
    },
    canUndo: view.can_undo === true,
    canRedo: view.can_redo === true,
  };
}

// Where the picture's shown part lands on the exported canvas: the canvas size, the scale from
// picture pixels and the offset of the shown part's top-left corner.
export interface CanvasPlan {
  width: number;
  height: number;
  scale: number;
  x: number;
  y: number;
  source: { x: number; y: number; w: number; h: number };
}

export function canvasPlan(view: ShotView): CanvasPlan | null {
  if (!view.picture) return null;
  const source = view.crop ?? { x: 0, y: 0, w: view.picture.width, h: view.picture.height };
  const width = view.width ?? Math.round(source.w * view.exportSettings.scale);
  const height = view.height ?? Math.round(source.h * view.exportSettings.scale);
  // Where the program's layout puts it (canvas units times the plate zoom and export scale);
  // without a layout it fills the canvas.
  if (view.layout) {
    const k = view.layout.zoom * view.exportSettings.scale;
    const pic = view.layout.picture;
    return { width, height, scale: (pic.w / source.w) * k, x: pic.x * k, y: pic.y * k, source };
  }
  const scale = Math.min(width / source.w, height / source.h);
  return {
    width, height, scale,
    x: Math.round((width - source.w * scale) / 2), y: Math.round((height - source.h * scale) / 2),
    source,
  };
}

// A point of the picture on the canvas, and back.
export function toCanvas(plan: CanvasPlan, x: number, y: number): [number, number] {
  return [plan.x + (x - plan.source.x) * plan.scale, plan.y + (y - plan.source.y) * plan.scale];
}
export function toPicture(plan: CanvasPlan, x: number, y: number): [number, number] {
  return [(x - plan.x) / plan.scale + plan.source.x, (y - plan.y) / plan.scale + plan.source.y];
}

// The export request's headers: the source's path percent-encoded (so any name travels as
// visible ASCII) and the document's export settings.
export function exportHeaders(source: string, settings: ShotExportSettings): Record<string, string> {
  return {
    "Content-Type": "image/png",
    "x-source": encodeURIComponent(source),
    "x-format": settings.format,
    "x-quality": String(settings.quality),
    "x-lossless": settings.lossless ? "1" : "0",
    "x-optimize": settings.optimize ? "1" : "0",
  };
}

// The tools of the editor's bar: the mark each adds, its label and its undo step's name.
export const shotTools = [
  { kind: "rect", label: "Box", step: "Add box" },
  { kind: "arrow", label: "Arrow", step: "Add arrow" },
  { kind: "highlight", label: "Highlight", step: "Add highlight" },
  { kind: "redact", label: "Redact", step: "Add redaction" },
  { kind: "step", label: "Step", step: "Add step" },
] as const;
export type ShotTool = (typeof shotTools)[number]["kind"];

// A drag shorter than this many picture pixels each way places a mark of a standard size.
export function dragBox(x1: number, y1: number, x2: number, y2: number, least = 4) {
  if (Math.abs(x2 - x1) < least && Math.abs(y2 - y1) < least) return { x1, y1, x2: x1 + 80, y2: y1 + 50 };
  return { x1, y1, x2, y2 };
}
