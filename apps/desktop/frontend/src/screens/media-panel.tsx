// The media panel: the project's media items with their thumbnails and sound outlines as they
// are made, an import by the file dialog or by dropping files on the window, progress while the
// files are probed, the refusal of files that can't be media shown in the panel itself, links
// to GIF, WebP and MP4 files downloaded with progress, and missing files relinked.
// An item dragged onto the timeline becomes a clip where it is dropped.
import { signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke, onEvent } from "../bridge.js";
import { errorText } from "../model/errors.js";
import { isObject, type JsonObject } from "../model/json.js";
import { assetUrl, formatBytes, formatDuration } from "../model/library.js";
import { droppedPaths, type Outline, outlineColumns } from "../model/media-pictures.js";
import { trackForDrop, trackForMedia } from "../model/timeline.js";
import { attemptShell, edit, editReporting, jsonEditCall, project } from "../store.js";
import { AssetsShelf } from "./assets.js";
import { followPointerDrag } from "./pointer-drag.js";

// Thumbnail addresses and sound outlines by media id, filled by the commands and their events.
export const thumbnails = signal<Record<string, string>>({});
export const outlines = signal<Record<string, Outline>>({});
// Loaded thumbnails for the timeline's canvas; the version changes when one finishes loading.
export const thumbnailImages = new Map<string, HTMLImageElement>();
export const picturesVersion = signal(0);
const missing = signal<Set<string>>(new Set());

function mediaDuration(id: string): number {
  const m = mediaOf(project.value).find((x) => String(x.id) === id);
  return m && typeof m.duration === "number" ? m.duration : 0;
}

function setThumbnail(id: string, path: string) {
  const url = assetUrl(path);
  if (thumbnails.value[id] === url) return;
  thumbnails.value = { ...thumbnails.value, [id]: url };
  const img = new Image();
  // Fetched with CORS (the asset scheme answers the page's origin), so the timeline's canvas
  // stays readable with the picture drawn on it.
  img.crossOrigin = "anonymous";
  img.onload = () => {
    thumbnailImages.set(id, img);
    picturesVersion.value += 1;
  };
  img.src = url;
}

function setOutline(id: string, peaks: unknown) {
  if (!Array.isArray(peaks)) return;
  outlines.value = { ...outlines.value, [id]: { peaks: peaks.map(Number), duration: mediaDuration(id) } };
  picturesVersion.value += 1;
}

let watching = false;
let askedFor = "";
// Listens for pictures as they are made and asks for the cached ones whenever the project's
// media change. Once per page.
export function watchMediaPictures(): void {
  if (watching) return;
  watching = true;
  onEvent("media:thumbnail", (p) => {
    if (isObject(p) && typeof p.media_id === "string" && typeof p.path === "string")
      setThumbnail(p.media_id, p.path);
  });
  onEvent("media:waveform", (p) => {
    if (isObject(p) && typeof p.media_id === "string") setOutline(p.media_id, p.peaks);
  });
  project.subscribe((p) => {
    const ids = mediaOf(p)
      .map((m) => `${String(m.id)}=${String(m.path)}`)
      .join(",");
    if (ids === askedFor) return;
    askedFor = ids;
    if (!ids) return;
    void refreshPictures();
  });
}

export async function refreshPictures(): Promise<void> {
  try {
    const [thumbs, waves, gone] = await Promise.all([
      invoke("media_thumbnails"),
      invoke("media_waveforms"),
      invoke("media_missing"),
    ]);
    for (const t of Array.isArray(thumbs) ? thumbs : []) {
      if (isObject(t)) setThumbnail(String(t.media_id), String(t.path));
    }
    for (const w of Array.isArray(waves) ? waves : []) {
      if (isObject(w)) setOutline(String(w.media_id), w.peaks);
    }
    missing.value = new Set(Array.isArray(gone) ? gone.map(String) : []);
  } catch {
    // Pictures are a help, not a need: the panel shows the item's kind instead.
  }
}

// A media item being dragged toward the timeline: drawn as a chip under the pointer, and
// dropped where the timeline's canvas says (dropOnTimeline). Pointer events, not the page's
// drag and drop, so the drop lands on a time and a lane of the canvas.
export const mediaDrag = signal<{ id: string; kind: string; name: string; x: number; y: number } | null>(
  null,
);
type Drop = (clientX: number, clientY: number, id: string, kind: string) => boolean;
let dropOnTimeline: Drop = () => false;
export function setTimelineDrop(f: Drop): void {
  dropOnTimeline = f;
}

function startMediaDrag(e: PointerEvent, id: string, kind: string, name: string) {
  followPointerDrag(
    e,
    (x, y) => (mediaDrag.value = { id, kind, name, x, y }),
    (x, y, moved) => {
      mediaDrag.value = null;
      if (moved) dropOnTimeline(x, y, id, kind);
    },
  );
}

export function MediaDragChip() {
  const d = mediaDrag.value;
  if (!d) return null;
  return (
    <div class="media-chip" style={{ left: `${d.x + 10}px`, top: `${d.y + 10}px` }}>
      {d.name}
    </div>
  );
}

const importError = signal<string | null>(null);
const importing = signal<{ done: number; total: number } | null>(null);

// Imports files by path; answers the refusal's text or null. The dialog and tests both come here.
export async function importPaths(paths: string[]): Promise<string | null> {
  importError.value = null;
  importing.value = { done: 0, total: paths.length };
  try {
    const r = await editReporting("media_import_files", { paths });
    importError.value = "error" in r ? r.error : null;
    return importError.value;
  } catch (e) {
    importError.value = errorText(e);
    return importError.value;
  } finally {
    importing.value = null;
  }
}

let dropping = false;
// Files dropped anywhere on the window are imported like picked ones.
export function watchFileDrops(): void {
  if (dropping) return;
  dropping = true;
  const carriesFiles = (e: DragEvent) =>
    !!e.dataTransfer && [...e.dataTransfer.types].some((t) => t === "Files" || t === "text/uri-list");
  window.addEventListener("dragover", (e) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
  });
  window.addEventListener("drop", (e) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    const paths = droppedPaths(e.dataTransfer?.getData("text/uri-list") ?? "");
    if (paths.length) void importPaths(paths);
    else importError.value = "The drop carried no file paths: use Import… to pick the files.";
  });
}

const link = signal<{ url: string; progress: number } | null>(null);
const linkError = signal<string | null>(null);

// Downloads a link into the project's media folder and imports the file; answers the refusal.
export async function downloadLink(url: string): Promise<string | null> {
  linkError.value = null;
  link.value = { url, progress: 0 };
  const off = onEvent("media:download", (p) => {
    if (isObject(p) && p.url === url && link.value) link.value = { url, progress: Number(p.progress ?? 0) };
  });
  try {
    const saved = await invoke("media_download", { url });
    link.value = null;
    return await importPaths([String(saved)]);
  } catch (e) {
    linkError.value = errorText(e);
    return linkError.value;
  } finally {
    off();
    link.value = null;
  }
}

// Points a missing item at a file the person picks, as one undo step.
async function relink(mediaId: string) {
  const picked = await attemptShell("shell_dialog_open", { title: "Find the moved file", multiple: false });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (typeof path === "string" && path) await relinkTo(mediaId, path);
}

// Answers the refusal's text or null.
export async function relinkTo(mediaId: string, path: string): Promise<string | null> {
  const r = await editReporting("command_execute", {
    call: { command: "media_relink", args: { media_id: mediaId, path } },
    merge: null,
  });
  if ("error" in r) {
    importError.value = r.error;
    return r.error;
  }
  await refreshPictures();
  return null;
}

function OutlineDrawing({ outline }: { outline: Outline }) {
  const w = 120,
    h = 40;
  const pps = outline.duration > 0 ? (w * 1e6) / outline.duration : 10;
  const cols = outlineColumns(outline, 0, w, pps, 2);
  const top = cols.map(([x, v]) => `${x},${(h / 2 - v * (h / 2 - 2)).toFixed(1)}`);
  const bottom = cols.reverse().map(([x, v]) => `${x},${(h / 2 + v * (h / 2 - 2)).toFixed(1)}`);
  return (
    <svg
      class="media-outline"
      viewBox={`0 0 ${w} ${h}`}
      preserveAspectRatio="none"
      data-testid="media-outline"
    >
      <polygon points={[...top, ...bottom].join(" ")} />
    </svg>
  );
}

function LinkBox() {
  const url = useSignal("");
  const go = () => {
    const u = url.value.trim();
    if (u)
      void downloadLink(u).then((r) => {
        if (r === null) url.value = "";
      });
  };
  return (
    <div class="media-link">
      <input
        type="url"
        placeholder="https://… .gif, .webp or .mp4"
        value={url.value}
        data-testid="media-link-url"
        onInput={(e) => (url.value = (e.target as HTMLInputElement).value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") go();
        }}
        disabled={!!link.value}
      />
      {link.value ? (
        <button
          class="ghost small"
          onClick={() => void invoke("media_download_cancel")}
          data-testid="media-link-cancel"
        >
          Cancel
        </button>
      ) : (
        <button class="secondary small" onClick={go} data-testid="media-link-add">
          Add link
        </button>
      )}
      {link.value && (
        <div class="media-progress" data-testid="media-link-progress">
          <span style={{ width: `${Math.round(100 * link.value.progress)}%` }} />
          <em class="small">Downloading {Math.round(100 * link.value.progress)}%</em>
        </div>
      )}
      {linkError.value && (
        <div class="media-error" data-testid="media-link-error">
          <span>{linkError.value}</span>
          <button class="ghost small" onClick={() => (linkError.value = null)}>
            ✕
          </button>
        </div>
      )}
    </div>
  );
}

export { trackForMedia };

export function addMediaClip(
  mediaId: string,
  kind: string,
  start: number,
  lane?: { track: string; laneIndex: number },
) {
  const track = trackForDrop(kind, lane?.track);
  const args: Record<string, unknown> = { media_id: mediaId, track, start: Math.max(0, Math.round(start)) };
  if (lane && lane.track === track) args.lane_index = lane.laneIndex;
  return edit("command_execute", {
    call: jsonEditCall({ command: "clip_add_from_media", args }),
    merge: null,
  });
}

function mediaOf(p: JsonObject | null): JsonObject[] {
  return p && Array.isArray(p.media) ? (p.media.filter(isObject) as JsonObject[]) : [];
}

function nameOf(path: string): string {
  return path.split("/").pop() || path;
}

export function MediaPanel() {
  const over = useSignal(false);
  useEffect(() => {
    watchMediaPictures();
    watchFileDrops();
    void refreshPictures();
  }, []);
  useEffect(
    () =>
      onEvent("media:import", (payload) => {
        if (isObject(payload) && importing.value) {
          importing.value = { done: Number(payload.done ?? 0), total: Number(payload.total ?? 0) };
        }
      }),
    [],
  );
  const media = mediaOf(project.value);

  const pick = async () => {
    const picked = await attemptShell("shell_dialog_open", { title: "Import media", multiple: true });
    if (Array.isArray(picked) && picked.length) await importPaths(picked.map(String));
  };

  return (
    <div class={`media-panel ${over.value ? "over" : ""}`} data-testid="media-panel">
      <div class="media-top">
        <button class="secondary small" onClick={() => void pick()} data-testid="media-import">
          + Import…
        </button>
        <span class="muted small">
          {media.length} item{media.length === 1 ? "" : "s"}
        </span>
      </div>
      <LinkBox />
      {importing.value && (
        <div class="media-progress" data-testid="media-progress">
          <span
            style={{
              width: `${importing.value.total ? (100 * importing.value.done) / importing.value.total : 0}%`,
            }}
          />
          <em class="small">
            Reading {importing.value.done} of {importing.value.total}…
          </em>
        </div>
      )}
      {importError.value && (
        <div class="media-error" data-testid="media-error">
          <span>{importError.value}</span>
          <button class="ghost small" onClick={() => (importError.value = null)}>
            ✕
          </button>
        </div>
      )}
      {media.length === 0 && !importError.value && (
        <div class="muted small media-empty">
          Import footage, pictures or sound, then drag them to the timeline.
        </div>
      )}
      <div class="media-grid">
        {media.map((m) => {
          const kind = String(m.kind ?? "video");
          const path = String(m.path ?? "");
          const abs = path.startsWith("/");
          const id = String(m.id);
          const thumb = thumbnails.value[id] ?? (kind === "image" && abs ? assetUrl(path) : null);
          const outline = outlines.value[id];
          const gone = missing.value.has(id);
          return (
            <div
              class="media-item"
              key={String(m.id)}
              data-testid="media-item"
              data-media-id={String(m.id)}
              title={`${path}\nDrag to the timeline, or double-click to add at the start`}
              onPointerDown={(e) => startMediaDrag(e, String(m.id), kind, nameOf(path))}
              onDblClick={() => void addMediaClip(String(m.id), kind, 0)}
            >
              <div class={`media-thumb kind-${kind}`}>
                {thumb && kind !== "audio" ? (
                  <img src={thumb} alt="" loading="lazy" draggable={false} data-testid="media-thumb" />
                ) : outline ? (
                  <OutlineDrawing outline={outline} />
                ) : (
                  <span class="media-kind">{kind === "audio" ? "♪" : kind === "image" ? "▣" : "▶"}</span>
                )}
                {typeof m.duration === "number" && (
                  <span class="media-len">{formatDuration(m.duration)}</span>
                )}
                {gone && (
                  <span class="media-missing" data-testid="media-missing">
                    Missing
                  </span>
                )}
              </div>
              <div class="media-name">{nameOf(path)}</div>
              <div class="muted media-meta">
                {typeof m.width === "number" ? `${m.width}×${m.height}` : kind}
                {typeof m.bytes === "number" ? ` · ${formatBytes(m.bytes)}` : ""}
              </div>
              {gone && (
                <button
                  class="secondary small"
                  data-testid="media-relink"
                  onPointerDown={(e) => e.stopPropagation()}
                  onClick={() => void relink(id)}
                >
                  Relink…
                </button>
              )}
            </div>
          );
        })}
      </div>
      <AssetsShelf />
    </div>
  );
}
