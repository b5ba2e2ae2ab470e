// The shortcut list, over the editor; any key or click closes it.
import { PLAYBACK_SHORTCUTS, SHORTCUTS } from "../model/keys.js";
import { helpOpen } from "./editor-state.js";

export function HelpOverlay() {
  if (!helpOpen.value) return null;
  return (
    <div class="help-overlay" data-testid="help" onClick={() => (helpOpen.value = false)}>
      <div class="help-card" onClick={(e) => e.stopPropagation()}>
        <div class="help-head">
          <h2>Keyboard shortcuts</h2>
          <button class="ghost small" onClick={() => (helpOpen.value = false)} data-testid="help-close">
            Close
          </button>
        </div>
        <h3 class="help-sub">Editing</h3>
        <KeyList keys={SHORTCUTS} />
        <h3 class="help-sub">Playback</h3>
        <KeyList keys={PLAYBACK_SHORTCUTS} />
      </div>
    </div>
  );
}

function KeyList({ keys }: { keys: ReadonlyArray<readonly [string, string]> }) {
  return (
    <dl class="help-list">
      {keys.map(([k, what]) => [
        <dt key={`k${k}`}>{k.split(" / ").map((one, i) => [i ? " / " : "", <kbd key={one}>{one}</kbd>])}</dt>,
        <dd key={`d${k}`}>{what}</dd>,
      ])}
    </dl>
  );
}
