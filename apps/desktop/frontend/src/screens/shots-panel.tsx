// Saved shots in the Add panel: the selected group (or clip) saved as a shot, the saved shots
// with their posters, each added at the playhead as a new group, renamed, duplicated, exported
// to a file, imported from one, moved into a sub-folder, or sent to the Trash; the presets folder
// itself can be moved elsewhere with its shots.
import { signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { type ArgsOf, type CommandNames, invoke } from "../bridge.js";
import type { CommandAnswers } from "../gen.js";
import { errorText } from "../model/errors.js";
import { isObject, type JsonObject } from "../model/json.js";
import { assetUrl } from "../model/library.js";
import { attemptShell, edit, editReporting, jsonEditCall, project } from "../store.js";
import { playhead, select, selectedClipId } from "./editor-state.js";

export const shots = signal<CommandAnswers["shots_list"]>([]);
const shotError = signal<string | null>(null);

export async function loadShots(): Promise<void> {
  try {
    shots.value = await invoke("shots_list");
  } catch (e) {
    shotError.value = errorText(e);
  }
}

// The group the selected clip belongs to, else the clip itself.
function selectedGroup(): string | null {
  const id = selectedClipId.value;
  const p = project.value;
  if (!id || !p || !isObject(p.timeline) || !Array.isArray(p.timeline.clips)) return null;
  const clip = (p.timeline.clips.filter(isObject) as JsonObject[]).find((c) => String(c.id) === id);
  if (!clip) return null;
  return isObject(clip.group) && typeof clip.group.id === "string" ? clip.group.id : id;
}

// Answers the refusal's text or null.
export async function saveShot(groupId: string, name: string): Promise<string | null> {
  shotError.value = null;
  try {
    await invoke("shot_save", { groupId, name });
    await loadShots();
    return null;
  } catch (e) {
    shotError.value = errorText(e);
    return shotError.value;
  }
}

export async function addShot(path: string, at: number): Promise<string | null> {
  shotError.value = null;
  try {
    const loaded = await invoke("shot_load", { path });
    if (!isObject(loaded)) return null;
    const r = await editReporting("command_execute", {
      call: jsonEditCall({
        command: "clip_group_insert",
        args: { ...loaded, at: Math.max(0, Math.round(at)) },
      }),
      merge: null,
    });
    if ("error" in r) {
      shotError.value = r.error;
      return r.error;
    }
    const made = r.reply.delta.clips.filter((c) => r.reply.change.clips?.includes(String(c.id)));
    if (made.length) select(made.map((c) => String(c.id)));
    return null;
  } catch (e) {
    shotError.value = errorText(e);
    return shotError.value;
  }
}

type ShotCommand = CommandNames<
  | "shot_update"
  | "shot_delete"
  | "shot_duplicate"
  | "shot_export"
  | "shot_import"
  | "shot_move"
  | "presets_folder_set"
>;

async function act<N extends ShotCommand>(command: N, ...rest: ArgsOf<N>) {
  shotError.value = null;
  try {
    await invoke(command, ...rest);
  } catch (e) {
    shotError.value = errorText(e);
  }
  await loadShots();
}

async function exportShot(path: string, name: string) {
  const dest = await attemptShell("shell_dialog_save", {
    title: "Export the shot",
    name: `${name}.qmpreset`,
  });
  if (typeof dest === "string" && dest) await act("shot_export", { path, dest });
}

async function importShot() {
  const picked = await attemptShell("shell_dialog_open", { title: "Import a shot", multiple: false });
  const src = Array.isArray(picked) ? picked[0] : picked;
  if (typeof src === "string" && src) await act("shot_import", { src });
}

async function movePresetsFolder() {
  const picked = await attemptShell("shell_dialog_open", { title: "Keep the shots in", directory: true });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (typeof path === "string" && path) await act("presets_folder_set", { path });
}

export function ShotsPanel() {
  const name = useSignal("");
  const renaming = useSignal<string | null>(null);
  const newName = useSignal("");
  // The shot whose sub-folder is being typed, and the text (empty: the presets folder itself).
  const moving = useSignal<string | null>(null);
  const folder = useSignal("");
  useEffect(() => void loadShots(), []);
  const group = selectedGroup();
  void edit;
  return (
    <div class="shots-panel" data-testid="shots-panel">
      <div class="shot-save">
        <input
          placeholder="Name of the shot"
          value={name.value}
          data-testid="shot-name"
          onInput={(e) => (name.value = (e.target as HTMLInputElement).value)}
        />
        <button
          class="secondary small"
          disabled={!group}
          data-testid="shot-save"
          title={group ? "Save the selected group as a shot" : "Select a clip or group on the timeline first"}
          onClick={() =>
            group &&
            void saveShot(group, name.value).then((r) => {
              if (r === null) name.value = "";
            })
          }
        >
          Save selection
        </button>
        <button class="ghost small" data-testid="shot-import" onClick={() => void importShot()}>
          Import…
        </button>
        <button
          class="ghost small"
          data-testid="shots-folder"
          title="Move the presets folder, with its shots, elsewhere"
          onClick={() => void movePresetsFolder()}
        >
          Folder…
        </button>
      </div>
      {shotError.value && (
        <div class="media-error" data-testid="shot-error">
          <span>{shotError.value}</span>
          <button class="ghost small" onClick={() => (shotError.value = null)}>
            ✕
          </button>
        </div>
      )}
      {shots.value.length === 0 && (
        <div class="muted small">No saved shots yet: select a group and save it here.</div>
      )}
      <div class="add-grid">
        {shots.value.map((s) => {
          const path = String(s.path);
          return (
            <div key={path} class="tile-add shot-tile" data-testid="shot-item" data-path={path}>
              <button
                class="poster"
                onClick={() => void addShot(path, playhead.value)}
                title="Add at the playhead"
              >
                {typeof s.poster === "string" ? (
                  <img
                    src={`${assetUrl(s.poster)}?v=${String(s.poster_version ?? 0)}`}
                    alt=""
                    draggable={false}
                  />
                ) : (
                  <span class="poster-text">{String(s.name)}</span>
                )}
              </button>
              {renaming.value === path ? (
                <input
                  class="tile-name"
                  value={newName.value}
                  data-testid="shot-rename-input"
                  autoFocus
                  onInput={(e) => (newName.value = (e.target as HTMLInputElement).value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      renaming.value = null;
                      void act("shot_update", { path, name: newName.value });
                    }
                    if (e.key === "Escape") renaming.value = null;
                  }}
                />
              ) : moving.value === path ? (
                <input
                  class="tile-name"
                  value={folder.value}
                  data-testid="shot-move-input"
                  autoFocus
                  placeholder="Sub-folder (empty: top)"
                  title="Enter to move, Escape to keep it here"
                  onInput={(e) => (folder.value = (e.target as HTMLInputElement).value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      moving.value = null;
                      const to = folder.value.trim();
                      void act("shot_move", { path, folder: to ? to : null });
                    }
                    if (e.key === "Escape") moving.value = null;
                  }}
                />
              ) : (
                <span
                  class="tile-name"
                  onDblClick={() => {
                    renaming.value = path;
                    newName.value = String(s.name);
                  }}
                >
                  {String(s.name)}
                  {typeof s.folder === "string" && (
                    <span class="muted small" data-testid="shot-folder">
                      {" "}
                      · {s.folder}
                    </span>
                  )}
                </span>
              )}
              <span class="shot-actions">
                <button
                  class="ghost small"
                  data-testid="shot-rename"
                  onClick={() => {
                    renaming.value = path;
                    newName.value = String(s.name);
                  }}
                >
                  Rename
                </button>
                <button
                  class="ghost small"
                  data-testid="shot-duplicate"
                  onClick={() => void act("shot_duplicate", { path })}
                >
                  Duplicate
                </button>
                <button
                  class="ghost small"
                  data-testid="shot-move"
                  onClick={() => {
                    moving.value = path;
                    folder.value = typeof s.folder === "string" ? s.folder : "";
                  }}
                >
                  Move…
                </button>
                <button
                  class="ghost small"
                  data-testid="shot-export"
                  onClick={() => void exportShot(path, String(s.name))}
                >
                  Export…
                </button>
                <button
                  class="ghost small"
                  data-testid="shot-delete"
                  onClick={() => void act("shot_delete", { path })}
                >
                  Delete
                </button>
              </span>
            </div>
          );
        })}
      </div>
    </div>
  );
}
