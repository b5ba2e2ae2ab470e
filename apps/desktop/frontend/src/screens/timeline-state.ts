// What the timeline holds between frames: its view (zoom and scroll), the drag and the rubber
// band as drawn, the pointer's gesture in progress, and the canvases it draws on.
import { type Signal, useSignal } from "@preact/signals";
import type { RefObject } from "preact";
import { useRef } from "preact/hooks";
import { isObject } from "../model/json.js";
import {
  clampScroll,
  type Drag,
  type DragKind,
  dragTo,
  laneAt,
  type View,
  xOf,
  zoomAbout,
} from "../model/timeline-view.js";
import { project } from "../store.js";
import { lanes, playhead } from "./editor-state.js";

type Box<T> = { current: T };

export interface Band {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface Pending {
  kind: DragKind | "scrub" | "band";
  x0: number;
  y0: number;
  lane: number;
  anchor: string;
  ids: string[];
  started: boolean;
  // The last pointer move not yet applied: moves come faster than frames, and the drag is
  // worked out once a frame from the latest one.
  move: { x: number; y: number; alt: boolean } | null;
}

export interface TimelineState {
  canvas: RefObject<HTMLCanvasElement>;
  baseCanvas: RefObject<HTMLCanvasElement>;
  heads: RefObject<HTMLDivElement>;
  view: Signal<View>;
  drag: Signal<Drag | null>;
  band: Signal<Band | null>;
  snapping: Signal<boolean>;
  size: Signal<{ w: number; h: number }>;
  pending: Box<Pending | null>;
  // What the canvas under was last drawn from.
  base: Box<{ key: unknown[] } | null>;
  frame: Box<number>;
}

// The view as last shown, kept for the next timeline and for tests that drive the pointer.
export const timelineView = { pxPerSecond: 60, scrollUs: 0, scrollY: 0 } as View;

export function useTimelineState(): TimelineState {
  return {
    canvas: useRef<HTMLCanvasElement>(null),
    baseCanvas: useRef<HTMLCanvasElement>(null),
    heads: useRef<HTMLDivElement>(null),
    view: useSignal<View>({ ...timelineView }),
    drag: useSignal<Drag | null>(null),
    band: useSignal<Band | null>(null),
    snapping: useSignal(true),
    size: useSignal({ w: 800, h: 240 }),
    pending: useRef<Pending | null>(null),
    base: useRef<{ key: unknown[] } | null>(null),
    frame: useRef(0),
  };
}

function projectEnd(): number {
  return lanes.value.reduce((m, l) => l.clips.reduce((mm, c) => Math.max(mm, c.start + c.duration), m), 0);
}

// Scrolling and zooming stop where the project ends.
export function setView(st: TimelineState, next: View): void {
  st.view.value = clampScroll(next, projectEnd(), st.size.value.w);
}

export function zoomView(st: TimelineState, f: number): void {
  setView(st, zoomAbout(st.view.value, f, xOf(st.view.value, playhead.value)));
}

export function fitView(st: TimelineState): void {
  const seconds = Math.max(5, projectEnd() / 1e6) * 1.05;
  st.view.value = {
    ...st.view.value,
    scrollUs: 0,
    pxPerSecond: Math.max(2, (st.size.value.w - 20) / seconds),
  };
}

export function markers(): number[] {
  const t = project.value && isObject(project.value.timeline) ? project.value.timeline : null;
  const ms = t && Array.isArray(t.markers) ? t.markers : [];
  return ms.filter(isObject).map((m) => Number(m.time ?? m.at ?? 0));
}

// The pending pointer move, applied: the band's corner, or the drag where it now stands.
export function applyMove(st: TimelineState): void {
  const p = st.pending.current;
  const m = p?.move;
  if (!p || !m || p.kind === "scrub") return;
  p.move = null;
  if (p.kind === "band") {
    st.band.value = { x0: p.x0, y0: p.y0, x1: m.x, y1: m.y };
    return;
  }
  const view = st.view.value;
  const dxUs = ((m.x - p.x0) / view.pxPerSecond) * 1e6;
  const over = laneAt(view, m.y, lanes.value.length);
  // Snapping holds off while Alt is down, as in most editors.
  st.drag.value = dragTo(
    p.kind,
    lanes.value,
    p.ids,
    p.anchor,
    p.lane,
    over,
    dxUs,
    playhead.value,
    markers(),
    view,
    st.snapping.value && !m.alt,
  );
}
