// Assets dragged from the editor's asset panel onto the timeline: the timeline says what time
// and lane lie under the pointer, and the drop becomes one undo step that brings the file into
// the project (when it isn't there yet) and places it there.
import { signal } from "@preact/signals";
import { isObject, type JsonObject } from "../model/json.js";
import { edit, editReporting, project, showError } from "../store.js";
import { addMediaClip, trackForMedia } from "./media-panel.js";

export interface Place {
  start: number;
  lane?: { track: string; laneIndex: number };
}

type PlaceAt = (clientX: number, clientY: number) => Place | null;
let placeAt: PlaceAt = () => null;
// The timeline hands in how it reads a pointer; none shown: nowhere to drop.
export function setTimelinePlace(f: PlaceAt): void {
  placeAt = f;
}

export interface DraggedAsset {
  path: string;
  name: string;
}

// The asset under the pointer while it is dragged, drawn as a chip.
export const assetDrag = signal<(DraggedAsset & { x: number; y: number }) | null>(null);

function mediaOf(p: JsonObject | null): JsonObject[] {
  return p && Array.isArray(p.media) ? (p.media.filter(isObject) as JsonObject[]) : [];
}

function fromMedia(media: JsonObject, place: Place): Record<string, unknown> {
  const kind = String(media.kind);
  const track = place.lane && place.lane.track === trackForMedia(kind) ? place.lane.track : trackForMedia(kind);
  const args: Record<string, unknown> = { media_id: media.id, track, start: Math.max(0, Math.round(place.start)) };
  if (place.lane && place.lane.track === track) args.lane_index = place.lane.laneIndex;
  return args;
}

// Drops `asset` where the pointer is; false when the pointer isn't over the timeline's lanes.
export async function dropAsset(asset: DraggedAsset, clientX: number, clientY: number): Promise<boolean> {
  const place = placeAt(clientX, clientY);
  if (!place) return false;
  const before = mediaOf(project.value);
  const known = before.find((m) => m.path === asset.path);
  if (known) {
    await addMediaClip(String(known.id), String(known.kind), place.start, place.lane);
    return true;
  }
  // Importing probes the file; that step is taken back and made again together with the clip,
  // so one undo takes the whole drop away.
  const imported = await editReporting("media_import_files" as never, { paths: [asset.path] } as never);
  if ("error" in imported) {
    showError(imported.error);
    return true;
  }
  const media = mediaOf(project.value).find((m) => !before.some((b) => b.id === m.id));
  if (!media || !(await edit("history_undo"))) return true;
  await edit("command_batch", {
    label: `Add ${asset.name}`,
    calls: [{ command: "media_import", args: { media } }, { command: "clip_add_from_media", args: fromMedia(media, place) }] as never,
    merge: null,
  });
  return true;
}

// Pointer events, not the page's drag and drop, so the drop lands on a time and a lane.
export function startAssetDrag(e: PointerEvent, asset: DraggedAsset): void {
  if (e.button !== 0) return;
  const x0 = e.clientX, y0 = e.clientY;
  let moved = false;
  const move = (ev: PointerEvent) => {
    if (!moved && Math.hypot(ev.clientX - x0, ev.clientY - y0) < 4) return;
    if (!moved) document.body.classList.add("dragging-media");
    moved = true;
    assetDrag.value = { ...asset, x: ev.clientX, y: ev.clientY };
  };
  const up = (ev: PointerEvent) => {
    window.removeEventListener("pointermove", move, true);
    window.removeEventListener("pointerup", up, true);
    assetDrag.value = null;
    document.body.classList.remove("dragging-media");
    window.getSelection()?.removeAllRanges();
    if (moved) void dropAsset(asset, ev.clientX, ev.clientY);
  };
  window.addEventListener("pointermove", move, true);
  window.addEventListener("pointerup", up, true);
}

export function AssetDragChip() {
  const d = assetDrag.value;
  if (!d) return null;
  return <div class="media-chip" style={{ left: `${d.x + 10}px`, top: `${d.y + 10}px` }}>{d.name}</div>;
}
