// The timeline's bar: the playhead's time, how many clips and lanes (and how many selected),
// the play area with its clear button, the camera's zoom blocks (add one; the selected one's
// strength and removal), snapping, and the view's zoom buttons and slider.
import type { Signal } from "@preact/signals";
import { playAreaOf } from "../model/play-area.js";
import { formatTime, type LaneRow } from "../model/timeline.js";
import { type View, ZOOM_MAX, ZOOM_MIN } from "../model/timeline-view.js";
import { strengthChoices } from "../model/zoom-blocks.js";
import { project } from "../store.js";
import { playhead, selection } from "./editor-state.js";
import { setPlayArea } from "./play-area.js";
import { addZoom, removeZoom, selectedZoom, setZoomStrength, zoomOf } from "./zoom-blocks.js";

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
      <PlayAreaChip />
      <span class="tl-fill" />
      <ZoomBlockTools />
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

// The play area's span and its clear button, away from the ruler a person clicks on.
function PlayAreaChip() {
  const area = playAreaOf(project.value);
  if (!area) return null;
  return (
    <span class="tl-area-chip small" data-testid="timeline-play-area-chip">
      <span title="The play area: play loops over it, and an export may keep to it">
        ⟦ {formatTime(area.start)}–{formatTime(area.end)} ⟧
      </span>
      <button
        type="button"
        class="tl-area-clear"
        data-testid="timeline-play-area-clear"
        title="Clear the play area"
        aria-label="Clear the play area"
        onClick={() => void setPlayArea(null)}
      >
        ×
      </button>
    </span>
  );
}

// Adds a camera zoom at the playhead (over the play area when the playhead is in it); with a
// block selected, its strength and its removal.
function ZoomBlockTools() {
  const id = selectedZoom.value;
  const z = id ? zoomOf(project.value, id) : null;
  const strength = z && typeof z.strength === "number" ? Math.round(z.strength * 100) / 100 : null;
  return (
    <span class="tl-zoom-tools">
      <button
        class="tool"
        data-testid="zoom-add"
        disabled={!project.value}
        title="Zoom the camera in at the playhead for 2 s (over the play area when the playhead is in it), towards the selected clip"
        onClick={() => void addZoom()}
      >
        ⌕ Add zoom
      </button>
      {id && z && strength !== null && (
        <>
          <select
            class="tl-zoom-strength"
            aria-label="Zoom strength"
            data-testid="zoom-strength"
            onChange={(e) => void setZoomStrength(id, Number((e.target as HTMLSelectElement).value))}
          >
            {/* Chosen by the option itself: a select made with its value before its options shows none. */}
            {strengthChoices(strength).map((v) => (
              <option key={v} value={String(v)} selected={v === strength}>
                {v}×
              </option>
            ))}
          </select>
          <button
            class="tool"
            data-testid="zoom-remove"
            title="Remove the selected zoom (Delete)"
            onClick={() => void removeZoom(id)}
          >
            Remove zoom
          </button>
        </>
      )}
    </span>
  );
}
