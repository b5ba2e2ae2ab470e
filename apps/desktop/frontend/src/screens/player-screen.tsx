// The player's screen: the preview's canvas with what stands over it: a failure, the wait for
// the first frame, the proxies being made, and the renderer's statistics when asked for.
import type { RefObject } from "preact";
import { proxyNote } from "../model/player.js";
import type { Stream, Readouts } from "./player-stream.js";

export function PlayerScreen({
  boxRef,
  canvasRef,
  stream,
  readouts,
  failure,
}: {
  boxRef: RefObject<HTMLDivElement>;
  canvasRef: RefObject<HTMLCanvasElement>;
  stream: Stream;
  readouts: Readouts;
  failure: string | null;
}) {
  const { sequence, shownTime, proxies } = stream;
  const { statsOn, stats } = readouts;
  return (
    <div class="player-screen" ref={boxRef}>
      <canvas
        ref={canvasRef}
        data-testid="player-canvas"
        data-sequence={sequence.value}
        data-frame-time={shownTime.value ?? ""}
      />
      {failure && (
        <div class="player-failure" data-testid="player-failure">
          {failure}
        </div>
      )}
      {/* The first frame waits for the renderer's shaders: seconds the first time. */}
      {!failure && sequence.value === 0 && (
        <div class="player-waiting muted small" data-testid="player-waiting">
          Preparing the preview…
        </div>
      )}
      {(() => {
        const note = proxyNote(proxies.value.values());
        return (
          note && (
            <div class="player-proxies muted small" data-testid="player-proxies">
              {note}
            </div>
          )
        );
      })()}
      {statsOn.value && stats.value && (
        <div class="player-stats" data-testid="player-stats">
          {stats.value.fps.toFixed(1)} fps · draw {stats.value.cpu_p50.toFixed(1)} ms · edit→frame{" "}
          {stats.value.latency_p50.toFixed(0)} ms
        </div>
      )}
    </div>
  );
}
