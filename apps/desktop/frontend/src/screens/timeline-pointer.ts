// The pointer on the timeline's canvas: scrubbing on the ruler, a rubber band on empty lanes,
// selecting, and moving or trimming clips. A drag is drawn from the page's own state while it
// lasts and sent as one edit command when the button comes up, so the history gains one step
// per gesture.
import { groupMembers } from "../model/timeline.js";
import { clipsInBox, dragCommand, hitTest, laneAt, RULER_HEIGHT, timeAt } from "../model/timeline-view.js";
import { edit, jsonEditCall } from "../store.js";
import { lanes, playhead, select, selection } from "./editor-state.js";
import { scheduleDraw } from "./timeline-draw.js";
import { applyMove, type Pending, type TimelineState } from "./timeline-state.js";
import { selectedZoom } from "./zoom-blocks.js";

function pendingAt(kind: Pending["kind"], x: number, y: number, started: boolean): Pending {
  return { kind, x0: x, y0: y, lane: 0, anchor: "", ids: [], started, move: null };
}

export function useTimelinePointer(st: TimelineState) {
  const { view, drag, band, pending } = st;
  const local = (e: PointerEvent) => {
    const r = st.canvas.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };

  const onDown = (e: PointerEvent) => {
    if (e.button !== 0) return;
    const { x, y } = local(e);
    st.canvas.current!.setPointerCapture(e.pointerId);
    // A zoom block stays selected only while the person works on it.
    selectedZoom.value = null;
    if (y < RULER_HEIGHT) {
      playhead.value = Math.max(0, Math.round(timeAt(view.value, x)));
      pending.current = pendingAt("scrub", x, y, true);
      return;
    }
    const hit = hitTest(view.value, lanes.value, x, y);
    const additive = e.shiftKey || e.ctrlKey || e.metaKey;
    if (!hit) {
      if (!additive) select([]);
      pending.current = pendingAt("band", x, y, false);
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
      st.canvas.current!.style.cursor =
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
    scheduleDraw(st);
  };

  const onUp = (e: PointerEvent) => {
    // The drop lands where the last move was, even when no frame has come since.
    applyMove(st);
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

  const onCancel = () => {
    pending.current = null;
    drag.value = null;
    band.value = null;
  };

  return { onDown, onMove, onUp, onCancel };
}
