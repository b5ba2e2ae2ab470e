// Zoom blocks as the timeline places them: where a new one goes, and the range a drag of one
// (its body or an edge) gives. Times are microseconds.
import type { LaneRow } from "./timeline.js";
import type { Span } from "./play-area.js";

export const ZOOM_LENGTH = 2_000_000; // a new block at the playhead lasts this long when it can
export const ZOOM_SHORTEST = 300_000; // no drag makes a block shorter than this

// The tracks whose media clips are pictures the camera can zoom into.
const PICTURE_TRACKS = new Set(["screen", "camera", "broll", "images"]);

// The picture under the playhead: the topmost media clip of a picture track that holds it.
export function pictureAt(rows: LaneRow[], t: number): { start: number; end: number; id: string } | null {
  let found: { start: number; end: number; id: string } | null = null;
  for (const lane of rows) {
    if (!PICTURE_TRACKS.has(lane.track) || lane.hidden) continue;
    for (const c of lane.clips)
      if (c.mediaId && c.start <= t && t < c.start + c.duration)
        found = { start: c.start, end: c.start + c.duration, id: c.id };
  }
  return found;
}

// Where a new zoom goes: over the play area when the playhead is inside it (the range the
// person chose with I and O), else from the playhead for two seconds, kept inside the picture
// under it (or the video) and slid back when the playhead is near its end. None when the video
// is empty.
export function zoomRangeToAdd(
  rows: LaneRow[],
  area: Span | null,
  playhead: number,
  videoEnd: number,
): Span | null {
  if (videoEnd <= 0) return null;
  const t = Math.min(Math.max(0, Math.round(playhead)), videoEnd);
  if (area && area.start <= t && t <= area.end && area.end > area.start) return { ...area };
  const picture = pictureAt(rows, Math.min(t, videoEnd - 1));
  const lo = picture ? picture.start : 0;
  const hi = picture ? picture.end : videoEnd;
  const length = Math.min(ZOOM_LENGTH, hi - lo);
  const start = Math.max(lo, Math.min(t, hi - length));
  return length > 0 ? { start, end: start + length } : null;
}

export type ZoomGrip = "body" | "start" | "end";

// The range after a drag of `dt` by the body (both edges) or one edge, held to the video and
// to the shortest length.
export function draggedRange(range: Span, grip: ZoomGrip, dt: number, videoEnd: number): Span {
  const length = range.end - range.start;
  const limit = Math.max(videoEnd, range.end);
  if (grip === "body") {
    const start = Math.round(Math.min(Math.max(0, range.start + dt), limit - length));
    return { start, end: start + length };
  }
  if (grip === "start") {
    const start = Math.round(Math.min(Math.max(0, range.start + dt), range.end - ZOOM_SHORTEST));
    return { start: Math.max(0, start), end: range.end };
  }
  const end = Math.round(Math.max(Math.min(limit, range.end + dt), range.start + ZOOM_SHORTEST));
  return { start: range.start, end };
}

// Which part of a block of `width` pixels a point `x` pixels into it grabs: the edges are
// the outer 5 pixels (less on a narrow block, which is mostly body).
export function gripAt(x: number, width: number): ZoomGrip {
  const edge = Math.min(5, width / 4);
  if (x <= edge) return "start";
  if (x >= width - edge) return "end";
  return "body";
}

// The strengths the timeline offers for a block, with the one it has among them.
export function strengthChoices(current: number): number[] {
  const base = [1.25, 1.5, 1.8, 2, 2.5, 3, 4];
  const rounded = Math.round(current * 100) / 100;
  return base.includes(rounded) ? base : [...base, rounded].sort((a, b) => a - b);
}
