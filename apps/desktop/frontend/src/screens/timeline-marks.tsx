// What the timeline's ruler shows over its canvas: the play area (the loop and export range) and
// the zoom blocks, each where the view puts it. They let the pointer through to the ruler, but
// for the play area's own clear button.
import type { Signal } from "@preact/signals";
import { playAreaOf, zoomMarks } from "../model/play-area.js";
import { formatTime } from "../model/timeline.js";
import { RULER_HEIGHT, type View, xOf } from "../model/timeline-view.js";
import { project } from "../store.js";
import { setPlayArea } from "./play-area.js";

export function TimelineMarks({ view, width }: { view: Signal<View>; width: number }) {
  const v = view.value;
  const p = project.value;
  const area = playAreaOf(p);
  // Only what lies in sight, so a long cut's many zooms cost nothing off screen.
  const box = (start: number, end: number) => {
    const x0 = Math.max(-2, xOf(v, start));
    const x1 = Math.min(width + 2, xOf(v, end));
    return x1 > x0 ? { left: `${x0}px`, width: `${x1 - x0}px` } : null;
  };
  const areaBox = area && box(area.start, area.end);
  return (
    <div class="tl-marks" style={{ height: `${RULER_HEIGHT}px` }}>
      {area && areaBox && (
        <div
          class="tl-play-area"
          data-testid="timeline-play-area"
          data-start={area.start}
          data-end={area.end}
          title={`Play area ${formatTime(area.start)}–${formatTime(area.end)}`}
          style={areaBox}
        >
          <button
            type="button"
            class="tl-play-area-clear"
            data-testid="timeline-play-area-clear"
            title="Clear the play area"
            aria-label="Clear the play area"
            onClick={() => void setPlayArea(null)}
          >
            ×
          </button>
        </div>
      )}
      {zoomMarks(p).map((z) => {
        const b = box(z.start, z.end);
        return (
          b && (
            <div
              key={z.id}
              class="tl-zoom-block"
              data-testid="timeline-zoom"
              data-start={z.start}
              data-end={z.end}
              title={`Zoom ${z.strength}× ${formatTime(z.start)}–${formatTime(z.end)}`}
              style={b}
            >
              {z.strength}×
            </div>
          )
        );
      })}
    </div>
  );
}
