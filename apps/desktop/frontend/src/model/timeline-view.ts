// The timeline's geometry and gestures, apart from drawing: where a lane and a clip sit on the
// canvas, what a pointer is over, where a drag lands once snapped, and the one edit command a
// finished gesture sends. Times are microseconds; x and y are CSS pixels of the clip area.
import type { EditCallJson } from "./edit-call.js";
import type { ClipRow, LaneRow } from "./timeline.js";

export const RULER_HEIGHT = 24;
export const LANE_HEIGHT = 40;
export const EDGE_GRAB = 6; // pixels either side of a clip's end that start a trim
export const SNAP_PIXELS = 8;
export const MIN_CLIP_US = 1000 * 100; // a trim never leaves less than 0.1 s

export interface View {
  pxPerSecond: number; // zoom
  scrollUs: number; // time at the left edge
  scrollY: number; // pixels scrolled down the lanes
}

export const ZOOM_MIN = 2;
export const ZOOM_MAX = 2000;

export function xOf(view: View, us: number): number {
  return ((us - view.scrollUs) / 1e6) * view.pxPerSecond;
}

export function timeAt(view: View, x: number): number {
  return view.scrollUs + (x / view.pxPerSecond) * 1e6;
}

export function laneTop(view: View, index: number): number {
  return RULER_HEIGHT + index * LANE_HEIGHT - view.scrollY;
}

// The lane under a y, or the index one past the last lane (a new lane) below them, or null above.
export function laneAt(view: View, y: number, laneCount: number): number | null {
  if (y < RULER_HEIGHT) return null;
  const i = Math.floor((y - RULER_HEIGHT + view.scrollY) / LANE_HEIGHT);
  return Math.min(Math.max(i, 0), laneCount);
}

// Zooms about a pixel: the time under `x` stays under it.
export function zoomAbout(view: View, factor: number, x: number): View {
  const px = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, view.pxPerSecond * factor));
  const t = timeAt(view, x);
  return { ...view, pxPerSecond: px, scrollUs: Math.max(0, t - (x / px) * 1e6) };
}

export function scrollBy(view: View, dx: number, dy: number, maxScrollY: number): View {
  return {
    ...view,
    scrollUs: Math.max(0, view.scrollUs + (dx / view.pxPerSecond) * 1e6),
    scrollY: Math.min(Math.max(0, view.scrollY + dy), Math.max(0, maxScrollY)),
  };
}

// The view held so the project's end comes no further left than the middle of the canvas: room
// after the end to drop a clip, never a screen of nothing.
export function clampScroll(view: View, endUs: number, widthPx: number): View {
  const most = Math.max(0, endUs - (widthPx / view.pxPerSecond / 2) * 1e6);
  return view.scrollUs > most ? { ...view, scrollUs: most } : view;
}

// The view paged on so that a moving playhead stays in sight: once it leaves the canvas, the
// view starts a little before it. A playhead that moves on out of sight of a view the person
// scrolled elsewhere leaves that view alone; a jump of a canvas or more (a seek) is shown.
export function followPlayhead(view: View, from: number, t: number, widthPx: number): View {
  const span = (widthPx / view.pxPerSecond) * 1e6;
  const inSight = (u: number) => u >= view.scrollUs && u <= view.scrollUs + span;
  if (!(span > 0) || inSight(t)) return view;
  if (!inSight(from) && Math.abs(t - from) < span) return view;
  return { ...view, scrollUs: Math.max(0, t - span * 0.1) };
}

export type Zone = "body" | "start" | "end";

export interface Hit {
  lane: number;
  clip: ClipRow;
  zone: Zone;
}

// The clip under a point. Short clips keep a body to grab: the trim handles shrink with them.
export function hitTest(view: View, lanes: LaneRow[], x: number, y: number): Hit | null {
  const lane = laneAt(view, y, lanes.length);
  if (lane === null || lane >= lanes.length) return null;
  const clips = lanes[lane].clips;
  for (let i = clips.length - 1; i >= 0; i--) {
    const c = clips[i];
    const x0 = xOf(view, c.start);
    const x1 = xOf(view, c.start + c.duration);
    if (x < x0 || x > x1) continue;
    const grab = Math.min(EDGE_GRAB, (x1 - x0) / 4);
    const zone: Zone = x - x0 <= grab ? "start" : x1 - x <= grab ? "end" : "body";
    return { lane, clip: c, zone };
  }
  return null;
}

// Every time a dragged edge may snap to: the playhead, markers, and the edges of clips that are
// not being dragged.
export function snapTargets(
  lanes: LaneRow[],
  playhead: number,
  markers: number[],
  moving: Set<string>,
): number[] {
  const out = [0, playhead, ...markers];
  for (const l of lanes) {
    for (const c of l.clips) {
      if (moving.has(c.id)) continue;
      out.push(c.start, c.start + c.duration);
    }
  }
  return out;
}

export interface Snap {
  shift: number; // added to the dragged times
  at: number | null; // where the snap line is drawn
}

// The nearest target to any of the dragged edges, within the snap distance.
export function snap(edges: number[], targets: number[], thresholdUs: number): Snap {
  let best: Snap = { shift: 0, at: null };
  let bestDist = thresholdUs;
  for (const e of edges) {
    for (const t of targets) {
      const d = Math.abs(t - e);
      if (d <= bestDist && (best.at === null || d < bestDist)) {
        bestDist = d;
        best = { shift: t - e, at: t };
      }
    }
  }
  return best;
}

export type DragKind = "move" | "start" | "end";

export interface Drag {
  kind: DragKind;
  ids: string[]; // the clips moved (one for a trim)
  anchor: string; // the clip under the pointer
  fromLane: number;
  toLane: number;
  dt: number; // time shift after snapping
  snapAt: number | null;
}

// Where a clip is drawn while a drag is under way.
export interface Placed {
  lane: number;
  start: number;
  duration: number;
}

export function placeDuring(drag: Drag, clip: ClipRow, lane: number): Placed {
  if (!drag.ids.includes(clip.id)) return { lane, start: clip.start, duration: clip.duration };
  if (drag.kind === "move") {
    return {
      lane: lane + (drag.toLane - drag.fromLane),
      start: Math.max(0, clip.start + drag.dt),
      duration: clip.duration,
    };
  }
  if (drag.kind === "start") {
    const start = Math.min(clip.start + clip.duration - MIN_CLIP_US, Math.max(0, clip.start + drag.dt));
    return { lane, start, duration: clip.start + clip.duration - start };
  }
  const end = Math.max(clip.start + MIN_CLIP_US, clip.start + clip.duration + drag.dt);
  return { lane, start: clip.start, duration: end - clip.start };
}

// The pointer has moved by `dxUs` and is over lane `overLane`: the drag as it now stands.
export function dragTo(
  kind: DragKind,
  lanes: LaneRow[],
  ids: string[],
  anchor: string,
  fromLane: number,
  overLane: number | null,
  dxUs: number,
  playhead: number,
  markers: number[],
  view: View,
  snapping: boolean,
): Drag {
  const moving = new Set(ids);
  const dragged: ClipRow[] = [];
  for (const l of lanes) for (const c of l.clips) if (moving.has(c.id)) dragged.push(c);
  const earliest = Math.min(...dragged.map((c) => c.start));
  // Nothing is dragged before the start of the timeline.
  let dt = kind === "move" ? Math.max(dxUs, -earliest) : dxUs;
  let snapAt: number | null = null;
  if (snapping) {
    const edges =
      kind === "move"
        ? dragged.flatMap((c) => [c.start + dt, c.start + c.duration + dt])
        : kind === "start"
          ? dragged.map((c) => c.start + dt)
          : dragged.map((c) => c.start + c.duration + dt);
    const s = snap(
      edges,
      snapTargets(lanes, playhead, markers, moving),
      (SNAP_PIXELS / view.pxPerSecond) * 1e6,
    );
    if (s.at !== null) {
      dt += s.shift;
      snapAt = s.at;
    }
  }
  const toLane = kind === "move" && overLane !== null ? overLane : fromLane;
  return { kind, ids, anchor, fromLane, toLane, dt: Math.round(dt), snapAt };
}

// The one command a finished drag sends, or null when it changes nothing.
export function dragCommand(drag: Drag, lanes: LaneRow[]): EditCallJson | null {
  const clip = lanes[drag.fromLane]?.clips.find((c) => c.id === drag.anchor);
  if (!clip) return null;
  if (drag.kind === "move") {
    const moved = lanes.flatMap((l) => l.clips).filter((c) => drag.ids.includes(c.id));
    const earliest = Math.min(...moved.map((c) => c.start));
    const laneChanged = drag.toLane !== drag.fromLane;
    if (drag.dt === 0 && !laneChanged) return null;
    const args: Record<string, unknown> = { clip_ids: drag.ids, to: Math.max(0, earliest + drag.dt) };
    if (laneChanged) {
      const from = lanes[drag.fromLane];
      const to = lanes[drag.toLane];
      // Below the last lane: a new lane of the clip's own track.
      if (!to) {
        args.lane_index =
          Math.max(...lanes.filter((l) => l.track === from.track).map((l) => l.laneIndex)) + 1;
      } else {
        args.lane_index = to.laneIndex;
        if (to.track !== from.track) args.track = to.track;
      }
    }
    return { command: "clip_move", args };
  }
  const p = placeDuring(drag, clip, drag.fromLane);
  if (drag.kind === "start") {
    if (p.start === clip.start) return null;
    return { command: "clip_trim", args: { clip_id: clip.id, edge: "start", to: p.start } };
  }
  const end = p.start + p.duration;
  if (end === clip.start + clip.duration) return null;
  return { command: "clip_trim", args: { clip_id: clip.id, edge: "end", to: end } };
}

// Clips that a split at `at` cuts: the selected ones under it, else every unlocked one under it.
export function splitTargets(lanes: LaneRow[], selected: ReadonlySet<string>, at: number): string[] {
  const under = lanes
    .filter((l) => !l.locked)
    .flatMap((l) => l.clips)
    .filter((c) => c.start < at && at < c.start + c.duration);
  const chosen = under.filter((c) => selected.has(c.id));
  return (chosen.length ? chosen : selected.size ? [] : under).map((c) => c.id);
}

// Ruler marks: a step that keeps labels at least `minGap` pixels apart.
export function rulerStep(pxPerSecond: number, minGap = 70): number {
  const steps = [0.04, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600];
  for (const s of steps) if (s * pxPerSecond >= minGap) return s * 1e6;
  return 3600e6;
}

// Frame arithmetic for the arrow keys: the frame boundary before or after `us`.
export function stepFrame(us: number, fps: number, frames: number): number {
  const frame = 1e6 / (fps > 0 ? fps : 30);
  const n = Math.round(us / frame);
  return Math.max(0, Math.round((n + frames) * frame));
}

// Clips whose box meets a rubber-band rectangle (times and lane indices).
export function clipsInBox(lanes: LaneRow[], t0: number, t1: number, lane0: number, lane1: number): string[] {
  const [a, b] = t0 < t1 ? [t0, t1] : [t1, t0];
  const [la, lb] = lane0 < lane1 ? [lane0, lane1] : [lane1, lane0];
  const out: string[] = [];
  for (let i = Math.max(0, la); i <= Math.min(lanes.length - 1, lb); i++) {
    for (const c of lanes[i].clips) if (c.start < b && c.start + c.duration > a) out.push(c.id);
  }
  return out;
}
