// The recording windows, each a page of its own opened by the program with "window=<label>" in
// its address: the recorder (pick a screen, count down, record, pause, stop), and the two
// windows a scripted capture shows over what it records: the bar ("Recording for <agent>",
// the clock, Stop) and the steps (each step, the current one, Done when the person is asked).
import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke, onEvent } from "../bridge.js";
import { attempt, showError } from "../store.js";
import {
  clockText,
  countdownStart,
  readScriptStatus,
  recordingFor,
  type RecordingWindow,
  recordingWindowOf,
  type ScriptStatus,
  stepCount,
  stepLabel,
  stepStates,
} from "../model/recording.js";
import { CameraBubble } from "./camera-bubble.js";
import { CountdownView, RunningControls, SourceFields } from "./record-fields.js";
import {
  type RecorderPhase,
  useCountdown,
  useRecorderSources,
  useRecordingElapsed,
} from "./recording-hooks.js";
import { Errors } from "./errors.js";
import "./recording-windows.css";

export function recordingWindow(): RecordingWindow | null {
  return recordingWindowOf(new URLSearchParams(location.search).get("window"));
}

// The script's status as the program last sent it.
function useScriptStatus() {
  const status = useSignal<ScriptStatus | null>(null);
  useEffect(() => {
    void invoke("capture_script_state").then(
      (v) => (status.value = readScriptStatus(v)),
      () => undefined,
    );
    return onEvent("capture:script", (p) => (status.value = readScriptStatus(p)));
  }, []);
  return status;
}

// Milliseconds since the Unix epoch, once a second.
function useNow() {
  const now = useSignal(Date.now());
  useEffect(() => {
    const id = setInterval(() => (now.value = Date.now()), 1000);
    return () => clearInterval(id);
  }, []);
  return now;
}

function CaptureBar() {
  const status = useScriptStatus();
  const now = useNow();
  const s = status.value;
  return (
    <div class="rec-bar" data-testid="capture-bar">
      <span class="rec-dot" aria-hidden="true" />
      <strong data-testid="capture-bar-who">{s ? recordingFor(s) : "Recording"}</strong>
      <span class="rec-clock" data-testid="capture-bar-clock">
        {s ? clockText((now.value - s.startedMs) * 1000) : "0:00"}
      </span>
      <span class="rec-step" data-testid="capture-bar-step">
        {s ? stepCount(s) : ""}
      </span>
      <button
        type="button"
        class="danger small"
        data-testid="capture-bar-stop"
        onClick={() => void attempt("capture_script_stop")}
      >
        Stop
      </button>
    </div>
  );
}

function CaptureSteps() {
  const status = useScriptStatus();
  const s = status.value;
  if (!s)
    return (
      <div class="rec-steps" data-testid="capture-steps">
        <p class="muted">No script is running.</p>
      </div>
    );
  const states = stepStates(s);
  const asked = s.mode === "app" && s.waiting && s.current < s.steps.length;
  return (
    <div class="rec-steps" data-testid="capture-steps">
      <header>
        <strong>{recordingFor(s)}</strong>
        <span class="muted">{stepCount(s)}</span>
      </header>
      <ol data-testid="capture-steps-list">
        {s.steps.map((step, i) => (
          <li key={i} class={`rec-step-row ${states[i]}`} data-state={states[i]}>
            <span class="rec-mark" aria-hidden="true">
              {states[i] === "done" ? "✓" : states[i] === "now" ? "▸" : "·"}
            </span>
            <span>{stepLabel(step)}</span>
          </li>
        ))}
      </ol>
      {asked && (
        <footer>
          <span>Do this step, then press Done.</span>
          <button
            type="button"
            class="primary small"
            data-testid="capture-steps-next"
            onClick={() => void attempt("capture_script_next")}
          >
            Done
          </button>
        </footer>
      )}
    </div>
  );
}

function Recorder() {
  const microphone = useSignal(false);
  const phase = useSignal<RecorderPhase>({ name: "idle" });
  const note = useSignal("");
  const { sources, source } = useRecorderSources(phase, showError);

  const begin = async () => {
    phase.value = { name: "recording", paused: false };
    const done = await attempt("capture_start", {
      options: { source: source.value, microphone: microphone.value, system_audio: false },
    });
    if (done === undefined) phase.value = { name: "idle" };
  };
  const advance = useCountdown(phase, () => void begin(), note);

  const pauseOrResume = async () => {
    const p = phase.value;
    if (p.name !== "recording") return;
    const paused = !p.paused;
    if ((await attempt("capture_pause", { paused })) !== undefined)
      phase.value = { name: "recording", paused };
  };
  const stop = async () => {
    if (phase.value.name !== "recording") return;
    const done = await attempt("capture_stop");
    phase.value = { name: "idle" };
    if (done !== undefined) note.value = "Saved as a new project.";
  };

  // The recording shortcuts and the tray reach this window as events, and so does a recording
  // an agent starts, pauses or stops.
  useEffect(() => {
    const offs = [
      onEvent("countdown:key", (key) => {
        if (key === "start") advance("Space");
        else if (key === "cancel") advance("Escape");
      }),
      onEvent("capture:shortcut", (key) => {
        if (key === "pause") void pauseOrResume();
        else if (key === "stop") void stop();
      }),
      onEvent("capture:agent", (state) => {
        const st = state as { recording?: boolean; paused?: boolean } | null;
        if (st?.recording) phase.value = { name: "recording", paused: st.paused === true };
        else if (phase.value.name === "recording") phase.value = { name: "idle" };
      }),
    ];
    return () => offs.forEach((off) => off());
  }, []);

  const elapsed = useRecordingElapsed(phase.value.name === "recording");

  const p = phase.value;
  return (
    <div class="rec-recorder" data-testid="recorder">
      {p.name === "idle" && (
        <>
          <SourceFields
            id="recorder"
            label="Record"
            sources={sources.value ?? []}
            source={source}
            microphone={microphone}
          />
          <button
            type="button"
            class="primary"
            data-testid="recorder-start"
            disabled={!source.value}
            onClick={() => {
              note.value = "";
              phase.value = { name: "counting", countdown: countdownStart(3) };
            }}
          >
            Start recording
          </button>
          {note.value && (
            <span class="muted" data-testid="recorder-note">
              {note.value}
            </span>
          )}
        </>
      )}
      {p.name === "counting" && p.countdown.state === "counting" && (
        <CountdownView id="recorder" left={p.countdown.left} />
      )}
      {p.name === "recording" && (
        <RunningControls
          id="recorder"
          paused={p.paused}
          elapsedUs={elapsed.value}
          onPause={() => void pauseOrResume()}
          onStop={() => void stop()}
        />
      )}
    </div>
  );
}

export function RecordingWindowPage({ label }: { label: RecordingWindow }) {
  return (
    <div class="rec-window">
      {label === "capture-bar" && <CaptureBar />}
      {label === "capture-steps" && <CaptureSteps />}
      {label === "recorder" && <Recorder />}
      {label === "camera-bubble" && <CameraBubble />}
      <Errors />
    </div>
  );
}
