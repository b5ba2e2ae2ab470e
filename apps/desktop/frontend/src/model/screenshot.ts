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

// The plate's looks: its own colour or gradient, the picture's corners and shadow, the tilt and
// the device the picture sits in.
export interface ShotPlate {
  corners: number;
  shadow: number;
  // A picture behind everything: a built-in background's id or a file, and its blur.
  image: string | null;
  file: string | null;
  blur: number;
  tilt: { x: number; y: number } | null;
  gradient: { from: string; to: string; angle: number } | null;
  device: { kind: string; finish: string } | null;
}

export interface ShotView {
  width: number | null;
  // Where the shown part of the picture, the device's screen and body land on the canvas
  // (canvas units), and the plate zoom.
  layout: { picture: Box; screen: Box | null; body: Box | null; zoom: number } | null;
  plate: ShotPlate;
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
  typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

function readMark(v: unknown): ShotMark | null {
  const m = obj(v);
  if (typeof m.id !== "string" || typeof m.kind !== "string") return null;
  return {
    id: m.id,
    kind: m.kind,
    color: typeof m.color === "string" ? m.color : "#ff3b30",
    width: num(m.width, 4),
    x1: num(m.x1),
    y1: num(m.y1),
    x2: num(m.x2),
    y2: num(m.y2),
    text: typeof m.text === "string" ? m.text : null,
    n: typeof m.n === "number" ? m.n : null,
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
  const box = (v: unknown): Box | null => {
    const b = obj(v);
    return typeof b.w === "number" && b.w > 0 && typeof b.h === "number" && b.h > 0
      ? { x: num(b.x), y: num(b.y), w: num(b.w), h: num(b.h) }
      : null;
  };
  const pictureBox = box(pbox);
  const layout = pictureBox
    ? {
        picture: pictureBox,
        screen: box(out.screen),
        body: box(out.body),
        zoom: Math.max(1, num(out.zoom, 1)),
      }
    : null;
  const tilt = obj(backdrop.tilt);
  const gradient = obj(backdrop.gradient);
  const device = obj(backdrop.device);
  const plate: ShotPlate = {
    corners: Math.max(0, num(backdrop.corners, 10)),
    shadow: Math.min(100, Math.max(0, num(backdrop.shadow, 0))),
    image: typeof backdrop.image === "string" ? backdrop.image : null,
    file: typeof backdrop.file === "string" ? backdrop.file : null,
    blur: Math.min(40, Math.max(0, num(backdrop.blur, 0))),
    tilt:
      typeof tilt.x === "number" || typeof tilt.y === "number" ? { x: num(tilt.x), y: num(tilt.y) } : null,
    gradient:
      typeof gradient.from === "string" && typeof gradient.to === "string"
        ? { from: gradient.from, to: gradient.to, angle: num(gradient.angle) }
        : null,
    device:
      typeof device.kind === "string"
        ? { kind: device.kind, finish: typeof device.finish === "string" ? device.finish : "dark" }
        : null,
  };
  return {
    width: typeof view.width === "number" ? view.width : null,
    layout,
    plate,
    height: typeof view.height === "number" ? view.height : null,
    picture:
      typeof pic.width === "number" && typeof pic.height === "number"
        ? { width: pic.width, height: pic.height }
        : null,
    marks: Array.isArray(doc.marks) ? doc.marks.flatMap((m) => readMark(m) ?? []) : [],
    crop:
      typeof crop.w === "number" ? { x: num(crop.x), y: num(crop.y), w: num(crop.w), h: num(crop.h) } : null,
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

// A built-in background's pixels as the program sends them: width and height (32-bit, little
// end first), then RGBA rows; none when the block is short.
export function readPixelBlock(
  block: ArrayBuffer,
): { width: number; height: number; rgba: Uint8ClampedArray<ArrayBuffer> } | null {
  if (block.byteLength < 8) return null;
  const dv = new DataView(block);
  const width = dv.getUint32(0, true),
    height = dv.getUint32(4, true);
  if (width === 0 || height === 0 || block.byteLength < 8 + width * height * 4) return null;
  return { width, height, rgba: new Uint8ClampedArray(block, 8, width * height * 4) };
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
  // Canvas units to canvas pixels (the plate zoom and export scale).
  unit: number;
  // The tilt as a canvas transform [a, b, c, d, e, f]; none when the plate isn't tilted.
  tilt: [number, number, number, number, number, number] | null;
}

// The tilt as the plate draws it: a turn about the vertical axis (x) and a lean (y), each shown
// by shortening the picture along one axis and shearing it along the other, about the centre of
// what tilts (the device's body, else the picture).
export function tiltMatrix(
  tilt: { x: number; y: number },
  cx: number,
  cy: number,
): [number, number, number, number, number, number] {
  const tx = (tilt.x * Math.PI) / 180,
    ty = (tilt.y * Math.PI) / 180;
  const a = Math.cos(tx),
    b = Math.sin(tx) * 0.25,
    c = -Math.sin(ty) * 0.25,
    d = Math.cos(ty);
  return [a, b, c, d, cx - a * cx - c * cy, cy - b * cx - d * cy];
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
    const round = view.layout.body ?? pic;
    const tilt =
      view.plate.tilt && (view.plate.tilt.x !== 0 || view.plate.tilt.y !== 0)
        ? tiltMatrix(view.plate.tilt, (round.x + round.w / 2) * k, (round.y + round.h / 2) * k)
        : null;
    return {
      width,
      height,
      scale: (pic.w / source.w) * k,
      x: pic.x * k,
      y: pic.y * k,
      source,
      unit: k,
      tilt,
    };
  }
  const scale = Math.min(width / source.w, height / source.h);
  return {
    width,
    height,
    scale,
    x: Math.round((width - source.w * scale) / 2),
    y: Math.round((height - source.h * scale) / 2),
    source,
    unit: 1,
    tilt: null,
  };
}

// A point of the picture on the canvas before the tilt (the plate draws the picture and its
// marks through the tilt), and a point seen on the canvas back on the picture.
export function toCanvas(plan: CanvasPlan, x: number, y: number): [number, number] {
  return [plan.x + (x - plan.source.x) * plan.scale, plan.y + (y - plan.source.y) * plan.scale];
}
export function toPicture(plan: CanvasPlan, x: number, y: number): [number, number] {
  if (plan.tilt) {
    const [a, b, c, d, e, f] = plan.tilt;
    const det = a * d - b * c,
      px = x - e,
      py = y - f;
    x = (d * px - c * py) / det;
    y = (a * py - b * px) / det;
  }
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
