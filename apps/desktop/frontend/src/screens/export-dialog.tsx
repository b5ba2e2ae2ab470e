// The export dialog: format (the ones this build can't write are shown with the reason), size,
// frame rate, range, quality, file name and folder (the desktop's folder chooser); below them
// the still, cover, caption files and the check before an export.
import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import type { JsonObject } from "../model/json.js";
import { playAreaOf } from "../model/play-area.js";
import { buildRequest, type ExportForm, FORMATS, FRAME_RATES, frameSize, SIZES } from "../model/exports.js";
import { projectTitle } from "../model/timeline.js";
import { attempt, attemptShell, showError } from "../store.js";
import { defaultExportFolder, knowDefaultExportFolder } from "./export-folder.js";
import { ExportExtras, ShortsExport } from "./export-extras.js";
import { ExportShapeFields } from "./export-shape.js";
import { ExportRange, setTypedRange, useRangeFields } from "./export-range.js";
import { queueExport } from "./export-queue.js";

export function ExportDialog({ project, onClose }: { project: JsonObject; onClose: () => void }) {
  const aspect = typeof project.aspect === "string" ? project.aspect : "16:9";
  const form = useSignal<ExportForm>({
    formatId: "mp4-vp9",
    short: 1080,
    fps: 30,
    range: playAreaOf(project) ? "play_area" : "all",
    quality: "standard",
    name: projectTitle(project),
    folder: null,
  });
  const set = (patch: Partial<ExportForm>) => (form.value = { ...form.value, ...patch });
  const rangeFields = useRangeFields(project);
  const f = form.value;
  const size = frameSize(f.shape?.aspect ?? aspect, f.short);
  // The folder an export goes to when none is chosen here, written out.
  const setFolder = useSignal<string | null>(null);
  useEffect(() => {
    void knowDefaultExportFolder();
    void attempt("settings_get").then((v) => {
      const folder = v ? v["export.folder"] : null;
      if (typeof folder === "string" && folder.startsWith("/")) setFolder.value = folder;
    });
  }, []);
  const exportFolder = setFolder.value ?? defaultExportFolder.value;

  const chooseFolder = async () => {
    const picked = await attemptShell("shell_dialog_open", { title: "Export folder", directory: true });
    if (typeof picked === "string") set({ folder: picked });
  };
  const submit = async (e: Event) => {
    e.preventDefault();
    // A range typed in the fields and not yet set is the one exported.
    const typed = await setTypedRange(rangeFields, project);
    if (typed === "refused") return;
    if (typed === "set") set({ range: "play_area" });
    // The area may have gone since it was chosen (an undo, an agent).
    const chosen =
      typed === "set"
        ? { ...f, range: "play_area" as const }
        : playAreaOf(project)
          ? f
          : { ...f, range: "all" as const };
    const built = buildRequest(chosen, aspect);
    if ("error" in built) {
      showError(built.error);
      return;
    }
    if ((await queueExport(built.request)) !== undefined) onClose();
  };

  return (
    <div class="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <form
        class="dialog card export-dialog"
        data-testid="export-dialog"
        onSubmit={(e) => void submit(e)}
        aria-label="Export"
        onKeyDown={(e) => e.key === "Escape" && onClose()}
      >
        <h2>Export</h2>
        <div class="dialog-body" data-testid="export-dialog-body">
          <fieldset class="formats">
            <legend>Format</legend>
            {FORMATS.map((c) => (
              <label
                key={c.id}
                class={`format ${c.reason ? "disabled" : ""}`}
                data-testid="export-format"
                data-format={c.id}
                title={c.reason ?? ""}
              >
                <input
                  type="radio"
                  name="format"
                  value={c.id}
                  disabled={!!c.reason}
                  checked={f.formatId === c.id}
                  onChange={() => set({ formatId: c.id })}
                />
                <span>{c.label}</span>
                {c.reason && <span class="muted small reason">{c.reason}</span>}
              </label>
            ))}
          </fieldset>
          <div class="export-grid">
            <label>
              Size
              <select
                data-testid="export-size"
                value={String(f.short)}
                onChange={(e) => set({ short: Number((e.target as HTMLSelectElement).value) })}
              >
                {SIZES.map((s) => (
                  <option key={s.short} value={String(s.short)}>
                    {s.label}
                  </option>
                ))}
              </select>
              <span class="muted small" data-testid="export-pixels">
                {size.width} × {size.height}
              </span>
            </label>
            <ExportShapeFields aspect={aspect} shape={f.shape} onChange={(shape) => set({ shape })} />
            <label>
              Frame rate
              <select
                data-testid="export-fps"
                value={String(f.fps)}
                onChange={(e) => set({ fps: Number((e.target as HTMLSelectElement).value) })}
              >
                {FRAME_RATES.map((r) => (
                  <option key={r} value={String(r)}>
                    {r} fps
                  </option>
                ))}
              </select>
            </label>
            <ExportRange
              project={project}
              range={f.range}
              onRange={(range) => set({ range })}
              fields={rangeFields}
            />
            <label>
              Quality
              <select
                data-testid="export-quality"
                value={f.quality}
                onChange={(e) =>
                  set({ quality: (e.target as HTMLSelectElement).value as ExportForm["quality"] })
                }
              >
                <option value="web">Web (smaller)</option>
                <option value="standard">Standard</option>
                <option value="high">High</option>
                <option value="max">Best</option>
              </select>
            </label>
            {FORMATS.find((c) => c.id === f.formatId)?.format === "mp4" && (
              <label
                class="wide"
                style={{ display: "flex", flexDirection: "row", alignItems: "center", gap: "8px" }}
              >
                <input
                  type="checkbox"
                  data-testid="export-web-copy"
                  checked={f.webCopy === true}
                  onChange={(e) => set({ webCopy: (e.target as HTMLInputElement).checked })}
                />
                Also save a smaller copy for uploading
              </label>
            )}
            <label class="wide">
              File name
              <input
                data-testid="export-name"
                value={f.name}
                onInput={(e) => set({ name: (e.target as HTMLInputElement).value })}
              />
            </label>
            <div class="wide folder-row">
              <span class="muted small" data-testid="export-folder">
                {f.folder ??
                  (exportFolder
                    ? `${exportFolder} (the export folder, Settings › Export)`
                    : "The export folder (Settings › Export)")}
              </span>
              <button type="button" class="secondary small" onClick={() => void chooseFolder()}>
                Choose folder…
              </button>
              {f.folder !== null && (
                <button type="button" class="ghost small" onClick={() => set({ folder: null })}>
                  Use the export folder
                </button>
              )}
            </div>
          </div>
          <ExportExtras name={f.name} width={size.width} height={size.height} />
          <ShortsExport form={f} project={project} />
        </div>
        <footer class="dialog-actions">
          <button type="button" class="ghost" onClick={onClose}>
            Close
          </button>
          <button type="submit" class="primary" data-testid="export-queue-add">
            Add to queue
          </button>
        </footer>
      </form>
    </div>
  );
}
