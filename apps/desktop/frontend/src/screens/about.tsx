import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import { isObject, type JsonObject } from "../model/json.js";
import { attempt } from "../store.js";

// What the update status says, in words.
export function statusText(s: JsonObject | null): string {
  if (!s) return "";
  switch (s.state) {
    case "idle": return "Not checked yet.";
    case "checking": return "Checking for updates…";
    case "upToDate": return "You have the latest version.";
    case "downloading": {
      const p = typeof s.progress === "number" ? Math.round(s.progress * 100) : 0;
      return `Downloading ${String(s.version)}… ${p}%`;
    }
    case "ready": return `Version ${String(s.version)} is ready to install.`;
    case "failed": return `The update failed: ${String(s.message)}`;
    default: return "";
  }
}

interface AtRisk { path: string; title: string; why: string }

// Updates and going back, in settings › About.
export function AboutUpdates() {
  const status = useSignal<JsonObject | null>(null);
  const atRisk = useSignal<AtRisk[] | null>(null);
  const busy = useSignal(false);

  useEffect(() => {
    void attempt("update_status").then((v) => {
      if (isObject(v)) status.value = v;
    });
    return onEvent("update:status", (payload) => {
      if (isObject(payload)) status.value = payload;
    });
  }, []);

  const check = async () => {
    busy.value = true;
    await attempt("update_check");
    busy.value = false;
  };
  const goBack = async () => {
    const v = await attempt("version_go_back_projects");
    if (Array.isArray(v)) atRisk.value = v.filter(isObject).map((p) => ({
      path: String(p.path), title: String(p.title), why: String(p.why),
    }));
  };

  return (
    <div class="card settings-group" data-testid="about-updates">
      <h2>Version</h2>
      <p data-testid="update-status">{statusText(status.value)}</p>
      <div class="actions">
        <button data-testid="update-check" disabled={busy.value} onClick={() => void check()}>
          Check for updates
        </button>
        {status.value?.state === "ready" && (
          <button class="primary" data-testid="update-restart"
                  onClick={() => void attempt("update_restart")}>Restart to update</button>
        )}
        <button data-testid="go-back" onClick={() => void goBack()}>Go back to the earlier version…</button>
      </div>
      {status.value?.state === "ready" && typeof status.value.notes === "string" && status.value.notes && (
        <p class="muted small" data-testid="update-notes">{status.value.notes}</p>
      )}
      {atRisk.value && (
        <div data-testid="go-back-projects">
          {atRisk.value.length === 0
            ? <p class="muted">No project is at risk in the earlier version.</p>
            : <>
                <p>These projects may not open in the earlier version:</p>
                <ul>
                  {atRisk.value.map((p) => (
                    <li key={p.path}>{p.title} <span class="muted small">
                      {p.why === "newerFormat" ? "saved in a newer format" : "changed since the update"}
                    </span></li>
                  ))}
                </ul>
              </>}
        </div>
      )}
    </div>
  );
}
