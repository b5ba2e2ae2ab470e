// The preview's stream into the player: attached at the picture's rectangle in the canvas box,
// following the box's resizes and the project's shape, frames pulled and drawn until unmounted;
// and the meter and the renderer's statistics beside it.
import { type Signal, useSignal } from "@preact/signals";
import type { RefObject } from "preact";
import { useEffect } from "preact/hooks";
import { invoke, invokeBytes, onEvent } from "../bridge.js";
import type { CommandAnswers } from "../gen.js";
import { errorText } from "../model/errors.js";
import { aspectRatioOf, fittedRect, jpegTimeUs, parseFrame, type ProxyState } from "../model/player.js";
import { project } from "../store.js";
import { playhead } from "./editor-state.js";
import type { PlayerState } from "./player-transport.js";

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

export interface Stream {
  sequence: Signal<number>;
  shownTime: Signal<number | null>;
  // The proxies being made for this project's large footage, by media id, as events tell them.
  proxies: Signal<Map<string, ProxyState>>;
}

export function usePreviewStream(
  st: PlayerState,
  canvasRef: RefObject<HTMLCanvasElement>,
  boxRef: RefObject<HTMLDivElement>,
): Stream {
  const sequence = useSignal(0);
  const shownTime = useSignal<number | null>(null);
  const proxies = useSignal<Map<string, ProxyState>>(new Map());
  const { failure } = st;
  const time = playhead;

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
      if (typeof t !== "number" || st.scrubbing.current || st.shuttle.current !== null) return;
      st.sentTime.current = t;
      time.value = t;
      // The stream stops on the project's last moment.
      if (st.duration.current > 0 && t >= st.duration.current) st.playing.value = false;
    });
    return () => {
      live = false;
      resize.disconnect();
      offShape();
      if (st.shuttle.current !== null) cancelAnimationFrame(st.shuttle.current);
      offTime();
      offProxy();
      void invoke("preview_play", { playing: false }).catch(() => undefined);
      void invoke("preview_detach").catch(() => undefined);
    };
  }, []);

  return { sequence, shownTime, proxies };
}

type Levels = NonNullable<CommandAnswers["preview_levels"]>;

export interface Readouts {
  statsOn: Signal<boolean>;
  stats: Signal<CommandAnswers["preview_stats"]>;
  levels: Signal<Levels | null>;
}

// The meter while playing, the statistics when the "editor.previewStats" setting asks for them.
export function usePlayerReadouts(playing: Signal<boolean>): Readouts {
  const statsOn = useSignal(false);
  const stats = useSignal<CommandAnswers["preview_stats"]>(null);
  const levels = useSignal<Levels | null>(null);
  useEffect(() => {
    void invoke("settings_get")
      .then((s) => {
        statsOn.value = s["editor.previewStats"] === true;
      })
      .catch(() => undefined);
    const meter = setInterval(() => {
      if (!playing.value) return;
      void invoke("preview_levels", { timeUs: Math.round(playhead.value) })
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
  return { statsOn, stats, levels };
}
