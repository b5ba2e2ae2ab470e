// Keyboard shortcuts of the editor. Typing fields keep their own undo.
export type KeyAction = "undo" | "redo" | "delete";

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  targetTag?: string;
  targetEditable?: boolean;
}

export function keyAction(e: KeyLike): KeyAction | null {
  if (e.targetEditable || e.targetTag === "INPUT" || e.targetTag === "TEXTAREA" ||
      e.targetTag === "SELECT") return null;
  if ((e.key === "Delete" || e.key === "Backspace") && !e.ctrlKey && !e.metaKey && !e.altKey) {
    return "delete";
  }
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  const k = e.key.toLowerCase();
  if (k === "z") return e.shiftKey ? "redo" : "undo";
  if (k === "y" && !e.shiftKey) return "redo";
  return null;
}
