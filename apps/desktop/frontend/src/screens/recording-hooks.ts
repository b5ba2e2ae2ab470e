// What the recorder window and the main window's Record panel share: the sources to record, the
// countdown's clock, keys and step, and the running recording's length.
import { type Signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke } from "../bridge.js";
import { isObject } from "../model/json.js";
import { type Countdown, countdownStep } from "../model/recording.js";

export interface Source {
  id: string;
  kind: string;
  name: string;
}

export function readSources(v: unknown): Source[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter(isObject)
    .filter((s) => typeof s.id === "string")
    .map((s) => ({ id: String(s.id), kind: String(s.kind ?? ""), name: String(s.name ?? s.id) }));
}

export type CountdownInput = "tick" | "Space" | "Escape";

// The phases both recorders go through; a panel may add its own.
export type RecorderPhase =
  { name: "idle" } | { name: "counting"; countdown: Countdown } | { name: "recording"; paused: boolean };

// The sources (the first display chosen) and a recording already running when the page opens.
export function useRecorderSources<P extends { name: string }>(
  phase: Signal<P | RecorderPhase>,
  failed: (e: unknown) => void,
): { sources: Signal<Source[] | null>; source: Signal<string> } {
  const sources = useSignal<Source[] | null>(null);
  const source = useSignal("");
  useEffect(() => {
    invoke("capture_sources").then(
      (v) => {
        sources.value = readSources(v);
        source.value = sources.value.find((s) => s.kind === "display")?.id ?? sources.value[0]?.id ?? "";
      },
      (e) => {
        sources.value = [];
        failed(e);
      },
    );
    void invoke("capture_status").then(
      (st) => {
        if (st.recording) phase.value = { name: "recording", paused: st.paused };
      },
      () => undefined,
    );
  }, []);
  return { sources, source };
}

// The countdown's step: at its end `begin` runs; called off, the phase is idle again with
// "Cancelled." as the note. A tick a second while counting, Space to start at once, Esc to call
// it off; the step is answered for the program's own countdown keys.
export function useCountdown<P extends { name: string }>(
  phase: Signal<P | RecorderPhase>,
  begin: () => void,
  note: Signal<string>,
): (input: CountdownInput) => void {
  const advance = (input: CountdownInput) => {
    const p = phase.value as P | RecorderPhase;
    if (p.name !== "counting") return;
    const next = countdownStep((p as { countdown: Countdown }).countdown, input);
    if (next.state === "start") begin();
    else if (next.state === "cancelled") {
      phase.value = { name: "idle" };
      note.value = "Cancelled.";
    } else phase.value = { name: "counting", countdown: next };
  };
  const counting = phase.value.name === "counting";
  useEffect(() => {
    if (!counting) return undefined;
    const id = setInterval(() => advance("tick"), 1000);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === " " || e.key === "Escape") {
        e.preventDefault();
        e.stopImmediatePropagation();
        advance(e.key === " " ? "Space" : "Escape");
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      clearInterval(id);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [counting]);
  return advance;
}

// The running recording's length, asked of the program twice a second while `recording` holds.
export function useRecordingElapsed(recording: boolean): Signal<number> {
  const elapsed = useSignal(0);
  useEffect(() => {
    if (!recording) return undefined;
    const id = setInterval(() => {
      void invoke("capture_status").then(
        (st) => {
          elapsed.value = st.elapsed_us;
        },
        () => undefined,
      );
    }, 500);
    return () => clearInterval(id);
  }, [recording]);
  return elapsed;
}
