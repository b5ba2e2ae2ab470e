// One run of a tool from the Tools panel: the panel's buttons wait while it lasts, and its outcome
// (the tool's own note, else the given words, or the refusal) shows under its button.
import type { Signal } from "@preact/signals";
import { errorText } from "../model/errors.js";
import { toolNote } from "../model/sounds.js";

export type Outcome = { text: string; failed: boolean } | null;

export async function runTool(
  busy: Signal<string | null>,
  what: string,
  out: Signal<Outcome>,
  call: () => Promise<unknown>,
  noun: string,
  done: string,
) {
  busy.value = what;
  out.value = null;
  try {
    out.value = { text: toolNote(await call(), noun) ?? done, failed: false };
  } catch (e) {
    out.value = { text: errorText(e), failed: true };
  } finally {
    busy.value = null;
  }
}

export function Result({ outcome, id }: { outcome: Outcome; id: string }) {
  if (!outcome) return null;
  return (
    <div
      class={`small ${outcome.failed ? "field-error" : "muted"}`}
      data-testid={`${id}-result`}
      data-failed={outcome.failed ? "true" : "false"}
    >
      {outcome.text}
    </div>
  );
}
