// The built-in sound effects as a list: each with ▶ to hear it, its outline and length, and + to
// put it on the timeline.
import { type BuiltinSound, soundTime } from "../model/sounds.js";

// The outline as bars, 32 at most, loudest full height.
function Outline({ peaks }: { peaks: number[] }) {
  const w = Math.max(1, peaks.length);
  return (
    <svg class="snd-outline" viewBox={`0 0 ${w * 2} 16`} preserveAspectRatio="none" aria-hidden="true">
      {peaks.map((p, i) => {
        const h = Math.max(1, (p / 255) * 16);
        return <rect key={i} x={i * 2} y={(16 - h) / 2} width="1.4" height={h} />;
      })}
    </svg>
  );
}

export function SoundList({
  shown,
  playing,
  busy,
  onPlay,
  onAdd,
}: {
  shown: BuiltinSound[];
  playing: string | null;
  busy: string | null;
  onPlay: (id: string) => void;
  onAdd: (s: BuiltinSound) => void;
}) {
  return (
    <ul class="snd-list" data-testid="sound-list">
      {shown.map((s) => (
        <li
          key={s.id}
          class={`snd-item ${playing === s.id ? "playing" : ""}`}
          data-testid="sound-item"
          data-sound-id={s.id}
        >
          <button
            class="snd-play"
            data-testid="sound-play"
            title={playing === s.id ? "Stop" : "Listen"}
            onClick={() => onPlay(s.id)}
          >
            {playing === s.id ? "■" : "▶"}
          </button>
          <span class="snd-name" title={s.label}>
            {s.label}
          </span>
          {s.peaks.length > 0 && <Outline peaks={s.peaks} />}
          <span class="snd-len muted small">{soundTime(s.seconds)}</span>
          <button
            class="tool snd-add"
            data-testid="sound-add"
            disabled={busy !== null}
            title="Add at the playhead"
            onClick={() => onAdd(s)}
          >
            {busy === s.id ? "…" : "+"}
          </button>
        </li>
      ))}
    </ul>
  );
}
