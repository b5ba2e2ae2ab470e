// The Sound panel: the built-in sound effects with their lengths and outlines, heard once with
// ▶ (again to stop) and put on the timeline at the playhead; a sound or music described in words
// or found by name, made by the same tools an agent uses. Each add is one step to undo.
import { signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke } from "../bridge.js";
import { errorText } from "../model/errors.js";
import {
  type BuiltinMusic,
  type BuiltinSound,
  groupsOf,
  readSounds,
  soundsMatching,
  toolNote,
} from "../model/sounds.js";
import { playhead } from "./editor-state.js";
import { MusicList } from "./music-list.js";
import { SoundList } from "./sound-list.js";

// Made once by the program and kept: the list is the same for the whole run.
const sounds = signal<BuiltinSound[] | null>(null);
const listError = signal<string | null>(null);
let asked = false;

function loadSounds() {
  if (asked) return;
  asked = true;
  invoke("sound_list").then(
    (list) => (sounds.value = readSounds(list)),
    (e) => {
      asked = false;
      listError.value = errorText(e);
    },
  );
}

// The sound heard now, until its length has passed or it is stopped.
const playing = signal<string | null>(null);
let playingTimer: ReturnType<typeof setTimeout> | undefined;

// `path`: a built-in sound other than an effect of the list ("qm:music/<id>" for a track).
export async function playSound(id: string, path = `qm:sfx/${id}`): Promise<string | null> {
  clearTimeout(playingTimer);
  try {
    const seconds = Number(await invoke("sound_play", { path }));
    // 0: it was still playing, and playing it again stopped it.
    if (!(seconds > 0)) {
      playing.value = null;
      return null;
    }
    playing.value = id;
    playingTimer = setTimeout(() => (playing.value = null), seconds * 1000);
    return null;
  } catch (e) {
    playing.value = null;
    return errorText(e);
  }
}

export function stopSound(): void {
  clearTimeout(playingTimer);
  playing.value = null;
  void invoke("sound_stop").catch(() => undefined);
}

export function SoundPanel() {
  const query = useSignal("");
  const group = useSignal<string | null>(null);
  const status = useSignal<{ text: string; failed: boolean } | null>(null);
  const busy = useSignal<string | null>(null);
  const prompt = useSignal("");
  const music = useSignal("");

  useEffect(() => {
    loadSounds();
    // Nothing goes on sounding once the panel is left.
    return () => stopSound();
  }, []);

  const say = (text: string, failed: boolean) => (status.value = { text, failed });

  const play = async (id: string, path?: string) => {
    const why = await playSound(id, path);
    if (why) say(why, true);
    else if (status.value?.failed) status.value = null;
  };

  // One tool call; its answer's note (or the refusal) is shown under the panel's heading.
  const run = async (what: string, call: () => Promise<unknown>, done: string) => {
    busy.value = what;
    status.value = null;
    try {
      say(toolNote(await call()) ?? done, false);
    } catch (e) {
      say(errorText(e), true);
    } finally {
      busy.value = null;
    }
  };
  const at = () => Math.max(0, Math.round(playhead.value));
  const add = (s: BuiltinSound) =>
    run(
      s.id,
      () => invoke("sound_generate", { args: { preset: s.id, start: at() } }),
      `Added “${s.label}” at the playhead.`,
    );
  const generate = () =>
    run(
      "prompt",
      () => invoke("sound_generate", { args: { prompt: prompt.value.trim(), start: at() } }),
      "Added the sound.",
    );
  const addMusic = (m: BuiltinMusic) =>
    run(
      m.id,
      () => invoke("music_place", { tool: "music_add", args: { id: m.id, start: at() } }),
      `Added “${m.title}” at the playhead.`,
    ).then(() => stopSound());
  const composeMusic = () =>
    run(
      "compose",
      () => invoke("music_place", { tool: "music_generate", args: { prompt: music.value.trim() } }),
      "Added music.",
    );

  const list = sounds.value;
  const shown = list ? soundsMatching(list, query.value, group.value) : [];
  return (
    <aside class="sound-panel" data-testid="sound-panel">
      {status.value && (
        <div
          class={`snd-status small ${status.value.failed ? "field-error" : "muted"}`}
          data-testid="sound-status"
          data-failed={status.value.failed ? "true" : "false"}
        >
          {status.value.text}
        </div>
      )}
      <section class="snd-section">
        <h3>Describe a sound</h3>
        <div class="snd-row">
          <input
            value={prompt.value}
            placeholder="deep boom with a long tail"
            data-testid="sound-prompt"
            spellcheck={false}
            onInput={(e) => (prompt.value = (e.target as HTMLInputElement).value)}
            onKeyDown={(e) => e.key === "Enter" && prompt.value.trim() && void generate()}
          />
          <button
            class="tool"
            data-testid="sound-generate"
            disabled={!prompt.value.trim() || busy.value !== null}
            onClick={() => void generate()}
          >
            {busy.value === "prompt" ? "Making…" : "Make"}
          </button>
        </div>
      </section>
      <section class="snd-section">
        <h3>Music</h3>
        <div class="snd-row">
          <input
            value={music.value}
            placeholder="Search the music, or describe a new score…"
            data-testid="music-query"
            spellcheck={false}
            onInput={(e) => (music.value = (e.target as HTMLInputElement).value)}
            onKeyDown={(e) => e.key === "Escape" && (music.value = "")}
          />
          <button
            class="tool"
            data-testid="music-generate"
            disabled={!music.value.trim() || busy.value !== null}
            title="Compose a track from the words"
            onClick={() => void composeMusic()}
          >
            Compose
          </button>
        </div>
        <MusicList
          query={music.value}
          busy={busy.value}
          playing={playing.value}
          onPlay={(id, path) => void play(id, path)}
          onAdd={addMusic}
        />
      </section>
      <section class="snd-section snd-effects">
        <h3>
          Sound effects {list && <span class="muted small">{list.length}</span>}
          {playing.value && (
            <button class="tool snd-stop" data-testid="sound-stop" onClick={stopSound} title="Stop the sound">
              ■ Stop
            </button>
          )}
        </h3>
        <input
          class="add-search"
          placeholder="Search sounds…"
          value={query.value}
          data-testid="sound-search"
          spellcheck={false}
          onInput={(e) => (query.value = (e.target as HTMLInputElement).value)}
          onKeyDown={(e) => e.key === "Escape" && (query.value = "")}
        />
        {list && (
          <div class="snd-groups">
            {[null, ...groupsOf(list)].map((g) => (
              <button
                key={g ?? "all"}
                class={`chip ${group.value === g ? "on" : ""}`}
                data-testid="sound-group"
                onClick={() => (group.value = g)}
              >
                {g === null ? "All" : g === "ui" ? "UI" : g}
              </button>
            ))}
          </div>
        )}
        {listError.value && <div class="field-error">{listError.value}</div>}
        {!list && !listError.value && (
          <div class="muted small" data-testid="sound-loading">
            Making the sounds…
          </div>
        )}
        <SoundList
          shown={shown}
          playing={playing.value}
          busy={busy.value}
          onPlay={(id) => void play(id)}
          onAdd={(s) => void add(s)}
        />
        {list && !shown.length && (
          <div class="muted small" data-testid="sound-none">
            No sound matches “{query.value}”.
          </div>
        )}
      </section>
    </aside>
  );
}
