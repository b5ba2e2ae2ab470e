// The export dialog's range: the whole video or the project's play area, and fields that set
// that area (the same one I and O set in the player) or clear it.
import { type Signal, useSignal } from "@preact/signals";
import type { JsonObject } from "../model/json.js";
import { playAreaOf, spanText, typedArea } from "../model/play-area.js";
import { formatTime, projectDuration } from "../model/timeline.js";
import { setPlayArea } from "./play-area.js";

// What the range fields hold, and whether the person has typed in them since they were set.
export interface RangeFields {
  from: Signal<string>;
  to: Signal<string>;
  typed: Signal<boolean>;
  problem: Signal<string | null>;
}

export function useRangeFields(project: JsonObject): RangeFields {
  const area = playAreaOf(project);
  return {
    from: useSignal(formatTime(area?.start ?? 0)),
    to: useSignal(formatTime(area?.end ?? projectDuration(project))),
    typed: useSignal(false),
    problem: useSignal<string | null>(null),
  };
}

// The typed range made the play area: "set" once it is, "refused" when the fields don't hold a
// range of the video (the fields say why), "untouched" when nothing was typed since.
export async function setTypedRange(
  fields: RangeFields,
  project: JsonObject,
): Promise<"set" | "refused" | "untouched"> {
  if (!fields.typed.value) return "untouched";
  const typed = typedArea(fields.from.value, fields.to.value, projectDuration(project));
  if ("error" in typed) {
    fields.problem.value = typed.error;
    return "refused";
  }
  fields.problem.value = null;
  const area = playAreaOf(project);
  const same = area && area.start === typed.span.start && area.end === typed.span.end;
  if (!same && (await setPlayArea(typed.span)) === undefined) return "refused";
  fields.typed.value = false;
  return "set";
}

export function ExportRange({
  project,
  range,
  onRange,
  fields,
}: {
  project: JsonObject;
  range: "all" | "play_area";
  onRange: (r: "all" | "play_area") => void;
  fields: RangeFields;
}) {
  const area = playAreaOf(project);
  const end = projectDuration(project);
  const { from, to, typed, problem } = fields;
  // A range typed in the fields is the one chosen, until the whole video is chosen again. With
  // no area the choice falls back to the whole video (an undo may have cleared it).
  const chosen = typed.value ? "play_area" : area ? range : "all";
  const typedSpan = typed.value ? typedArea(from.value, to.value, end) : null;
  const areaText = typedSpan
    ? "span" in typedSpan
      ? `Play area only, ${spanText(typedSpan.span)}`
      : "Play area only, the range typed below"
    : area
      ? `Play area only, ${spanText(area)}`
      : "Play area only (none set)";

  const apply = async () => {
    typed.value = true;
    if ((await setTypedRange(fields, project)) === "set") onRange("play_area");
  };
  const clear = async () => {
    if ((await setPlayArea(null)) !== undefined) onRange("all");
  };
  const edit = (field: Signal<string>, text: string) => {
    field.value = text;
    typed.value = true;
  };

  return (
    <div class="wide export-range">
      <label>
        Range
        <select
          data-testid="export-range"
          value={chosen}
          onChange={(e) => {
            // Choosing the whole video after typing a range leaves the typed range unset.
            const r = (e.target as HTMLSelectElement).value as "all" | "play_area";
            if (r === "all") typed.value = false;
            onRange(r);
          }}
        >
          <option value="all">Whole video ({formatTime(end)})</option>
          <option value="play_area" disabled={!area && !typed.value}>
            {areaText}
          </option>
        </select>
      </label>
      <div class="export-range-fields">
        <label>
          From
          <input
            data-testid="export-range-from"
            value={from.value}
            onInput={(e) => edit(from, (e.target as HTMLInputElement).value)}
          />
        </label>
        <label>
          To
          <input
            data-testid="export-range-to"
            value={to.value}
            onInput={(e) => edit(to, (e.target as HTMLInputElement).value)}
          />
        </label>
        <button
          type="button"
          class="secondary small"
          data-testid="export-range-set"
          onClick={() => void apply()}
        >
          Set play area
        </button>
        {area && (
          <button
            type="button"
            class="ghost small"
            data-testid="export-range-clear"
            onClick={() => void clear()}
          >
            Clear
          </button>
        )}
      </div>
      <span class="muted small" data-testid="export-range-note">
        {problem.value ??
          (typed.value
            ? "Add to queue sets the range typed here as the play area and exports it."
            : "I and O in the player set the play area at the playhead too.")}
      </span>
    </div>
  );
}
