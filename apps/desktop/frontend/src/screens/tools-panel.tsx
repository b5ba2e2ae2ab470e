// The Tools panel: the work an agent can do on the open project, done from here by the same
// named tools: zooms on a recording's clicks (with the motion, strength and cursor following
// kept as settings), transcribing the speech, syncing a group's cameras by their sound, and
// cutting the subject or the person out of a clip's picture. Each
// run is one step to undo; a refusal is shown under its button in the tool's own words.
import { useSignal } from "@preact/signals";
import { invoke } from "../bridge.js";
import { isObject } from "../model/json.js";
import { clipById, selectedClipId } from "./editor-state.js";
import { CutoutSection } from "./tool-cutout.js";
import { type Outcome, Result, runTool } from "./tool-run.js";
import { ZoomSection } from "./tool-zoom.js";

const ENGINES: [string, string][] = [
  ["", "Any"],
  ["on_device", "On this computer"],
  ["whisper", "Whisper"],
  ["elevenlabs", "ElevenLabs"],
  ["groq", "Groq"],
];

export function ToolsPanel() {
  const engine = useSignal("");
  const busy = useSignal<string | null>(null);
  const speechOut = useSignal<Outcome>(null);
  const syncOut = useSignal<Outcome>(null);

  const transcribe = () =>
    runTool(
      busy,
      "speech",
      speechOut,
      () => invoke("transcribe_media", { args: engine.value ? { engine: engine.value } : {} }),
      "word",
      "Transcribed the speech.",
    );

  // The selected clip's group, when it is in one.
  const selected = selectedClipId.value ? clipById(selectedClipId.value) : null;
  const groupId =
    selected && isObject(selected.group) && typeof selected.group.id === "string" ? selected.group.id : null;
  const sync = () =>
    groupId &&
    runTool(
      busy,
      "sync",
      syncOut,
      () => invoke("multicam_sync", { groupId }),
      "camera",
      "Synced the cameras.",
    );

  return (
    <aside class="tools-panel" data-testid="tools-panel">
      <ZoomSection busy={busy} />
      <section class="snd-section">
        <h3>Transcribe speech</h3>
        <p class="muted small">
          Writes the words of the timeline's speech, for captions and cutting by text.
        </p>
        <div class="tp-grid">
          <label for="tp-engine">Engine</label>
          <select
            id="tp-engine"
            data-testid="transcribe-engine"
            value={engine.value}
            onChange={(e) => (engine.value = (e.target as HTMLSelectElement).value)}
          >
            {ENGINES.map(([v, name]) => (
              <option key={v} value={v}>
                {name}
              </option>
            ))}
          </select>
        </div>
        <button
          class="tool"
          data-testid="transcribe-run"
          disabled={busy.value !== null}
          onClick={() => void transcribe()}
        >
          {busy.value === "speech" ? "Transcribing…" : "Transcribe"}
        </button>
        <Result outcome={speechOut.value} id="transcribe" />
      </section>
      <section class="snd-section">
        <h3>Sync cameras</h3>
        <p class="muted small">Lines up the angles of a multi-camera group by their sound.</p>
        <button
          class="tool"
          data-testid="sync-run"
          disabled={busy.value !== null || !groupId}
          title={groupId ? "Sync the selected group's cameras" : "Select a clip of a group first."}
          onClick={() => void sync()}
        >
          Sync the group
        </button>
        {!groupId && (
          <div class="muted small" data-testid="sync-why">
            Select a clip of a group first.
          </div>
        )}
        <Result outcome={syncOut.value} id="sync" />
      </section>
      <CutoutSection busy={busy} selected={selected} />
    </aside>
  );
}
