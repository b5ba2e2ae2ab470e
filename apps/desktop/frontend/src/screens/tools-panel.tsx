// The Tools panel: the work an agent can do on the open project, done from here by the same
// named tools: zooms on a recording's clicks (with the motion, strength and cursor following
// kept as settings), transcribing the speech, syncing a group's cameras by their sound, and
// cutting the subject or the person out of a clip's picture. Each
// run is one step to undo; a refusal is shown under its button in the tool's own words.
import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke, onEvent } from "../bridge.js";
import { cutoutProgress, cutoutState } from "../model/cutout.js";
import { errorText } from "../model/errors.js";
import { isObject } from "../model/json.js";
import { checkStrength, toolNote } from "../model/sounds.js";
import { project } from "../store.js";
import { clipById, selectedClipId } from "./editor-state.js";

const MOTIONS = ["smooth", "cinematic", "snap", "whip", "slide", "basic"] as const;
const ENGINES: [string, string][] = [
  ["", "Any"],
  ["on_device", "On this computer"],
  ["whisper", "Whisper"],
  ["elevenlabs", "ElevenLabs"],
  ["groq", "Groq"],
];

type Outcome = { text: string; failed: boolean } | null;

const CUT_TOOLS = ["remove_background", "subject_prepare", "person_prepare"] as const;

function Result({ outcome, id }: { outcome: Outcome; id: string }) {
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

export function ToolsPanel() {
  const motion = useSignal<string>("smooth");
  const strength = useSignal("2");
  const strengthError = useSignal<string | null>(null);
  const follow = useSignal(true);
  const engine = useSignal("");
  const busy = useSignal<string | null>(null);
  const zoomOut = useSignal<Outcome>(null);
  const speechOut = useSignal<Outcome>(null);
  const syncOut = useSignal<Outcome>(null);
  const cutOut = useSignal<Outcome>(null);
  const cutProgress = useSignal<string | null>(null);

  useEffect(
    () =>
      onEvent("task:progress", (payload) => {
        const line = cutoutProgress(payload, CUT_TOOLS);
        if (line) cutProgress.value = line;
      }),
    [],
  );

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

  const run = async (
    what: string,
    out: typeof zoomOut,
    call: () => Promise<unknown>,
    noun: string,
    done: string,
  ) => {
    busy.value = what;
    out.value = null;
    try {
      out.value = { text: toolNote(await call(), noun) ?? done, failed: false };
    } catch (e) {
      out.value = { text: errorText(e), failed: true };
    } finally {
      busy.value = null;
    }
  };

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
    await run("zoom", zoomOut, () => invoke("zoom_auto"), "zoom", "Added the zooms.");
  };

  const transcribe = () =>
    run(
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
    run("sync", syncOut, () => invoke("multicam_sync", { groupId }), "camera", "Synced the cameras.");

  const cut = cutoutState(selected, project.value);
  const cutRun = (what: string, call: () => Promise<unknown>, done: string) => {
    cutProgress.value = null;
    return run(what, cutOut, call, "cut-out", done).finally(() => (cutProgress.value = null));
  };
  const removeBackground = (on: boolean) =>
    cut.kind === "ready" &&
    cutRun(
      "cut",
      () => invoke("remove_background", { args: { clip_id: cut.clipId, on } }),
      on ? "Cut out the subject." : "The whole picture shows again.",
    );
  const preparePerson = () =>
    cut.kind === "ready" &&
    cutRun(
      "person",
      () => invoke("person_prepare", { args: { clip_id: cut.clipId } }),
      "Prepared the person.",
    );

  return (
    <aside class="tools-panel" data-testid="tools-panel">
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
        <button
          class="tool"
          data-testid="zoom-run"
          disabled={busy.value !== null}
          onClick={() => void zoom()}
        >
          {busy.value === "zoom" ? "Adding zooms…" : "Add zooms"}
        </button>
        <Result outcome={zoomOut.value} id="zoom" />
      </section>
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
      <section class="snd-section" data-testid="cutout-section">
        <h3>Cut out</h3>
        <p class="muted small">
          Cuts the subject out of the selected clip's picture on this computer, or prepares the person for the
          effects that follow them. The cut-out is made once per file.
        </p>
        {cut.kind === "none" && (
          <div class="muted small" data-testid="cutout-why">
            {cut.why}
          </div>
        )}
        {cut.kind === "ready" && (
          <div class="muted small" data-testid="cutout-state">
            {cut.removed
              ? "The background is removed."
              : cut.hasMatte
                ? "A cut-out is ready."
                : "No cut-out yet."}
            {cut.subjects > 0 ? ` ${cut.subjects} named cut-out${cut.subjects === 1 ? "" : "s"}.` : ""}
          </div>
        )}
        <div class="tp-row">
          {cut.kind === "ready" && cut.removed ? (
            <button
              class="tool"
              data-testid="cutout-show"
              disabled={busy.value !== null}
              onClick={() => void removeBackground(false)}
            >
              Show the background
            </button>
          ) : (
            <button
              class="tool"
              data-testid="cutout-run"
              disabled={busy.value !== null || cut.kind !== "ready"}
              onClick={() => void removeBackground(true)}
            >
              {busy.value === "cut" ? "Cutting out…" : "Remove the background"}
            </button>
          )}
          <button
            class="tool"
            data-testid="cutout-person"
            disabled={busy.value !== null || cut.kind !== "ready"}
            onClick={() => void preparePerson()}
          >
            {busy.value === "person" ? "Preparing…" : "Prepare the person"}
          </button>
        </div>
        {busy.value !== null && cutProgress.value && (
          <div class="muted small" data-testid="cutout-progress">
            {cutProgress.value}
          </div>
        )}
        <Result outcome={cutOut.value} id="cutout" />
      </section>
    </aside>
  );
}
