import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import type { JsonObject } from "../model/json.js";
import { keyAction } from "../model/keys.js";
import { formatTime, lanesOf, projectDuration, projectTitle } from "../model/timeline.js";
import { attempt, busy, edit, loadProject, project, redoLabel, shownPath, undoLabel } from "../store.js";
import { ExportDialog } from "./export-dialog.js";
import { ExportQueuePanel } from "./export-queue.js";

const PX_PER_SECOND = 48;

export function EditorScreen({ path }: { path: string | null }) {
  const loaded = useSignal(project.value !== null);
  const selected = useSignal<string | null>(null);
  const renaming = useSignal(false);
  const draftTitle = useSignal("");
  const exporting = useSignal(false);

  // Renaming the shown project renames its package too; the page then takes the project again.
  const retitle = async () => {
    const newPath = (await attempt("project_set_title", { title: draftTitle.value })) as string | undefined;
    if (newPath === undefined) return;
    renaming.value = false;
    shownPath.value = newPath;
    await loadProject();
  };

  useEffect(() => {
    let live = true;
    const load = async () => {
      // An address naming a package opens it (a no-op when it is the one shown).
      if (path && path !== shownPath.value) {
        const p = await attempt("project_open", { path });
        if (!p) return;
        shownPath.value = path;
      }
      if (live && (await loadProject())) loaded.value = true;
    };
    if (!project.value || path) void load();
    const off = onEvent("project:external", () => void loadProject());
    return () => {
      live = false;
      off();
    };
  }, [path]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      const action = keyAction({
        key: e.key, ctrlKey: e.ctrlKey, metaKey: e.metaKey, shiftKey: e.shiftKey, altKey: e.altKey,
        targetTag: t?.tagName, targetEditable: t?.isContentEditable,
      });
      if (!action) return;
      e.preventDefault();
      if (action === "delete") {
        if (selected.value) deleteClip(selected.value);
        return;
      }
      void edit(action === "undo" ? "history_undo" : "history_redo");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const deleteClip = (id: string) => {
    selected.value = null;
    void edit("command_execute", { call: { command: "clip_delete", args: { clip_ids: [id] } }, merge: null });
  };

  const p = project.value;
  const lanes = lanesOf(p);
  const duration = projectDuration(p);

  const addText = () => {
    const titles = lanes.filter((l) => l.track === "titles").flatMap((l) => l.clips);
    const start = titles.reduce((end, c) => Math.max(end, c.start + c.duration), 0);
    void edit("command_execute", {
      call: { command: "clip_add_text", args: { text: "Title", start } },
      merge: null,
    });
  };

  return (
    <section class="editor" data-testid="editor">
      <header class="editor-bar">
        <a class="ghost back" href="#/library" data-testid="back-to-library">‹ Projects</a>
        {renaming.value && p ? (
          <form class="editor-rename" onSubmit={(e) => { e.preventDefault(); void retitle(); }}>
            <input value={draftTitle.value} aria-label="Project title" data-testid="title-input"
                   ref={(el) => el?.focus()}
                   onInput={(e) => (draftTitle.value = (e.target as HTMLInputElement).value)}
                   onKeyDown={(e) => e.key === "Escape" && (renaming.value = false)} />
          </form>
        ) : (
          <h1 class="editor-title" data-testid="project-title" title="Double-click to rename"
              onDblClick={() => { if (p) { draftTitle.value = projectTitle(p); renaming.value = true; } }}>
            {p ? projectTitle(p) : "Loading…"}
          </h1>
        )}
        <div class="bar-group">
          <button class="icon-button" onClick={() => void edit("history_undo")} data-testid="undo"
                  disabled={busy.value} title={undoLabel.value ? `Undo ${undoLabel.value}` : "Undo"}>
            ↶ <span>Undo</span>
          </button>
          <button class="icon-button" onClick={() => void edit("history_redo")} data-testid="redo"
                  disabled={busy.value} title={redoLabel.value ? `Redo ${redoLabel.value}` : "Redo"}>
            ↷ <span>Redo</span>
          </button>
          <span class="divider" />
          <button class="primary" onClick={addText} disabled={!p} data-testid="add-text">T  Add text</button>
          <button class="secondary" onClick={() => (exporting.value = true)} disabled={!p}
                  data-testid="open-export">Export…</button>
        </div>
      </header>
      {exporting.value && p && <ExportDialog project={p} onClose={() => (exporting.value = false)} />}
      <ExportQueuePanel />
      <div class="stage">
        <div class="frame" style={{ aspectRatio: aspectOf(p) }}>
          <span class="frame-title">{p ? projectTitle(p) : ""}</span>
          <span class="frame-note muted small">{formatTime(0)} / {formatTime(duration)}</span>
        </div>
        <p class="muted small history-note" data-testid="history-labels">
          {undoLabel.value ? `Last step: ${undoLabel.value}` : undoLabel.value === null ? "Nothing to undo yet" : ""}
          {redoLabel.value ? ` · Redo: ${redoLabel.value}` : ""}
        </p>
      </div>
      <div class="timeline" data-testid="timeline">
        <div class="ruler">
          <div class="lane-head muted small" data-testid="timeline-summary">
            {count(lanes.reduce((n, l) => n + l.clips.length, 0), "clip")} · {count(lanes.length, "lane")}
          </div>
          <div class="ruler-marks" aria-hidden="true" style={{ width: `${widthFor(duration)}px` }}>
            {ticks(duration).map((s) => (
              <span key={s} style={{ left: `${s * PX_PER_SECOND}px` }}>{s}s</span>
            ))}
          </div>
        </div>
        {loaded.value && lanes.length === 0 && (
          <div class="timeline-empty muted" data-testid="timeline-empty">
            The timeline is empty. Add a text to begin.
          </div>
        )}
        {lanes.map((lane) => (
          <div class="lane" key={lane.key} data-testid="lane" data-track={lane.track}>
            <div class="lane-head">
              <span class={`swatch track-${lane.track}`} />
              <span class="lane-name" title={lane.name}>{lane.name}</span>
              {lane.locked && <span class="muted small" title="Locked">🔒</span>}
            </div>
            <div class="lane-body" style={{ width: `${widthFor(duration)}px` }}>
              {lane.clips.map((c) => (
                <div class={`clip track-${lane.track} ${selected.value === c.id ? "selected" : ""}`}
                     key={c.id} data-testid="clip" data-clip-id={c.id}
                     onClick={() => (selected.value = selected.value === c.id ? null : c.id)}
                     title={`${c.label} · ${formatTime(c.start)} – ${formatTime(c.start + c.duration)}`}
                     style={{
                       left: `${(c.start / 1e6) * PX_PER_SECOND}px`,
                       width: `${Math.max(6, (c.duration / 1e6) * PX_PER_SECOND - 2)}px`,
                     }}>
                  <span class="clip-label" data-testid="clip-label">{c.label}</span>
                  <span class="clip-time">{formatTime(c.duration)}</span>
                </div>
              ))}
            </div>
          </div>
        ))}
      </div>
    </section>
  );
}

function count(n: number, what: string): string {
  return `${n} ${what}${n === 1 ? "" : "s"}`;
}

function aspectOf(p: JsonObject | null): string {
  const a = p && typeof p.aspect === "string" ? p.aspect : "16:9";
  const m = /^(\d+):(\d+)$/.exec(a);
  return m ? `${m[1]} / ${m[2]}` : "16 / 9";
}

function widthFor(durationUs: number): number {
  return Math.max(960, (durationUs / 1e6 + 4) * PX_PER_SECOND);
}

function ticks(durationUs: number): number[] {
  const n = Math.ceil(widthFor(durationUs) / PX_PER_SECOND);
  const out: number[] = [];
  for (let s = 0; s <= n; s += 2) out.push(s);
  return out;
}
