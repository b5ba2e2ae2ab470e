// Setting and clearing the project's play area from the page: an edit, so one undo step, and
// what an export of "Play area only" keeps to.
import { markedArea, playAreaOf, type Span } from "../model/play-area.js";
import { projectDuration } from "../model/timeline.js";
import { edit, editCall, project } from "../store.js";

export function setPlayArea(span: Span | null) {
  const call = span ? editCall("play_area_set", { range: span }) : editCall("play_area_clear", {});
  return edit("command_execute", { call, merge: null });
}

// I or O at the playhead: the area's start or end moves there.
export function markPlayArea(mark: "in" | "out", t: number): void {
  const p = project.value;
  const span = markedArea(playAreaOf(p), mark, t, projectDuration(p));
  if (span) void setPlayArea(span);
}
