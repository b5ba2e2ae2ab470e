// The editor's player: the live preview's frames on a canvas, play and pause, J/K/L, scrubbing
// by dragging the playhead, a loop span, the time on whole frames (written as the timeline writes
// it), the sound meter and (with the "editor.previewStats" setting) the renderer's statistics.
import { useRef } from "preact/hooks";
import { invoke } from "../bridge.js";
import { frameRateOf, loopSpanArg, scrubTime } from "../model/player.js";
import { formatTime, projectDuration } from "../model/timeline.js";
import { project } from "../store.js";
import { playhead } from "./editor-state.js";
import { PlayerScreen } from "./player-screen.js";
import { usePlayerReadouts, usePreviewStream } from "./player-stream.js";
import { usePlayerState, useTransport, useTransportKeys } from "./player-transport.js";

export function Player() {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const p = project.value;
  const duration = projectDuration(p);
  const st = usePlayerState(duration, frameRateOf(p));
  const { playing, failure, loop, speed, scrubbing } = st;
  const time = playhead;
  const transport = useTransport(st);
  const { setPlaying, seek, sendLoop } = transport;
  const stream = usePreviewStream(st, canvasRef, boxRef);
  const readouts = usePlayerReadouts(playing);
  useTransportKeys(st, transport);

  const scrubTo = (e: PointerEvent) => {
    const bar = barRef.current;
    if (!bar) return;
    const r = bar.getBoundingClientRect();
    seek(scrubTime(e.clientX, r.left, r.width, st.duration.current, st.fps.current));
  };
  const at = (us: number) => `${duration > 0 ? Math.min(100, (us / duration) * 100) : 0}%`;
  const span = loopSpanArg(loop.value);
  const peak = readouts.levels.value?.peak ?? [];

  return (
    <div class="player" data-testid="player">
      <PlayerScreen
        boxRef={boxRef}
        canvasRef={canvasRef}
        stream={stream}
        readouts={readouts}
        failure={failure.value}
      />
      <div class="player-controls">
        <button
          class="icon-button player-play"
          data-testid="player-play"
          onClick={() => setPlaying(!playing.value)}
          title={playing.value ? "Pause (Space, K)" : "Play (Space, L)"}
        >
          {playing.value ? "❚❚" : "▶"}
        </button>
        <span class="player-time" data-testid="player-time">
          {formatTime(time.value)} / {formatTime(duration)}
        </span>
        {speed.value > 1 && (
          <span class="player-speed" data-testid="player-speed">
            {speed.value}×
          </span>
        )}
        <div
          class="player-bar"
          ref={barRef}
          data-testid="player-bar"
          onPointerDown={(e) => {
            scrubbing.current = true;
            if (playing.value) setPlaying(false);
            // While the playhead is dragged, each moment it passes sounds for a moment.
            void invoke("preview_scrub_sound", { on: true }).catch(() => undefined);
            (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
            scrubTo(e);
          }}
          onPointerMove={(e) => scrubbing.current && scrubTo(e)}
          onPointerUp={(e) => {
            scrubbing.current = false;
            void invoke("preview_scrub_sound", { on: false }).catch(() => undefined);
            (e.currentTarget as HTMLElement).releasePointerCapture(e.pointerId);
          }}
        >
          {span && (
            <div
              class="player-loop"
              style={{ left: at(span.start), width: `calc(${at(span.end)} - ${at(span.start)})` }}
            />
          )}
          <div class="player-head" data-testid="player-head" style={{ left: at(time.value) }} />
        </div>
        <button
          class={`icon-button ${loop.value.on ? "on" : ""}`}
          data-testid="player-loop"
          title="Loop between I and O (Shift+L)"
          onClick={() => sendLoop({ ...loop.value, on: !loop.value.on })}
        >
          ⟲
        </button>
        <div class="player-meter" data-testid="player-meter" title="Sound level">
          {[0, 1].map((i) => (
            <span key={i} style={{ width: `${Math.min(100, Math.max(0, (peak[i] ?? 0) * 100))}%` }} />
          ))}
        </div>
      </div>
    </div>
  );
}
