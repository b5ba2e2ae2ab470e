import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import { isObject } from "../model/json.js";
import { keyAction } from "../model/keys.js";
import { projectTitle } from "../model/timeline.js";
import {
  attempt,
  busy,
  edit,
  loadProject,
  project,
  redoLabel,
  showError,
  shownPath,
  undoLabel,
} from "../store.js";
import { helpOpen, playhead, select } from "./editor-state.js";
import { runKey } from "./editor-keys.js";
import { ExportDialog } from "./export-dialog.js";
import { ExportQueueButton, ExportQueuePanel } from "./export-queue.js";
import { HelpOverlay } from "./help.js";
import { Player } from "./player.js";
import { ProjectShape } from "./project-shape.js";
import { Inspector } from "./inspector.js";
import { SidePanel } from "./side-panel.js";
import { Timeline } from "./timeline.js";

function historyLabels(payload: unknown): { undo_label: string | null; redo_label: string | null } | null {
  if (!isObject(payload)) return null;
  const label = (v: unknown) => (typeof v === "string" ? v : v === null ? null : undefined);
  const undo = label(payload.undo_label),
    redo = label(payload.redo_label);
  return undo === undefined || redo === undefined ? null : { undo_label: undo, redo_label: redo };
}

export function EditorScreen({ path }: { path: string | null }) {
  useEffect(() => {
    let live = true;
    const load = async () => {
      // An address naming a package opens it (a no-op when it is the one shown, whose history's
      // labels the page still knows).
      const opening = path !== null && path !== shownPath.value;
      if (opening) {
        const p = await attempt("project_open", { path });
        if (!p) return;
        shownPath.value = path;
      }
      if (live) await loadProject(!opening);
    };
    if (!project.peek() || path) void load();
    // Changed from outside the page (a tool, an agent): the page no longer knows the history's
    // labels, so it says nothing rather than something stale.
    // The program sends the history's labels with the change, when it knows them.
    const off = onEvent("project:external", (payload) => {
      const labels = historyLabels(payload);
      void loadProject(labels !== null).then((ok) => {
        if (ok && labels) {
          undoLabel.value = labels.undo_label;
          redoLabel.value = labels.redo_label;
        }
      });
    });
    return () => {
      live = false;
      off();
    };
  }, [path]);

  // A tool moves the playhead (an agent's playhead_set); a code layer whose page can't be drawn
  // says why.
  useEffect(() => {
    const offs = [
      onEvent("app:seek", (at) => {
        if (typeof at === "number" && Number.isFinite(at)) playhead.value = Math.max(0, Math.round(at));
      }),
      onEvent("code:error", (p) => {
        const message = (p as { message?: unknown } | null)?.message;
        showError(
          `A code layer couldn't be drawn: ${typeof message === "string" ? message : "its page failed"}`,
        );
      }),
    ];
    return () => offs.forEach((off) => off());
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      const action = keyAction({
        key: e.key,
        ctrlKey: e.ctrlKey,
        metaKey: e.metaKey,
        shiftKey: e.shiftKey,
        altKey: e.altKey,
        targetTag: t?.tagName,
        targetEditable: t?.isContentEditable,
      });
      if (!action) return;
      if (helpOpen.value && action !== "help") {
        helpOpen.value = false;
        e.preventDefault();
        return;
      }
      e.preventDefault();
      runKey(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <section class="editor" data-testid="editor">
      <EditorBar />
      <div class="workspace">
        <SidePanel />
        {/* The viewer: the player mounts here, in the top centre above the timeline. */}
        <Stage />
        <Inspector />
      </div>
      <Timeline />
      <HelpOverlay />
      <ExportQueuePanel />
    </section>
  );
}

// The bar over the editor: the title (double-click renames the project), undo and redo, and
// Add text. Its own component, so a new undo label doesn't redraw the panels below.
function EditorBar() {
  const renaming = useSignal(false);
  const draftTitle = useSignal("");
  const exporting = useSignal(false);

  // Renaming the shown project renames its package too; the page then takes the project again.
  const retitle = async () => {
    const newPath = await attempt("project_set_title", { title: draftTitle.value });
    if (newPath === undefined) return;
    renaming.value = false;
    shownPath.value = newPath;
    await loadProject();
  };

  const p = project.value;

  // The new title is selected, so the inspector shows it to be written.
  const addText = async () => {
    const start = Math.max(0, Math.round(playhead.value));
    const reply = await edit("command_execute", {
      call: { command: "clip_add_text", args: { text: "Title", start } },
      merge: null,
    });
    const made = reply?.change.clips ?? [];
    if (made.length) select([String(made[0])]);
  };

  return (
    <>
      <header class="editor-bar">
        <a class="ghost back" href="#/library" data-testid="back-to-library">
          ‹ Projects
        </a>
        {renaming.value && p ? (
          <form
            class="editor-rename"
            onSubmit={(e) => {
              e.preventDefault();
              void retitle();
            }}
          >
            <input
              value={draftTitle.value}
              aria-label="Project title"
              data-testid="title-input"
              ref={(el) => el?.focus()}
              onInput={(e) => (draftTitle.value = (e.target as HTMLInputElement).value)}
              onKeyDown={(e) => e.key === "Escape" && (renaming.value = false)}
            />
          </form>
        ) : (
          <h1
            class="editor-title"
            data-testid="project-title"
            title="Double-click to rename"
            onDblClick={() => {
              if (p) {
                draftTitle.value = projectTitle(p);
                renaming.value = true;
              }
            }}
          >
            {p ? projectTitle(p) : "Loading…"}
          </h1>
        )}
        <ProjectShape />
        <div class="bar-group">
          <button
            class="icon-button"
            onClick={() => void edit("history_undo")}
            data-testid="undo"
            disabled={busy.value || undoLabel.value === null}
            title={undoLabel.value ? `Undo ${undoLabel.value}` : "Undo"}
          >
            ↶ <span>Undo</span>
          </button>
          <button
            class="icon-button"
            onClick={() => void edit("history_redo")}
            data-testid="redo"
            disabled={busy.value || redoLabel.value === null}
            title={redoLabel.value ? `Redo ${redoLabel.value}` : "Redo"}
          >
            ↷ <span>Redo</span>
          </button>
          <span class="divider" />
          <button class="primary" onClick={() => void addText()} disabled={!p} data-testid="add-text">
            T Add text
          </button>
          <button
            class="ghost icon-only"
            onClick={() => (helpOpen.value = !helpOpen.value)}
            title="Keyboard shortcuts (?)"
            data-testid="help-button"
          >
            ?
          </button>
          <ExportQueueButton />
          <button
            class="secondary"
            onClick={() => (exporting.value = true)}
            disabled={!p}
            data-testid="open-export"
          >
            Export…
          </button>
        </div>
      </header>
      {exporting.value && p && <ExportDialog project={p} onClose={() => (exporting.value = false)} />}
    </>
  );
}

// The viewer area: the player, and the history's last step under it.
function Stage() {
  return (
    <div class="stage" data-testid="viewer">
      <Player />
      <p class="muted small history-note" data-testid="history-labels">
        {undoLabel.value
          ? `Last step: ${undoLabel.value}`
          : undoLabel.value === null
            ? "Nothing to undo yet"
            : ""}
        {redoLabel.value ? ` · Redo: ${redoLabel.value}` : ""}
      </p>
    </div>
  );
}
