// The spans the timeline's ruler marks: the project's play area (the span play loops over and an
// export may keep to, as the player's I and O keys and the export dialog's range fields set it)
// and the zoom blocks. Times are microseconds.
import { isObject } from "./json.js";
import { formatTime } from "./timeline.js";

export interface Span {
  start: number;
  end: number;
}

export function playAreaOf(project: unknown): Span | null {
  const t = isObject(project) && isObject(project.timeline) ? project.timeline : null;
  const a = t && isObject(t.play_area) ? t.play_area : null;
  if (!a || typeof a.start !== "number" || typeof a.end !== "number") return null;
  return { start: a.start, end: a.end };
}

// The area after I (its start) or O (its end) at `t` on a timeline ending at `end`: the other
// edge is kept where it still leaves a span, else it goes to the timeline's edge. None when no
// span is left (a mark at the timeline's very start or end, or an empty timeline).
export function markedArea(area: Span | null, mark: "in" | "out", t: number, end: number): Span | null {
  const at = Math.round(Math.min(Math.max(t, 0), end));
  const span =
    mark === "in"
      ? { start: at, end: area && area.end > at ? Math.min(area.end, end) : end }
      : { start: area && area.start < at ? Math.max(area.start, 0) : 0, end: at };
  return span.start < span.end ? span : null;
}

// A time as a person types it: "20" or "20.5" seconds, "1:05" or "1:05.25", "1:02:03".
export function parseTime(text: string): number | null {
  const parts = text.trim().split(":");
  if (parts.length > 3 || parts.some((p) => !/^\d+(\.\d*)?$/.test(p))) return null;
  if (parts.slice(0, -1).some((p) => p.includes("."))) return null;
  const seconds = parts.reduce((total, p) => total * 60 + Number(p), 0);
  return Number.isFinite(seconds) ? Math.round(seconds * 1e6) : null;
}

// The span typed into the range fields, checked against the timeline's end.
export function typedArea(from: string, to: string, end: number): { span: Span } | { error: string } {
  const start = parseTime(from);
  const stop = parseTime(to);
  if (start === null || stop === null) return { error: "Write the range's times as 1:05 or 65 (seconds)." };
  if (stop <= start) return { error: "The range must end after it starts." };
  if (stop > end) return { error: `The video ends at ${formatTime(end)}: end the range there or before.` };
  return { span: { start, end: stop } };
}

export function spanText(s: Span): string {
  return `${formatTime(s.start)}–${formatTime(s.end)} (${formatTime(s.end - s.start)})`;
}

// The timeline's zoom blocks as the ruler marks them.
export interface ZoomMark {
  id: string;
  start: number;
  end: number;
  strength: number;
}

export function zoomMarks(p: unknown): ZoomMark[] {
  const t = isObject(p) && isObject(p.timeline) ? p.timeline : null;
  const list = t && Array.isArray(t.zooms) ? t.zooms : [];
  return list.flatMap((z) => {
    const r = isObject(z) && isObject(z.range) ? z.range : null;
    if (!isObject(z) || !r || typeof r.start !== "number" || typeof r.end !== "number") return [];
    return [{ id: String(z.id), start: r.start, end: r.end, strength: Number(z.strength ?? 1) }];
  });
}
