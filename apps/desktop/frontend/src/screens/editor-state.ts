// What the editor's panels share about the open project: the playhead, the selection and the
// clipboard. The project itself is the store's mirror; these are the page's own.
import { computed, signal } from "@preact/signals";
import { isObject, type JsonObject } from "../model/json.js";
import { lanesOf } from "../model/timeline.js";
import { project } from "../store.js";

export const playhead = signal(0); // microseconds
export const selection = signal<ReadonlySet<string>>(new Set());
export const clipboard = signal<string[]>([]);
export const helpOpen = signal(false);

export const lanes = computed(() => lanesOf(project.value));

// Another project (a new one, one opened, the sample) starts at its beginning with nothing
// selected, not where the last one was left.
let shownProjectId: unknown;
project.subscribe((p) => {
  const id = isObject(p) ? p.id : null;
  if (id === shownProjectId) return;
  shownProjectId = id;
  playhead.value = 0;
  selection.value = new Set();
});

export function select(ids: Iterable<string>): void {
  selection.value = new Set(ids);
}

export function frameRate(): number {
  const p = project.value;
  const fps = p && typeof p.frame_rate === "number" ? p.frame_rate : 30;
  return fps > 0 ? fps : 30;
}

export function clipById(id: string): JsonObject | null {
  const t = project.value && isObject(project.value.timeline) ? project.value.timeline : null;
  const clips = t && Array.isArray(t.clips) ? t.clips : [];
  for (const c of clips) if (isObject(c) && c.id === id) return c;
  return null;
}

// The one clip the inspector shows: the selection when it is a single clip still in the project.
export const inspected = computed<JsonObject | null>(() => {
  const sel = selection.value;
  if (sel.size !== 1) return null;
  const [id] = sel;
  void project.value;
  return clipById(id);
});

// The one selected clip still in the project, as an id: panels that only need to know which
// clip is selected follow this and not every edit of the project.
export const selectedClipId = computed<string | null>(() => {
  const sel = selection.value;
  if (sel.size !== 1) return null;
  const [id] = sel;
  return clipById(id) ? id : null;
});
