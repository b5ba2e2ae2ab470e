// The Add panel's emoji: the program's catalogue by group or searched, drawn in either look
// (3D or the flat Color one) and any skin tone, and the moving ones alone on a switch. A click
// adds the emoji at the playhead as its own layer, selected, as one step to undo.
import { useSignal } from "@preact/signals";
import emojiText from "@catalog/emoji.json?raw";
import {
  EMOJI_GROUPS,
  type Emoji,
  emojiAddCall,
  emojiMatching,
  type EmojiLook,
  readEmoji,
  SKIN_TONES,
  type SkinTone,
} from "../model/emoji.js";
import { edit, jsonEditCall } from "../store.js";
import { EmojiGrid } from "./emoji-grid.js";
import { playhead, select } from "./editor-state.js";

let catalogue: Emoji[] | null = null;
function emojiList(): Emoji[] {
  catalogue ??= readEmoji(emojiText);
  return catalogue;
}

const LOOKS: [EmojiLook, string, string][] = [
  ["3d", "3D", "Rendered, sharp up to about 256 px"],
  ["color", "Color", "Flat vector, sharp at any size"],
];
const TONE_COLOURS: Record<SkinTone | "default", string> = {
  default: "#FFCC4D",
  light: "#F7DECE",
  medium_light: "#F3D2A2",
  medium: "#D5AB88",
  medium_dark: "#AF7E57",
  dark: "#7C533E",
};

export function EmojiPicker({ query }: { query: string }) {
  const look = useSignal<EmojiLook>("3d");
  const tone = useSignal<SkinTone | null>(null);
  const moving = useSignal(false);
  const group = useSignal<string>("smileys");
  const list = emojiList();
  const searching = query.trim() !== "";
  const shown = emojiMatching(list, query, searching ? null : group.value, moving.value);
  // Moving emoji are made from the flat look only.
  const shownLook = moving.value ? "color" : look.value;

  const add = async (e: Emoji) => {
    const reply = await edit("command_execute", {
      call: jsonEditCall(emojiAddCall(e, look.value, tone.value, moving.value, playhead.value)),
      merge: null,
    });
    const made = reply?.change.clips ?? [];
    if (made.length) select([String(made[0])]);
  };

  return (
    <section class="emoji-picker" data-testid="emoji-picker">
      <div class="emoji-bar">
        <div class="emoji-looks" role="radiogroup" aria-label="Look">
          {LOOKS.map(([id, name, why]) => (
            <button
              key={id}
              role="radio"
              aria-checked={shownLook === id}
              class={`chip ${shownLook === id ? "on" : ""}`}
              data-testid="emoji-look"
              data-look={id}
              disabled={moving.value && id !== "color"}
              title={moving.value && id !== "color" ? "Moving emoji are drawn in the Color look" : why}
              onClick={() => (look.value = id)}
            >
              {name}
            </button>
          ))}
        </div>
        <div class="emoji-tones" role="radiogroup" aria-label="Skin tone">
          {(["default", ...SKIN_TONES] as const).map((t) => {
            const value = t === "default" ? null : t;
            return (
              <button
                key={t}
                role="radio"
                aria-checked={tone.value === value}
                class={`emoji-tone ${tone.value === value ? "on" : ""}`}
                style={{ background: TONE_COLOURS[t] }}
                data-testid="emoji-tone"
                data-tone={t}
                title={t === "default" ? "Default skin tone" : `Skin tone: ${t.replace("_", "-")}`}
                onClick={() => (tone.value = value)}
              />
            );
          })}
        </div>
        <label class="emoji-moving-switch" title="Only emoji that move by themselves">
          <input
            type="checkbox"
            data-testid="emoji-moving"
            checked={moving.value}
            onChange={(e) => (moving.value = (e.target as HTMLInputElement).checked)}
          />
          Moving
        </label>
      </div>
      {!searching && (
        <div class="snd-groups emoji-groups">
          {EMOJI_GROUPS.map(([id, name]) => (
            <button
              key={id}
              class={`chip ${group.value === id ? "on" : ""}`}
              data-testid="emoji-group"
              data-group={id}
              onClick={() => (group.value = id)}
            >
              {name}
            </button>
          ))}
        </div>
      )}
      {shown.length ? (
        <EmojiGrid list={shown} look={shownLook} tone={tone.value} onPick={(e) => void add(e)} />
      ) : (
        <div class="muted small add-none" data-testid="emoji-none">
          {list.length
            ? `No emoji matches “${query.trim()}”.`
            : "The emoji catalogue is missing from this build."}
        </div>
      )}
    </section>
  );
}
