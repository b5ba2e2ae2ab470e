import { dismissError, errors } from "../store.js";

// Every refused command lands here and stays until the person dismisses it.
export function Errors() {
  if (!errors.value.length) return null;
  return (
    <div class="errors" role="alert" aria-live="assertive">
      {errors.value.map((e) => (
        <div class="error" key={e.id} data-testid="error">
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
      ))}
    </div>
  );
}
