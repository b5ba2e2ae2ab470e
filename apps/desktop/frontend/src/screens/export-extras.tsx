// Beside the queue in the export dialog: a still of the playhead's frame and the cover, the
// captions as a SubRip or WebVTT file, the check before an export with what it found, and the
// project's shorts, each to its own MP4 in one folder.
import { useSignal } from "@preact/signals";
import { buildBatchRequest, type ExportForm, shortsOf } from "../model/exports.js";
import { attempt, showError } from "../store.js";
import { playhead } from "./editor-state.js";

interface Finding {
  kind: string;
  text?: string;
  message?: string;
}

export function ExportExtras({ name, width, height }: { name: string; width: number; height: number }) {
  const written = useSignal<string | null>(null);
  const findings = useSignal<Finding[] | null>(null);
  const working = useSignal(false);

  const run = async (work: () => Promise<unknown>) => {
    working.value = true;
    try {
      const path = await work();
      if (typeof path === "string" && path !== "") written.value = path;
    } finally {
      working.value = false;
    }
  };
  const at = Math.max(0, Math.round(playhead.value));
  const still = () => run(() => attempt("export_still", { name, timeUs: at, width, height }));
  const cover = () => run(() => attempt("cover_capture", { timeUs: at }));
  const captions = (format: "srt" | "vtt") => run(() => attempt("captions_export", { format }));
  const check = () =>
    run(async () => {
      const report = (await attempt("export_check")) as { issues?: Finding[] } | undefined;
      if (report) findings.value = report.issues ?? [];
      return undefined;
    });

  return (
    <section class="export-extras" data-testid="export-extras" aria-label="Pictures, captions and check">
      <div class="export-extras-row">
        <button
          type="button"
          class="secondary small"
          disabled={working.value}
          data-testid="export-still"
          onClick={() => void still()}
        >
          Save still
        </button>
        <button
          type="button"
          class="secondary small"
          disabled={working.value}
          data-testid="export-cover"
          onClick={() => void cover()}
        >
          Save cover picture
        </button>
        <button
          type="button"
          class="secondary small"
          disabled={working.value}
          data-testid="export-captions-srt"
          onClick={() => void captions("srt")}
        >
          Captions (SubRip)
        </button>
        <button
          type="button"
          class="secondary small"
          disabled={working.value}
          data-testid="export-captions-vtt"
          onClick={() => void captions("vtt")}
        >
          Captions (WebVTT)
        </button>
        <button
          type="button"
          class="secondary small"
          disabled={working.value}
          data-testid="export-check"
          onClick={() => void check()}
        >
          Check before export
        </button>
      </div>
      {written.value && (
        <p class="muted small" data-testid="export-written">
          Saved {written.value}
        </p>
      )}
      {findings.value && (
        <ul class="export-findings" data-testid="export-findings">
          {findings.value.length === 0 && <li class="muted small">Nothing to fix before export.</li>}
          {findings.value.map((f, i) => (
            <li key={i} data-testid="export-finding" data-kind={f.kind}>
              {f.message ?? f.text ?? f.kind}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

// The project's shorts, all picked at first; "Export shorts" queues them as one batch at the
// dialog's size, frame rate and quality.
export function ShortsExport({ form, project }: { form: ExportForm; project: unknown }) {
  const shorts = shortsOf(project);
  const left = useSignal<ReadonlySet<string>>(new Set());
  const folder = useSignal<string | null>(null);
  if (!shorts.length) return null;
  const picked = shorts.filter((s) => !left.value.has(s.id));
  const toggle = (id: string) => {
    const next = new Set(left.value);
    if (!next.delete(id)) next.add(id);
    left.value = next;
  };
  const start = async () => {
    const built = buildBatchRequest(form, picked);
    if ("error" in built) {
      showError(built.error);
      return;
    }
    const answer = await attempt("export_batch", { request: built.request });
    if (typeof answer === "string") folder.value = answer;
  };
  return (
    <section class="export-extras" data-testid="export-shorts" aria-label="Shorts">
      <div class="export-extras-row">
        {shorts.map((s) => (
          <label key={s.id} class="small" data-testid="export-short">
            <input type="checkbox" checked={!left.value.has(s.id)} onChange={() => toggle(s.id)} /> {s.title}
          </label>
        ))}
        <button
          type="button"
          class="secondary small"
          data-testid="export-shorts-start"
          disabled={!picked.length}
          onClick={() => void start()}
        >
          Export {picked.length === 1 ? "the short" : `${picked.length} shorts`}
        </button>
      </div>
      {folder.value && (
        <p class="muted small" data-testid="export-shorts-folder">
          Shorts go to {folder.value}
        </p>
      )}
    </section>
  );
}
