// The player's transport: play and pause, the faster shuttle of L, seeking, the loop span, and
// the keys that drive them. The preview's own time comes back through the stream.
import { type Signal, useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { invoke } from "../bridge.js";
import { errorText } from "../model/errors.js";
import {
  loopSpanArg,
  type LoopSpanState,
  movedTime,
  nextSpeed,
  type TransportAction,
  transportAction,
} from "../model/player.js";
import { playAreaOf } from "../model/play-area.js";
import { project } from "../store.js";
import { playhead } from "./editor-state.js";
import { markPlayArea } from "./play-area.js";

type Box<T> = { current: T };

export interface PlayerState {
  playing: Signal<boolean>;
  failure: Signal<string | null>;
  loop: Signal<LoopSpanState>;
  speed: Signal<number>;
  // The time last sent to the preview: a playhead change that isn't it is a seek to send.
  sentTime: Box<number | null>;
  // The shuttle's animation frame while L plays faster than the program.
  shuttle: Box<number | null>;
  scrubbing: Box<boolean>;
  duration: Box<number>;
  fps: Box<number>;
}

export function usePlayerState(duration: number, fps: number): PlayerState {
  const st: PlayerState = {
    playing: useSignal(false),
    failure: useSignal<string | null>(null),
    loop: useSignal<LoopSpanState>({ in: null, out: null, on: false }),
    speed: useSignal(1),
    sentTime: useRef<number | null>(null),
    shuttle: useRef<number | null>(null),
    scrubbing: useRef(false),
    duration: useRef(duration),
    fps: useRef(fps),
  };
  st.duration.current = duration;
  st.fps.current = fps;
  return st;
}

export interface Transport {
  setPlaying: (on: boolean) => void;
  seek: (t: number) => void;
  sendLoop: (s: LoopSpanState) => void;
  faster: () => void;
}

// The editor's playhead is the player's time: the timeline, the keys and this player move the one time.
export function useTransport(st: PlayerState): Transport {
  const { playing, failure, loop, speed, shuttle, duration } = st;
  const time = playhead;
  const fail = (e: unknown) => (failure.value = errorText(e));

  const stopShuttle = () => {
    if (shuttle.current !== null) cancelAnimationFrame(shuttle.current);
    shuttle.current = null;
    speed.value = 1;
  };
  const seek = (t: number) => {
    st.sentTime.current = t;
    time.value = t;
    void invoke("preview_seek", { timeUs: Math.round(t) }).catch(fail);
  };
  const setPlaying = (on: boolean) => {
    stopShuttle();
    if (on && time.value >= duration.current && duration.current > 0) seek(0);
    playing.value = on;
    void invoke("preview_play", { playing: on }).catch(fail);
  };
  // L again while playing goes faster (2×, then 4×). The program plays at its own pace only, so
  // faster the page moves the playhead each animation frame and the preview follows it, silent.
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
    if (!wasShuttling) void invoke("preview_play", { playing: false }).catch(fail);
    let last = performance.now();
    const step = (now: number) => {
      const t = Math.min(duration.current, time.value + (now - last) * 1000 * speed.value);
      last = now;
      seek(t);
      if (t >= duration.current) {
        shuttle.current = null;
        speed.value = 1;
        playing.value = false;
        return;
      }
      shuttle.current = requestAnimationFrame(step);
    };
    shuttle.current = requestAnimationFrame(step);
  };
  const sendLoop = (s: LoopSpanState) => {
    loop.value = s;
    void invoke("preview_loop_span", { span: loopSpanArg(s) }).catch(fail);
  };

  // The loop's ends follow the project's play area, however it was set (I and O, the export
  // dialog, an agent, an undo).
  const area = playAreaOf(project.value);
  // A cleared area leaves the loop nothing to loop over.
  useEffect(() => {
    const ends = area ? { in: area.start, out: area.end } : { in: null, out: null };
    if (loop.value.in === ends.in && loop.value.out === ends.out) return;
    if (area || (loop.value.in !== null && loop.value.out !== null)) sendLoop({ ...loop.value, ...ends });
  }, [area?.start, area?.end]);

  // A playhead moved by the timeline or the editor's keys seeks the preview.
  useEffect(() => {
    st.sentTime.current = playhead.value;
    return playhead.subscribe((t) => {
      if (t === st.sentTime.current) return;
      st.sentTime.current = t;
      void invoke("preview_seek", { timeUs: Math.round(t) }).catch(fail);
    });
  }, []);

  return { setPlaying, seek, sendLoop, faster };
}

// Space, J/K/L, Home and End, I and O, Shift+L: the transport's keys, anywhere in the editor
// but in a text field.
export function useTransportKeys(st: PlayerState, transport: Transport): void {
  const kHeld = useRef(false);
  useEffect(() => {
    const { setPlaying, seek, sendLoop, faster } = transport;
    const { playing, loop } = st;
    const time = playhead;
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
          seek(movedTime(time.value, a, st.duration.current, st.fps.current));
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
}
