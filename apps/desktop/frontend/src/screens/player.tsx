// The editor's player: the live preview's frames on a canvas, play and pause, J/K/L, scrubbing
// by dragging the playhead, a loop span, the time on whole frames (written as the timeline writes it), the sound meter
// and (with the "editor.previewStats" setting) the renderer's statistics.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { invoke, invokeBytes, onEvent } from "../bridge.js";
import type { CommandAnswers } from "../gen.js";
import { errorText } from "../model/errors.js";
import {
  aspectRatioOf,
  fittedRect,
  frameRateOf,
  jpegTimeUs,
  loopSpanArg,
  type LoopSpanState,
  movedTime,
  parseFrame,
  nextSpeed,
  proxyNote,
  type ProxyState,
  scrubTime,
  type TransportAction,
  transportAction,
} from "../model/player.js";
import { playAreaOf } from "../model/play-area.js";
import { formatTime, projectDuration } from "../model/timeline.js";
import { project } from "../store.js";
import { playhead } from "./editor-state.js";
import { markPlayArea } from "./play-area.js";

const MAX_SIZE: [number, number] = [1280, 720];

async function drawJpeg(canvas: HTMLCanvasElement, jpeg: Uint8Array): Promise<void> {
  const blob = new Blob([jpeg as BlobPart], { type: "image/jpeg" });
  if (typeof createImageBitmap === "function") {
    const bitmap = await createImageBitmap(blob);
    if (canvas.width !== bitmap.width) canvas.width = bitmap.width;
    if (canvas.height !== bitmap.height) canvas.height = bitmap.height;
    canvas.getContext("2d")?.drawImage(bitmap, 0, 0);
    bitmap.close();
    return;
  }
  const url = URL.createObjectURL(blob);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    if (canvas.width !== img.naturalWidth) canvas.width = img.naturalWidth;
    if (canvas.height !== img.naturalHeight) canvas.height = img.naturalHeight;
    canvas.getContext("2d")?.drawImage(img, 0, 0);
  } finally {
    URL.revokeObjectURL(url);
  }
}

type Levels = NonNullable<CommandAnswers["preview_levels"]>;

export function Player() {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const playing = useSignal(false);
  // The editor's playhead: the timeline, the keys and this player move the one time.
  const time = playhead;
  const sentTime = useRef<number | null>(null);
  const shownTime = useSignal<number | null>(null);
  const sequence = useSignal(0);
  const failure = useSignal<string | null>(null);
  const loop = useSignal<LoopSpanState>({ in: null, out: null, on: false });
  const statsOn = useSignal(false);
  const stats = useSignal<CommandAnswers["preview_stats"]>(null);
  const levels = useSignal<Levels | null>(null);
  const scrubbing = useRef(false);
  const kHeld = useRef(false);
  // The proxies being made for this project's large footage, by media id, as events tell them.
  const proxies = useSignal<Map<string, ProxyState>>(new Map());

  const p = project.value;
  const fps = frameRateOf(p);
  const duration = projectDuration(p);
  const durationRef = useRef(duration);
  durationRef.current = duration;
  const fpsRef = useRef(fps);
  fpsRef.current = fps;

  // L again while playing goes faster (2×, then 4×). The program plays at its own pace only, so
  // faster the page moves the playhead each animation frame and the preview follows it, silent.
  const speed = useSignal(1);
  const shuttle = useRef<number | null>(null);
  const stopShuttle = () => {
    if (shuttle.current !== null) cancelAnimationFrame(shuttle.current);
    shuttle.current = null;
    speed.value = 1;
  };
  const faster = () => {
    if (!playing.value) {
      setPlaying(true);
      return;
    }
    const next = nextSpeed(speed.value);
    if (next === speed.value) return;
    const wasShuttling = shuttle.current !== null;
    if (shuttle.current !== null) cancelAnimationFrame(shuttle.current);
    speed.value = next;
    if (!wasShuttling)
      void invoke("preview_play", { playing: false }).catch((e) => (failure.value = errorText(e)));
    let last = performance.now();
    const step = (now: number) => {
      const t = Math.min(durationRef.current, time.value + (now - last) * 1000 * speed.value);
      last = now;
      seek(t);
      if (t >= durationRef.current) {
        shuttle.current = null;
        speed.value = 1;
        playing.value = false;
        return;
      }
      shuttle.current = requestAnimationFrame(step);
    };
    shuttle.current = requestAnimationFrame(step);
  };

  const setPlaying = (on: boolean) => {
    stopShuttle();
    if (on && time.value >= durationRef.current && durationRef.current > 0) seek(0);
    playing.value = on;
    void invoke("preview_play", { playing: on }).catch((e) => (failure.value = errorText(e)));
  };
  const seek = (t: number) => {
    sentTime.current = t;
    time.value = t;
    void invoke("preview_seek", { timeUs: Math.round(t) }).catch((e) => (failure.value = errorText(e)));
  };
  const sendLoop = (s: LoopSpanState) => {
    loop.value = s;
    void invoke("preview_loop_span", { span: loopSpanArg(s) }).catch((e) => (failure.value = errorText(e)));
  };

  // The loop's ends follow the project's play area, however it was set (I and O, the export
  // dialog, an agent, an undo).
  const area = playAreaOf(p);
  useEffect(() => {
    if (!area || (loop.value.in === area.start && loop.value.out === area.end)) return;
    sendLoop({ ...loop.value, in: area.start, out: area.end });
  }, [area?.start, area?.end]);

  // Attach at the canvas box's size, follow its resizes, pull frames until unmounted.
  useEffect(() => {
    let live = true;
    const box = boxRef.current!;
    // The picture's rectangle: the project's aspect, as large as the box holds it, in physical
    // pixels. A change of a few pixels keeps the stream (and its renderer) as it is.
    let attached: { width: number; height: number } | null = null;
    const attach = () => {
      const r = box.getBoundingClientRect();
      const fit = fittedRect(r.width, r.height, aspectRatioOf(project.value));
      const rect = {
        x: r.x,
        y: r.y,
        width: fit.width * devicePixelRatio,
        height: fit.height * devicePixelRatio,
      };
      if (
        attached &&
        Math.abs(attached.width - rect.width) < 8 &&
        Math.abs(attached.height - rect.height) < 8
      ) {
        return Promise.resolve(null);
      }
      attached = { width: rect.width, height: rect.height };
      return invoke("preview_attach", {
        rect,
        clip: null,
        maxSize: MAX_SIZE,
        background: null,
        timeUs: Math.round(time.value),
      });
    };
    const resize = new ResizeObserver(() => void attach().catch(() => undefined));
    // A new shape (from the page or an agent) needs a stream of that shape: the box is the same,
    // the picture's rectangle in it is not.
    let ratio = aspectRatioOf(project.peek());
    const offShape = project.subscribe((p) => {
      if (aspectRatioOf(p) === ratio) return;
      ratio = aspectRatioOf(p);
      attached = null;
      void attach().catch((e) => (failure.value = errorText(e)));
    });
    const pull = async () => {
      try {
        await attach();
      } catch (e) {
        failure.value = errorText(e);
      }
      let after = 0;
      while (live) {
        try {
          const frame = parseFrame(await invokeBytes("preview_frame", { after }));
          if (!frame || !live) continue;
          after = frame.sequence;
          if (canvasRef.current) await drawJpeg(canvasRef.current, frame.jpeg);
          sequence.value = frame.sequence;
          shownTime.value = jpegTimeUs(frame.jpeg);
          failure.value = null;
        } catch (e) {
          failure.value = errorText(e);
          await new Promise((r) => setTimeout(r, 250));
        }
      }
    };
    void pull();
    resize.observe(box);
    const offProxy = onEvent("media:proxy", (j) => {
      if (!j || typeof j !== "object" || typeof (j as ProxyState).media_id !== "string") return;
      const next = new Map(proxies.value);
      next.set((j as ProxyState).media_id, j as ProxyState);
      proxies.value = next;
    });
    const offTime = onEvent("preview:time", (t) => {
      if (typeof t !== "number" || scrubbing.current || shuttle.current !== null) return;
      sentTime.current = t;
      time.value = t;
      // The stream stops on the project's last moment.
      if (durationRef.current > 0 && t >= durationRef.current) playing.value = false;
    });
    void invoke("settings_get")
      .then((s) => {
        statsOn.value = s["editor.previewStats"] === true;
      })
      .catch(() => undefined);
    return () => {
      live = false;
      resize.disconnect();
      offShape();
      if (shuttle.current !== null) cancelAnimationFrame(shuttle.current);
      offTime();
      offProxy();
      void invoke("preview_play", { playing: false }).catch(() => undefined);
      void invoke("preview_detach").catch(() => undefined);
    };
  }, []);

  // A playhead moved by the timeline or the editor's keys seeks the preview.
  useEffect(() => {
    sentTime.current = playhead.value;
    return playhead.subscribe((t) => {
      if (t === sentTime.current) return;
      sentTime.current = t;
      void invoke("preview_seek", { timeUs: Math.round(t) }).catch((e) => (failure.value = errorText(e)));
    });
  }, []);

  // The meter while playing, the statistics when asked for.
  useEffect(() => {
    const meter = setInterval(() => {
      if (!playing.value) return;
      void invoke("preview_levels", { timeUs: Math.round(time.value) })
        .then((r) => (levels.value = r))
        .catch(() => undefined);
    }, 100);
    const numbers = setInterval(() => {
      if (!statsOn.value) return;
      void invoke("preview_stats")
        .then((r) => (stats.value = r))
        .catch(() => undefined);
    }, 1000);
    return () => {
      clearInterval(meter);
      clearInterval(numbers);
    };
  }, []);

  useEffect(() => {
    const act = (a: TransportAction) => {
      switch (a.kind) {
        case "toggle":
          setPlaying(!playing.value);
          break;
        case "play":
          faster();
          break;
        case "pause":
          setPlaying(false);
          break;
        case "step":
        case "jump":
          if (playing.value) setPlaying(false);
          seek(movedTime(time.value, a, durationRef.current, fpsRef.current));
          break;
        case "loopIn":
          sendLoop({ ...loop.value, in: Math.round(time.value) });
          markPlayArea("in", time.value);
          break;
        case "loopOut":
          sendLoop({ ...loop.value, out: Math.round(time.value), on: true });
          markPlayArea("out", time.value);
          break;
        case "loopToggle":
          sendLoop({ ...loop.value, on: !loop.value.on });
          break;
      }
    };
    const down = (e: KeyboardEvent) => {
      // The editor's keys step the playhead by frames; the player follows the playhead.
      if (e.key === "ArrowLeft" || e.key === "ArrowRight") return;
      const t = e.target as HTMLElement | null;
      const a = transportAction({
        key: e.key,
        ctrlKey: e.ctrlKey,
        metaKey: e.metaKey,
        altKey: e.altKey,
        shiftKey: e.shiftKey,
        targetTag: t?.tagName,
        targetEditable: t?.isContentEditable,
        kHeld: kHeld.current,
      });
      if (e.key.toLowerCase() === "k") kHeld.current = true;
      if (!a || (e.repeat && a.kind !== "step")) return;
      e.preventDefault();
      act(a);
    };
    const up = (e: KeyboardEvent) => {
      if (e.key.toLowerCase() === "k") kHeld.current = false;
    };
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
    };
  }, []);

  const scrubTo = (e: PointerEvent) => {
    const bar = barRef.current;
    if (!bar) return;
    const r = bar.getBoundingClientRect();
    seek(scrubTime(e.clientX, r.left, r.width, durationRef.current, fpsRef.current));
  };
  const at = (us: number) => `${duration > 0 ? Math.min(100, (us / duration) * 100) : 0}%`;
  const span = loopSpanArg(loop.value);
  const peak = levels.value?.peak ?? [];

  return (
    <div class="player" data-testid="player">
      <div class="player-screen" ref={boxRef}>
        <canvas
          ref={canvasRef}
          data-testid="player-canvas"
          data-sequence={sequence.value}
          data-frame-time={shownTime.value ?? ""}
        />
        {failure.value && (
          <div class="player-failure" data-testid="player-failure">
            {failure.value}
          </div>
        )}
        {/* The first frame waits for the renderer's shaders: seconds the first time. */}
        {!failure.value && sequence.value === 0 && (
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
      <div class="player-controls">
        <button
          class="icon-button"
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
