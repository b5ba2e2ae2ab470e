// The timeline: lane heads on the left, and one canvas for the ruler, the clips, the snap line
// and the playhead. A drag is drawn from the page's own state while it lasts and sent as one
// edit command when the button comes up, so the history gains one step per gesture.
import { effect, type Signal, useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { isObject } from "../model/json.js";
import { outlineColumns } from "../model/media-pictures.js";
import { type ClipRow, formatTime, groupMembers, isPictureTrack, type LaneRow } from "../model/timeline.js";
import {
  clampScroll,
  clipsInBox,
  type Drag,
  type DragKind,
  dragCommand,
  dragTo,
  followPlayhead,
  hitTest,
  LANE_HEIGHT,
  laneAt,
  laneTop,
  placeDuring,
  RULER_HEIGHT,
  rulerStep,
  scrollBy,
  timeAt,
  type View,
  xOf,
  ZOOM_MAX,
  ZOOM_MIN,
  zoomAbout,
} from "../model/timeline-view.js";
import { edit, jsonEditCall, project } from "../store.js";
import { lanes, playhead, select, selection } from "./editor-state.js";
import { TimelineMarks } from "./timeline-marks.js";
import { AssetDragChip, setTimelinePlace } from "./asset-drop.js";
import {
  addMediaClip,
  MediaDragChip,
  outlines,
  picturesVersion,
  setTimelineDrop,
  thumbnailImages,
  watchMediaPictures,
} from "./media-panel.js";

const HEAD_WIDTH = 184;

const TRACK_COLOURS: Record<string, [string, string]> = {
  // fill, edge
  titles: ["#5d4aa8", "#9d88ff"],
  captions: ["#5d4aa8", "#9d88ff"],
  screen: ["#28607e", "#5cb3e0"],
  camera: ["#28607e", "#5cb3e0"],
  broll: ["#28607e", "#5cb3e0"],
  images: ["#845038", "#f0a36b"],
  shapes: ["#7d6a2c", "#e8cb62"],
  effects: ["#7a3d62", "#e57bb8"],
  microphone: ["#2b6a52", "#5fd3a0"],
  system_audio: ["#2b6a52", "#5fd3a0"],
  music: ["#2b6a52", "#5fd3a0"],
  sound_effects: ["#2b6a52", "#5fd3a0"],
  interaction_sounds: ["#2b6a52", "#5fd3a0"],
  group: ["#4b5366", "#a7b0c4"],
};
const NONE: ReadonlySet<string> = new Set();
const AUDIO_TRACKS = new Set(["microphone", "system_audio", "music", "sound_effects", "interaction_sounds"]);

export const timelineView = { pxPerSecond: 60, scrollUs: 0, scrollY: 0 } as View;

// Drawing counts for benchmarks: how many frames were drawn, their time, and when the first
// frame with clips in it was drawn (ms from the page's start).
export const drawStats = { draws: 0, drawMs: 0, firstClipsPaint: null as number | null };

interface Pending {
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

export function Timeline() {
  const canvas = useRef<HTMLCanvasElement>(null);
  const view = useSignal<View>({ ...timelineView });
  const drag = useSignal<Drag | null>(null);
  const band = useSignal<{ x0: number; y0: number; x1: number; y1: number } | null>(null);
  const snapping = useSignal(true);
  const size = useSignal({ w: 800, h: 240 });
  const pending = useRef<Pending | null>(null);
  const heads = useRef<HTMLDivElement>(null);
  const baseCanvas = useRef<HTMLCanvasElement>(null);
  const base = useRef<{ key: unknown[] } | null>(null);
  const frame = useRef(0);

  // Scrolling and zooming stop where the project ends.
  const setView = (next: View) => {
    const end = lanes.value.reduce(
      (m, l) => l.clips.reduce((mm, c) => Math.max(mm, c.start + c.duration), m),
      0,
    );
    view.value = clampScroll(next, end, size.value.w);
  };

  const markers = (): number[] => {
    const t = project.value && isObject(project.value.timeline) ? project.value.timeline : null;
    const ms = t && Array.isArray(t.markers) ? t.markers : [];
    return ms.filter(isObject).map((m) => Number(m.time ?? m.at ?? 0));
  };

  // Redraws at most once an animation frame, whatever changed. The frame first takes the
  // pointer's latest place into the drag: what that changes is drawn in this same frame.
  const schedule = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      applyMove();
      frame.current = 0;
      draw();
    });
  };

  const draw = () => {
    const c = canvas.current;
    const under = baseCanvas.current;
    if (!c || !under) return;
    const { w, h } = size.value;
    const dpr = window.devicePixelRatio || 1;
    for (const el of [c, under]) {
      if (el.width !== Math.round(w * dpr) || el.height !== Math.round(h * dpr)) {
        el.width = Math.round(w * dpr);
        el.height = Math.round(h * dpr);
        el.style.width = `${w}px`;
        el.style.height = `${h}px`;
        base.current = null;
      }
    }
    const t0 = performance.now();
    const d = drag.value;
    const moving = d ? new Set(d.ids) : NONE;
    // Two canvases, one over the other. The one under holds everything a drag leaves in place
    // and is drawn again only when that changed; the one on top holds what moves from frame to
    // frame (the dragged clips, the band, the playhead, the snap line). A frame of a drag or of
    // playing then clears and draws a few shapes, and the page hands the compositor one small
    // change instead of the whole timeline again, however many clips there are.
    const key = [
      view.value,
      lanes.value,
      selection.value,
      size.value,
      project.value,
      d?.ids.join() ?? "",
      dpr,
      picturesVersion.value,
    ];
    if (!base.current || base.current.key.some((k, i) => k !== key[i])) {
      const bg = under.getContext("2d")!;
      bg.setTransform(dpr, 0, 0, dpr, 0, 0);
      paintBase(bg, w, h, view.value, lanes.value, selection.value, moving, markers());
      base.current = { key };
    }
    const g = c.getContext("2d")!;
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, c.width, c.height);
    g.setTransform(dpr, 0, 0, dpr, 0, 0);
    paintOver(g, w, h, view.value, lanes.value, selection.value, d, band.value, playhead.value);
    const t1 = performance.now();
    drawStats.draws += 1;
    drawStats.drawMs += t1 - t0;
    if (drawStats.firstClipsPaint === null && lanes.value.length) drawStats.firstClipsPaint = t1;
  };

  useEffect(() => {
    watchMediaPictures();
    const c = canvas.current!;
    const box = c.parentElement!;
    const ro = new ResizeObserver(() => {
      size.value = { w: box.clientWidth, h: box.clientHeight };
    });
    ro.observe(box);
    const stop = effect(() => {
      void view.value;
      void lanes.value;
      void selection.value;
      void drag.value;
      void band.value;
      void playhead.value;
      void size.value;
      void project.value;
      void picturesVersion.value;
      Object.assign(timelineView, view.value);
      // Only when it changed: a style written on every drag step would make the next read of a
      // position lay the page out again.
      const shift = `translateY(${-view.value.scrollY}px)`;
      if (heads.current && heads.current.style.transform !== shift) heads.current.style.transform = shift;
      schedule();
    });
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const x = e.clientX - c.getBoundingClientRect().left;
      const maxY = lanes.value.length * LANE_HEIGHT + LANE_HEIGHT - (size.value.h - RULER_HEIGHT);
      if (e.ctrlKey || e.metaKey) setView(zoomAbout(view.value, Math.exp(-e.deltaY * 0.0015), x));
      else if (e.shiftKey) setView(scrollBy(view.value, e.deltaY, 0, maxY));
      else setView(scrollBy(view.value, e.deltaX, e.deltaY, maxY));
    };
    setTimelineDrop((cx, cy, id, kind) => {
      const r = c.getBoundingClientRect();
      if (cx < r.left || cx > r.right || cy < r.top + RULER_HEIGHT || cy > r.bottom) return false;
      const at = laneAt(view.value, cy - r.top, lanes.value.length);
      void addMediaClip(id, kind, timeAt(view.value, cx - r.left), at === null ? undefined : lanes.value[at]);
      return true;
    });
    // Assets from the asset panel land on the time and lane under the pointer.
    setTimelinePlace((cx, cy) => {
      const r = c.getBoundingClientRect();
      if (cx < r.left || cx > r.right || cy < r.top + RULER_HEIGHT || cy > r.bottom) return null;
      const at = laneAt(view.value, cy - r.top, lanes.value.length);
      return { start: timeAt(view.value, cx - r.left), lane: at === null ? undefined : lanes.value[at] };
    });
    // A playing (or stepped, or agent-moved) playhead keeps the view with it.
    const offFollow = playhead.subscribe((t) => {
      const next = followPlayhead(view.value, t, size.value.w);
      if (next !== view.value) view.value = next;
    });
    // Wheel listeners the page may cancel must not be passive.
    c.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      ro.disconnect();
      offFollow();
      stop();
      c.removeEventListener("wheel", onWheel);
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, []);

  // Keys that act on the timeline's view: zoom in and out, and fit the project.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (
        t &&
        (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.tagName === "SELECT" || t.isContentEditable)
      )
        return;
      const centre = xOf(view.value, playhead.value);
      if ((e.key === "=" || e.key === "+") && !e.altKey) {
        setView(zoomAbout(view.value, 1.25, centre));
      } else if (e.key === "-" && !e.altKey) {
        setView(zoomAbout(view.value, 0.8, centre));
      } else if (e.key === "\\" || (e.key === "0" && (e.ctrlKey || e.metaKey))) {
        fit();
      } else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const fit = () => {
    const end = lanes.value.reduce(
      (m, l) => l.clips.reduce((mm, c) => Math.max(mm, c.start + c.duration), m),
      0,
    );
    const seconds = Math.max(5, end / 1e6) * 1.05;
    view.value = { ...view.value, scrollUs: 0, pxPerSecond: Math.max(2, (size.value.w - 20) / seconds) };
  };

  const local = (e: PointerEvent) => {
    const r = canvas.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };

  const onDown = (e: PointerEvent) => {
    if (e.button !== 0) return;
    const { x, y } = local(e);
    canvas.current!.setPointerCapture(e.pointerId);
    if (y < RULER_HEIGHT) {
      playhead.value = Math.max(0, Math.round(timeAt(view.value, x)));
      pending.current = {
        kind: "scrub",
        x0: x,
        y0: y,
        lane: 0,
        anchor: "",
        ids: [],
        started: true,
        move: null,
      };
      return;
    }
    const hit = hitTest(view.value, lanes.value, x, y);
    const additive = e.shiftKey || e.ctrlKey || e.metaKey;
    if (!hit) {
      if (!additive) select([]);
      pending.current = {
        kind: "band",
        x0: x,
        y0: y,
        lane: 0,
        anchor: "",
        ids: [],
        started: false,
        move: null,
      };
      return;
    }
    const id = hit.clip.id;
    // A double click takes the clip's whole group (a preset's title with its shapes), to move
    // or delete as one; a single click, the one layer.
    if (e.detail >= 2 && hit.clip.group !== undefined) {
      select(groupMembers(lanes.value, hit.clip));
      return;
    }
    let sel = new Set(selection.value);
    if (additive) {
      if (sel.has(id)) sel.delete(id);
      else sel.add(id);
    } else if (!sel.has(id)) sel = new Set([id]);
    select(sel);
    if (lanes.value[hit.lane].locked || !sel.has(id)) return;
    // A trim acts on the clip under the pointer; a move takes the whole selection, from unlocked lanes.
    const movable = lanes.value
      .filter((l) => !l.locked)
      .flatMap((l) => l.clips)
      .map((c) => c.id)
      .filter((c) => sel.has(c));
    pending.current = {
      kind: hit.zone === "body" ? "move" : hit.zone,
      x0: x,
      y0: y,
      lane: hit.lane,
      anchor: id,
      ids: hit.zone === "body" ? movable : [id],
      started: false,
      move: null,
    };
  };

  const onMove = (e: PointerEvent) => {
    const { x, y } = local(e);
    const p = pending.current;
    if (!p) {
      const hit = y >= RULER_HEIGHT ? hitTest(view.value, lanes.value, x, y) : null;
      const locked = hit && lanes.value[hit.lane].locked;
      // Set on the element itself: a re-render per pointer move would redraw the lane heads.
      canvas.current!.style.cursor =
        !hit || locked
          ? y < RULER_HEIGHT
            ? "col-resize"
            : "default"
          : hit.zone === "body"
            ? "grab"
            : "ew-resize";
      return;
    }
    if (p.kind === "scrub") {
      playhead.value = Math.max(0, Math.round(timeAt(view.value, x)));
      return;
    }
    if (!p.started && Math.abs(x - p.x0) < 3 && Math.abs(y - p.y0) < 3) return;
    p.started = true;
    p.move = { x, y, alt: e.altKey };
    schedule();
  };

  // The pending pointer move, applied: the band's corner, or the drag where it now stands.
  const applyMove = () => {
    const p = pending.current;
    const m = p?.move;
    if (!p || !m || p.kind === "scrub") return;
    p.move = null;
    if (p.kind === "band") {
      band.value = { x0: p.x0, y0: p.y0, x1: m.x, y1: m.y };
      return;
    }
    const dxUs = ((m.x - p.x0) / view.value.pxPerSecond) * 1e6;
    const over = laneAt(view.value, m.y, lanes.value.length);
    // Snapping holds off while Alt is down, as in most editors.
    drag.value = dragTo(
      p.kind,
      lanes.value,
      p.ids,
      p.anchor,
      p.lane,
      over,
      dxUs,
      playhead.value,
      markers(),
      view.value,
      snapping.value && !m.alt,
    );
  };

  const onUp = (e: PointerEvent) => {
    // The drop lands where the last move was, even when no frame has come since.
    applyMove();
    const p = pending.current;
    pending.current = null;
    if (!p) return;
    if (p.kind === "band" && band.value) {
      const b = band.value;
      const l0 = laneAt(view.value, Math.max(b.y0, RULER_HEIGHT), lanes.value.length) ?? 0;
      const l1 = laneAt(view.value, Math.max(b.y1, RULER_HEIGHT), lanes.value.length) ?? 0;
      const ids = clipsInBox(lanes.value, timeAt(view.value, b.x0), timeAt(view.value, b.x1), l0, l1);
      select(e.shiftKey || e.ctrlKey ? [...selection.value, ...ids] : ids);
      band.value = null;
      return;
    }
    const d = drag.value;
    if (!d) return;
    const call = dragCommand(d, lanes.value);
    // The drawn drag stays until the reply has moved the clip itself, so nothing jumps back.
    if (!call) {
      drag.value = null;
      return;
    }
    void edit("command_execute", { call: jsonEditCall(call), merge: null }).finally(() => {
      if (drag.value === d) drag.value = null;
    });
  };

  const zoom = (f: number) => setView(zoomAbout(view.value, f, xOf(view.value, playhead.value)));
  const laneEdit = (lane: LaneRow, command: "lane_set_locked" | "lane_set_muted" | "lane_set_hidden") => {
    const key = command === "lane_set_locked" ? "locked" : command === "lane_set_muted" ? "muted" : "hidden";
    void edit("command_execute", {
      call: jsonEditCall({
        command,
        args: { track: lane.track, lane_index: lane.laneIndex, [key]: !lane[key] },
      }),
      merge: null,
    });
  };

  const rows = lanes.value;
  return (
    <div class="tl" data-testid="timeline">
      <div class="tl-bar">
        <PlayheadTime />
        <span class="muted small" data-testid="timeline-summary">
          {count(
            rows.reduce((n, l) => n + l.clips.length, 0),
            "clip",
          )}{" "}
          · {count(rows.length, "lane")}
          {selection.value.size > 1 ? ` · ${selection.value.size} selected` : ""}
        </span>
        <span class="tl-fill" />
        <button
          class={`tool ${snapping.value ? "on" : ""}`}
          title="Snapping (hold Alt to drag without it)"
          data-testid="snap-toggle"
          onClick={() => (snapping.value = !snapping.value)}
        >
          ⩘ Snap
        </button>
        <button class="tool" title="Zoom out (-)" onClick={() => zoom(0.8)} data-testid="zoom-out">
          −
        </button>
        <ZoomSlider view={view} zoom={zoom} />
        <button class="tool" title="Zoom in (+)" onClick={() => zoom(1.25)} data-testid="zoom-in">
          +
        </button>
        <button class="tool" title="Fit the project (\)" onClick={fit} data-testid="zoom-fit">
          Fit
        </button>
      </div>
      <div class="tl-body">
        <div class="tl-heads">
          <div class="tl-corner" style={{ height: `${RULER_HEIGHT}px` }}>
            {rows.some((l) => isPictureTrack(l.track)) && (
              <span
                class="tl-depth"
                data-testid="lane-depth"
                title="Picture lanes higher in the list are drawn in front"
              >
                ▲ In front
              </span>
            )}
          </div>
          <div class="tl-head-list" ref={heads}>
            {rows.map((lane) => (
              <div
                class={`tl-head ${lane.locked ? "locked" : ""}`}
                key={lane.key}
                data-testid="lane"
                data-track={lane.track}
                data-lane={lane.laneIndex}
                style={{ height: `${LANE_HEIGHT}px` }}
                title={
                  isPictureTrack(lane.track) ? "Drawn in front of the picture lanes below it" : undefined
                }
              >
                <span
                  class="tl-swatch"
                  style={{ background: (TRACK_COLOURS[lane.track] ?? TRACK_COLOURS.group)[1] }}
                />
                <span class="lane-name" title={lane.name}>
                  {lane.name}
                </span>
                {AUDIO_TRACKS.has(lane.track) ? (
                  <button
                    class={`lane-flag ${lane.muted ? "on" : ""}`}
                    title={lane.muted ? "Unmute" : "Mute"}
                    data-testid="lane-mute"
                    onClick={() => laneEdit(lane, "lane_set_muted")}
                  >
                    M
                  </button>
                ) : (
                  <button
                    class={`lane-flag ${lane.hidden ? "on" : ""}`}
                    title={lane.hidden ? "Show" : "Hide"}
                    data-testid="lane-hide"
                    onClick={() => laneEdit(lane, "lane_set_hidden")}
                  >
                    {lane.hidden ? "◌" : "◉"}
                  </button>
                )}
                <button
                  class={`lane-flag ${lane.locked ? "on" : ""}`}
                  title={lane.locked ? "Unlock" : "Lock"}
                  data-testid="lane-lock"
                  onClick={() => laneEdit(lane, "lane_set_locked")}
                >
                  <Padlock closed={lane.locked} />
                </button>
              </div>
            ))}
          </div>
        </div>
        <div class="tl-canvas-box">
          <canvas ref={baseCanvas} class="tl-under" data-testid="timeline-base" aria-hidden="true" />
          <canvas
            ref={canvas}
            class="tl-over"
            data-testid="timeline-canvas"
            onPointerDown={onDown}
            onPointerMove={onMove}
            onPointerUp={onUp}
            onPointerCancel={() => {
              pending.current = null;
              drag.value = null;
              band.value = null;
            }}
          />
          <ClipList />
          <TimelineMarks view={view} width={size.value.w} />
          <MediaDragChip />
          <AssetDragChip />
          {rows.length === 0 && (
            <div class="timeline-empty muted" data-testid="timeline-empty">
              The timeline is empty. Add a title or a preset from the Add panel.
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

export const TIMELINE_HEAD_WIDTH = HEAD_WIDTH;

// A padlock in the lane's text colour, its shackle open or shut.
function Padlock({ closed }: { closed: boolean }) {
  return (
    <svg
      width="11"
      height="12"
      viewBox="0 0 11 12"
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      stroke-width="1.4"
    >
      <rect x="1" y="5.5" width="9" height="6" rx="1.2" fill={closed ? "currentColor" : "none"} />
      <path d={closed ? "M3 5.5V3.8a2.5 2.5 0 0 1 5 0v1.7" : "M3 5.5V3.8a2.5 2.5 0 0 1 4.9-.7"} />
    </svg>
  );
}

function PlayheadTime() {
  return (
    <span class="tl-time" data-testid="playhead-time">
      {formatTime(playhead.value)}
    </span>
  );
}

function ZoomSlider({ view, zoom }: { view: Signal<View>; zoom: (f: number) => void }) {
  return (
    <input
      type="range"
      class="tl-zoom"
      min="0"
      max="100"
      aria-label="Zoom"
      data-testid="zoom"
      value={Math.round((Math.log(view.value.pxPerSecond / ZOOM_MIN) / Math.log(ZOOM_MAX / ZOOM_MIN)) * 100)}
      onInput={(e) => {
        const v = Number((e.target as HTMLInputElement).value) / 100;
        zoom((ZOOM_MIN * Math.pow(ZOOM_MAX / ZOOM_MIN, v)) / view.value.pxPerSecond);
      }}
    />
  );
}

// The clips as a list for assistive technology (a canvas has no text of its own); it follows
// the lanes and the selection only, so scrolling and dragging never re-render it.
function ClipList() {
  const sel = selection.value;
  return (
    <ul class="sr-only" aria-label="Clips" data-testid="clip-list">
      {lanes.value.map((l) =>
        l.clips.map((c) => (
          <li
            key={c.id}
            data-testid="clip"
            data-clip-id={c.id}
            data-lane={l.key}
            class={sel.has(c.id) ? "selected" : ""}
            aria-selected={sel.has(c.id)}
          >
            <span data-testid="clip-label">{c.label}</span> {l.name}, {formatTime(c.start)} to{" "}
            {formatTime(c.start + c.duration)}
            {c.keys && (
              <span data-testid="clip-keys">
                , keyframes at {c.keys.map((t) => formatTime(c.start + t)).join(", ")}
              </span>
            )}
          </li>
        )),
      )}
    </ul>
  );
}

// Where a clip is on screen, for tests and benchmarks that drive the pointer: the middle of its
// body, or a point just inside one of its ends.
export function clipPoint(
  id: string,
  zone: "body" | "start" | "end" = "body",
): { x: number; y: number } | null {
  const c = document.querySelector<HTMLCanvasElement>("[data-testid=timeline-canvas]");
  if (!c) return null;
  const rows = lanes.value;
  for (let i = 0; i < rows.length; i++) {
    const clip = rows[i].clips.find((k) => k.id === id);
    if (!clip) continue;
    const r = c.getBoundingClientRect();
    const x0 = xOf(timelineView, clip.start),
      x1 = xOf(timelineView, clip.start + clip.duration);
    const x = zone === "start" ? x0 + 2 : zone === "end" ? x1 - 2 : (x0 + x1) / 2;
    return { x: Math.round(r.left + x), y: Math.round(r.top + laneTop(timelineView, i) + LANE_HEIGHT / 2) };
  }
  return null;
}

export function timePoint(us: number, lane: number): { x: number; y: number } | null {
  const c = document.querySelector<HTMLCanvasElement>("[data-testid=timeline-canvas]");
  if (!c) return null;
  const r = c.getBoundingClientRect();
  return {
    x: Math.round(r.left + xOf(timelineView, us)),
    y: Math.round(r.top + laneTop(timelineView, lane) + LANE_HEIGHT / 2),
  };
}

function count(n: number, what: string): string {
  return `${n} ${what}${n === 1 ? "" : "s"}`;
}

// Everything but what a drag moves: lanes, grid, the clips left in place (with a ghost where
// each dragged one was), the ruler and its markers. A drag draws this once and reuses it.
function paintBase(
  g: CanvasRenderingContext2D,
  w: number,
  h: number,
  view: View,
  rows: LaneRow[],
  sel: ReadonlySet<string>,
  moving: ReadonlySet<string>,
  markers: number[],
) {
  g.fillStyle = "#15161a";
  g.fillRect(0, 0, w, h);
  const t0 = timeAt(view, 0);
  const t1 = timeAt(view, w);
  const step = rulerStep(view.pxPerSecond);
  const minor = step / 5;

  // Lanes: alternate shading, locked ones hatched dim.
  for (let i = 0; i < rows.length; i++) {
    const y = laneTop(view, i);
    if (y > h || y + LANE_HEIGHT < RULER_HEIGHT) continue;
    g.fillStyle = i % 2 ? "#17181d" : "#191a20";
    g.fillRect(0, y, w, LANE_HEIGHT);
    g.fillStyle = "#22252c";
    g.fillRect(0, y + LANE_HEIGHT - 1, w, 1);
  }
  // Grid lines under the clips.
  g.fillStyle = "#1f2127";
  for (let t = Math.floor(t0 / step) * step; t <= t1; t += step)
    g.fillRect(Math.round(xOf(view, t)), RULER_HEIGHT, 1, h);

  g.font = "12px Inter, Cantarell, 'DejaVu Sans', sans-serif";
  g.textBaseline = "middle";
  for (let i = 0; i < rows.length; i++) {
    const lane = rows[i];
    const y = laneTop(view, i);
    if (y > h || y + LANE_HEIGHT < RULER_HEIGHT) continue;
    for (const c of lane.clips) {
      if (c.start > t1 || c.start + c.duration < t0) continue;
      if (moving.has(c.id)) {
        // A ghost of where it was, so the person sees how far it went.
        g.strokeStyle = "rgba(255,255,255,0.18)";
        g.setLineDash([4, 3]);
        g.strokeRect(
          xOf(view, c.start) + 0.5,
          y + 3.5,
          Math.max(2, (c.duration / 1e6) * view.pxPerSecond) - 1,
          LANE_HEIGHT - 7,
        );
        g.setLineDash([]);
      } else {
        clipBox(
          g,
          view,
          lane,
          c.label,
          { lane: i, start: c.start, duration: c.duration },
          sel.has(c.id),
          false,
          h,
          c,
        );
      }
    }
  }

  // Ruler.
  g.fillStyle = "#111215";
  g.fillRect(0, 0, w, RULER_HEIGHT);
  g.fillStyle = "#2a2d35";
  g.fillRect(0, RULER_HEIGHT - 1, w, 1);
  g.fillStyle = "#3a3e48";
  for (let t = Math.floor(t0 / minor) * minor; t <= t1; t += minor)
    g.fillRect(Math.round(xOf(view, t)), RULER_HEIGHT - 5, 1, 4);
  g.fillStyle = "#8b909b";
  g.font = "10px Inter, Cantarell, 'DejaVu Sans', sans-serif";
  for (let t = Math.floor(t0 / step) * step; t <= t1; t += step) {
    const x = Math.round(xOf(view, t));
    g.fillRect(x, 6, 1, RULER_HEIGHT - 6);
    g.fillText(formatTime(t), x + 4, 11);
  }
  // Markers on the ruler.
  g.fillStyle = "#f2c46d";
  for (const m of markers) {
    const x = xOf(view, m);
    if (x < -6 || x > w + 6) continue;
    g.beginPath();
    g.moveTo(x - 4, RULER_HEIGHT - 9);
    g.lineTo(x + 4, RULER_HEIGHT - 9);
    g.lineTo(x, RULER_HEIGHT - 3);
    g.fill();
  }
}

// What changes from frame to frame: the dragged clips where the drag has them, the rubber
// band, the playhead and the snap line.
function paintOver(
  g: CanvasRenderingContext2D,
  w: number,
  h: number,
  view: View,
  rows: LaneRow[],
  sel: ReadonlySet<string>,
  drag: Drag | null,
  band: { x0: number; y0: number; x1: number; y1: number } | null,
  head: number,
) {
  if (drag) {
    g.font = "12px Inter, Cantarell, 'DejaVu Sans', sans-serif";
    g.textBaseline = "middle";
    const moving = new Set(drag.ids);
    for (let i = 0; i < rows.length; i++) {
      for (const c of rows[i].clips) {
        if (!moving.has(c.id)) continue;
        clipBox(g, view, rows[i], c.label, placeDuring(drag, c, i), sel.has(c.id), true, h, c);
      }
    }
  }
  if (band) {
    g.fillStyle = "rgba(138,164,255,0.12)";
    g.strokeStyle = "rgba(138,164,255,0.8)";
    const x = Math.min(band.x0, band.x1),
      y = Math.min(band.y0, band.y1);
    g.fillRect(x, y, Math.abs(band.x1 - band.x0), Math.abs(band.y1 - band.y0));
    g.strokeRect(x + 0.5, y + 0.5, Math.abs(band.x1 - band.x0), Math.abs(band.y1 - band.y0));
  }
  // Playhead: a line and a head on the ruler.
  const px = Math.round(xOf(view, head)) + 0.5;
  if (px >= -8 && px <= w + 8) {
    g.strokeStyle = "#ff5d5d";
    g.beginPath();
    g.moveTo(px, 0);
    g.lineTo(px, h);
    g.stroke();
    g.fillStyle = "#ff5d5d";
    g.beginPath();
    g.moveTo(px - 6, 0);
    g.lineTo(px + 6, 0);
    g.lineTo(px + 6, 10);
    g.lineTo(px, 16);
    g.lineTo(px - 6, 10);
    g.fill();
  }
  // The snap line goes over the playhead, so a snap to the playhead shows too.
  if (drag?.snapAt != null) {
    const x = Math.round(xOf(view, drag.snapAt)) + 0.5;
    g.strokeStyle = "#ffd35c";
    g.lineWidth = 1;
    g.setLineDash([5, 3]);
    g.beginPath();
    g.moveTo(x, RULER_HEIGHT);
    g.lineTo(x, h);
    g.stroke();
    g.setLineDash([]);
    g.fillStyle = "#ffd35c";
    g.beginPath();
    g.moveTo(x - 5, RULER_HEIGHT);
    g.lineTo(x + 5, RULER_HEIGHT);
    g.lineTo(x, RULER_HEIGHT + 6);
    g.fill();
  }
}

const KEY_COLOUR = "#ffd24a";

function groupHue(id: string): number {
  let h = 0;
  for (let i = 0; i < id.length; i++) h = (h * 31 + id.charCodeAt(i)) >>> 0;
  return h % 360;
}

function clipBox(
  g: CanvasRenderingContext2D,
  view: View,
  lane: LaneRow,
  label: string,
  p: { lane: number; start: number; duration: number },
  selected: boolean,
  dragged: boolean,
  h: number,
  clip?: ClipRow,
) {
  const y = laneTop(view, p.lane) + 3;
  if (y > h || y + LANE_HEIGHT < RULER_HEIGHT) return;
  const x = xOf(view, p.start);
  const wpx = Math.max(2, (p.duration / 1e6) * view.pxPerSecond);
  const [fill, edge] = TRACK_COLOURS[lane.track] ?? TRACK_COLOURS.group;
  const bh = LANE_HEIGHT - 7;
  g.globalAlpha = lane.hidden || lane.muted ? 0.45 : dragged ? 0.9 : 1;
  g.fillStyle = fill;
  g.fillRect(x, y, wpx, bh);
  if (clip?.mediaId) clipPictures(g, view, clip, x, y, wpx, bh);
  g.fillStyle = edge;
  g.fillRect(x, y, wpx, 2);
  if (wpx > 14) {
    // Trim handles.
    g.fillStyle = "rgba(0,0,0,0.22)";
    g.fillRect(x, y, 4, bh);
    g.fillRect(x + wpx - 4, y, 4, bh);
  }
  if (wpx > 24) {
    g.save();
    g.beginPath();
    g.rect(x + 6, y, wpx - 12, bh);
    g.clip();
    g.fillStyle = "#f1f2f6";
    g.font = "12px Inter, Cantarell, 'DejaVu Sans', sans-serif";
    g.fillText(label, x + 8, y + bh / 2 - 3);
    const labelEnd = x + 8 + g.measureText(label).width;
    g.fillStyle = "rgba(255,255,255,0.55)";
    g.font = "10px Inter, Cantarell, 'DejaVu Sans', sans-serif";
    const length = formatTime(p.duration);
    if (!clip?.keys) {
      g.fillText(length, x + 8, y + bh / 2 + 10);
    } else if (labelEnd + 12 + g.measureText(length).width < x + wpx - 6) {
      // The keys' diamonds take the lower line: the length goes after the label when it fits.
      g.textAlign = "right";
      g.fillText(length, x + wpx - 8, y + bh / 2 - 3);
      g.textAlign = "left";
    }
    g.restore();
  }
  if (clip?.group !== undefined) {
    // A group's layers share a band along the top, in the group's own hue.
    g.fillStyle = `hsl(${groupHue(clip.group)} 70% 62%)`;
    g.fillRect(x, y, wpx, 3);
  }
  if (clip?.keys) {
    // Keyframes as diamonds along the bottom, where they fall in the project's time.
    const ky = y + bh - 6;
    g.fillStyle = KEY_COLOUR;
    g.strokeStyle = "rgba(0,0,0,0.6)";
    g.lineWidth = 1;
    for (const t of clip.keys) {
      const kx = xOf(view, p.start + t);
      if (kx < x - 1 || kx > x + wpx + 1) continue;
      g.beginPath();
      g.moveTo(kx, ky - 4);
      g.lineTo(kx + 4, ky);
      g.lineTo(kx, ky + 4);
      g.lineTo(kx - 4, ky);
      g.closePath();
      g.fill();
      g.stroke();
    }
  }
  g.globalAlpha = 1;
  if (selected) {
    g.strokeStyle = "#ffffff";
    g.lineWidth = 2;
    g.strokeRect(x + 1, y + 1, wpx - 2, bh - 2);
    g.lineWidth = 1;
  }
  if (lane.locked) {
    g.fillStyle = "rgba(10,10,12,0.35)";
    g.fillRect(x, y, wpx, bh);
  }
}

// A media clip's thumbnail at its start (tiled along a long clip) and its sound outline along
// the bottom, following where the clip starts in its file and its speed.
function clipPictures(
  g: CanvasRenderingContext2D,
  view: View,
  clip: ClipRow,
  x: number,
  y: number,
  wpx: number,
  bh: number,
) {
  const id = clip.mediaId!;
  const img = thumbnailImages.get(id);
  const outline = outlines.value[id];
  g.save();
  g.beginPath();
  g.rect(x, y, wpx, bh);
  g.clip();
  if (img && img.naturalWidth > 0) {
    const tw = Math.max(8, Math.round((bh * img.naturalWidth) / img.naturalHeight));
    g.globalAlpha *= 0.85;
    for (let tx = x; tx < x + wpx; tx += tw) g.drawImage(img, tx, y, tw, bh);
    // The title stays readable over the picture.
    g.fillStyle = "rgba(10,12,16,0.45)";
    g.fillRect(x, y, wpx, bh);
  }
  if (outline) {
    const band = img ? bh * 0.4 : bh * 0.8;
    const mid = y + bh - band / 2 - 1;
    const speed = clip.speed ?? 1;
    const visible0 = Math.max(0, -x),
      visible1 = Math.min(wpx, g.canvas.width / (window.devicePixelRatio || 1) - x);
    const cols = outlineColumns(
      outline,
      (clip.sourceIn ?? 0) + (visible0 * 1e6 * speed) / view.pxPerSecond,
      Math.max(0, visible1 - visible0),
      view.pxPerSecond / speed,
      2,
    );
    g.fillStyle = "rgba(200,240,220,0.55)";
    for (const [cx, v] of cols) {
      const half = Math.max(0.5, v * (band / 2));
      g.fillRect(x + visible0 + cx, mid - half, 1.5, half * 2);
    }
  }
  g.restore();
}
