// The left side of the editor: the Add panel, the project's media, the sounds and the tools, one
// at a time.
import { signal } from "@preact/signals";
import { AddPanel } from "./add-panel.js";
import { MediaPanel } from "./media-panel.js";
import { SoundPanel } from "./sound-panel.js";
import { ToolsPanel } from "./tools-panel.js";

type Side = "add" | "media" | "sound" | "tools";
const shown = signal<Side>("add");
const TABS: [Side, string][] = [["add", "Add"], ["media", "Media"], ["sound", "Sound"], ["tools", "Tools"]];

export function SidePanel() {
  return (
    <div class="side-panel">
      <div class="side-tabs" role="tablist">
        {TABS.map(([id, name]) => (
          <button key={id} role="tab" class={shown.value === id ? "on" : ""} data-testid={`side-${id}`}
                  aria-selected={shown.value === id} onClick={() => (shown.value = id)}>{name}</button>
        ))}
      </div>
      {shown.value === "add" ? <AddPanel /> : shown.value === "media" ? <MediaPanel />
        : shown.value === "sound" ? <SoundPanel /> : <ToolsPanel />}
    </div>
  );
}
