// The canvas shapes a project is made in, as the New project form, the project's shape and the
// export dialog offer them.
import type { EditCallJson } from "./edit-call.js";

export interface Shape {
  aspect: string;
  name: string;
  use: string;
}

export const SHAPES: Shape[] = [
  { aspect: "16:9", name: "Wide", use: "YouTube, screens, slides" },
  { aspect: "9:16", name: "Vertical", use: "Reels, TikTok, Shorts, Stories" },
  { aspect: "1:1", name: "Square", use: "Feed posts" },
  { aspect: "4:5", name: "Portrait", use: "Tall feed posts" },
];

// The project's shape as its text ("16:9" when it has none that reads).
export function aspectOf(p: { aspect?: unknown } | null | undefined): string {
  const a = p && typeof p.aspect === "string" ? p.aspect : "";
  return /^\d+:\d+$/.test(a) ? a : "16:9";
}

// The shape's name for a person: "Vertical 9:16", or the sides alone for a shape of its own.
export function shapeLabel(aspect: string): string {
  const s = SHAPES.find((x) => x.aspect === aspect);
  return s ? `${s.name} ${s.aspect}` : aspect;
}

// A small frame of the shape, its longer side `size` long.
export function shapeBox(aspect: string, size: number): { width: number; height: number } {
  const m = /^(\d+):(\d+)$/.exec(aspect);
  const w = m ? Number(m[1]) : 16;
  const h = m ? Number(m[2]) : 9;
  if (!(w > 0 && h > 0)) return { width: size, height: Math.round((size * 9) / 16) };
  return w >= h
    ? { width: size, height: Math.round((size * h) / w) }
    : { width: Math.round((size * w) / h), height: size };
}

// How a project's layers follow a new shape: laid out again where the catalogue made them, or
// every layer refitted around the centre (fit keeps the whole design, fill covers the canvas).
export type ShapeMove = "layout" | "fit" | "fill";

export function shapeCall(aspect: string, move: ShapeMove): EditCallJson {
  return move === "layout"
    ? { command: "project_set_aspect", args: { aspect } }
    : { command: "project_reformat", args: { aspect, fit: move } };
}

// The pictures and footage that cover the whole canvas (media clips of the screen, B-roll and
// picture tracks): laid out again for another shape, each keeps its whole picture, with bars,
// instead of being cropped to the new canvas. Footage fits by the clip's fit (inside its box
// unless told otherwise), a picture by its look (covering its box unless told otherwise).
const WHOLE_PICTURE_TRACKS = new Set(["screen", "broll", "images"]);

export function wholePictureCalls(p: unknown): EditCallJson[] {
  const o = p && typeof p === "object" ? (p as Record<string, unknown>) : {};
  const t = o.timeline && typeof o.timeline === "object" ? (o.timeline as Record<string, unknown>) : {};
  const clips = Array.isArray(t.clips) ? t.clips : [];
  const media = Array.isArray(o.media) ? o.media : [];
  const kind = new Map<unknown, unknown>(
    media.filter((m) => m && typeof m === "object").map((m) => [m.id, m.kind] as [unknown, unknown]),
  );
  const footage: string[] = [];
  const plain: string[] = [];
  const looked: string[] = [];
  for (const c of clips) {
    if (!c || typeof c !== "object" || !WHOLE_PICTURE_TRACKS.has(c.track)) continue;
    const tr = c.transform ?? {};
    const full =
      (tr.x ?? 0) <= 0.001 && (tr.y ?? 0) <= 0.001 && (tr.width ?? 1) >= 0.999 && (tr.height ?? 1) >= 0.999;
    if (!full) continue;
    const k = kind.get(c.media_id);
    if (k === "video" && c.content == null) {
      if (c.fit != null && c.fit.mode !== "contain") footage.push(String(c.id));
    } else if (k === "image") {
      if (c.content == null) plain.push(String(c.id));
      else if (c.content.type === "image" && c.content.fit !== "contain") looked.push(String(c.id));
    }
  }
  const calls: EditCallJson[] = [];
  if (footage.length)
    calls.push({ command: "clip_modify", args: { clip_ids: footage, fit: { mode: "contain", x: 0, y: 0 } } });
  if (plain.length)
    calls.push({
      command: "clip_modify",
      args: { clip_ids: plain, content: { type: "image", fit: "contain" } },
    });
  if (looked.length)
    calls.push({ command: "clip_modify", args: { clip_ids: looked, style: { fit: "contain" } } });
  return calls;
}
