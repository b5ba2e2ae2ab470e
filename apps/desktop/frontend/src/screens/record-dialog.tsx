// Recording from the main window: the rail's Record opens this panel over the page. Pick the
// screen, the microphone and the camera, count down (Space starts at once, Esc calls it off),
// record with pause and stop, and the new project opens in the editor.
import { signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { go } from "../app.js";
import { invoke, onEvent } from "../bridge.js";
import { errorText } from "../model/errors.js";
import { isObject, type JsonObject } from "../model/json.js";
import { recordFailure, type RecordFailure } from "../model/record-failure.js";
import { clockText, type Countdown, countdownStart, countdownStep } from "../model/recording.js";
import { routeHash } from "../model/routes.js";
import { useCountdownClock, useRecordingElapsed } from "./recording-hooks.js";
import { adoptProject, type Labels } from "../store.js";

export const recordOpen = signal(false);

interface Source { id: string; kind: string; name: string }

type Phase =
  | { name: "idle" }
  | { name: "counting"; countdown: Countdown }
  | { name: "starting" }
  | { name: "recording"; paused: boolean }
  | { name: "finishing" };

function readSources(v: unknown): Source[] {
  if (!Array.isArray(v)) return [];
  return v.filter(isObject).filter((s) => typeof s.id === "string")
    .map((s) => ({ id: String(s.id), kind: String(s.kind ?? ""), name: String(s.name ?? s.id) }));
}

// The tray's "New recording" opens the panel in the main window.
export function followTrayRecording(): () => void {
  return onEvent("tray:action", (payload) => {
    if (payload === "newRecording") recordOpen.value = true;
  });
}

export function RecordButton() {
  return (
    <button class={`rail-item ${recordOpen.value ? "on" : ""}`} data-testid="nav-record"
            title="Record the screen" onClick={() => (recordOpen.value = true)}>
      <span class="icon rec-icon" aria-hidden="true">●</span><span>Record</span>
    </button>
  );
}

export function RecordDialog() {
  if (!recordOpen.value) return null;
  return <RecordPanel />;
}

function RecordPanel() {
  const sources = useSignal<Source[] | null>(null);
  const source = useSignal("");
  const microphone = useSignal(true);
  const camera = useSignal(false);
  const phase = useSignal<Phase>({ name: "idle" });
  const failure = useSignal<RecordFailure | null>(null);
  const note = useSignal("");

  const fail = (e: unknown) => (failure.value = recordFailure(errorText(e)));

  useEffect(() => {
    invoke("capture_sources").then((v) => {
      sources.value = readSources(v);
      source.value = sources.value.find((s) => s.kind === "display")?.id ?? sources.value[0]?.id ?? "";
    }, (e) => {
      sources.value = [];
      fail(e);
    });
    void invoke("capture_status").then((v) => {
      const st = v as { recording?: boolean; paused?: boolean } | null;
      if (st?.recording) phase.value = { name: "recording", paused: st.paused === true };
    }, () => undefined);
  }, []);

  const begin = async () => {
    phase.value = { name: "starting" };
    try {
      await invoke("capture_start", {
        options: { source: source.value, microphone: microphone.value, system_audio: false },
        ...(camera.value ? { camera: "default" } : {}),
      } as never);
      phase.value = { name: "recording", paused: false };
    } catch (e) {
      phase.value = { name: "idle" };
      fail(e);
    }
  };

  const stop = async () => {
    phase.value = { name: "finishing" };
    try {
      const done = await invoke("capture_stop");
      const path = isObject(done) && typeof done.path === "string" ? done.path : null;
      if (!path) {
        phase.value = { name: "idle" };
        return;
      }
      const view = await invoke("open_project_switch", { path }) as (Labels & { project: JsonObject }) | null;
      if (isObject(done) && typeof done.warning === "string") note.value = done.warning;
      recordOpen.value = false;
      if (view) adoptProject(view.project, path, view);
      go(routeHash({ name: "editor", path }));
    } catch (e) {
      phase.value = { name: "idle" };
      fail(e);
    }
  };

  const advance = (input: "tick" | "Space" | "Escape") => {
    const p = phase.value;
    if (p.name !== "counting") return;
    const next = countdownStep(p.countdown, input);
    if (next.state === "start") void begin();
    else if (next.state === "cancelled") {
      phase.value = { name: "idle" };
      note.value = "Cancelled.";
    } else phase.value = { name: "counting", countdown: next };
  };

  useCountdownClock(phase.value.name === "counting", advance);
  // Esc closes the panel while nothing records.
  useEffect(() => {
    if (phase.value.name !== "idle") return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      recordOpen.value = false;
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [phase.value.name]);

  const elapsed = useRecordingElapsed(phase.value.name === "recording");

  const p = phase.value;
  const f = failure.value;
  return (
    <div class="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && p.name === "idle" && (recordOpen.value = false)}>
      <section class="dialog card record-dialog" data-testid="record-dialog" aria-label="Record">
        <h2>Record</h2>
        {p.name === "idle" && (
          <>
            <div class="record-fields">
              <label class="field">
                <span class="field-label">Screen</span>
                <select data-testid="record-source" value={source.value} disabled={!sources.value?.length}
                        onChange={(e) => (source.value = (e.target as HTMLSelectElement).value)}>
                  {(sources.value ?? []).map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
                </select>
              </label>
              <label class="rec-check">
                <input type="checkbox" data-testid="record-mic" checked={microphone.value}
                       onChange={(e) => (microphone.value = (e.target as HTMLInputElement).checked)} />
                Microphone
              </label>
              <label class="rec-check">
                <input type="checkbox" data-testid="record-camera" checked={camera.value}
                       onChange={(e) => (camera.value = (e.target as HTMLInputElement).checked)} />
                Camera
              </label>
            </div>
            {sources.value === null && <p class="muted small">Looking for screens…</p>}
            {sources.value?.length === 0 && !f && <p class="muted small">No screen to record was found.</p>}
            {f && (
              <div class="record-failure" data-testid="record-failure">
                <p>{f.text}</p>
                {f.detail && <details><summary class="muted small">Details</summary><p class="muted small">{f.detail}</p></details>}
              </div>
            )}
            {note.value && <p class="muted small" data-testid="record-note">{note.value}</p>}
            <footer class="dialog-actions">
              <button type="button" class="ghost" onClick={() => (recordOpen.value = false)}>Close</button>
              <button type="button" class="primary" data-testid="record-start" disabled={!source.value}
                      onClick={() => {
                        note.value = "";
                        failure.value = null;
                        phase.value = { name: "counting", countdown: countdownStart(3) };
                      }}>● Start recording</button>
            </footer>
          </>
        )}
        {p.name === "counting" && p.countdown.state === "counting" && (
          <div class="rec-countdown" data-testid="record-countdown">
            <span class="rec-count" data-testid="record-count">{p.countdown.left}</span>
            <span class="muted">Space starts now · Esc cancels</span>
          </div>
        )}
        {(p.name === "starting" || p.name === "finishing") && (
          <p class="muted" data-testid="record-busy">{p.name === "starting" ? "Starting…" : "Finishing the recording…"}</p>
        )}
        {p.name === "recording" && (
          <div class="rec-running">
            <span class={`rec-dot ${p.paused ? "paused" : ""}`} aria-hidden="true" />
            <span class="rec-clock" data-testid="record-clock">{clockText(elapsed.value)}</span>
            <button type="button" class="secondary small" data-testid="record-pause"
                    onClick={async () => {
                      const paused = !p.paused;
                      try {
                        await invoke("capture_pause", { paused });
                        phase.value = { name: "recording", paused };
                      } catch (e) {
                        fail(e);
                      }
                    }}>{p.paused ? "Resume" : "Pause"}</button>
            <button type="button" class="danger small" data-testid="record-stop" onClick={() => void stop()}>Stop</button>
          </div>
        )}
      </section>
    </div>
  );
}
