// The emoji picker's pure parts: the catalogue the program ships, its search, the picture keys
// the program's emoji_pictures takes, and the edit call that adds one.
import type { EditCallJson } from "./edit-call.js";

export interface Emoji {
  id: string;
  name: string;
  group: string;
  keywords: string[];
  glyph: string;
  tones: boolean;
  moving: boolean;
}

export type EmojiLook = "3d" | "color";
export const SKIN_TONES = ["light", "medium_light", "medium", "medium_dark", "dark"] as const;
export type SkinTone = (typeof SKIN_TONES)[number];

export const EMOJI_GROUPS: [string, string][] = [
  ["smileys", "Smileys"],
  ["people", "People"],
  ["animals", "Animals"],
  ["food", "Food"],
  ["travel", "Travel"],
  ["activities", "Activities"],
  ["objects", "Objects"],
  ["symbols", "Symbols"],
  ["flags", "Flags"],
];

// The program asks for at most this many pictures in one call.
export const PICTURES_AT_ONCE = 120;

// The catalogue's text read as a list in its own order; entries that don't read are left out,
// and a text that doesn't parse gives an empty list.
export function readEmoji(text: string): Emoji[] {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return [];
  }
  const list = doc && typeof doc === "object" ? (doc as { emoji?: unknown }).emoji : null;
  if (!Array.isArray(list)) return [];
  const out: Emoji[] = [];
  for (const e of list) {
    if (!e || typeof e !== "object") continue;
    const r = e as Record<string, unknown>;
    if (typeof r.id !== "string" || !r.id || typeof r.group !== "string") continue;
    out.push({
      id: r.id,
      name: typeof r.name === "string" && r.name ? r.name : r.id,
      group: r.group,
      keywords: Array.isArray(r.keywords) ? r.keywords.filter((k): k is string => typeof k === "string") : [],
      glyph: typeof r.glyph === "string" ? r.glyph : "",
      tones: r.tones === true,
      moving: r.moving === true,
    });
  }
  return out;
}

// Every word of the query starts a word of the name, the id or a keyword (any case); names that
// start with the whole query come first, the catalogue's order kept otherwise. A group and
// "moving only" narrow the list.
export function emojiMatching(
  list: Emoji[],
  query: string,
  group: string | null,
  movingOnly: boolean,
): Emoji[] {
  const q = query.trim().toLowerCase();
  const words = q.split(/[\s-]+/).filter(Boolean);
  const kept = list.filter((e) => {
    if (movingOnly && !e.moving) return false;
    if (!words.length) return group === null || e.group === group;
    const hay = [e.name, e.id, ...e.keywords]
      .join(" ")
      .toLowerCase()
      .split(/[\s-]+/);
    return words.every((w) => hay.some((h) => h.startsWith(w)));
  });
  if (!words.length) return kept;
  const first = kept.filter((e) => e.name.toLowerCase().startsWith(q));
  return [...first, ...kept.filter((e) => !e.name.toLowerCase().startsWith(q))];
}

// The key of an emoji's picture: its id, with the skin tone after a slash when it has tones.
export function pictureKey(e: Emoji, tone: SkinTone | null): string {
  return tone && e.tones ? `${e.id}/${tone}` : e.id;
}

// The keys not yet asked for, in calls of at most PICTURES_AT_ONCE keys.
export function pictureBatches(keys: string[], known: (key: string) => boolean): string[][] {
  const wanted = [...new Set(keys)].filter((k) => !known(k));
  const out: string[][] = [];
  for (let i = 0; i < wanted.length; i += PICTURES_AT_ONCE) out.push(wanted.slice(i, i + PICTURES_AT_ONCE));
  return out;
}

// The edit that adds the emoji at a time: a moving one is always drawn in the colour look.
export function emojiAddCall(
  e: Emoji,
  look: EmojiLook,
  tone: SkinTone | null,
  moving: boolean,
  start: number,
): EditCallJson<"clip_add_emoji"> {
  const move = moving && e.moving;
  const args: Record<string, unknown> = {
    emoji: e.id,
    look: move ? "color" : look,
    moving: move,
    start: Math.max(0, Math.round(start)),
  };
  if (tone && e.tones) args.tone = tone;
  return { command: "clip_add_emoji", args };
}
