// The cut-out section of the Tools panel: what the selected clip allows (its media must be a
// video or a picture), which step comes next, and the progress reports of the cutting tools.
import { isObject, type JsonObject } from "./json.js";

export type CutoutState =
  | { kind: "none"; why: string }
  | { kind: "ready"; clipId: string; mediaId: string; removed: boolean; hasMatte: boolean; subjects: number };

export function cutoutState(clip: JsonObject | null, project: JsonObject | null): CutoutState {
  if (!clip || typeof clip.id !== "string")
    return { kind: "none", why: "Select a video or picture clip first." };
  if (typeof clip.media_id !== "string")
    return { kind: "none", why: "This clip shows no video or picture to cut out." };
  const media = project && Array.isArray(project.media) ? project.media : [];
  const m = media.find((x): x is JsonObject => isObject(x) && x.id === clip.media_id);
  if (!m) return { kind: "none", why: "This clip's media isn't in the project any more." };
  if (m.kind === "audio") return { kind: "none", why: "Sound has no picture to cut out." };
  const subjects = Array.isArray(m.mattes) ? m.mattes.length : 0;
  return {
    kind: "ready",
    clipId: clip.id,
    mediaId: clip.media_id,
    removed: clip.remove_background === true,
    hasMatte: typeof m.matte === "string" && m.matte.length > 0,
    subjects,
  };
}

// "task:progress" of one of the cutting tools as a line for the panel; null for other tools.
export function cutoutProgress(payload: unknown, tools: readonly string[]): string | null {
  if (!isObject(payload) || typeof payload.tool !== "string" || !tools.includes(payload.tool)) return null;
  const p = payload.progress;
  if (typeof p !== "number" || !Number.isFinite(p)) return "Working…";
  return `Cutting out · ${Math.round(Math.min(1, Math.max(0, p)) * 100)} %`;
}
