// The inspector's list of the clip effects on a clip: each by its name, with its amount (a
// slider, one undo step per drag) and a button that takes it off.
import { useSignal } from "@preact/signals";
import type { EditCommandName } from "../gen.js";
import { isObject, type JsonObject } from "../model/json.js";
import { editReporting, jsonEditCall, project } from "../store.js";

interface UsedEffect {
  effect: string;
  name: string;
  amount: number;
  off: boolean;
}

export function usedEffects(clip: JsonObject, p: unknown): UsedEffect[] {
  const shared = isObject(p) && Array.isArray(p.effects) ? p.effects.filter(isObject) : [];
  const list = Array.isArray(clip.effects) ? clip.effects.filter(isObject) : [];
  return list.map((e) => {
    const effect = String(e.effect);
    const named = shared.find((s) => String(s.id) === effect);
    const name = named && typeof named.name === "string" && named.name.trim() ? named.name : "Clip effect";
    return { effect, name, amount: typeof e.amount === "number" ? e.amount : 1, off: e.off === true };
  });
}

export function ClipEffectsSection({ clip }: { clip: JsonObject }) {
  const id = String(clip.id);
  const used = usedEffects(clip, project.value);
  const problem = useSignal<string | null>(null);
  if (!used.length) return null;
  const send = async (command: EditCommandName, args: Record<string, unknown>, merge: string | null) => {
    const r = await editReporting("command_execute", { call: jsonEditCall({ command, args }), merge });
    problem.value = "error" in r ? r.error : null;
  };
  return (
    <section class="insp-section" data-testid="insp-clip-effects">
      <h3>Clip effects</h3>
      {used.map((e) => (
        <div
          class="field insp-clip-effect"
          key={e.effect}
          data-testid="insp-clip-effect"
          data-effect={e.effect}
        >
          <span class="field-label">
            {e.name}
            {e.off ? " (off)" : ""}
          </span>
          <span class="insp-clip-effect-row">
            <input
              type="range"
              min="0"
              max="1"
              step="0.01"
              aria-label={`${e.name} amount`}
              data-testid="insp-clip-effect-amount"
              value={e.amount}
              onInput={(ev) =>
                void send(
                  "clip_effect_update",
                  { clip_id: id, effect: e.effect, amount: Number((ev.target as HTMLInputElement).value) },
                  `clip-effect-amount:${id}:${e.effect}`,
                )
              }
            />
            <span class="small muted">{Math.round(e.amount * 100)}%</span>
            <button
              class="small ghost"
              title={`Take ${e.name} off this clip`}
              data-testid="insp-clip-effect-remove"
              onClick={() => void send("clip_effect_clear", { clip_id: id, effect: e.effect }, null)}
            >
              Remove
            </button>
          </span>
        </div>
      ))}
      {problem.value && (
        <p class="small bad" data-testid="insp-clip-effect-problem">
          {problem.value}
        </p>
      )}
    </section>
  );
}
