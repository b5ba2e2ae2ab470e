// Keyboard shortcuts of the editor. Typing fields keep their own keys (and their own undo).
export type KeyAction =
  | "undo"
  | "redo"
  | "delete"
  | "ripple-delete"
  | "split"
  | "copy"
  | "paste"
  | "duplicate"
  | "select-all"
  | "frame-back"
  | "frame-forward"
  | "frames-back"
  | "frames-forward"
  | "start"
  | "end"
  | "help"
  | "escape";

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  targetTag?: string;
  targetEditable?: boolean;
}

// The list the help overlay shows; the keys themselves are read by keyAction below.
export const SHORTCUTS: ReadonlyArray<readonly [string, string]> = [
  ["Ctrl+Z", "Undo"],
  ["Ctrl+Shift+Z / Ctrl+Y", "Redo"],
  ["Delete", "Delete the selected clips"],
  ["Shift+Delete", "Ripple delete (close the gap)"],
  ["S", "Split at the playhead"],
  ["Ctrl+C / Ctrl+V", "Copy, paste at the playhead"],
  ["Ctrl+D", "Duplicate"],
  ["Ctrl+A", "Select every clip"],
  ["Esc", "Clear the selection"],
  ["← / →", "One frame back / forward"],
  ["Shift+← / Shift+→", "Ten frames back / forward"],
  ["Home / End", "Start / end of the project"],
  ["Ctrl+wheel, + / −", "Zoom the timeline"],
  ["\\", "Fit the project in the timeline"],
  ["Shift+wheel", "Scroll the timeline sideways"],
  ["Alt while dragging", "Drag without snapping"],
  ["Shift/Ctrl+click, drag on empty lanes", "Add to the selection, select a box"],
  ["?", "This list"],
];

// The viewer's keys (read by the player's transportAction), listed under their own heading.
export const PLAYBACK_SHORTCUTS: ReadonlyArray<readonly [string, string]> = [
  ["Space", "Play or pause"],
  ["L", "Play; again for 2× and 4×"],
  ["K", "Pause"],
  ["J", "One second back"],
  ["K+J / K+L", "One frame back / forward"],
  ["I / O", "Play area start / end at the playhead (the loop and an export's range)"],
  ["Shift+L", "Loop on or off"],
];

export function keyAction(e: KeyLike): KeyAction | null {
  if (e.targetEditable || e.targetTag === "INPUT" || e.targetTag === "TEXTAREA" || e.targetTag === "SELECT")
    return null;
  const mod = e.ctrlKey || e.metaKey;
  if ((e.key === "Delete" || e.key === "Backspace") && !mod && !e.altKey) {
    return e.shiftKey ? "ripple-delete" : "delete";
  }
  if (!mod && !e.altKey) {
    switch (e.key) {
      case "ArrowLeft":
        return e.shiftKey ? "frames-back" : "frame-back";
      case "ArrowRight":
        return e.shiftKey ? "frames-forward" : "frame-forward";
      case "Home":
        return "start";
      case "End":
        return "end";
      case "Escape":
        return "escape";
      case "?":
        return "help";
      case "s":
      case "S":
        return e.shiftKey ? null : "split";
    }
    return null;
  }
  if (!mod || e.altKey) return null;
  const k = e.key.toLowerCase();
  if (k === "z") return e.shiftKey ? "redo" : "undo";
  if (e.shiftKey) return null;
  switch (k) {
    case "y":
      return "redo";
    case "c":
      return "copy";
    case "v":
      return "paste";
    case "d":
      return "duplicate";
    case "a":
      return "select-all";
  }
  return null;
}
