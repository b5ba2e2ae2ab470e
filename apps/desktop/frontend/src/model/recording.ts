// The recording windows' pure parts: which window a page is, the scripted capture's status as
// the program sends it, the clock text and the countdown before a recording starts.

export type RecordingWindow = "recorder" | "capture-bar" | "capture-steps" | "camera-bubble";

const windows: readonly RecordingWindow[] = ["recorder", "capture-bar", "capture-steps", "camera-bubble"];

// The window named by the address's "window" parameter, when it is a recording window.
export function recordingWindowOf(windowParam: string | null): RecordingWindow | null {
  return windows.find((x) => x === windowParam) ?? null;
}

export interface StepView {
  kind: string;
  target: string;
}

export interface ScriptStatus {
  agent: string;
  mode: "web" | "app";
  steps: StepView[];
  current: number;
  startedMs: number;
  waiting: boolean;
  login: string | null;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// The status of "capture:script" and capture_script_state; null for no script or a payload
// that isn't one.
export function readScriptStatus(v: unknown): ScriptStatus | null {
  if (!isObject(v) || !Array.isArray(v.steps)) return null;
  const steps: StepView[] = [];
  for (const s of v.steps) {
    if (!isObject(s)) return null;
    steps.push({
      kind: typeof s.kind === "string" ? s.kind : "",
      target: typeof s.target === "string" ? s.target : "",
    });
  }
  const current =
    typeof v.current === "number" && Number.isFinite(v.current) ? Math.max(0, Math.floor(v.current)) : 0;
  return {
    agent: typeof v.agent === "string" ? v.agent : "",
    mode: v.mode === "app" ? "app" : "web",
    steps,
    current,
    startedMs: typeof v.startedMs === "number" ? v.startedMs : 0,
    waiting: v.waiting === true,
    login: typeof v.login === "string" ? v.login : null,
  };
}

// As the program labels steps in the recording's markers.
export function stepLabel(step: StepView): string {
  if (step.kind === "type_secret") return `sign in (${step.target})`;
  return `${step.kind} ${step.target}`.trim();
}

export function recordingFor(status: ScriptStatus): string {
  return status.agent ? `Recording for ${status.agent}` : "Recording";
}

// "Step 2 of 5", or "Finishing" once every step is done.
export function stepCount(status: ScriptStatus): string {
  if (status.current >= status.steps.length) return "Finishing";
  return `Step ${status.current + 1} of ${status.steps.length}`;
}

export type StepState = "done" | "now" | "later";

export function stepStates(status: ScriptStatus): StepState[] {
  return status.steps.map((_, i) => (i < status.current ? "done" : i === status.current ? "now" : "later"));
}

// "0:07", "12:34", "1:02:03".
export function clockText(us: number): string {
  const total = Math.max(0, Math.floor(us / 1e6));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

// The countdown before a recording: each second takes one off; Space starts at once, Escape
// calls it off.
export type Countdown = { state: "counting"; left: number } | { state: "start" } | { state: "cancelled" };

export function countdownStart(seconds: number): Countdown {
  const n = Math.floor(seconds);
  return n > 0 ? { state: "counting", left: n } : { state: "start" };
}

export function countdownStep(c: Countdown, input: "tick" | "Space" | "Escape"): Countdown {
  if (c.state !== "counting") return c;
  if (input === "Escape") return { state: "cancelled" };
  if (input === "Space") return { state: "start" };
  return c.left <= 1 ? { state: "start" } : { state: "counting", left: c.left - 1 };
}

const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

function base64(bytes: Uint8Array): string {
  const out: string[] = [];
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    out.push(
      alphabet[(n >> 18) & 63],
      alphabet[(n >> 12) & 63],
      i + 1 < bytes.length ? alphabet[(n >> 6) & 63] : "=",
      i + 2 < bytes.length ? alphabet[n & 63] : "=",
    );
  }
  return out.join("");
}

// A recording's bytes as base64 pieces of at most `size` bytes (a multiple of 3, so each piece
// stands alone), each with its offset in the file.
export function base64Pieces(bytes: Uint8Array, size = 3 * 256 * 1024): { offset: number; data: string }[] {
  const step = Math.max(3, size - (size % 3));
  const out: { offset: number; data: string }[] = [];
  for (let at = 0; at < bytes.length; at += step) {
    out.push({ offset: at, data: base64(bytes.subarray(at, Math.min(at + step, bytes.length))) });
  }
  return out;
}

// The recorder's format: MP4 when the web view can write it, else WebM.
export function bubbleMimeType(supported: (type: string) => boolean): string {
  for (const t of ["video/mp4", "video/webm;codecs=vp8", "video/webm"]) if (supported(t)) return t;
  return "";
}
