// The canvas shapes a project is made in, as the New project form, the project's shape and the
// export dialog offer them.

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

export function shapeCall(
  aspect: string,
  move: ShapeMove,
): { command: string; args: Record<string, unknown> } {
  return move === "layout"
    ? { command: "project_set_aspect", args: { aspect } }
    : { command: "project_reformat", args: { aspect, fit: move } };
}
