// The timeline's drawing: at most once an animation frame, whatever changed, on two canvases;
// and what the mounted timeline watches (its box's size, the wheel, drops onto it, the playhead).
import { effect } from "@preact/signals";
import { useEffect } from "preact/hooks";
import {
  followPlayhead,
  LANE_HEIGHT,
  laneAt,
  RULER_HEIGHT,
  scrollBy,
  timeAt,
  zoomAbout,
} from "../model/timeline-view.js";
import { project } from "../store.js";
import { setTimelinePlace } from "./asset-drop.js";
import { lanes, playhead, selection } from "./editor-state.js";
import { addMediaClip, picturesVersion, setTimelineDrop, watchMediaPictures } from "./media-panel.js";
import { paintBase, paintOver } from "./timeline-paint.js";
import {
  applyMove,
  fitView,
  markers,
  setView,
  type TimelineState,
  timelineView,
  zoomView,
} from "./timeline-state.js";

// Drawing counts for benchmarks: how many frames were drawn, their time, and when the first
// frame with clips in it was drawn (ms from the page's start).
export const drawStats = { draws: 0, drawMs: 0, firstClipsPaint: null as number | null };

const NONE: ReadonlySet<string> = new Set();

// The frame first takes the pointer's latest place into the drag: what that changes is drawn in
// this same frame.
export function scheduleDraw(st: TimelineState): void {
  if (st.frame.current) return;
  st.frame.current = requestAnimationFrame(() => {
    applyMove(st);
    st.frame.current = 0;
    draw(st);
  });
}

function draw(st: TimelineState): void {
  const c = st.canvas.current;
  const under = st.baseCanvas.current;
  if (!c || !under) return;
  const { w, h } = st.size.value;
  const dpr = window.devicePixelRatio || 1;
  for (const el of [c, under]) {
    if (el.width !== Math.round(w * dpr) || el.height !== Math.round(h * dpr)) {
      el.width = Math.round(w * dpr);
      el.height = Math.round(h * dpr);
      el.style.width = `${w}px`;
      el.style.height = `${h}px`;
      st.base.current = null;
    }
  }
  const t0 = performance.now();
  const view = st.view.value;
  const d = st.drag.value;
  const moving = d ? new Set(d.ids) : NONE;
  // Two canvases, one over the other. The one under holds everything a drag leaves in place
  // and is drawn again only when that changed; the one on top holds what moves from frame to
  // frame (the dragged clips, the band, the playhead, the snap line). A frame of a drag or of
  // playing then clears and draws a few shapes, and the page hands the compositor one small
  // change instead of the whole timeline again, however many clips there are.
  const key = [
    view,
    lanes.value,
    selection.value,
    st.size.value,
    project.value,
    d?.ids.join() ?? "",
    dpr,
    picturesVersion.value,
  ];
  const base = st.base.current;
  if (!base || base.key.some((k, i) => k !== key[i])) {
    const bg = under.getContext("2d")!;
    bg.setTransform(dpr, 0, 0, dpr, 0, 0);
    paintBase(bg, w, h, view, lanes.value, selection.value, moving, markers());
    st.base.current = { key };
  }
  const g = c.getContext("2d")!;
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, c.width, c.height);
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  paintOver(g, w, h, view, lanes.value, selection.value, d, st.band.value, playhead.value);
  const t1 = performance.now();
  drawStats.draws += 1;
  drawStats.drawMs += t1 - t0;
  if (drawStats.firstClipsPaint === null && lanes.value.length) drawStats.firstClipsPaint = t1;
}

// The page's place under a point of the screen: the time and the lane, or null off the lanes.
function placeAt(c: HTMLCanvasElement, st: TimelineState, cx: number, cy: number) {
  const r = c.getBoundingClientRect();
  if (cx < r.left || cx > r.right || cy < r.top + RULER_HEIGHT || cy > r.bottom) return null;
  const at = laneAt(st.view.value, cy - r.top, lanes.value.length);
  return { start: timeAt(st.view.value, cx - r.left), lane: at === null ? undefined : lanes.value[at] };
}

export function useTimelineWatch(st: TimelineState): void {
  const { view, size } = st;
  useEffect(() => {
    watchMediaPictures();
    const c = st.canvas.current!;
    const box = c.parentElement!;
    const ro = new ResizeObserver(() => {
      size.value = { w: box.clientWidth, h: box.clientHeight };
    });
    ro.observe(box);
    const stop = effect(() => {
      void view.value;
      void lanes.value;
      void selection.value;
      void st.drag.value;
      void st.band.value;
      void playhead.value;
      void size.value;
      void project.value;
      void picturesVersion.value;
      Object.assign(timelineView, view.value);
      // Only when it changed: a style written on every drag step would make the next read of a
      // position lay the page out again.
      const shift = `translateY(${-view.value.scrollY}px)`;
      const heads = st.heads.current;
      if (heads && heads.style.transform !== shift) heads.style.transform = shift;
      scheduleDraw(st);
    });
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const x = e.clientX - c.getBoundingClientRect().left;
      const maxY = lanes.value.length * LANE_HEIGHT + LANE_HEIGHT - (size.value.h - RULER_HEIGHT);
      if (e.ctrlKey || e.metaKey) setView(st, zoomAbout(view.value, Math.exp(-e.deltaY * 0.0015), x));
      else if (e.shiftKey) setView(st, scrollBy(view.value, e.deltaY, 0, maxY));
      else setView(st, scrollBy(view.value, e.deltaX, e.deltaY, maxY));
    };
    setTimelineDrop((cx, cy, id, kind) => {
      const place = placeAt(c, st, cx, cy);
      if (!place) return false;
      void addMediaClip(id, kind, place.start, place.lane);
      return true;
    });
    // Assets from the asset panel land on the time and lane under the pointer.
    setTimelinePlace((cx, cy) => placeAt(c, st, cx, cy));
    // A playing (or stepped, or agent-moved) playhead keeps the view with it.
    let last = playhead.value;
    const offFollow = playhead.subscribe((t) => {
      const next = followPlayhead(view.value, last, t, size.value.w);
      last = t;
      if (next !== view.value) setView(st, next);
    });
    // A project that got shorter, or a wider canvas, may leave the view past the end: held to it.
    const offEnd = effect(() => {
      void lanes.value;
      void size.value;
      setView(st, view.peek());
    });
    // Wheel listeners the page may cancel must not be passive.
    c.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      ro.disconnect();
      offFollow();
      offEnd();
      stop();
      c.removeEventListener("wheel", onWheel);
      cancelAnimationFrame(st.frame.current);
      st.frame.current = 0;
    };
  }, []);
}

// Keys that act on the timeline's view: zoom in and out, and fit the project.
export function useTimelineKeys(st: TimelineState): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (
        t &&
        (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.tagName === "SELECT" || t.isContentEditable)
      )
        return;
      if ((e.key === "=" || e.key === "+") && !e.altKey) {
        zoomView(st, 1.25);
      } else if (e.key === "-" && !e.altKey) {
        zoomView(st, 0.8);
      } else if (e.key === "\\" || (e.key === "0" && (e.ctrlKey || e.metaKey))) {
        fitView(st);
      } else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
