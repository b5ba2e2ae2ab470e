import { useEffect, useRef } from "preact/hooks";
import { dismissError, errors, type ShownError } from "../store.js";

// How long a refusal stays once shown (again when it comes again); the pointer over it keeps it.
const SHOWN_MS = 12000;

// Every refused command lands here, bottom left, clear of the export queue, and goes by itself.
export function Errors() {
  if (!errors.value.length) return null;
  return (
    <div class="errors" role="alert" aria-live="assertive">
      {errors.value.map((e) => (
        <ErrorToast key={e.id} e={e} />
      ))}
    </div>
  );
}

function ErrorToast({ e }: { e: ShownError }) {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const start = () => {
    stop();
    timer.current = setTimeout(() => dismissError(e.id), SHOWN_MS);
  };
  useEffect(() => {
    start();
    return stop;
  }, [e.id, e.times]);
  return (
    <div class="error" data-testid="error" onPointerEnter={stop} onPointerLeave={start}>
      <span class="error-mark" aria-hidden="true">
        !
      </span>
      <span class="error-text">{e.text}</span>
      {e.times > 1 && (
        <span class="error-times" title={`${e.times} times`}>
          ×{e.times}
        </span>
      )}
      <button class="ghost small" aria-label="Dismiss" onClick={() => dismissError(e.id)}>
        ✕
      </button>
    </div>
  );
}
