// What the editor's shortcuts do. Each edit is one command, so one undo step.
import type { KeyAction } from "../model/keys.js";
import { splitTargets, stepFrame } from "../model/timeline-view.js";
import { projectDuration } from "../model/timeline.js";
import type { EditCall } from "../gen.js";
import { edit, editCall, project } from "../store.js";
import { clipboard, frameRate, helpOpen, lanes, playhead, select, selection } from "./editor-state.js";
import { removeZoom, selectedZoom } from "./zoom-blocks.js";

function run(call: EditCall) {
  return edit("command_execute", { call, merge: null });
}

// The selected clips that sit on unlocked lanes: a locked lane's clips are left alone.
function editable(): string[] {
  const sel = selection.value;
  return lanes.value
    .filter((l) => !l.locked)
    .flatMap((l) => l.clips)
    .filter((c) => sel.has(c.id))
    .map((c) => c.id);
}

export function runKey(action: KeyAction): void {
  switch (action) {
    case "undo":
      void edit("history_undo");
      return;
    case "redo":
      void edit("history_redo");
      return;
    case "delete":
    case "ripple-delete": {
      // A selected zoom block goes first: the clips' selection was let go when it was picked.
      if (selectedZoom.value) {
        void removeZoom(selectedZoom.value);
        return;
      }
      const ids = editable();
      if (!ids.length) return;
      select([]);
      void run(editCall(action === "delete" ? "clip_delete" : "clip_ripple_delete", { clip_ids: ids }));
      return;
    }
    case "split": {
      const ids = splitTargets(lanes.value, selection.value, playhead.value);
      if (ids.length === 1) void run(editCall("clip_split", { clip_id: ids[0], at: playhead.value }));
      else if (ids.length > 1) {
        void edit("command_batch", {
          label: "Split clips",
          calls: ids.map((id) => editCall("clip_split", { clip_id: id, at: playhead.value })),
          merge: null,
        });
      }
      return;
    }
    case "copy":
      clipboard.value = [...selection.value];
      return;
    case "paste": {
      const live = new Set(lanes.value.flatMap((l) => l.clips).map((c) => c.id));
      const ids = clipboard.value.filter((id) => live.has(id));
      if (ids.length) void run(editCall("clip_duplicate", { clip_ids: ids, at: playhead.value }));
      return;
    }
    case "duplicate": {
      const ids = editable();
      if (ids.length) void run(editCall("clip_duplicate", { clip_ids: ids }));
      return;
    }
    case "select-all":
      select(lanes.value.flatMap((l) => l.clips).map((c) => c.id));
      return;
    case "escape":
      select([]);
      selectedZoom.value = null;
      return;
    case "frame-back":
    case "frame-forward":
    case "frames-back":
    case "frames-forward": {
      const n =
        action === "frame-back" ? -1 : action === "frame-forward" ? 1 : action === "frames-back" ? -10 : 10;
      playhead.value = stepFrame(playhead.value, frameRate(), n);
      return;
    }
    case "start":
      playhead.value = 0;
      return;
    case "end":
      playhead.value = projectDuration(project.value);
      return;
    case "help":
      helpOpen.value = !helpOpen.value;
      return;
  }
}
