// Recording from the main window: the rail's Record opens this panel over the page. Pick the
// screen, a second screen to record beside it, the microphone and the camera, count down (Space
// starts at once, Esc calls it off), record with pause and stop, and the new project opens in
// the editor.
import { signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { go } from "../router.js";
import { invoke, onEvent } from "../bridge.js";
import { errorText } from "../model/errors.js";
import { isObject, type JsonObject } from "../model/json.js";
import { recordFailure, type RecordFailure } from "../model/record-failure.js";
import { countdownStart } from "../model/recording.js";
import { routeHash } from "../model/routes.js";
import { CountdownView, RunningControls, SourceFields } from "./record-fields.js";
import {
  type RecorderPhase,
  useCountdown,
  useRecorderSources,
  useRecordingElapsed,
} from "./recording-hooks.js";
import { adoptProject, type Labels } from "../store.js";

export const recordOpen = signal(false);
// The last recording's warning ("The camera wasn't recorded: …"), shown over the editor.
export const recordWarning = signal("");

type Phase = RecorderPhase | { name: "starting" } | { name: "finishing" };

// The tray's "New recording" opens the panel in the main window.
export function followTrayRecording(): () => void {
  return onEvent("tray:action", (payload) => {
    if (payload === "newRecording") recordOpen.value = true;
  });
}

export function RecordButton() {
  return (
    <button
      class={`rail-item ${recordOpen.value ? "on" : ""}`}
      data-testid="nav-record"
      title="Record the screen"
      onClick={() => (recordOpen.value = true)}
    >
      <span class="icon rec-icon" aria-hidden="true">
        ●
      </span>
      <span>Record</span>
    </button>
  );
}

export function RecordDialog() {
  if (recordOpen.value) return <RecordPanel />;
  if (!recordWarning.value) return null;
  return (
    <div class="record-warning" role="status" data-testid="record-warning">
      <span>{recordWarning.value}</span>
      <button type="button" class="ghost small" aria-label="Close" onClick={() => (recordWarning.value = "")}>
        ✕
      </button>
    </div>
  );
}

function RecordPanel() {
  const microphone = useSignal(true);
  const camera = useSignal(false);
  const broll = useSignal("");
  const phase = useSignal<Phase>({ name: "idle" });
  const failure = useSignal<RecordFailure | null>(null);
  const note = useSignal("");

  const fail = (e: unknown) => (failure.value = recordFailure(errorText(e)));
  const { sources, source } = useRecorderSources(phase, fail);

  const begin = async () => {
    phase.value = { name: "starting" };
    try {
      await invoke("capture_start", {
        options: { source: source.value, microphone: microphone.value, system_audio: false },
        ...(camera.value ? { camera: "default" } : {}),
        ...(broll.value && broll.value !== source.value ? { broll: broll.value } : {}),
      });
      phase.value = { name: "recording", paused: false };
    } catch (e) {
      phase.value = { name: "idle" };
      fail(e);
    }
  };

  const stop = async () => {
    if (phase.value.name !== "recording") return;
    phase.value = { name: "finishing" };
    try {
      const done = await invoke("capture_stop");
      const path = isObject(done) && typeof done.path === "string" ? done.path : null;
      if (!path) {
        phase.value = { name: "idle" };
        return;
      }
      const view = (await invoke("open_project_switch", { path })) as
        (Labels & { project: JsonObject }) | null;
      // What didn't record (the camera) is said once the project shows.
      if (isObject(done) && typeof done.warning === "string") recordWarning.value = done.warning;
      recordOpen.value = false;
      if (view) adoptProject(view.project, path, view);
      go(routeHash({ name: "editor", path }));
    } catch (e) {
      phase.value = { name: "idle" };
      fail(e);
    }
  };

  const pauseOrResume = async () => {
    const p = phase.value;
    if (p.name !== "recording") return;
    const paused = !p.paused;
    try {
      await invoke("capture_pause", { paused });
      phase.value = { name: "recording", paused };
    } catch (e) {
      fail(e);
    }
  };

  useCountdown(phase, () => void begin(), note);
  // The tray's and the shortcuts' pause and stop: while the whole display records, the window is
  // off the screen and they are how the recording is paused and stopped.
  useEffect(
    () =>
      onEvent("capture:shortcut", (key) => {
        if (key === "pause") void pauseOrResume();
        else if (key === "stop") void stop();
      }),
    [],
  );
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
    <div
      class="dialog-backdrop"
      onClick={(e) => e.target === e.currentTarget && p.name === "idle" && (recordOpen.value = false)}
    >
      <section class="dialog card record-dialog" data-testid="record-dialog" aria-label="Record">
        <h2>Record</h2>
        {p.name === "idle" && (
          <>
            <div class="record-fields">
              <SourceFields
                id="record"
                label="Screen"
                sources={sources.value ?? []}
                source={source}
                microphone={microphone}
                beside={
                  (sources.value?.length ?? 0) > 1 && (
                    <label class="field">
                      <span class="field-label">Second screen</span>
                      <select
                        data-testid="record-broll"
                        value={broll.value}
                        onChange={(e) => (broll.value = (e.target as HTMLSelectElement).value)}
                      >
                        <option value="">None</option>
                        {(sources.value ?? [])
                          .filter((s) => s.id !== source.value)
                          .map((s) => (
                            <option key={s.id} value={s.id}>
                              {s.name}
                            </option>
                          ))}
                      </select>
                    </label>
                  )
                }
              />
              <label class="rec-check">
                <input
                  type="checkbox"
                  data-testid="record-camera"
                  checked={camera.value}
                  onChange={(e) => (camera.value = (e.target as HTMLInputElement).checked)}
                />
                Camera
              </label>
            </div>
            {sources.value === null && <p class="muted small">Looking for screens…</p>}
            {sources.value?.length === 0 && !f && <p class="muted small">No screen to record was found.</p>}
            {f && (
              <div class="record-failure" data-testid="record-failure">
                <p>{f.text}</p>
                {f.detail && (
                  <details>
                    <summary class="muted small">Details</summary>
                    <p class="muted small">{f.detail}</p>
                  </details>
                )}
              </div>
            )}
            {note.value && (
              <p class="muted small" data-testid="record-note">
                {note.value}
              </p>
            )}
            <footer class="dialog-actions">
              <button type="button" class="ghost" onClick={() => (recordOpen.value = false)}>
                Close
              </button>
              <button
                type="button"
                class="primary"
                data-testid="record-start"
                disabled={!source.value}
                onClick={() => {
                  note.value = "";
                  failure.value = null;
                  recordWarning.value = "";
                  phase.value = { name: "counting", countdown: countdownStart(3) };
                }}
              >
                ● Start recording
              </button>
            </footer>
          </>
        )}
        {p.name === "counting" && p.countdown.state === "counting" && (
          <CountdownView id="record" left={p.countdown.left} />
        )}
        {(p.name === "starting" || p.name === "finishing") && (
          <p class="muted" data-testid="record-busy">
            {p.name === "starting" ? "Starting…" : "Finishing the recording…"}
          </p>
        )}
        {p.name === "recording" && (
          <RunningControls
            id="record"
            paused={p.paused}
            elapsedUs={elapsed.value}
            onStop={() => void stop()}
            onPause={() => void pauseOrResume()}
          />
        )}
      </section>
    </div>
  );
}
