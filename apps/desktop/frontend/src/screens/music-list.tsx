// The built-in music: tracks and loops by mood, each heard with ▶ (again to stop) and put on
// the music track with +, fitted to the project as an agent's music_add fits it.
import { signal, useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke } from "../bridge.js";
import { errorText } from "../model/errors.js";
import { type BuiltinMusic, moodsOf, musicMatching, readMusic, soundTime } from "../model/sounds.js";

// The catalogue is the same for the whole run: asked for once.
const music = signal<BuiltinMusic[] | null>(null);
const musicError = signal<string | null>(null);
let asked = false;

function loadMusic() {
  if (asked) return;
  asked = true;
  invoke("music_catalog").then(
    (list) => (music.value = readMusic(list)),
    (e) => {
      asked = false;
      musicError.value = errorText(e);
    },
  );
}

// `playing`: the id of the sound heard now; `onPlay` plays a built-in path, or stops it.
export function MusicList({
  query,
  busy,
  playing,
  onPlay,
  onAdd,
}: {
  query: string;
  busy: string | null;
  playing: string | null;
  onPlay: (id: string, path: string) => void;
  onAdd: (m: BuiltinMusic) => void;
}) {
  const mood = useSignal<string | null>(null);
  useEffect(loadMusic, []);
  const list = music.value;
  const shown = list ? musicMatching(list, query, mood.value) : [];
  return (
    <>
      {list && (
        <div class="snd-groups" data-testid="music-moods">
          {[null, ...moodsOf(list)].map((g) => (
            <button
              key={g ?? "all"}
              class={`chip ${mood.value === g ? "on" : ""}`}
              data-testid="music-mood"
              data-mood={g ?? ""}
              onClick={() => (mood.value = g)}
            >
              {g ?? "All"}
            </button>
          ))}
        </div>
      )}
      {musicError.value && <div class="field-error">{musicError.value}</div>}
      <ul class="snd-list music-list" data-testid="music-list">
        {shown.map((m) => (
          <li
            key={m.id}
            class={`snd-item ${playing === m.id ? "playing" : ""}`}
            data-testid="music-item"
            data-music-id={m.id}
          >
            <button
              class="snd-play"
              data-testid="music-play"
              title={playing === m.id ? "Stop" : "Listen"}
              onClick={() => onPlay(m.id, `qm:music/${m.id}`)}
            >
              {playing === m.id ? "■" : "▶"}
            </button>
            <span class="snd-name" title={`${m.title} · ${m.moods.join(", ")}`}>
              {m.title}
              <span class="muted small music-facts">
                {m.kind === "loop" ? "loop · " : ""}
                {m.bpm > 0 ? `${Math.round(m.bpm)} BPM · ` : ""}
                {"●".repeat(Math.max(0, Math.min(5, m.energy)))}
              </span>
            </span>
            <span class="snd-len muted small">{soundTime(m.seconds)}</span>
            <button
              class="tool snd-add"
              data-testid="music-add"
              disabled={busy !== null}
              title="Put it on the music track, fitted to the video"
              onClick={() => onAdd(m)}
            >
              {busy === m.id ? "…" : "+"}
            </button>
          </li>
        ))}
      </ul>
      {list && !shown.length && (
        <div class="muted small" data-testid="music-none">
          No track matches{query.trim() ? ` “${query.trim()}”` : ""}.
        </div>
      )}
    </>
  );
}
