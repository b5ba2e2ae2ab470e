// The left side of the editor: the Add panel, the project's media, the sounds, the tools, the
// agents at work and the assistant, one at a time.
import { signal } from "@preact/signals";
import type { ComponentType } from "preact";
import { AddPanel } from "./add-panel.js";
import { AgentsPanel, watchAgents } from "./agents-panel.js";
import { AssistantPanel } from "./assistant-panel.js";
import { MediaPanel } from "./media-panel.js";
import { SoundPanel } from "./sound-panel.js";
import { ToolsPanel } from "./tools-panel.js";

type Side = "add" | "media" | "sound" | "tools" | "agents" | "assistant";
const shown = signal<Side>("add");
const TABS: [Side, string, ComponentType][] = [
  ["add", "Add", AddPanel],
  ["media", "Media", MediaPanel],
  ["sound", "Sound", SoundPanel],
  ["tools", "Tools", ToolsPanel],
  ["agents", "Agents", AgentsPanel],
  ["assistant", "Assistant", AssistantPanel],
];

export function SidePanel() {
  watchAgents();
  const Shown = TABS.find(([id]) => id === shown.value)?.[2] ?? AddPanel;
  return (
    <div class="side-panel">
      <div class="side-tabs" role="tablist">
        {TABS.map(([id, name]) => (
          <button
            key={id}
            role="tab"
            class={shown.value === id ? "on" : ""}
            data-testid={`side-${id}`}
            aria-selected={shown.value === id}
            onClick={() => (shown.value = id)}
          >
            {name}
          </button>
        ))}
      </div>
      <Shown />
    </div>
  );
}
