// The Add panel's catalogue: the built-in preset entries this build ships, and the ids of the
// whole catalogue, so that items this build can't make yet are listed (disabled, with why)
// instead of left out.
import { isObject, type Json, type JsonObject } from "./json.js";
import type { EditCallJson } from "./edit-call.js";

export interface Item {
  id: string;
  name: string;
  tab: string;
  section: string;
  group: string;
  useWhen: string;
  tags: string[];
  seconds: number;
  where: string;
  how: string;
  needs: string | null;
  shipped: boolean;
}

export const TABS: ReadonlyArray<readonly [string, string]> = [
  ["text", "Text"],
  ["graphics", "Graphics"],
  ["effects", "Effects"],
  ["transitions", "Transitions"],
];

const SECTION_NAMES: Record<string, string> = {
  titles: "Titles",
  kinetic: "Kinetic",
  labels: "Labels",
  camera: "Camera",
  overlays: "Overlays",
  animate: "Animate",
  looks: "Looks",
  clip: "Clip effects",
  presenter: "Presenter",
  presets: "Presets",
  stickers: "Stickers",
  templates: "Templates",
  between: "Between",
  zooms: "Zooms",
  yours: "Yours",
};

export function sectionName(tab: string, section: string): string {
  if (tab === "transitions" && section === "overlays") return "Across the cut";
  return SECTION_NAMES[section] ?? section;
}

// "text.product.mono_terminal" → "Mono terminal", for an id this build has no entry for.
export function nameFromId(id: string): string {
  const last = id.split(".").pop() ?? id;
  const words = last.replace(/[-_]+/g, " ").trim();
  return words ? words[0].toUpperCase() + words.slice(1) : id;
}

function textOf(v: Json | undefined): string {
  return typeof v === "string" ? v : "";
}

// The shipped entries, then the listed ids this build lacks, each in its section's place.
export function readCatalogue(entriesJson: string, idsText: string): Item[] {
  let parsed: Json;
  try {
    parsed = JSON.parse(entriesJson) as Json;
  } catch {
    parsed = [];
  }
  const shipped = new Map<string, Item>();
  for (const e of Array.isArray(parsed) ? parsed : []) {
    if (!isObject(e) || typeof e.id !== "string") continue;
    const how = isObject(e.how) ? textOf(e.how.type) : "";
    shipped.set(e.id, {
      id: e.id,
      name: textOf(e.name) || nameFromId(e.id),
      tab: textOf(e.tab),
      section: textOf(e.section),
      group: textOf(e.group),
      useWhen: textOf(e.use_when),
      tags: Array.isArray(e.tags) ? e.tags.filter((t): t is string => typeof t === "string") : [],
      seconds: typeof e.seconds === "number" ? e.seconds : 0,
      where: textOf(e.where) || "playhead",
      how,
      needs: typeof e.needs === "string" ? e.needs : null,
      shipped: true,
    });
  }
  const out: Item[] = [];
  const seen = new Set<string>();
  let tab = "";
  let section = "";
  for (const raw of idsText.split("\n")) {
    const line = raw.trim();
    if (!line || line.startsWith("#")) continue;
    const head = /^=\s*(\S+)\s*\/\s*(\S+)/.exec(line);
    if (head) {
      [, tab, section] = head;
      continue;
    }
    if (seen.has(line)) continue;
    seen.add(line);
    out.push(
      shipped.get(line) ?? {
        id: line,
        name: nameFromId(line),
        tab,
        section,
        group: "",
        useWhen: "",
        tags: [],
        seconds: 0,
        where: "playhead",
        how: "",
        needs: null,
        shipped: false,
      },
    );
  }
  // Entries shipped but missing from the id list still show, at the end of their section.
  for (const item of shipped.values()) if (!seen.has(item.id)) out.push(item);
  return out;
}

export interface Sections {
  section: string;
  items: Item[];
}

export function sectionsOf(items: Item[], tab: string): Sections[] {
  const by = new Map<string, Item[]>();
  for (const i of items) {
    if (i.tab !== tab) continue;
    const list = by.get(i.section) ?? [];
    list.push(i);
    by.set(i.section, list);
  }
  return [...by].map(([section, list]) => ({ section, items: list }));
}

// Every word of the query must be found in the name, id, group, tags or description.
export function search(items: Item[], query: string): Item[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (!words.length) return items;
  return items.filter((i) => {
    const hay = `${i.name} ${i.id} ${i.group} ${i.tags.join(" ")} ${i.useWhen}`.toLowerCase();
    return words.every((w) => hay.includes(w));
  });
}

// What the selected clip's media holds for the items that work on the person in it: the
// person cut out (its matte) and the face read (its face samples), both made by "Prepare the
// person" in the Tools panel. Null when no clip is selected or it shows no video.
export type PersonReady = { matte: boolean; faces: boolean };

export function personReady(clip: JsonObject | null, project: JsonObject | null): PersonReady | null {
  if (!clip || typeof clip.media_id !== "string") return null;
  const media = project && Array.isArray(project.media) ? project.media : [];
  const m = media.find((x): x is JsonObject => isObject(x) && x.id === clip.media_id);
  if (!m || m.kind !== "video") return null;
  return {
    matte: typeof m.matte === "string" && m.matte.length > 0,
    faces: Array.isArray(m.faces) && m.faces.length > 0,
  };
}

// Why an item can't be added now, or null when it can.
export function refusal(
  item: Item,
  selectedClip: string | null,
  person: PersonReady | null = null,
): string | null {
  if (!item.shipped) return "Not in this build yet.";
  if (item.needs === "person" || item.needs === "face") {
    if (!selectedClip || !person) return "Select the video of the person first.";
    if (item.needs === "person" && !person.matte) {
      return "Get the person ready first: Tools → Cut out → Prepare the person.";
    }
    if (item.needs === "face" && !person.faces) {
      return "Get the person ready first (Tools → Cut out → Prepare the person), so the face is read.";
    }
    return null;
  }
  if ((item.where === "layer" || item.where === "cut" || item.where === "cut_centre") && !selectedClip) {
    return item.where === "layer"
      ? "Select the clip to apply it to first."
      : "Select the clip before the cut first.";
  }
  return null;
}

// Whether a click sends the item onto the selected clip: items that act on one, and the items
// that work on the person in it.
export function takesTarget(item: Item): boolean {
  return item.where !== "playhead" || item.needs === "person" || item.needs === "face";
}

// The edit command a click sends: the item at the playhead, on the selected clip where it acts on one.
export function addCall(item: Item, playhead: number, selectedClip: string | null): EditCallJson {
  const args: JsonObject = { preset_id: item.id, start: Math.max(0, Math.round(playhead)) };
  if (takesTarget(item) && selectedClip) args.target = selectedClip;
  return { command: "preset_apply", args };
}
