// The shortcut list, over the editor; any key or click closes it.
import { SHORTCUTS } from "../model/keys.js";
import { helpOpen } from "./editor-state.js";

export function HelpOverlay() {
  if (!helpOpen.value) return null;
  return (
    <div class="help-overlay" data-testid="help" onClick={() => (helpOpen.value = false)}>
      <div class="help-card" onClick={(e) => e.stopPropagation()}>
        <div class="help-head">
          <h2>Keyboard shortcuts</h2>
          <button class="ghost small" onClick={() => (helpOpen.value = false)} data-testid="help-close">Close</button>
        </div>
        <dl class="help-list">
          {SHORTCUTS.map(([keys, what]) => [
            <dt key={`k${keys}`}>{keys.split(" / ").map((k, i) => [i ? " / " : "", <kbd key={k}>{k}</kbd>])}</dt>,
            <dd key={`d${keys}`}>{what}</dd>,
          ])}
        </dl>
        <p class="muted small">Playback keys (Space, J, K, L) belong to the viewer.</p>
      </div>
    </div>
  );
}
