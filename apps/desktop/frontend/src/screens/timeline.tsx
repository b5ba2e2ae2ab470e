// The timeline: lane heads on the left, and one canvas for the ruler, the clips, the snap line
// and the playhead, under the bar with the zoom and snapping.
import { formatTime } from "../model/timeline.js";
import { LANE_HEIGHT, laneTop, xOf } from "../model/timeline-view.js";
import { AssetDragChip } from "./asset-drop.js";
import { lanes, selection } from "./editor-state.js";
import { MediaDragChip } from "./media-panel.js";
import { TimelineBar } from "./timeline-bar.js";
import { useTimelineKeys, useTimelineWatch } from "./timeline-draw.js";
import { LaneHeads } from "./timeline-heads.js";
import { TimelineMarks } from "./timeline-marks.js";
import { useTimelinePointer } from "./timeline-pointer.js";
import { fitView, timelineView, useTimelineState, zoomView } from "./timeline-state.js";

export { drawStats } from "./timeline-draw.js";
export { timelineView } from "./timeline-state.js";

const HEAD_WIDTH = 184;

export function Timeline() {
  const st = useTimelineState();
  useTimelineWatch(st);
  useTimelineKeys(st);
  const pointer = useTimelinePointer(st);
  const rows = lanes.value;
  return (
    <div class="tl" data-testid="timeline">
      <TimelineBar
        rows={rows}
        view={st.view}
        snapping={st.snapping}
        zoom={(f) => zoomView(st, f)}
        fit={() => fitView(st)}
      />
      <div class="tl-body">
        <LaneHeads rows={rows} heads={st.heads} />
        <div class="tl-canvas-box">
          <canvas ref={st.baseCanvas} class="tl-under" data-testid="timeline-base" aria-hidden="true" />
          <canvas
            ref={st.canvas}
            class="tl-over"
            data-testid="timeline-canvas"
            onPointerDown={pointer.onDown}
            onPointerMove={pointer.onMove}
            onPointerUp={pointer.onUp}
            onPointerCancel={pointer.onCancel}
          />
          <ClipList />
          <TimelineMarks view={st.view} width={st.size.value.w} />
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
            {c.transitionIn && (
              <span data-testid="clip-transition">
                , comes in with a {c.transitionIn.kind.replace(/_/g, " ")} of{" "}
                {formatTime(c.transitionIn.duration)}
              </span>
            )}
            {c.effects && (
              <span data-testid="clip-effects">
                , {c.effects === 1 ? "1 clip effect" : `${c.effects} clip effects`}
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
