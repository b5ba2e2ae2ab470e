import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invokeBytes } from "../bridge.js";
import { isObject, type JsonObject } from "../model/json.js";
import { assetUrl } from "../model/library.js";
import { clipLabel } from "../model/timeline.js";
import { attempt, attemptShell, edit, jsonEditCall, loadProject, project, showError } from "../store.js";
import { playhead } from "./editor-state.js";

const PICTURE_KINDS = new Set(["video", "image", "picture", "media"]);

// The clips under the playhead that show a picture a LUT can grade.
export function clipsAt(p: JsonObject | null, timeUs: number): JsonObject[] {
  if (!p || !isObject(p.timeline) || !Array.isArray(p.timeline.clips)) return [];
  return p.timeline.clips.filter(isObject).filter((c) => {
    const start = Number(c.start ?? 0);
    const end = start + Number(c.duration ?? 0);
    const kind = isObject(c.content) ? String(c.content.kind ?? c.kind ?? "") : String(c.kind ?? "");
    return start <= timeUs && timeUs < end && (typeof c.media_id === "string" || PICTURE_KINDS.has(kind));
  });
}

function lutOf(clip: JsonObject | undefined): JsonObject | null {
  const grade = clip && isObject(clip.grade) ? clip.grade : null;
  return grade && isObject(grade.lut) ? grade.lut : null;
}

// The frame at the playhead as the export draws it, as a picture address.
async function frameUrl(timeUs: number): Promise<string | null> {
  try {
    const png = await invokeBytes("export_frame", { timeUs, width: 320 });
    return URL.createObjectURL(new Blob([png], { type: "image/png" }));
  } catch (e) {
    showError(e);
    return null;
  }
}

// A file path typed or chosen in the file dialog, handed to `onImport`.
function FileImportRow(props: {
  placeholder: string;
  pathTestId: string;
  goTestId: string;
  dialogTitle: string;
  filter: { name: string; extensions: string[] };
  onImport: (file: string) => Promise<void>;
}) {
  const path = useSignal("");
  const browse = async () => {
    const picked = await attemptShell("shell_dialog_open", {
      title: props.dialogTitle,
      filters: [props.filter],
    });
    if (typeof picked === "string") await props.onImport(picked);
  };
  return (
    <div class="actions">
      <input
        data-testid={props.pathTestId}
        placeholder={props.placeholder}
        value={path.value}
        onInput={(e) => {
          path.value = (e.target as HTMLInputElement).value;
        }}
      />
      <button
        data-testid={props.goTestId}
        disabled={!path.value.trim()}
        onClick={() => void props.onImport(path.value.trim())}
      >
        Import
      </button>
      <button onClick={() => void browse()}>Choose…</button>
    </div>
  );
}

// Transition effects from `.qmtransition` packages: their footage goes into the project's
// package, and the effect is added to the project as one edit.
function TransitionImport() {
  const note = useSignal("");
  const strip = useSignal<string | null>(null);
  const importEffect = async (file: string) => {
    const effect = await attempt("transition_effect_import", { path: file });
    if (!isObject(effect)) return;
    const reply = await edit("command_execute", {
      call: jsonEditCall({ command: "transition_effect_add", args: { effect } }),
    });
    if (!reply) return;
    note.value = `${String(effect.name)} is among the project's transitions.`;
    // Its preview: twelve small frames of the effect side by side, as one picture.
    const shown = await attempt("transition_effect_preview", { id: String(effect.id) });
    strip.value = typeof shown === "string" ? assetUrl(shown) : null;
  };
  return (
    <div class="card settings-group" data-testid="transition-import">
      <h2>Import a transition</h2>
      <FileImportRow
        placeholder="/path/to/effect.qmtransition"
        pathTestId="transition-path"
        goTestId="transition-import-go"
        dialogTitle="Import a transition"
        filter={{ name: "Transition", extensions: ["qmtransition"] }}
        onImport={importEffect}
      />
      {note.value && (
        <p class="muted" data-testid="transition-note">
          {note.value}
        </p>
      )}
      {strip.value && (
        <div class="effect-strip-box">
          <img
            class="effect-strip"
            data-testid="transition-strip"
            src={strip.value}
            alt="The effect, frame by frame"
          />
        </div>
      )}
    </div>
  );
}

// Looks: `.cube` LUTs imported into the project and put on a clip, with the current frame
// before and after; transition effects imported from their packages.
export function LooksScreen() {
  const luts = useSignal<JsonObject[]>([]);
  const clipId = useSignal<string | null>(null);
  const before = useSignal<string | null>(null);
  const after = useSignal<string | null>(null);
  const note = useSignal("");
  const at = playhead.value;
  const clips = clipsAt(project.value, at);
  const chosen = clips.find((c) => String(c.id) === clipId.value) ?? clips[0];
  const current = lutOf(chosen);

  const showFrame = async (into: typeof before) => {
    const url = await frameUrl(at);
    if (into.value) URL.revokeObjectURL(into.value);
    into.value = url;
  };
  useEffect(() => {
    void (async () => {
      if (await loadProject()) await showFrame(lutOf(clipsAt(project.value, at)[0]) ? after : before);
    })();
  }, []);

  const importLut = async (file: string) => {
    const lut = await attempt("lut_import", { path: file });
    if (!isObject(lut)) return;
    luts.value = [...luts.value.filter((l) => l.path !== lut.path), lut];
    note.value = `Imported ${String(lut.name)}.`;
  };
  const setLut = async (lut: JsonObject | null) => {
    if (!chosen) return;
    if (lut && !lutOf(chosen)) await showFrame(before);
    const reply = await edit("command_execute", {
      call: jsonEditCall({ command: "clip_set_lut", args: { clip_ids: [String(chosen.id)], lut } }),
    });
    if (!reply) return;
    await loadProject();
    await showFrame(lut ? after : before);
    if (!lut && after.value) {
      URL.revokeObjectURL(after.value);
      after.value = null;
    }
    note.value = lut
      ? `${String(lut.name)} is on ${clipLabel(chosen)}.`
      : `The LUT is off ${clipLabel(chosen)}.`;
  };
  const known =
    current && !luts.value.some((l) => l.path === current.path) ? [current, ...luts.value] : luts.value;

  return (
    <section class="settings looks" data-testid="looks">
      <header class="page-head">
        <div>
          <h1>Looks</h1>
          <p class="muted">Colour LUTs (.cube) for the project's footage, seen on the current frame.</p>
        </div>
      </header>
      <div class="card settings-group">
        <h2>Import a LUT</h2>
        <FileImportRow
          placeholder="/path/to/look.cube"
          pathTestId="lut-path"
          goTestId="lut-import"
          dialogTitle="Import a LUT"
          filter={{ name: "LUT", extensions: ["cube", "CUBE"] }}
          onImport={importLut}
        />
        <label class="field">
          Clip at the playhead
          <select
            data-testid="lut-clip"
            value={chosen ? String(chosen.id) : ""}
            onChange={(e) => {
              clipId.value = (e.target as HTMLSelectElement).value;
            }}
          >
            {clips.length === 0 && <option value="">No picture under the playhead</option>}
            {clips.map((c) => (
              <option key={String(c.id)} value={String(c.id)}>
                {clipLabel(c)}
              </option>
            ))}
          </select>
        </label>
        <ul class="brand-list" data-testid="lut-list">
          {known.map((l) => (
            <li key={String(l.path)} data-testid="lut">
              <span class="brand-name">{String(l.name)}</span>
              <span class="muted small">
                {Number(l.size)}³{l.log === true ? " · log" : ""}
              </span>
              {current?.path === l.path ? (
                <button data-testid="lut-off" onClick={() => void setLut(null)}>
                  Take off
                </button>
              ) : (
                <button data-testid="lut-apply" disabled={!chosen} onClick={() => void setLut(l)}>
                  Put on clip
                </button>
              )}
            </li>
          ))}
        </ul>
        {known.length === 0 && <p class="muted">No LUTs in this project yet.</p>}
        {note.value && (
          <p class="muted" data-testid="lut-note">
            {note.value}
          </p>
        )}
      </div>
      <div class="look-frames">
        <figure>
          {before.value ? (
            <img data-testid="lut-before" src={before.value} alt="The frame without the LUT" />
          ) : (
            <div class="look-empty" />
          )}
          <figcaption class="muted small">Before</figcaption>
        </figure>
        <figure>
          {after.value ? (
            <img data-testid="lut-after" src={after.value} alt="The frame through the LUT" />
          ) : (
            <div class="look-empty muted small">Put a LUT on the clip to see the frame through it.</div>
          )}
          <figcaption class="muted small">With the LUT</figcaption>
        </figure>
      </div>
      <TransitionImport />
    </section>
  );
}
