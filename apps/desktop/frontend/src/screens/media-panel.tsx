// The media panel: the project's media items, an import by the file dialog, progress while the
// files are probed, and the refusal of files that can't be media shown in the panel itself.
// An item dragged onto the timeline becomes a clip where it is dropped.
import { signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import { errorText } from "../model/errors.js";
import { isObject, type JsonObject } from "../model/json.js";
import { assetUrl, formatBytes, formatDuration } from "../model/library.js";
import { attemptShell, edit, editReporting, project } from "../store.js";

// A media item being dragged toward the timeline: drawn as a chip under the pointer, and
// dropped where the timeline's canvas says (dropOnTimeline). Pointer events, not the page's
// drag and drop, so the drop lands on a time and a lane of the canvas.
export const mediaDrag = signal<{ id: string; kind: string; name: string; x: number; y: number } | null>(null);
type Drop = (clientX: number, clientY: number, id: string, kind: string) => boolean;
let dropOnTimeline: Drop = () => false;
export function setTimelineDrop(f: Drop): void {
  dropOnTimeline = f;
}

function startMediaDrag(e: PointerEvent, id: string, kind: string, name: string) {
  if (e.button !== 0) return;
  const x0 = e.clientX, y0 = e.clientY;
  let moved = false;
  const move = (ev: PointerEvent) => {
    if (!moved && Math.hypot(ev.clientX - x0, ev.clientY - y0) < 4) return;
    // No text gets selected along the way.
    if (!moved) document.body.classList.add("dragging-media");
    moved = true;
    mediaDrag.value = { id, kind, name, x: ev.clientX, y: ev.clientY };
  };
  const up = (ev: PointerEvent) => {
    window.removeEventListener("pointermove", move, true);
    window.removeEventListener("pointerup", up, true);
    mediaDrag.value = null;
    document.body.classList.remove("dragging-media");
    window.getSelection()?.removeAllRanges();
    if (moved) dropOnTimeline(ev.clientX, ev.clientY, id, kind);
  };
  window.addEventListener("pointermove", move, true);
  window.addEventListener("pointerup", up, true);
}

export function MediaDragChip() {
  const d = mediaDrag.value;
  if (!d) return null;
  return <div class="media-chip" style={{ left: `${d.x + 10}px`, top: `${d.y + 10}px` }}>{d.name}</div>;
}

const importError = signal<string | null>(null);
const importing = signal<{ done: number; total: number } | null>(null);

// Imports files by path; answers the refusal's text or null. The dialog and tests both come here.
export async function importPaths(paths: string[]): Promise<string | null> {
  importError.value = null;
  importing.value = { done: 0, total: paths.length };
  try {
    const r = await editReporting("media_import_files" as never, { paths } as never);
    importError.value = "error" in r ? r.error : null;
    return importError.value;
  } catch (e) {
    importError.value = errorText(e);
    return importError.value;
  } finally {
    importing.value = null;
  }
}

// The track a media item goes on when dropped on the timeline.
export function trackForMedia(kind: string): string {
  return kind === "image" ? "images" : kind === "audio" ? "music" : "broll";
}

export function addMediaClip(mediaId: string, kind: string, start: number, lane?: { track: string; laneIndex: number }) {
  const track = lane && lane.track === trackForMedia(kind) ? lane.track : trackForMedia(kind);
  const args: Record<string, unknown> = { media_id: mediaId, track, start: Math.max(0, Math.round(start)) };
  if (lane && lane.track === track) args.lane_index = lane.laneIndex;
  return edit("command_execute", { call: { command: "clip_add_from_media", args } as never, merge: null });
}

function mediaOf(p: JsonObject | null): JsonObject[] {
  return p && Array.isArray(p.media) ? (p.media.filter(isObject) as JsonObject[]) : [];
}

function nameOf(path: string): string {
  return path.split("/").pop() || path;
}

export function MediaPanel() {
  const over = useSignal(false);
  useEffect(() => onEvent("media:import", (payload) => {
    if (isObject(payload) && importing.value) {
      importing.value = { done: Number(payload.done ?? 0), total: Number(payload.total ?? 0) };
    }
  }), []);
  const media = mediaOf(project.value);

  const pick = async () => {
    const picked = await attemptShell("shell_dialog_open", { title: "Import media", multiple: true });
    if (Array.isArray(picked) && picked.length) await importPaths(picked.map(String));
  };

  return (
    <div class={`media-panel ${over.value ? "over" : ""}`} data-testid="media-panel">
      <div class="media-top">
        <button class="secondary small" onClick={() => void pick()} data-testid="media-import">+ Import…</button>
        <span class="muted small">{media.length} item{media.length === 1 ? "" : "s"}</span>
      </div>
      {importing.value && (
        <div class="media-progress" data-testid="media-progress">
          <span style={{ width: `${importing.value.total ? (100 * importing.value.done) / importing.value.total : 0}%` }} />
          <em class="small">Reading {importing.value.done} of {importing.value.total}…</em>
        </div>
      )}
      {importError.value && (
        <div class="media-error" data-testid="media-error">
          <span>{importError.value}</span>
          <button class="ghost small" onClick={() => (importError.value = null)}>✕</button>
        </div>
      )}
      {media.length === 0 && !importError.value && (
        <div class="muted small media-empty">Import footage, pictures or sound, then drag them to the timeline.</div>
      )}
      <div class="media-grid">
        {media.map((m) => {
          const kind = String(m.kind ?? "video");
          const path = String(m.path ?? "");
          const abs = path.startsWith("/");
          return (
            <div class="media-item" key={String(m.id)} data-testid="media-item" data-media-id={String(m.id)}
                 title={`${path}\nDrag to the timeline, or double-click to add at the start`}
                 onPointerDown={(e) => startMediaDrag(e, String(m.id), kind, nameOf(path))}
                 onDblClick={() => void addMediaClip(String(m.id), kind, 0)}>
              <div class={`media-thumb kind-${kind}`}>
                {kind === "image" && abs ? <img src={assetUrl(path)} alt="" loading="lazy" draggable={false} />
                  : <span class="media-kind">{kind === "audio" ? "♪" : kind === "image" ? "▣" : "▶"}</span>}
                {typeof m.duration === "number" && <span class="media-len">{formatDuration(m.duration)}</span>}
              </div>
              <div class="media-name">{nameOf(path)}</div>
              <div class="muted media-meta">
                {typeof m.width === "number" ? `${m.width}×${m.height}` : kind}
                {typeof m.bytes === "number" ? ` · ${formatBytes(m.bytes)}` : ""}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
