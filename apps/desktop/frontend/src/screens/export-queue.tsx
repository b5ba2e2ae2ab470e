// The export queue panel: each export with its progress bar, cancel while it waits or runs,
// retry after it failed or was cancelled, and "Show in folder" once it is written.
import { signal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { invoke, onEvent } from "../bridge.js";
import {
  applyJobEvent,
  type ExportJob,
  type ExportRequest,
  fileName,
  fraction,
  jobLine,
} from "../model/exports.js";
import { attempt, showError } from "../store.js";

export const exportJobs = signal<ExportJob[]>([]);
// The panel opens when an export is queued and closes by its button, Esc or a click elsewhere;
// the editor bar's Exports button opens it again.
export const queueOpen = signal(false);
// The request behind each output path, for Retry.
const requests = new Map<string, ExportRequest>();

onEvent("export:job", (payload) => {
  exportJobs.value = applyJobEvent(exportJobs.value, payload);
});

// Queues one export; answers the file it will write, or undefined when it was refused.
export async function queueExport(request: ExportRequest): Promise<string | undefined> {
  try {
    const path = await invoke("export_start", { request });
    requests.set(path, request);
    queueOpen.value = true;
    return path;
  } catch (e) {
    showError(e);
    return undefined;
  }
}

// The bar's button: how many exports run, and the panel again.
export function ExportQueueButton() {
  const jobs = exportJobs.value;
  if (jobs.length === 0) return null;
  const running = jobs.filter((j) => j.state === "queued" || j.state === "running").length;
  return (
    <button
      class="ghost"
      data-testid="export-queue-toggle"
      aria-expanded={queueOpen.value}
      onClick={() => (queueOpen.value = !queueOpen.value)}
    >
      Exports{running ? ` (${running})` : ""}
    </button>
  );
}

export function ExportQueuePanel() {
  const panel = useRef<HTMLElement>(null);
  const open = queueOpen.value && exportJobs.value.length > 0;
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      // A dialog open over the editor takes its own Esc.
      if (e.key !== "Escape" || document.querySelector(".dialog-backdrop")) return;
      queueOpen.value = false;
      // Esc closes the panel only; the selection stays.
      e.stopImmediatePropagation();
      e.preventDefault();
    };
    const onPointer = (e: PointerEvent) => {
      const t = e.target as Element | null;
      if (t && !panel.current?.contains(t) && !t.closest("[data-testid=export-queue-toggle]"))
        queueOpen.value = false;
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("pointerdown", onPointer, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("pointerdown", onPointer, true);
    };
  }, [open]);
  const jobs = exportJobs.value;
  if (!open) return null;
  const clearFinished = () => {
    exportJobs.value = exportJobs.value.filter((j) => j.state === "queued" || j.state === "running");
  };
  return (
    <aside class="export-queue card" data-testid="export-queue" aria-label="Exports" ref={panel}>
      <header class="export-queue-head">
        <h2>Exports</h2>
        <button class="ghost small" onClick={clearFinished} data-testid="export-clear">
          Clear finished
        </button>
        <button
          class="ghost small icon-only"
          onClick={() => (queueOpen.value = false)}
          data-testid="export-queue-close"
          title="Close (Esc)"
          aria-label="Close"
        >
          ✕
        </button>
      </header>
      <ul>
        {jobs.map((job) => (
          <li
            key={job.id}
            class={`export-job ${job.state}`}
            data-testid="export-job"
            data-job-id={job.id}
            data-state={job.state}
            data-reports={job.reports}
          >
            <div class="export-job-line">
              <span class="export-job-name" title={job.path} data-testid="export-job-name">
                {fileName(job.path)}
              </span>
              <span class="muted small" data-testid="export-job-status">
                {jobLine(job)}
              </span>
            </div>
            <div
              class="progress"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(fraction(job) * 100)}
            >
              <span style={{ width: `${(fraction(job) * 100).toFixed(1)}%` }} />
            </div>
            <div class="export-job-actions">
              {(job.state === "queued" || job.state === "running") && (
                <button
                  class="secondary small"
                  data-testid="export-cancel"
                  onClick={() => void attempt("export_cancel", { id: job.id })}
                >
                  Cancel
                </button>
              )}
              {(job.state === "failed" || job.state === "cancelled") && requests.has(job.path) && (
                <button
                  class="secondary small"
                  data-testid="export-retry"
                  onClick={() => void queueExport(requests.get(job.path)!)}
                >
                  Retry
                </button>
              )}
              {job.state === "done" && (
                <button
                  class="secondary small"
                  data-testid="export-reveal"
                  onClick={() => void attempt("reveal_in_finder", { path: job.path })}
                >
                  Show in folder
                </button>
              )}
            </div>
            {job.notes.map((n) => (
              <p class="muted small" key={n}>
                {n}
              </p>
            ))}
          </li>
        ))}
      </ul>
    </aside>
  );
}
