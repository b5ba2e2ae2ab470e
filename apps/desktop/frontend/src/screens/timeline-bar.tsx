// The timeline's bar: the playhead's time, how many clips and lanes (and how many selected),
// snapping, and the zoom's buttons and slider.
import type { Signal } from "@preact/signals";
import { formatTime, type LaneRow } from "../model/timeline.js";
import { type View, ZOOM_MAX, ZOOM_MIN } from "../model/timeline-view.js";
import { playhead, selection } from "./editor-state.js";

function count(n: number, what: string): string {
  return `${n} ${what}${n === 1 ? "" : "s"}`;
}

export function TimelineBar({
  rows,
  view,
  snapping,
  zoom,
  fit,
}: {
  rows: LaneRow[];
  view: Signal<View>;
  snapping: Signal<boolean>;
  zoom: (f: number) => void;
  fit: () => void;
}) {
  return (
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
