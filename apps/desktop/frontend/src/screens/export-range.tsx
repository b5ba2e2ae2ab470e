// The export dialog's range: the whole video or the project's play area, and fields that set
// that area (the same one I and O set in the player) or clear it.
import { useSignal } from "@preact/signals";
import type { JsonObject } from "../model/json.js";
import { playAreaOf, spanText, typedArea } from "../model/play-area.js";
import { formatTime, projectDuration } from "../model/timeline.js";
import { setPlayArea } from "./play-area.js";

export function ExportRange({
  project,
  range,
  onRange,
}: {
  project: JsonObject;
  range: "all" | "play_area";
  onRange: (r: "all" | "play_area") => void;
}) {
  const area = playAreaOf(project);
  const end = projectDuration(project);
  const from = useSignal(formatTime(area?.start ?? 0));
  const to = useSignal(formatTime(area?.end ?? end));
  const problem = useSignal<string | null>(null);
  // With no area the choice falls back to the whole video (an undo may have cleared it).
  const chosen = area ? range : "all";

  const apply = async () => {
    const typed = typedArea(from.value, to.value, end);
    if ("error" in typed) {
      problem.value = typed.error;
      return;
    }
    problem.value = null;
    if ((await setPlayArea(typed.span)) !== undefined) onRange("play_area");
  };
  const clear = async () => {
    if ((await setPlayArea(null)) !== undefined) onRange("all");
  };

  return (
    <div class="wide export-range">
      <label>
        Range
        <select
          data-testid="export-range"
          value={chosen}
          onChange={(e) => onRange((e.target as HTMLSelectElement).value as "all" | "play_area")}
        >
          <option value="all">Whole video ({formatTime(end)})</option>
          <option value="play_area" disabled={!area}>
            {area ? `Play area only, ${spanText(area)}` : "Play area only (none set)"}
          </option>
        </select>
      </label>
      <div class="export-range-fields">
        <label>
          From
          <input
            data-testid="export-range-from"
            value={from.value}
            onInput={(e) => (from.value = (e.target as HTMLInputElement).value)}
          />
        </label>
        <label>
          To
          <input
            data-testid="export-range-to"
            value={to.value}
            onInput={(e) => (to.value = (e.target as HTMLInputElement).value)}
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
        {problem.value ?? "I and O in the player set the play area at the playhead too."}
      </span>
    </div>
  );
}
