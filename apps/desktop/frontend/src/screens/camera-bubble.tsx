// The camera bubble: a round window showing the camera, which records it beside a screen
// recording when the program says so ("camera:record" with the safety copy's path), pauses with
// it ("camera:pause") and on "camera:stop" writes the whole take to the given path in pieces and
// reports it. A recording is kept on disk piece by piece as it goes, so a crash keeps the take.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { invoke, onEvent } from "../bridge.js";
import { errorText } from "../model/errors.js";
import { base64Pieces, bubbleMimeType } from "../model/recording.js";

async function writeFile(path: string, bytes: Uint8Array, from = 0): Promise<void> {
  for (const p of base64Pieces(bytes))
    await invoke("camera_bubble_chunk", { path, offset: from + p.offset, data: p.data });
}

export function CameraBubble() {
  const video = useRef<HTMLVideoElement>(null);
  const note = useSignal("Starting the camera…");
  const live = useSignal(false);
  const recording = useSignal(false);
  useEffect(() => {
    let stream: MediaStream | null = null;
    let recorder: MediaRecorder | null = null;
    let parts: Uint8Array[] = [];
    let safetyAt = 0;
    let safety = "";
    let writes: Promise<void> = Promise.resolve();
    const fail = (e: unknown) =>
      void invoke("camera_bubble_failed", { error: errorText(e) }).catch(() => undefined);
    const camera = navigator.mediaDevices?.getUserMedia
      ? navigator.mediaDevices.getUserMedia({ video: { width: 1280, height: 720 }, audio: false })
      : Promise.reject(new Error("this window can't reach a camera"));
    const ready = camera.then((s) => {
      stream = s;
      if (video.current) video.current.srcObject = s;
      live.value = true;
      note.value = "";
      return s;
    });
    ready.catch((e) => (note.value = `No camera: ${errorText(e)}`));
    const offs = [
      onEvent("camera:record", (p) => {
        safety = typeof p === "string" ? p : "";
        parts = [];
        safetyAt = 0;
        ready.then((s) => {
          const type = bubbleMimeType(
            (t) => typeof MediaRecorder !== "undefined" && MediaRecorder.isTypeSupported(t),
          );
          recorder = new MediaRecorder(s, type ? { mimeType: type } : undefined);
          recorder.ondataavailable = (e) => {
            void e.data.arrayBuffer().then((b) => {
              const bytes = new Uint8Array(b);
              parts.push(bytes);
              const at = safetyAt;
              safetyAt += bytes.length;
              if (safety) writes = writes.then(() => writeFile(safety, bytes, at)).catch(fail);
            });
          };
          recorder.onstart = () => void invoke("camera_bubble_started", { ms: Date.now() });
          recorder.start(1000);
          recording.value = true;
        }, fail);
      }),
      onEvent("camera:pause", (p) => {
        if (!recorder) return;
        if (p === true && recorder.state === "recording") recorder.pause();
        if (p === false && recorder.state === "paused") recorder.resume();
      }),
      onEvent("camera:stop", (p) => {
        const path = typeof p === "string" ? p : "";
        const r = recorder;
        if (!r || !path) {
          fail(new Error("the camera wasn't recording"));
          return;
        }
        r.onstop = () => {
          recording.value = false;
          // The last piece arrives just before the stop: write everything once it's in.
          setTimeout(() => {
            writes = writes
              .then(async () => {
                const whole = new Uint8Array(parts.reduce((n, b) => n + b.length, 0));
                let at = 0;
                for (const b of parts) {
                  whole.set(b, at);
                  at += b.length;
                }
                await writeFile(path, whole);
                await invoke("camera_bubble_done", { path });
              })
              .catch(fail);
          }, 50);
        };
        r.stop();
      }),
    ];
    return () => {
      offs.forEach((off) => off());
      stream?.getTracks().forEach((t) => t.stop());
    };
  }, []);
  return (
    <div class={`camera-bubble ${recording.value ? "recording" : ""}`} data-testid="camera-bubble">
      <video ref={video} autoPlay muted playsInline class={live.value ? "" : "off"} />
      {note.value && (
        <p class="camera-note" data-testid="camera-note">
          {note.value}
        </p>
      )}
    </div>
  );
}
