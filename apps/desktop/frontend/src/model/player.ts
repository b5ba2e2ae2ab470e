// The player's pure parts: the preview frame body, the time display in the project's frame
// rate, the transport keys and the scrub bar's arithmetic.

export interface PreviewFrame {
  sequence: number;
  jpeg: Uint8Array;
  detail: Uint8Array | null;
}

// The body of a preview_frame answer: sequence (u64 LE), JPEG length (u32 LE), the JPEG, then a
// detail JPEG with no length. Empty means no newer frame; a short body counts as none too.
export function parseFrame(body: ArrayBuffer): PreviewFrame | null {
  if (body.byteLength < 12) return null;
  const view = new DataView(body);
  const sequence = Number(view.getBigUint64(0, true));
  const length = view.getUint32(8, true);
  if (12 + length > body.byteLength) return null;
  const jpeg = new Uint8Array(body, 12, length);
  const rest = body.byteLength - 12 - length;
  return { sequence, jpeg, detail: rest > 0 ? new Uint8Array(body, 12 + length, rest) : null };
}

// The project's aspect as a CSS ratio ("16 / 9" when it has none that reads).
export function aspectRatioOf(p: { aspect?: unknown } | null): string {
  const a = p && typeof p.aspect === "string" ? p.aspect : "16:9";
  const m = /^(\d+):(\d+)$/.exec(a);
  return m ? `${m[1]} / ${m[2]}` : "16 / 9";
}

// The largest rectangle of that aspect ("W / H") inside a box.
export function fittedRect(width: number, height: number, ratio: string): { width: number; height: number } {
  const m = /^(\d+) \/ (\d+)$/.exec(ratio);
  const a = m && Number(m[2]) > 0 ? Number(m[1]) / Number(m[2]) : 16 / 9;
  if (!(width > 0) || !(height > 0)) return { width: 0, height: 0 };
  return width / height > a ? { width: height * a, height } : { width, height: width / a };
}

// The project's frame rate, 30 when it has none.
export function frameRateOf(p: { frame_rate?: unknown } | null): number {
  const r = p && typeof p.frame_rate === "number" ? p.frame_rate : 0;
  return r > 0 && r <= 240 ? r : 30;
}

// Whole frames at a time, truncated, so a time shows the frame being displayed.
export function frameAt(us: number, fps: number): number {
  return Math.floor((Math.max(0, us) * fps) / 1e6 + 1e-9);
}

export function timeOfFrame(frame: number, fps: number): number {
  return Math.round((frame * 1e6) / fps);
}

// The next speed of L pressed while playing: doubles up to 4×.
export function nextSpeed(speed: number): number {
  return Math.min(4, speed * 2);
}

export type TransportAction =
  | { kind: "toggle" }
  | { kind: "play" }
  | { kind: "pause" }
  | { kind: "step"; frames: number }
  | { kind: "jump"; seconds: number }
  | { kind: "loopIn" }
  | { kind: "loopOut" }
  | { kind: "loopToggle" };

export interface TransportKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  targetTag?: string;
  targetEditable?: boolean;
  // K held down: J and L then step one frame.
  kHeld: boolean;
}

// Space plays and pauses; L plays, K pauses, J goes back a second (with K held, J and L step a
// frame); the arrows step a frame (a second with Shift); I and O set the loop's ends and
// Shift+L switches the loop on and off.
export function transportAction(e: TransportKey): TransportAction | null {
  if (
    e.targetEditable ||
    e.targetTag === "INPUT" ||
    e.targetTag === "TEXTAREA" ||
    e.targetTag === "SELECT" ||
    e.ctrlKey ||
    e.metaKey ||
    e.altKey
  )
    return null;
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (k === " ") return { kind: "toggle" };
  if (k === "k") return { kind: "pause" };
  if (k === "l") {
    if (e.shiftKey) return { kind: "loopToggle" };
    return e.kHeld ? { kind: "step", frames: 1 } : { kind: "play" };
  }
  if (k === "j") return e.kHeld ? { kind: "step", frames: -1 } : { kind: "jump", seconds: -1 };
  if (k === "ArrowRight") return e.shiftKey ? { kind: "jump", seconds: 1 } : { kind: "step", frames: 1 };
  if (k === "ArrowLeft") return e.shiftKey ? { kind: "jump", seconds: -1 } : { kind: "step", frames: -1 };
  if (k === "i") return { kind: "loopIn" };
  if (k === "o") return { kind: "loopOut" };
  return null;
}

// The time under a pointer at `x` on a bar from `left` that is `width` wide, on a whole frame,
// held to 0..duration.
export function scrubTime(x: number, left: number, width: number, durationUs: number, fps: number): number {
  if (!(width > 0) || !(durationUs > 0)) return 0;
  const t = (Math.min(Math.max(x - left, 0), width) / width) * durationUs;
  return Math.min(timeOfFrame(frameAt(t, fps), fps), durationUs);
}

export interface LoopSpanState {
  in: number | null;
  out: number | null;
  on: boolean;
}

// The span the preview loops, or null: both ends set, in before out, and the loop on.
export function loopSpanArg(s: LoopSpanState): { start: number; end: number; last: number } | null {
  if (!s.on || s.in === null || s.out === null || s.out <= s.in) return null;
  return { start: s.in, end: s.out, last: 0 };
}

// The time after a step or a jump, held to 0..duration.
export function movedTime(us: number, action: TransportAction, durationUs: number, fps: number): number {
  let t = us;
  if (action.kind === "step") t = timeOfFrame(frameAt(us, fps) + action.frames, fps);
  else if (action.kind === "jump") t = us + action.seconds * 1e6;
  return Math.min(Math.max(0, t), Math.max(0, durationUs));
}

// The project time a frame was drawn for, from its "qm-time:" comment; null without one.
export function jpegTimeUs(jpeg: Uint8Array): number | null {
  let at = 2;
  while (at + 4 <= jpeg.length && jpeg[at] === 0xff) {
    const marker = jpeg[at + 1];
    const length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    if (marker === 0xda || length < 2 || at + 2 + length > jpeg.length) break;
    if (marker === 0xfe) {
      let text = "";
      for (let i = at + 4; i < at + 2 + length; i++) text += String.fromCharCode(jpeg[i]);
      const m = /^qm-time:(-?\d+)$/.exec(text);
      if (m) return Number(m[1]);
    }
    at += 2 + length;
  }
  return null;
}

// A media item's proxy as the "media:proxy" event tells it.
export interface ProxyState {
  media_id: string;
  state: string;
  progress: number;
  reason?: string | null;
  waiting?: boolean;
}

// The line the player shows about the proxies being made, or null when there is nothing to say:
// a source that stopped answering first, then one the copy waits for, then the progress.
export function proxyNote(jobs: Iterable<ProxyState>): string | null {
  let making = 0;
  let done = 0;
  let waiting = false;
  let slow = false;
  for (const j of jobs) {
    if (j.state === "failed" && j.reason === "slow") slow = true;
    if (j.state !== "making" && j.state !== "queued") continue;
    making += 1;
    done += j.state === "making" ? Math.min(Math.max(Number(j.progress) || 0, 0), 1) : 0;
    waiting ||= j.state === "making" && j.waiting === true;
  }
  if (slow) return "A proxy was given up: the source stopped answering";
  if (making === 0) return null;
  if (waiting) return "Making proxies: waiting for the source to answer";
  return `Making proxies: ${Math.round((done / making) * 100)}%`;
}
