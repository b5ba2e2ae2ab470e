import { signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import { isObject, type JsonObject } from "../model/json.js";
import { attempt, attemptShell } from "../store.js";

// What the update status says, in words. A background check that failed is not news the person
// asked for: it says once, quietly, that the check didn't get through.
export function statusText(s: JsonObject | null, asked = true): string {
  if (!s) return "";
  if (s.state === "failed" && !asked) return "Offline: the last check for updates didn't reach the server.";
  switch (s.state) {
    case "idle":
      return "Not checked yet.";
    case "checking":
      return "Checking for updates…";
    case "upToDate":
      return "You have the latest version.";
    case "downloading": {
      const p = typeof s.progress === "number" ? Math.round(s.progress * 100) : 0;
      return `Downloading ${String(s.version)}… ${p}%`;
    }
    case "ready":
      return `Version ${String(s.version)} is ready to install.`;
    case "failed":
      return `The update failed: ${String(s.message)}`;
    default:
      return "";
  }
}

interface AtRisk {
  path: string;
  title: string;
  why: string;
}

// An agent asked the person to go back a version: settings › About opens on the projects to
// keep, with those the agent named ticked. Only the person goes on from there.
interface GoBackAsk {
  agent: string;
  keepCopies: string[];
}
const goBackAsk = signal<GoBackAsk | null>(null);
onEvent("version:go-back-ask", (p) => {
  if (!isObject(p)) return;
  const keep = Array.isArray(p.keepCopies)
    ? p.keepCopies.filter((k): k is string => typeof k === "string")
    : [];
  goBackAsk.value = { agent: typeof p.agent === "string" ? p.agent : "", keepCopies: keep };
  location.hash = "#/settings";
});

// Updates and going back, in settings › About.
export function AboutUpdates() {
  const status = useSignal<JsonObject | null>(null);
  const atRisk = useSignal<AtRisk[] | null>(null);
  const busy = useSignal(false);
  const keep = useSignal<ReadonlySet<string>>(new Set());
  const info = useSignal<JsonObject | null>(null);
  const going = useSignal<string | null>(null);
  const manual = useSignal<JsonObject | null>(null);
  // Whether the person pressed "Check for updates" here: only then is a failure theirs to read.
  const asked = useSignal(false);

  useEffect(() => {
    void attempt("update_status").then((v) => {
      if (isObject(v)) status.value = v;
    });
    void attempt("version_go_back_info").then((v) => {
      if (isObject(v)) info.value = v;
    });
    const offStatus = onEvent("update:status", (payload) => {
      if (isObject(payload)) status.value = payload;
    });
    const offGoBack = onEvent("version:go-back", (p) => {
      if (!isObject(p)) return;
      going.value =
        p.step === "copying"
          ? `Copying projects… ${Number(p.done)} of ${Number(p.total)}`
          : `Downloading the earlier version… ${Math.round(Number(p.progress) * 100)}%`;
    });
    return () => {
      offStatus();
      offGoBack();
    };
  }, []);

  const check = async () => {
    asked.value = true;
    busy.value = true;
    await attempt("update_check");
    busy.value = false;
  };
  const goBack = async () => {
    const v = await attempt("version_go_back_projects");
    if (Array.isArray(v))
      atRisk.value = v.filter(isObject).map((p) => ({
        path: String(p.path),
        title: String(p.title),
        why: String(p.why),
      }));
  };

  const asker = useSignal("");
  useEffect(() => {
    const ask = goBackAsk.value;
    if (!ask) return;
    goBackAsk.value = null;
    asker.value = ask.agent || "An agent";
    keep.value = new Set(ask.keepCopies);
    void goBack();
  }, [goBackAsk.value]);

  const toggle = (path: string) => {
    const next = new Set(keep.value);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    keep.value = next;
  };
  const goBackNow = async () => {
    manual.value = null;
    going.value = "Starting…";
    const v = await attempt("version_go_back", { keepCopies: [...keep.value] });
    going.value = null;
    if (isObject(v)) manual.value = v;
  };
  const previous = info.value && typeof info.value.previous === "string" ? info.value.previous : null;

  return (
    <div class="card settings-group" data-testid="about-updates">
      <h2>About</h2>
      <p data-testid="update-status">{statusText(status.value, asked.value)}</p>
      <div class="actions">
        <button data-testid="update-check" disabled={busy.value} onClick={() => void check()}>
          Check for updates
        </button>
        {status.value?.state === "ready" && (
          <button
            class="primary"
            data-testid="update-restart"
            onClick={() => {
              asked.value = true;
              void attempt("update_restart");
            }}
          >
            Restart to update
          </button>
        )}
        <button data-testid="go-back" onClick={() => void goBack()}>
          Go back to the earlier version…
        </button>
      </div>
      {status.value?.state === "ready" && typeof status.value.notes === "string" && status.value.notes && (
        <p class="muted small" data-testid="update-notes">
          {status.value.notes}
        </p>
      )}
      {atRisk.value && (
        <div data-testid="go-back-projects">
          {asker.value && (
            <p data-testid="go-back-asker">{asker.value} asks to go back to the earlier version.</p>
          )}
          {atRisk.value.length === 0 ? (
            <p class="muted">No project is at risk in the earlier version.</p>
          ) : (
            <>
              <p>These projects may not open in the earlier version:</p>
              <ul>
                {atRisk.value.map((p) => (
                  <li key={p.path}>
                    <label class="field check">
                      <input
                        type="checkbox"
                        data-testid="go-back-keep"
                        checked={keep.value.has(p.path)}
                        onChange={() => toggle(p.path)}
                      />
                      {p.title}{" "}
                      <span class="muted small">
                        {p.why === "newerFormat" ? "saved in a newer format" : "changed since the update"}
                      </span>
                    </label>
                  </li>
                ))}
              </ul>
              <p class="muted small">Ticked projects are copied first; the copies stay as they are.</p>
            </>
          )}
          {info.value?.unavailable === "package" ? (
            <p class="muted">This copy wasn't installed from a package, so it can't go back by itself.</p>
          ) : previous === null ? (
            <p class="muted">There's no earlier version on this computer.</p>
          ) : (
            <div class="actions">
              <button
                class="primary"
                data-testid="go-back-start"
                disabled={going.value !== null}
                onClick={() => void goBackNow()}
              >
                Download {previous}
              </button>
              {going.value !== null && (
                <button data-testid="go-back-cancel" onClick={() => void attempt("version_go_back_cancel")}>
                  Cancel
                </button>
              )}
            </div>
          )}
          {going.value && <p data-testid="go-back-progress">{going.value}</p>}
          {manual.value && (
            <div data-testid="go-back-manual">
              <p>
                Version {String(manual.value.version)} is saved as {String(manual.value.file)}. Install it
                with:
              </p>
              <pre class="go-back-command">{String(manual.value.command)}</pre>
            </div>
          )}
        </div>
      )}
    </div>
  );
}

// The export self-test with its progress, the report saved where the person chooses, and the
// notices of the open-source parts.
export function AboutChecks() {
  const share = useSignal<number | null>(null);
  const result = useSignal<{ text: string; passed: number; total: number } | null>(null);
  const note = useSignal("");
  useEffect(
    () =>
      onEvent("self-check:progress", (p) => {
        if (typeof p === "number") share.value = p;
      }),
    [],
  );
  const run = async () => {
    result.value = null;
    share.value = 0;
    const v = await attempt("app_self_check");
    share.value = null;
    if (isObject(v))
      result.value = { text: String(v.text), passed: Number(v.passed), total: Number(v.total) };
  };
  const save = async () => {
    const path = await attemptShell("shell_dialog_save", {
      title: "Save the report",
      name: "Quillmont self-check.txt",
    });
    if (typeof path !== "string") return;
    if ((await attempt("app_self_check_save", { path })) === null) note.value = `Saved as ${path}.`;
  };
  return (
    <div class="card settings-group" data-testid="about-checks">
      <h2>Self-check</h2>
      <p class="muted small">Exports small test clips with every encoder this computer offers.</p>
      <div class="actions">
        <button data-testid="self-check" disabled={share.value !== null} onClick={() => void run()}>
          Run the self-check
        </button>
        {result.value && (
          <button data-testid="self-check-save" onClick={() => void save()}>
            Save the report…
          </button>
        )}
        <button data-testid="licences" onClick={() => void attempt("licenses_open")}>
          Open-source licences
        </button>
      </div>
      {share.value !== null && (
        <p data-testid="self-check-progress">
          Checking… <progress class="pack-progress" max={1} value={share.value} />{" "}
          {Math.round(share.value * 100)}%
        </p>
      )}
      {result.value && (
        <>
          <p data-testid="self-check-result">
            {result.value.passed} of {result.value.total} checks passed.
          </p>
          <pre class="self-check-report">{result.value.text}</pre>
        </>
      )}
      {note.value && <p class="muted small">{note.value}</p>}
    </div>
  );
}
