// The timeline as lanes of clips, for the editor's list. Times are microseconds.
import { isObject, type Json, type JsonObject } from "./json.js";
import { compareClips, TRACK_ORDER } from "./mirror.js";

export interface ClipRow {
  id: string;
  kind: string;
  label: string;
  start: number;
  duration: number;
  mediaId?: string; // clips of a media item: its id, where the clip starts in it and how fast
  sourceIn?: number;
  speed?: number;
  keys?: number[]; // the times of its keyframes from the clip's start, each once, in order
  group?: string; // the id of the group it belongs to
  transitionIn?: { kind: string; duration: number }; // how it comes in from the clip before
  effects?: number; // how many clip effects it draws (those switched off left out)
}

export interface LaneRow {
  key: string; // "titles:0"
  track: string;
  laneIndex: number;
  name: string;
  locked: boolean;
  hidden: boolean;
  muted: boolean;
  clips: ClipRow[];
}

const TRACK_NAMES: Record<string, string> = {
  screen: "Screen",
  camera: "Camera",
  broll: "B-roll",
  titles: "Titles",
  captions: "Captions",
  images: "Images",
  shapes: "Shapes",
  effects: "Effects",
  microphone: "Microphone",
  system_audio: "System audio",
  music: "Music",
  sound_effects: "Sound effects",
  interaction_sounds: "Clicks and keys",
  group: "Groups",
};

export function trackName(track: string): string {
  return TRACK_NAMES[track] ?? track;
}

const KIND_NAMES: Record<string, string> = {
  screen_video: "Screen recording",
  camera_video: "Camera video",
  broll: "B-roll video",
  freeze_frame: "Held frame",
  title: "Title",
  caption: "Caption",
  image: "Picture",
  overlay: "Overlay",
  shape: "Shape",
  path: "Pen path",
  effect: "Effect",
  layout: "Camera layout",
  microphone_audio: "Microphone sound",
  system_audio: "System sound",
  music: "Music",
  sound_effect: "Sound effect",
  interaction_sound: "Click or typing sound",
  group: "Group",
};

export function kindName(kind: string): string {
  return KIND_NAMES[kind] ?? kind.replace(/_/g, " ");
}

// A clip's name as the timeline shows it: its label, else its media file's name, else what it holds.
export function clipName(clip: JsonObject, project: JsonObject | null): string {
  if (
    typeof clip.label !== "string" &&
    typeof clip.media_id === "string" &&
    project &&
    Array.isArray(project.media)
  ) {
    const m = project.media.find((x) => isObject(x) && String(x.id) === clip.media_id);
    if (isObject(m) && typeof m.path === "string") return m.path.split("/").pop() || m.path;
  }
  return clipLabel(clip);
}

export function clipLabel(clip: JsonObject): string {
  if (typeof clip.label === "string" && clip.label.trim()) return clip.label;
  const content = clip.content;
  if (isObject(content)) {
    if (typeof content.text === "string" && content.text.trim()) return content.text.replace(/\s+/g, " ");
    if (typeof content.shape === "string") return content.shape;
    if (typeof content.type === "string") return content.type.replace(/_/g, " ");
  }
  return String(clip.kind ?? "clip").replace(/_/g, " ");
}

// What the timeline marks on a clip: its transition in and its clip effects.
function clipMarks(c: JsonObject): Pick<ClipRow, "transitionIn" | "effects"> {
  const out: Pick<ClipRow, "transitionIn" | "effects"> = {};
  const t = c.transition_in;
  if (isObject(t) && typeof t.duration === "number" && t.duration > 0)
    out.transitionIn = { kind: typeof t.kind === "string" ? t.kind : "dissolve", duration: t.duration };
  const effects = Array.isArray(c.effects)
    ? c.effects.filter((e) => isObject(e) && e.off !== true).length
    : 0;
  if (effects > 0 && c.effects_off !== true) out.effects = effects;
  return out;
}

export function lanesOf(project: JsonObject | null): LaneRow[] {
  if (!project || !isObject(project.timeline)) return [];
  const t = project.timeline;
  const states = new Map<string, JsonObject>();
  for (const l of Array.isArray(t.lanes) ? t.lanes : []) {
    if (isObject(l) && isObject(l.key)) states.set(`${l.key.track}:${l.key.lane_index}`, l);
  }
  const clips = (Array.isArray(t.clips) ? t.clips : []).filter(isObject) as JsonObject[];
  // A media clip without a label of its own shows its file's name.
  const mediaNames = new Map<string, string>();
  for (const m of Array.isArray(project.media) ? project.media : []) {
    if (isObject(m) && typeof m.path === "string")
      mediaNames.set(String(m.id), m.path.split("/").pop() || m.path);
  }
  const lanes = new Map<string, LaneRow>();
  const laneFor = (track: string, laneIndex: number): LaneRow => {
    const key = `${track}:${laneIndex}`;
    let lane = lanes.get(key);
    if (!lane) {
      const s = states.get(key);
      lane = {
        key,
        track,
        laneIndex,
        name: typeof s?.name === "string" ? s.name : `${trackName(track)} ${laneIndex + 1}`,
        locked: s?.locked === true,
        hidden: s?.hidden === true,
        muted: s?.muted === true,
        clips: [],
      };
      lanes.set(key, lane);
    }
    return lane;
  };
  for (const c of [...clips].sort(compareClips)) {
    const lane = laneFor(String(c.track), Number(c.lane_index ?? 0));
    lane.clips.push({
      id: String(c.id),
      kind: String(c.kind ?? ""),
      label:
        typeof c.label !== "string" && typeof c.media_id === "string" && mediaNames.has(c.media_id)
          ? mediaNames.get(c.media_id)!
          : clipLabel(c),
      start: Number(c.start ?? 0),
      duration: Number(c.duration ?? 0),
      ...(typeof c.media_id === "string"
        ? { mediaId: c.media_id, sourceIn: Number(c.source_in ?? 0), speed: Number(c.speed ?? 1) || 1 }
        : {}),
      ...keyTimes(c),
      ...outerGroup(c),
      ...clipMarks(c),
    });
  }
  // A locked, muted or named lane stays in view when its clips are gone; a plain one goes.
  for (const s of states.values()) {
    const k = s.key as JsonObject;
    if (s.locked === true || s.muted === true || s.hidden === true || typeof s.name === "string") {
      laneFor(String(k.track), Number(k.lane_index ?? 0));
    }
  }
  const rank = (tr: string) => {
    const i = (TRACK_ORDER as readonly string[]).indexOf(tr);
    return i < 0 ? TRACK_ORDER.length : i;
  };
  // The picture lanes as they are drawn, the one in front first; then the sound lanes.
  const stacked = laneStackOrder(clips, Array.isArray(t.stack) ? t.stack : []).reverse();
  const drawn = [...lanes.values()].filter((l) => l.track in DRAW_LEVEL);
  const unstacked = drawn
    .filter((l) => !stacked.includes(l.key))
    .sort((a, b) => laneOrder(b.track, b.laneIndex, a.track, a.laneIndex));
  const front: LaneRow[] = [];
  for (const key of stacked) {
    const lane = lanes.get(key);
    if (lane) front.push(lane);
  }
  // A lane kept in view without clips takes its track's place among the drawn ones.
  for (const lane of unstacked) {
    const at = front.findIndex((f) => laneOrder(f.track, f.laneIndex, lane.track, lane.laneIndex) < 0);
    front.splice(at < 0 ? front.length : at, 0, lane);
  }
  const sound = [...lanes.values()]
    .filter((l) => !(l.track in DRAW_LEVEL))
    .sort((a, b) => rank(a.track) - rank(b.track) || a.laneIndex - b.laneIndex);
  return [...front, ...sound];
}

// How high each picture track draws (higher in front); two tracks on one level go by the
// program's own track order, then lanes by index.
const DRAW_LEVEL: Record<string, number> = {
  screen: 0,
  broll: 0,
  images: 1,
  shapes: 2,
  effects: 3,
  camera: 4,
  titles: 5,
  captions: 6,
};
// A track whose lanes are drawn in the picture (the rest are heard, or group others).
export function isPictureTrack(track: string): boolean {
  return track in DRAW_LEVEL;
}

const TRACK_INDEX = ["screen", "camera", "broll", "titles", "captions", "images", "shapes", "effects"];

function laneOrder(ta: string, ia: number, tb: string, ib: number): number {
  return DRAW_LEVEL[ta] - DRAW_LEVEL[tb] || TRACK_INDEX.indexOf(ta) - TRACK_INDEX.indexOf(tb) || ia - ib;
}

// The picture lanes in the order they are drawn, the one at the back first, as the program
// stacks them: the timeline's own stack list (lanes holding clips only), then every other lane
// holding clips (and the first screen lane) after the last listed lane that sorts at or below it.
export function laneStackOrder(clips: readonly JsonObject[], stack: readonly Json[]): string[] {
  const used: [string, number][] = [["screen", 0]];
  for (const c of clips) {
    const track = String(c.track);
    if (track in DRAW_LEVEL) used.push([track, Number(c.lane_index ?? 0)]);
  }
  used.sort((a, b) => laneOrder(a[0], a[1], b[0], b[1]));
  const key = ([tr, i]: [string, number]) => `${tr}:${i}`;
  const usedKeys = new Set(used.map(key));
  const out: [string, number][] = [];
  for (const k of stack) {
    if (isObject(k) && usedKeys.has(`${k.track}:${k.lane_index}`))
      out.push([String(k.track), Number(k.lane_index)]);
  }
  for (const lane of used) {
    if (out.some((o) => key(o) === key(lane))) continue;
    let at = 0;
    for (let i = out.length - 1; i >= 0; i--) {
      if (laneOrder(lane[0], lane[1], out[i][0], out[i][1]) >= 0) {
        at = i + 1;
        break;
      }
    }
    out.splice(at, 0, lane);
  }
  return out.map(key);
}

function keyTimes(c: JsonObject): { keys?: number[] } {
  if (!Array.isArray(c.keyframes)) return {};
  const times = new Set<number>();
  for (const k of c.keyframes) if (isObject(k) && typeof k.time === "number") times.add(k.time);
  return times.size ? { keys: [...times].sort((a, b) => a - b) } : {};
}

function outerGroup(c: JsonObject): { group?: string } {
  return isObject(c.group) && c.group.id != null ? { group: String(c.group.id) } : {};
}

// The clips that select with this one: its whole group, or itself alone.
export function groupMembers(lanes: LaneRow[], clip: ClipRow): string[] {
  if (clip.group === undefined) return [clip.id];
  return lanes
    .flatMap((l) => l.clips)
    .filter((c) => c.group === clip.group)
    .map((c) => c.id);
}

// The end of the last clip.
export function projectDuration(project: JsonObject | null): number {
  const t = project && isObject(project.timeline) ? project.timeline : null;
  let end = 0;
  for (const c of Array.isArray(t?.clips) ? (t!.clips as Json[]) : []) {
    if (isObject(c)) end = Math.max(end, Number(c.start ?? 0) + Number(c.duration ?? 0));
  }
  return end;
}

// "0:03.50" for 3.5 s; hours appear only when needed.
export function formatTime(us: number): string {
  const neg = us < 0;
  let cs = Math.round(Math.abs(us) / 10_000);
  const h = Math.floor(cs / 360_000);
  cs -= h * 360_000;
  const m = Math.floor(cs / 6_000);
  cs -= m * 6_000;
  const s = Math.floor(cs / 100);
  cs -= s * 100;
  const two = (n: number) => String(n).padStart(2, "0");
  const body = h > 0 ? `${h}:${two(m)}:${two(s)}.${two(cs)}` : `${m}:${two(s)}.${two(cs)}`;
  return neg ? `-${body}` : body;
}

export function projectTitle(project: JsonObject | null): string {
  const meta = project && isObject(project.metadata) ? project.metadata : null;
  return typeof meta?.title === "string" && meta.title ? meta.title : "Untitled";
}

// The track a media item goes on when dropped on the timeline.
export function trackForMedia(kind: string): string {
  return kind === "image" ? "images" : kind === "audio" ? "music" : "broll";
}

const SOUND_TRACKS = new Set(["microphone", "system_audio", "music", "sound_effects"]);

// Dropped on a lane: a sound on any sound lane goes on that lane's track (a voice take dropped on
// the microphone lane is a voice), anything else on the lane when it is the media's own track.
export function trackForDrop(kind: string, laneTrack?: string): string {
  if (kind === "audio" && laneTrack && SOUND_TRACKS.has(laneTrack)) return laneTrack;
  return trackForMedia(kind);
}
