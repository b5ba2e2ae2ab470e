// The left side of the editor: the Add panel and the project's media, one at a time.
import { signal } from "@preact/signals";
import { AddPanel } from "./add-panel.js";
import { AssistantPanel } from "./assistant-panel.js";
import { MediaPanel } from "./media-panel.js";

const shown = signal<"add" | "media" | "assistant">("add");

export function SidePanel() {
  return (
    <div class="side-panel">
      <div class="side-tabs" role="tablist">
        <button role="tab" class={shown.value === "add" ? "on" : ""} data-testid="side-add"
                onClick={() => (shown.value = "add")}>Add</button>
        <button role="tab" class={shown.value === "media" ? "on" : ""} data-testid="side-media"
                onClick={() => (shown.value = "media")}>Media</button>
        <button role="tab" class={shown.value === "assistant" ? "on" : ""} data-testid="side-assistant"
                onClick={() => (shown.value = "assistant")}>Assistant</button>
      </div>
      {shown.value === "add" ? <AddPanel /> : shown.value === "media" ? <MediaPanel /> : <AssistantPanel />}
    </div>
  );
}
