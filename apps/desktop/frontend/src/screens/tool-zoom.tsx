// Zooms on a recording's clicks, with the motion, strength and cursor following kept as the
// settings the tool reads.
import { type Signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke } from "../bridge.js";
import { errorText } from "../model/errors.js";
import { isObject } from "../model/json.js";
import { checkStrength } from "../model/sounds.js";
import { type Outcome, Result, runTool } from "./tool-run.js";

const MOTIONS = ["smooth", "cinematic", "snap", "whip", "slide", "basic"] as const;

export function ZoomSection({ busy }: { busy: Signal<string | null> }) {
  const motion = useSignal<string>("smooth");
  const strength = useSignal("2");
  const strengthError = useSignal<string | null>(null);
  const follow = useSignal(true);
  const zoomOut = useSignal<Outcome>(null);

  useEffect(() => {
    void invoke("settings_get")
      .then((s) => {
        if (!isObject(s)) return;
        if (typeof s["editor.style"] === "string") motion.value = s["editor.style"];
        if (typeof s["editor.level"] === "number") strength.value = String(s["editor.level"]);
        if (typeof s["editor.follow"] === "boolean") follow.value = s["editor.follow"];
      })
      .catch(() => undefined);
  }, []);

  const keep = (key: string, value: unknown) => invoke("settings_set", { key, value });

  const zoom = async () => {
    const s = checkStrength(strength.value);
    if ("error" in s) {
      strengthError.value = s.error;
      return;
    }
    strengthError.value = null;
    // The tool reads the three settings: they are kept first, as the person left them.
    try {
      await keep("editor.style", motion.value);
      await keep("editor.level", s.value);
      await keep("editor.follow", follow.value);
    } catch (e) {
      zoomOut.value = { text: errorText(e), failed: true };
      return;
    }
    await runTool(busy, "zoom", zoomOut, () => invoke("zoom_auto"), "zoom", "Added the zooms.");
  };

  return (
    <section class="snd-section">
      <h3>Zoom on clicks</h3>
      <p class="muted small">Zooms in on each click of a screen recording and follows the pointer.</p>
      <div class="tp-grid">
        <label for="tp-motion">Motion</label>
        <select
          id="tp-motion"
          data-testid="zoom-motion"
          value={motion.value}
          onChange={(e) => (motion.value = (e.target as HTMLSelectElement).value)}
        >
          {MOTIONS.map((m) => (
            <option key={m} value={m}>
              {m[0].toUpperCase() + m.slice(1)}
            </option>
          ))}
        </select>
        <label for="tp-strength">Strength</label>
        <div>
          <input
            id="tp-strength"
            class={strengthError.value ? "invalid" : ""}
            data-testid="zoom-strength"
            inputMode="decimal"
            value={strength.value}
            onInput={(e) => {
              strength.value = (e.target as HTMLInputElement).value;
              strengthError.value = null;
            }}
          />
          <span class="muted small"> ×</span>
          {strengthError.value && (
            <div class="field-error" data-testid="zoom-strength-error">
              {strengthError.value}
            </div>
          )}
        </div>
        <label for="tp-follow">Follow the pointer</label>
        <input
          id="tp-follow"
          type="checkbox"
          data-testid="zoom-follow"
          checked={follow.value}
          onChange={(e) => (follow.value = (e.target as HTMLInputElement).checked)}
        />
      </div>
      <button class="tool" data-testid="zoom-run" disabled={busy.value !== null} onClick={() => void zoom()}>
        {busy.value === "zoom" ? "Adding zooms…" : "Add zooms"}
      </button>
      <Result outcome={zoomOut.value} id="zoom" />
    </section>
  );
}
