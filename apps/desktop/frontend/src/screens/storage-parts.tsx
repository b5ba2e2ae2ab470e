// The storage page's two reports: where the cache is (and a move to another folder as it goes),
// and what it holds, by kind and by project.
import type { Signal } from "@preact/signals";
import { formatBytes } from "../model/exports.js";
import { isObject, type JsonObject } from "../model/json.js";
import { attempt, attemptShell } from "../store.js";

export function StorageFolder({
  usage,
  location,
  move,
}: {
  usage: Signal<JsonObject | null>;
  location: Signal<JsonObject | null>;
  move: Signal<JsonObject | null>;
}) {
  const moveTo = async () => {
    const picked = await attemptShell("shell_dialog_open", { title: "Move the cache to", directory: true });
    if (typeof picked === "string") await attempt("storage_cache_move", { folder: picked });
  };
  const u = usage.value;
  const m = move.value;
  return (
    <>
      <div class="setting">
        <div class="setting-text">
          <label>Cache folder</label>
          <p class="muted small" data-testid="storage-folder">
            {u ? String(u.folder) : "…"}
          </p>
          {location.value?.next != null && (
            <p class="warn small" data-testid="storage-next">
              After the next start: {String(location.value.next)}{" "}
              <button
                class="ghost small"
                data-testid="storage-restart"
                onClick={() => void attempt("storage_restart")}
              >
                Restart now
              </button>
            </p>
          )}
        </div>
        <div class="setting-control">
          <button class="secondary small" onClick={() => void moveTo()} data-testid="storage-move">
            Move…
          </button>
          {m?.state === "moving" && (
            <button class="ghost small" onClick={() => void attempt("storage_cache_move_cancel")}>
              Stop
            </button>
          )}
        </div>
      </div>
      {m && (
        <p class="muted small" data-testid="storage-move-state">
          {m.state === "moving"
            ? `Moving: ${formatBytes(Number(m.done))} of ${formatBytes(Number(m.total))}`
            : m.state === "done"
              ? "Moved. The new folder is used from the next start."
              : m.state === "failed"
                ? `The move failed: ${String(m.error ?? "")}`
                : "The move was stopped."}
        </p>
      )}
    </>
  );
}

export function StorageHoldings({ usage }: { usage: JsonObject | null }) {
  const u = usage;
  const kinds = u && isObject(u.by_kind) ? Object.entries(u.by_kind) : [];
  const projects = u && Array.isArray(u.projects) ? u.projects.filter(isObject) : [];
  return (
    <>
      {kinds.length > 0 && (
        <>
          <h3 class="settings-sub" data-testid="storage-kinds-head">
            What the cache holds
          </h3>
          <ul class="storage-kinds" data-testid="storage-kinds">
            {kinds.map(([k, b]) => (
              <li key={k} data-kind={k}>
                <span>{CACHE_KINDS[k] ?? k}</span>
                <span>{formatBytes(Number(b))}</span>
              </li>
            ))}
          </ul>
        </>
      )}
      {projects.length > 0 && (
        <h3 class="settings-sub" data-testid="storage-projects-head">
          By project
        </h3>
      )}
      {projects.length > 0 && (
        <ul class="storage-kinds" data-testid="storage-projects">
          {projects.map((p) => (
            <li key={String(p.path)}>
              <span>
                {String(p.title)}
                {p.open ? " (open)" : ""}
              </span>
              <span>{formatBytes(Number(p.bytes))}</span>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

// The cache's folders in words; a folder not named here shows as it is.
const CACHE_KINDS: Record<string, string> = {
  thumbs: "Thumbnails and sound outlines",
  "source-thumbs": "Footage thumbnails",
  proxies: "Proxies of large footage",
  mattes: "Background mattes",
  code: "Code-layer pictures",
  gpu: "Compiled shaders",
  library: "Project covers",
  "effect-previews": "Effect previews",
  "caption-style-thumbs": "Caption style pictures",
  stabilize: "Stabilizing",
  assistant: "Assistant files",
  "media-describe": "Footage descriptions",
  "preset-posters": "Add panel pictures",
  other: "Other files",
};
