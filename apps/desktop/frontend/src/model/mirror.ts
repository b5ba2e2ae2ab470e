// The page's copy of the open project. It is loaded once with project_get and then patched from
// the ProjectDelta of every EditReply, so an edit never reloads the whole project.
import { isObject, type Json, type JsonObject } from "./json.js";

export interface Touched {
  clips?: string[];
  lanes?: Json[];
  media?: string[];
  markers?: string[];
  shorts?: string[];
  zooms?: string[];
  effects?: string[];
  play_area_changed?: boolean;
  stack_changed?: boolean;
  project_changed?: boolean;
}

export interface ProjectDelta {
  clips: JsonObject[];
  removed_clips: string[];
  media: JsonObject[];
  removed_media: string[];
  markers: JsonObject[];
  removed_markers: string[];
  zooms: JsonObject[];
  removed_zooms: string[];
  shorts?: JsonObject[];
  removed_shorts?: string[];
  lanes: Json[];
  stack?: Json;
  play_area_changed: boolean;
  play_area: Json;
  beat?: Json;
  project_changed: boolean;
  effects: JsonObject[];
  removed_effects: string[];
  [key: string]: Json | undefined;
}

export interface EditReply {
  change: Touched;
  delta: ProjectDelta;
  undo_label: string | null;
  redo_label: string | null;
}

// The program keeps clips ordered by track (in this order), lane, start and id.
export const TRACK_ORDER = [
  "screen",
  "camera",
  "broll",
  "titles",
  "captions",
  "images",
  "shapes",
  "effects",
  "microphone",
  "system_audio",
  "music",
  "sound_effects",
  "interaction_sounds",
  "group",
] as const;

const trackRank = new Map<string, number>(TRACK_ORDER.map((t, i) => [t, i]));

function rankOf(track: Json | undefined): number {
  return typeof track === "string" ? (trackRank.get(track) ?? TRACK_ORDER.length) : TRACK_ORDER.length;
}

function cmp<T>(a: T, b: T): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function compareClips(a: JsonObject, b: JsonObject): number {
  return (
    rankOf(a.track) - rankOf(b.track) ||
    cmp(Number(a.lane_index ?? 0), Number(b.lane_index ?? 0)) ||
    cmp(Number(a.start ?? 0), Number(b.start ?? 0)) ||
    cmp(String(a.id), String(b.id))
  );
}

function shortStart(s: JsonObject): number {
  const pieces = s.pieces;
  if (!Array.isArray(pieces) || pieces.length === 0) return 0;
  const first = pieces[0];
  const range = isObject(first) ? first.range : undefined;
  return isObject(range) ? Number(range.start ?? 0) : 0;
}

function compareShorts(a: JsonObject, b: JsonObject): number {
  return cmp(shortStart(a), shortStart(b)) || cmp(String(a.id), String(b.id));
}

type Kind = "media" | "markers" | "zooms" | "shorts";

// Records of a list whose place the program remembers: an undone removal puts the record back
// where it stood, so the mirror notes those places too.
interface Patched {
  list: JsonObject[];
  putBack: boolean;
  changedOrNew: boolean;
}

export class ProjectMirror {
  project: JsonObject;
  private stood: Record<Kind, Map<string, number>> = {
    media: new Map(),
    markers: new Map(),
    zooms: new Map(),
    shorts: new Map(),
  };

  constructor(project: JsonObject) {
    this.project = project;
  }

  // Takes a whole project (after project_get); places of earlier removals no longer apply.
  replace(project: JsonObject): void {
    this.project = project;
    for (const k of Object.keys(this.stood) as Kind[]) this.stood[k].clear();
  }

  // Patches the mirror from one reply. Answers false when the step changed project-level
  // settings that the delta does not carry (title, frame rate, default font): the caller then
  // loads the project again.
  apply(reply: EditReply): boolean {
    const { change, delta } = reply;
    const p = { ...this.project };
    const t: JsonObject = { ...(isObject(p.timeline) ? p.timeline : {}) };
    p.timeline = t;

    t.clips = patchSorted(asList(t.clips), delta.clips, delta.removed_clips, compareClips);
    if (delta.effects.length || delta.removed_effects.length) {
      const effects = patchSorted(asList(p.effects), delta.effects, delta.removed_effects, (a, b) =>
        cmp(String(a.id), String(b.id)),
      );
      setOrDrop(p, "effects", effects.length ? effects : undefined);
    }

    p.media = this.patchPlaced("media", asList(p.media), delta.media, delta.removed_media).list;
    t.markers = this.patchPlaced("markers", asList(t.markers), delta.markers, delta.removed_markers).list;
    t.zooms = this.patchPlaced("zooms", asList(t.zooms), delta.zooms, delta.removed_zooms).list;
    if (delta.shorts?.length || delta.removed_shorts?.length) {
      const s = this.patchPlaced("shorts", asList(t.shorts), delta.shorts ?? [], delta.removed_shorts ?? []);
      if (s.changedOrNew && !s.putBack) s.list.sort(compareShorts);
      setOrDrop(t, "shorts", s.list.length ? s.list : undefined);
    }

    if ((change.lanes?.length ?? 0) > 0) t.lanes = delta.lanes;
    if (change.stack_changed) setOrDrop(t, "stack", delta.stack);
    if (delta.play_area_changed) {
      t.play_area = delta.play_area ?? null;
      setOrDrop(t, "beat", delta.beat);
    }

    this.project = p;
    return !delta.project_changed;
  }

  private patchPlaced(kind: Kind, list: JsonObject[], changed: JsonObject[], removed: string[]): Patched {
    const out = list.slice();
    const stood = this.stood[kind];
    let putBack = false;
    let changedOrNew = false;
    for (const rec of changed) {
      const id = String(rec.id);
      const i = out.findIndex((r) => r.id === rec.id);
      if (i >= 0) {
        out[i] = rec;
        changedOrNew = true;
      } else if (stood.has(id)) {
        out.splice(Math.min(stood.get(id)!, out.length), 0, rec);
        stood.delete(id);
        putBack = true;
      } else {
        out.push(rec);
        changedOrNew = true;
      }
    }
    for (const id of removed) {
      const i = out.findIndex((r) => r.id === id);
      if (i < 0) continue;
      stood.set(id, i);
      out.splice(i, 1);
    }
    return { list: out, putBack, changedOrNew };
  }
}

function asList(v: Json | undefined): JsonObject[] {
  return Array.isArray(v) ? (v.filter(isObject) as JsonObject[]) : [];
}

function setOrDrop(o: JsonObject, key: string, value: Json | undefined): void {
  if (value === undefined) delete o[key];
  else o[key] = value;
}

function patchSorted(
  list: JsonObject[],
  changed: JsonObject[],
  removed: string[],
  order: (a: JsonObject, b: JsonObject) => number,
): JsonObject[] {
  if (!changed.length && !removed.length) return list;
  const byId = new Map<string, number>();
  const out = list.slice();
  out.forEach((r, i) => byId.set(String(r.id), i));
  for (const rec of changed) {
    const i = byId.get(String(rec.id));
    if (i === undefined) {
      byId.set(String(rec.id), out.length);
      out.push(rec);
    } else {
      out[i] = rec;
    }
  }
  const gone = new Set(removed);
  const kept = gone.size ? out.filter((r) => !gone.has(String(r.id))) : out;
  return kept.sort(order);
}
