// What the timeline's ruler shows over its canvas: the play area (the loop and export range) and
// the zoom blocks, each where the view puts it. The play area lets the pointer through to the
// ruler, so a click inside it moves the playhead as anywhere on the ruler (its clear button is
// in the timeline's bar, off the line a person clicks). The zoom blocks sit along the ruler's
// foot: a click selects one, a drag of its body moves it and a drag of an edge trims it, each
// drag one edit when the button comes up.
import type { Signal } from "@preact/signals";
import { useSignal } from "@preact/signals";
import { playAreaOf, type Span, zoomMarks } from "../model/play-area.js";
import { formatTime, projectDuration } from "../model/timeline.js";
import { RULER_HEIGHT, type View, xOf } from "../model/timeline-view.js";
import { draggedRange, gripAt, type ZoomGrip } from "../model/zoom-blocks.js";
import { project } from "../store.js";
import { select } from "./editor-state.js";
import { selectedZoom, setZoomRange } from "./zoom-blocks.js";

interface ZoomDrag {
  id: string;
  grip: ZoomGrip;
  x0: number;
  from: Span;
  to: Span;
  moved: boolean;
}

export function TimelineMarks({ view, width }: { view: Signal<View>; width: number }) {
  const v = view.value;
  const p = project.value;
  const area = playAreaOf(p);
  const drag = useSignal<ZoomDrag | null>(null);
  // Only what lies in sight, so a long cut's many zooms cost nothing off screen.
  const box = (start: number, end: number) => {
    const x0 = Math.max(-2, xOf(v, start));
    const x1 = Math.min(width + 2, xOf(v, end));
    return x1 > x0 ? { left: `${x0}px`, width: `${x1 - x0}px` } : null;
  };
  const areaBox = area && box(area.start, area.end);

  const down = (e: PointerEvent, id: string, range: Span) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    const el = e.currentTarget as HTMLElement;
    el.setPointerCapture(e.pointerId);
    const r = el.getBoundingClientRect();
    const grip = gripAt(e.clientX - r.left, r.width);
    selectedZoom.value = id;
    select([]);
    drag.value = { id, grip, x0: e.clientX, from: range, to: range, moved: false };
  };
  const move = (e: PointerEvent) => {
    const d = drag.value;
    if (!d) return;
    const dx = e.clientX - d.x0;
    if (!d.moved && Math.abs(dx) < 3) return;
    const dt = (dx / v.pxPerSecond) * 1e6;
    drag.value = { ...d, moved: true, to: draggedRange(d.from, d.grip, dt, projectDuration(project.value)) };
  };
  const up = () => {
    const d = drag.value;
    if (!d) return;
    // The drawn block stays where it was dropped until the reply moves the block itself.
    if (!d.moved || (d.to.start === d.from.start && d.to.end === d.from.end)) {
      drag.value = null;
      return;
    }
    void setZoomRange(d.id, d.to).finally(() => {
      if (drag.value === d) drag.value = null;
    });
  };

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
        />
      )}
      {zoomMarks(p).map((z) => {
        const d = drag.value?.id === z.id ? drag.value : null;
        const shown = d ? d.to : z;
        const b = box(shown.start, shown.end);
        const strength = Math.round(z.strength * 100) / 100;
        return (
          b && (
            <div
              key={z.id}
              class={`tl-zoom-block${selectedZoom.value === z.id ? " selected" : ""}${d?.moved ? " dragging" : ""}`}
              data-testid="timeline-zoom"
              data-zoom-id={z.id}
              data-start={z.start}
              data-end={z.end}
              title={`Zoom ${strength}× ${formatTime(z.start)}–${formatTime(z.end)}: drag to move, drag an edge to trim, Delete removes it`}
              style={b}
              onPointerDown={(e) => down(e, z.id, { start: z.start, end: z.end })}
              onPointerMove={move}
              onPointerUp={up}
              onPointerCancel={() => (drag.value = null)}
            >
              <span class="tl-zoom-label">⌕ {strength}×</span>
            </div>
          )
        );
      })}
    </div>
  );
}
