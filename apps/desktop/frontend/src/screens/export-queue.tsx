// The export queue panel: each export with its progress bar, cancel while it waits or runs,
// retry after it failed or was cancelled, and "Show in folder" once it is written.
import { signal } from "@preact/signals";
import { invoke, onEvent } from "../bridge.js";
import { applyJobEvent, type ExportJob, fileName, fraction, jobLine } from "../model/exports.js";
import { attempt, showError } from "../store.js";

export const exportJobs = signal<ExportJob[]>([]);
// The request behind each output path, for Retry.
const requests = new Map<string, Record<string, unknown>>();

onEvent("export:job", (payload) => {
  exportJobs.value = applyJobEvent(exportJobs.value, payload);
});

// Queues one export; answers the file it will write, or undefined when it was refused.
export async function queueExport(request: Record<string, unknown>): Promise<string | undefined> {
  try {
    const path = (await invoke("export_start", { request } as never)) as string;
    requests.set(path, request);
    return path;
  } catch (e) {
    showError(e);
    return undefined;
  }
}

export function ExportQueuePanel() {
  const jobs = exportJobs.value;
  if (jobs.length === 0) return null;
  const clearFinished = () => {
    exportJobs.value = exportJobs.value.filter((j) => j.state === "queued" || j.state === "running");
  };
  return (
    <aside class="export-queue card" data-testid="export-queue" aria-label="Exports">
      <header class="export-queue-head">
        <h2>Exports</h2>
        <button class="ghost small" onClick={clearFinished} data-testid="export-clear">Clear finished</button>
      </header>
      <ul>
        {jobs.map((job) => (
          <li key={job.id} class={`export-job ${job.state}`} data-testid="export-job"
              data-job-id={job.id} data-state={job.state} data-reports={job.reports}>
            <div class="export-job-line">
              <span class="export-job-name" title={job.path} data-testid="export-job-name">{fileName(job.path)}</span>
              <span class="muted small" data-testid="export-job-status">{jobLine(job)}</span>
            </div>
            <div class="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100}
                 aria-valuenow={Math.round(fraction(job) * 100)}>
              <span style={{ width: `${(fraction(job) * 100).toFixed(1)}%` }} />
            </div>
            <div class="export-job-actions">
              {(job.state === "queued" || job.state === "running") && (
                <button class="secondary small" data-testid="export-cancel"
                        onClick={() => void attempt("export_cancel", { id: job.id })}>Cancel</button>
              )}
              {(job.state === "failed" || job.state === "cancelled") && requests.has(job.path) && (
                <button class="secondary small" data-testid="export-retry"
                        onClick={() => void queueExport(requests.get(job.path)!)}>Retry</button>
              )}
              {job.state === "done" && (
                <button class="secondary small" data-testid="export-reveal"
                        onClick={() => void attempt("reveal_in_finder", { path: job.path })}>Show in folder</button>
              )}
            </div>
            {job.notes.map((n) => <p class="muted small" key={n}>{n}</p>)}
          </li>
        ))}
      </ul>
    </aside>
  );
}
