// The zoom blocks a person places on the timeline: adding one at the playhead (or over the play
// area), changing its range or strength and removing it, each one edit of the zoom commands an
// agent sends, so one undo step. The selected block is the page's own.
import { signal } from "@preact/signals";
import type { EditCommandName } from "../gen.js";
import { isObject, type JsonObject } from "../model/json.js";
import { playAreaOf, type Span } from "../model/play-area.js";
import { projectDuration } from "../model/timeline.js";
import { zoomRangeToAdd } from "../model/zoom-blocks.js";
import { edit, jsonEditCall, project, showError } from "../store.js";
import { clipById, lanes, playhead, selection } from "./editor-state.js";

export const selectedZoom = signal<string | null>(null);

// Picking clips lets go of the block; a block gone from the project is no longer selected.
selection.subscribe((s) => {
  if (s.size > 0) selectedZoom.value = null;
});
project.subscribe((p) => {
  if (selectedZoom.value && !zoomOf(p, selectedZoom.value)) selectedZoom.value = null;
});

export function zoomOf(p: unknown, id: string): JsonObject | null {
  const t = isObject(p) && isObject(p.timeline) ? p.timeline : null;
  const list = t && Array.isArray(t.zooms) ? t.zooms : [];
  for (const z of list) if (isObject(z) && z.id === id) return z;
  return null;
}

function run(command: EditCommandName, args: Record<string, unknown>) {
  return edit("command_execute", { call: jsonEditCall({ command, args }), merge: null });
}

// The centre of the one selected clip, as the camera's target: the zoom goes where the person
// pointed. The canvas centre otherwise.
function target(): { target_x: number; target_y: number } {
  const sel = selection.value;
  const clip = sel.size === 1 ? clipById([...sel][0]) : null;
  const tr = clip && isObject(clip.transform) ? clip.transform : null;
  if (tr && [tr.x, tr.y, tr.width, tr.height].every((v) => typeof v === "number")) {
    const clamp = (v: number) => Math.round(Math.min(Math.max(v, 0), 1) * 1000) / 1000;
    return {
      target_x: clamp((tr.x as number) + (tr.width as number) / 2),
      target_y: clamp((tr.y as number) + (tr.height as number) / 2),
    };
  }
  return { target_x: 0.5, target_y: 0.5 };
}

export async function addZoom(): Promise<void> {
  const p = project.value;
  const range = zoomRangeToAdd(lanes.value, playAreaOf(p), playhead.value, projectDuration(p));
  if (!range) {
    showError("Add a picture or a clip first: a zoom needs something on the timeline to magnify.");
    return;
  }
  const reply = await run("zoom_add", { range, ...target() });
  const made = reply?.change.zooms ?? [];
  if (made.length) {
    selectedZoom.value = String(made[0]);
    selection.value = new Set();
  }
}

export function setZoomRange(id: string, range: Span) {
  return run("zoom_modify", { zoom_id: id, range });
}

export function setZoomStrength(id: string, strength: number) {
  return run("zoom_modify", { zoom_id: id, strength });
}

export function removeZoom(id: string) {
  if (selectedZoom.value === id) selectedZoom.value = null;
  return run("zoom_delete", { zoom_ids: [id] });
}
