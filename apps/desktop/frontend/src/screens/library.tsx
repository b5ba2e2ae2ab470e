import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { go } from "../router.js";
import { invoke, onEvent } from "../bridge.js";
import { isObject } from "../model/json.js";
import {
  coverUrl,
  formatBytes,
  formatDuration,
  formatWhen,
  newestFirst,
  readListing,
  type LibraryListing,
  type ProjectEntry,
} from "../model/library.js";
import { parseRoute, routeHash } from "../model/routes.js";
import { NoticesStrip } from "./notices.js";
import { NewProject } from "./new-project.js";
import { adoptProject, attempt, showError, shownPath } from "../store.js";

// With "On launch: Last project" the program has reopened that project before the page loaded:
// the window then shows it in the editor instead of the library. Asked once a run.
let launchAsked = false;
export async function showReopenedProject(): Promise<void> {
  if (launchAsked) return;
  launchAsked = true;
  const settings = await invoke("settings_get").catch(() => null);
  if (!isObject(settings) || settings["general.onLaunch"] !== "last-project") return;
  const open = await invoke("open_projects_list").catch(() => null);
  const shown = Array.isArray(open)
    ? open.find((e) => isObject(e) && e.shown === true && typeof e.path === "string")
    : undefined;
  if (!isObject(shown)) return;
  // The view of the shown project carries its history's labels: Undo says whether it has
  // anything to take back.
  const path = String(shown.path);
  const view = await attempt("open_project_switch", { path });
  // Only from the library: a person who moved on meanwhile keeps their place.
  if (!view || parseRoute(location.hash).name !== "library") return;
  adoptProject(view.project, path, view);
  go(routeHash({ name: "editor", path }));
}

export function LibraryScreen() {
  const listing = useSignal<LibraryListing | null>(null);
  const creating = useSignal(false);
  const failed = useSignal(false);

  const refresh = async () => {
    const v = await attempt("library_list");
    try {
      if (v === undefined) throw undefined;
      listing.value = readListing(v);
      failed.value = false;
    } catch (e) {
      if (e !== undefined) showError(e);
      failed.value = listing.value === null;
    }
  };

  useEffect(() => {
    void refresh();
    return onEvent("library:covers", () => void refresh());
  }, []);

  const open = async (p: ProjectEntry) => {
    const view = await attempt("open_project_switch", { path: p.path });
    if (!view) return;
    adoptProject(view.project, p.path, view);
    go(routeHash({ name: "editor", path: p.path }));
  };

  // The shape is the new project's own from the start: nothing to undo.
  const create = async (title: string, aspect: string) => {
    const proj = await attempt("project_new", { title, aspect });
    if (!proj) return;
    creating.value = false;
    adoptProject(proj, null, { undo_label: null, redo_label: null });
    go(routeHash({ name: "editor", path: null }));
  };

  const sample = async () => {
    const proj = await attempt("sample_project_open");
    if (!proj) return;
    adoptProject(proj, null);
    go(routeHash({ name: "editor", path: null }));
  };

  const l = listing.value;
  const projects = l ? newestFirst(l.projects) : [];
  return (
    <section class="library" data-testid="library">
      <header class="page-head">
        <div>
          <h1>Projects</h1>
          <p class="muted" data-testid="library-folder">
            {l
              ? `${projects.length} ${projects.length === 1 ? "project" : "projects"} in ${l.folder}`
              : failed.value
                ? "The projects couldn't be listed."
                : "Loading…"}
          </p>
        </div>
        <div class="actions">
          <button class="secondary" onClick={sample} data-testid="open-sample">
            Open sample project
          </button>
          <button class="primary" onClick={() => (creating.value = true)} data-testid="new-project">
            + New project
          </button>
        </div>
      </header>
      <NoticesStrip />
      {creating.value && <NewProject onCreate={create} onCancel={() => (creating.value = false)} />}
      {failed.value && (
        <div class="empty">
          <h2>The library didn't load</h2>
          <p class="muted">The reason is shown below. Try again once it is sorted out.</p>
          <button class="secondary" onClick={() => void refresh()}>
            Try again
          </button>
        </div>
      )}
      {l && projects.length === 0 && !creating.value && (
        <div class="empty">
          <h2>No projects yet</h2>
          <p class="muted">Start a new project, or look around the sample first.</p>
        </div>
      )}
      <div class="tiles" data-testid="tiles">
        {projects.map((p) => (
          <Tile
            key={p.path}
            entry={p}
            isOpen={l?.open === p.path}
            onOpen={() => open(p)}
            onChanged={refresh}
          />
        ))}
      </div>
    </section>
  );
}

function Tile({
  entry,
  isOpen,
  onOpen,
  onChanged,
}: {
  entry: ProjectEntry;
  isOpen: boolean;
  onOpen: () => void;
  onChanged: () => Promise<void>;
}) {
  const mode = useSignal<"idle" | "rename" | "trash">("idle");
  const title = useSignal(entry.title);
  const cover = coverUrl(entry);
  const failedCover = useSignal(false);

  const rename = async () => {
    const path = (await attempt("project_rename", { path: entry.path, title: title.value })) as
      string | undefined;
    if (path === undefined) return;
    if (shownPath.value === entry.path) shownPath.value = path;
    mode.value = "idle";
    await onChanged();
  };
  const duplicate = async () => {
    if ((await attempt("project_duplicate", { path: entry.path })) !== undefined) await onChanged();
  };
  const trash = async () => {
    if ((await attempt("project_trash", { path: entry.path })) !== undefined) {
      mode.value = "idle";
      await onChanged();
    }
  };

  return (
    <article
      class={`tile ${isOpen ? "is-open" : ""}`}
      data-testid="tile"
      data-path={entry.path}
      data-title={entry.title}
    >
      <button
        class="cover"
        onClick={onOpen}
        aria-label={`Open ${entry.title}`}
        data-testid="tile-open"
        style={{ "--hue": String(hueOf(entry.id)) }}
      >
        {cover && !failedCover.value ? (
          <img src={cover} alt="" onError={() => (failedCover.value = true)} />
        ) : (
          <span class="cover-blank" aria-hidden="true">
            {initials(entry.title)}
          </span>
        )}
        {isOpen && <span class="badge">Open</span>}
        <span class="duration">{formatDuration(entry.duration_us)}</span>
      </button>
      <div class="tile-body">
        {mode.value === "rename" ? (
          <form
            class="rename"
            onSubmit={(e) => {
              e.preventDefault();
              void rename();
            }}
          >
            <input
              value={title.value}
              data-testid="rename-input"
              aria-label="New title"
              ref={(el) => el?.focus()}
              onInput={(e) => (title.value = (e.target as HTMLInputElement).value)}
              // A value set without typing (cleared, filled in) reaches the draft too, so a
              // redraw doesn't put the old title back under what is typed next.
              onChange={(e) => (title.value = (e.target as HTMLInputElement).value)}
              onKeyDown={(e) => {
                if (e.key === "Escape") {
                  title.value = entry.title;
                  mode.value = "idle";
                }
              }}
            />
            <button type="submit" class="primary small" data-testid="rename-save">
              Save
            </button>
          </form>
        ) : (
          <h3 class="tile-title" title={entry.title} data-testid="tile-title">
            {entry.title}
          </h3>
        )}
        <p class="muted small">
          {entry.clip_count} {entry.clip_count === 1 ? "clip" : "clips"} · {formatBytes(entry.size_bytes)} ·{" "}
          {formatWhen(entry.modified_ms, Date.now())}
          {entry.missing_media > 0 && <span class="warn"> · {entry.missing_media} missing</span>}
        </p>
        {mode.value === "trash" ? (
          <div class="confirm" data-testid="trash-confirm">
            <span>Move to the Trash?</span>
            <button class="ghost small" onClick={() => (mode.value = "idle")}>
              Keep
            </button>
            <button class="danger small" onClick={trash} data-testid="trash-yes">
              Trash
            </button>
          </div>
        ) : (
          mode.value === "idle" && (
            <div class="tile-actions">
              <button
                class="ghost small"
                onClick={() => {
                  title.value = entry.title;
                  mode.value = "rename";
                }}
                data-testid="tile-rename"
              >
                Rename
              </button>
              <button class="ghost small" onClick={duplicate} data-testid="tile-duplicate">
                Duplicate
              </button>
              <button class="ghost small" onClick={() => (mode.value = "trash")} data-testid="tile-trash">
                Trash
              </button>
            </div>
          )
        )}
      </div>
    </article>
  );
}

// A calm tint per project, so tiles without a cover still tell apart at a glance.
function hueOf(id: string): number {
  let h = 0x811c9dc5;
  for (const ch of id) h = Math.imul(h ^ ch.charCodeAt(0), 0x01000193) >>> 0;
  h = Math.imul(h ^ (h >>> 15), 0x2c1b3c6d) >>> 0;
  return 190 + ((h >>> 8) % 120);
}

function initials(title: string): string {
  const words = title
    .trim()
    .split(/\s+/)
    .filter((w) => /^[\p{L}\p{N}]/u.test(w));
  return (
    words
      .slice(0, 2)
      .map((w) => [...w][0])
      .join("") || "Q"
  ).toUpperCase();
}
