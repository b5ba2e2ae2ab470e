// The settings the settings window shows. A stored value of the wrong JSON type counts as
// missing, as it does for the program's own readers.
import type { Json, JsonObject } from "./json.js";

export type SettingKind =
  { type: "boolean" } | { type: "choice"; options: { value: string; label: string }[] } | { type: "folder" };

export interface SettingDef {
  key: string;
  label: string;
  help: string;
  kind: SettingKind;
  fallback: Json;
}

export interface SettingGroup {
  title: string;
  // A sentence under the group's title about what the group's work keeps.
  note?: string;
  settings: SettingDef[];
}

// What a recording keeps of the keyboard: the chips a recording shows, never what is typed.
export const KEY_CAPTURE_NOTE =
  "While a recording runs, only key chips are logged: modifiers, named keys such as Enter or Tab, and " +
  "shortcuts such as Ctrl+C. Letters, digits and everything typed into password fields, terminals and " +
  "other programs' text are never written down.";

export const SETTING_GROUPS: SettingGroup[] = [
  {
    title: "General",
    settings: [
      {
        key: "general.onLaunch",
        label: "On launch",
        help: "What the window shows when Quillmont starts.",
        kind: {
          type: "choice",
          options: [
            { value: "library", label: "Projects library" },
            { value: "last-project", label: "Last project" },
          ],
        },
        fallback: "library",
      },
      {
        key: "general.autosave",
        label: "Save automatically",
        help: "Write the project to disk shortly after each edit.",
        kind: { type: "boolean" },
        fallback: true,
      },
      {
        key: "general.projectsFolder",
        label: "Projects folder",
        help: "Where new projects are stored. An absolute path.",
        kind: { type: "folder" },
        fallback: null,
      },
    ],
  },
  {
    title: "Editor",
    settings: [
      {
        key: "editor.hwDecode",
        label: "Hardware video decoding",
        help: "Decode video on the graphics card where it can.",
        kind: { type: "boolean" },
        fallback: true,
      },
    ],
  },
  {
    title: "Recording",
    note: KEY_CAPTURE_NOTE,
    settings: [
      {
        key: "recording.clickSounds",
        label: "Click sounds",
        help: "Add a soft click where the pointer clicks in a recording.",
        kind: { type: "boolean" },
        fallback: true,
      },
      {
        key: "recording.typingSounds",
        label: "Typing sounds",
        help: "Add key sounds where keys were pressed, from the logged key chips.",
        kind: { type: "boolean" },
        fallback: false,
      },
    ],
  },
  {
    title: "Export",
    settings: [
      {
        key: "export.folder",
        label: "Export folder",
        help: "Where exports, stills and caption files are written. An absolute path.",
        kind: { type: "folder" },
        fallback: null,
      },
    ],
  },
  {
    title: "Updates",
    settings: [
      {
        key: "about.autoUpdate",
        label: "Check for updates",
        help: "Look for new releases in the background.",
        kind: { type: "boolean" },
        fallback: true,
      },
      {
        key: "about.installOnQuit",
        label: "Install updates on quit",
        help: "A downloaded update is installed when Quillmont closes.",
        kind: { type: "boolean" },
        fallback: true,
      },
      {
        key: "about.channel",
        label: "Update channel",
        help: "Beta releases come earlier and may be rough.",
        kind: {
          type: "choice",
          options: [
            { value: "stable", label: "Stable" },
            { value: "beta", label: "Beta" },
          ],
        },
        fallback: "stable",
      },
    ],
  },
];

export function settingValue(all: JsonObject, def: SettingDef): Json {
  const v = all[def.key];
  switch (def.kind.type) {
    case "boolean":
      return typeof v === "boolean" ? v : def.fallback;
    case "choice":
      // The program treats any text other than its special values as the default.
      if (typeof v !== "string") return def.fallback;
      return def.kind.options.some((o) => o.value === v) ? v : def.fallback;
    case "folder":
      return typeof v === "string" ? v : def.fallback;
  }
}

// The value to send for what the person entered, or the reason it can't be stored.
export function checkSetting(def: SettingDef, input: Json): { value: Json } | { error: string } {
  switch (def.kind.type) {
    case "boolean":
      return typeof input === "boolean" ? { value: input } : { error: `${def.label}: choose on or off.` };
    case "choice": {
      const ok = def.kind.options.some((o) => o.value === input);
      return ok ? { value: input } : { error: `${def.label}: choose one of the listed options.` };
    }
    case "folder": {
      const s = typeof input === "string" ? input.trim() : "";
      if (!s) return { error: `${def.label}: enter a folder.` };
      if (!s.startsWith("/")) return { error: `${def.label}: use an absolute path, starting with "/".` };
      return { value: s };
    }
  }
}
