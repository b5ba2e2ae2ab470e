// What the recorder window and the main window's Record panel share: the countdown's clock and
// keys, and the running recording's length.
import { type Signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke } from "../bridge.js";

// While `counting`: a tick a second, Space to start at once, Esc to call it off.
export function useCountdownClock(counting: boolean, advance: (input: "tick" | "Space" | "Escape") => void): void {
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
}

// The running recording's length, asked of the program twice a second while `recording` holds.
export function useRecordingElapsed(recording: boolean): Signal<number> {
  const elapsed = useSignal(0);
  useEffect(() => {
    if (!recording) return undefined;
    const id = setInterval(() => {
      void invoke("capture_status").then((v) => {
        const st = v as { elapsed_us?: number } | null;
        elapsed.value = typeof st?.elapsed_us === "number" ? st.elapsed_us : 0;
      }, () => undefined);
    }, 500);
    return () => clearInterval(id);
  }, [recording]);
  return elapsed;
}
