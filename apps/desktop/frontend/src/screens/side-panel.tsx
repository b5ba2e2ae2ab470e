// The left side of the editor: the Add panel and the project's media, one at a time.
import { signal } from "@preact/signals";
import { AddPanel } from "./add-panel.js";
import { AgentsPanel, watchAgents } from "./agents-panel.js";
import { MediaPanel } from "./media-panel.js";

const shown = signal<"add" | "media" | "agents">("add");

export function SidePanel() {
  watchAgents();
  return (
    <div class="side-panel">
      <div class="side-tabs" role="tablist">
        <button role="tab" class={shown.value === "add" ? "on" : ""} data-testid="side-add"
                onClick={() => (shown.value = "add")}>Add</button>
        <button role="tab" class={shown.value === "media" ? "on" : ""} data-testid="side-media"
                onClick={() => (shown.value = "media")}>Media</button>
        <button role="tab" class={shown.value === "agents" ? "on" : ""} data-testid="side-agents"
                onClick={() => (shown.value = "agents")}>Agents</button>
      </div>
      {shown.value === "add" ? <AddPanel /> : shown.value === "media" ? <MediaPanel /> : <AgentsPanel />}
    </div>
  );
}
