// The source and microphone fields of both recorders, and the running recording's clock with
// its pause and stop; `id` prefixes the test ids ("record" in the panel, "recorder" in the
// recorder window).
import type { Signal } from "@preact/signals";
import type { ComponentChildren } from "preact";
import { clockText } from "../model/recording.js";
import type { Source } from "./recording-hooks.js";

// `beside`: a field shown after the source's (the panel's second screen).
export function SourceFields({
  id,
  label,
  sources,
  source,
  microphone,
  beside,
}: {
  id: string;
  label: string;
  sources: Source[];
  source: Signal<string>;
  microphone: Signal<boolean>;
  beside?: ComponentChildren;
}) {
  return (
    <>
      <label class="field">
        <span class="field-label">{label}</span>
        <select
          data-testid={`${id}-source`}
          value={source.value}
          disabled={!sources.length}
          onChange={(e) => (source.value = (e.target as HTMLSelectElement).value)}
        >
          {sources.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
      </label>
      {beside}
      <label class="rec-check">
        <input
          type="checkbox"
          data-testid={`${id}-mic`}
          checked={microphone.value}
          onChange={(e) => (microphone.value = (e.target as HTMLInputElement).checked)}
        />
        Microphone
      </label>
    </>
  );
}

export function RunningControls({
  id,
  paused,
  elapsedUs,
  onPause,
  onStop,
}: {
  id: string;
  paused: boolean;
  elapsedUs: number;
  onPause: () => void;
  onStop: () => void;
}) {
  return (
    <div class="rec-running">
      <span class={`rec-dot ${paused ? "paused" : ""}`} aria-hidden="true" />
      <span class="rec-clock" data-testid={`${id}-clock`}>
        {clockText(elapsedUs)}
      </span>
      <button type="button" class="secondary small" data-testid={`${id}-pause`} onClick={onPause}>
        {paused ? "Resume" : "Pause"}
      </button>
      <button type="button" class="danger small" data-testid={`${id}-stop`} onClick={onStop}>
        Stop
      </button>
    </div>
  );
}

export function CountdownView({ id, left }: { id: string; left: number }) {
  return (
    <div class="rec-countdown" data-testid={`${id}-countdown`}>
      <span class="rec-count" data-testid={`${id}-count`}>
        {left}
      </span>
      <span class="muted">Space starts now · Esc cancels</span>
    </div>
  );
}
