// Assets dragged from the editor's asset panel onto the timeline: the timeline says what time
// and lane lie under the pointer, and the drop becomes one undo step that brings the file into
// the project (when it isn't there yet) and places it there.
import { signal } from "@preact/signals";
import { isObject, type JsonObject } from "../model/json.js";
import type { EditCallJson } from "../model/edit-call.js";
import { edit, editReporting, jsonEditCall, project, showError } from "../store.js";
import { trackForMedia } from "./media-panel.js";
import { followPointerDrag } from "./pointer-drag.js";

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

// The clip's place: the lane under the pointer, else a free lane of the media's own track.
function placed(media: JsonObject, place: Place, onLane: boolean): Record<string, unknown> {
  const args: Record<string, unknown> = { media_id: media.id, start: Math.max(0, Math.round(place.start)) };
  if (onLane && place.lane) {
    args.track = place.lane.track;
    args.lane_index = place.lane.laneIndex;
  } else {
    args.track = trackForMedia(String(media.kind));
  }
  return args;
}

// The drop as one edit: on the lane under the pointer, or, when that lane's track doesn't take
// this kind of media, on a free lane of the media's own track.
async function placeOnce(
  calls: (args: Record<string, unknown>) => EditCallJson[],
  media: JsonObject,
  place: Place,
  label: string,
): Promise<void> {
  const send = (args: Record<string, unknown>) =>
    editReporting("command_batch", { label, calls: calls(args).map(jsonEditCall), merge: null });
  if (place.lane && !("error" in (await send(placed(media, place, true))))) return;
  const r = await send(placed(media, place, false));
  if ("error" in r) showError(r.error);
}

// Drops `asset` where the pointer is; false when the pointer isn't over the timeline's lanes.
export async function dropAsset(asset: DraggedAsset, clientX: number, clientY: number): Promise<boolean> {
  const place = placeAt(clientX, clientY);
  if (!place) return false;
  const label = `Add ${asset.name}`;
  const before = mediaOf(project.value);
  const known = before.find((m) => m.path === asset.path);
  if (known) {
    await placeOnce((args) => [{ command: "clip_add_from_media", args }], known, place, label);
    return true;
  }
  // Importing probes the file; that step is taken back and made again together with the clip,
  // so one undo takes the whole drop away.
  const imported = await editReporting("media_import_files", { paths: [asset.path] });
  if ("error" in imported) {
    showError(imported.error);
    return true;
  }
  const media = mediaOf(project.value).find((m) => !before.some((b) => b.id === m.id));
  if (!media || !(await edit("history_undo"))) return true;
  await placeOnce(
    (args) => [
      { command: "media_import", args: { media } },
      { command: "clip_add_from_media", args },
    ],
    media,
    place,
    label,
  );
  return true;
}

export function startAssetDrag(e: PointerEvent, asset: DraggedAsset): void {
  followPointerDrag(
    e,
    (x, y) => (assetDrag.value = { ...asset, x, y }),
    (x, y, moved) => {
      assetDrag.value = null;
      if (moved) void dropAsset(asset, x, y);
    },
  );
}

export function AssetDragChip() {
  const d = assetDrag.value;
  if (!d) return null;
  return (
    <div class="media-chip" style={{ left: `${d.x + 10}px`, top: `${d.y + 10}px` }}>
      {d.name}
    </div>
  );
}
