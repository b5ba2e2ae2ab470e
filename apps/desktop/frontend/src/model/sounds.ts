// The built-in sounds as the program lists them, and what the Sound panel shows of them and of
// the tools' answers.
import { isObject } from "./json.js";

export interface BuiltinSound {
  id: string;
  label: string;
  group: string;
  seconds: number;
  peaks: number[];
}

// Entries without an id or a length are left out; peaks are kept only when they are bytes.
export function readSounds(list: unknown): BuiltinSound[] {
  if (!Array.isArray(list)) return [];
  const out: BuiltinSound[] = [];
  for (const e of list) {
    if (
      !isObject(e) ||
      typeof e.id !== "string" ||
      !e.id ||
      typeof e.seconds !== "number" ||
      !(e.seconds >= 0)
    )
      continue;
    const peaks =
      Array.isArray(e.peaks) && e.peaks.every((p) => typeof p === "number" && p >= 0 && p <= 255)
        ? (e.peaks as number[])
        : [];
    out.push({
      id: e.id,
      label: typeof e.label === "string" && e.label ? e.label : e.id,
      group: typeof e.group === "string" && e.group ? e.group : "ui",
      seconds: e.seconds,
      peaks,
    });
  }
  return out;
}

// The groups in the order the list first names them.
export function groupsOf(list: BuiltinSound[]): string[] {
  return [...new Set(list.map((s) => s.group))];
}

// Every word of the query in the label, id or group (any case); a group narrows it further.
export function soundsMatching(list: BuiltinSound[], query: string, group: string | null): BuiltinSound[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  return list.filter((s) => {
    if (group !== null && s.group !== group) return false;
    const hay = `${s.label} ${s.id.replace(/_/g, " ")} ${s.group}`.toLowerCase();
    return words.every((w) => hay.includes(w));
  });
}

// "0.35 s" under a second, "1.2 s" under a minute, else "1:05".
export function soundTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return "";
  if (seconds < 1) return `${seconds.toFixed(2)} s`;
  if (seconds < 60) return `${seconds.toFixed(1)} s`;
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// What a tool's answer has to say to the person: its note or message, else null (the caller's
// own words for a plain success). A count of things added is said with `noun`.
export function toolNote(answer: unknown, noun = "item"): string | null {
  if (typeof answer === "string" && answer.trim()) return answer.trim();
  if (!isObject(answer)) return null;
  for (const key of ["note", "message", "summary"]) {
    const v = answer[key];
    if (typeof v === "string" && v.trim()) return v.trim();
  }
  if (typeof answer.added === "number")
    return `Added ${answer.added} ${noun}${answer.added === 1 ? "" : "s"}.`;
  return null;
}

// A strength as the zoom takes it: 1–4 times, or the refusal's words.
export function checkStrength(text: string): { value: number } | { error: string } {
  const v = Number(text.trim());
  if (!text.trim() || !Number.isFinite(v)) return { error: "Enter a number." };
  if (v < 1) return { error: "Enter 1 or more." };
  if (v > 4) return { error: "Enter 4 or less." };
  return { value: v };
}

// A built-in music track or loop, as the Music list shows it.
export interface BuiltinMusic {
  id: string;
  title: string;
  kind: "track" | "loop";
  moods: string[];
  energy: number;
  seconds: number;
  bpm: number;
}

// The catalogue's tracks and loops (its recorded sounds are the effects' list); entries without
// an id or a length are left out.
export function readMusic(list: unknown): BuiltinMusic[] {
  if (!Array.isArray(list)) return [];
  const out: BuiltinMusic[] = [];
  for (const e of list) {
    if (!isObject(e) || typeof e.id !== "string" || !e.id || (e.kind !== "track" && e.kind !== "loop"))
      continue;
    if (typeof e.seconds !== "number" || !(e.seconds > 0)) continue;
    const moods = Array.isArray(e.moods)
      ? e.moods.filter((m): m is string => typeof m === "string" && m !== "")
      : [];
    out.push({
      id: e.id,
      title: typeof e.title === "string" && e.title ? e.title : e.id,
      kind: e.kind,
      moods,
      energy: typeof e.energy === "number" ? e.energy : 0,
      seconds: e.seconds,
      bpm: typeof e.bpm === "number" && e.bpm > 0 ? e.bpm : 0,
    });
  }
  return out;
}

// The moods the list names, the most common first (ties in the order of first mention).
export function moodsOf(list: BuiltinMusic[]): string[] {
  const count = new Map<string, number>();
  for (const m of list) for (const mood of m.moods) count.set(mood, (count.get(mood) ?? 0) + 1);
  return [...count.entries()].sort((a, b) => b[1] - a[1]).map(([mood]) => mood);
}

// Every word of the query in the title, a mood or the kind (any case); a mood narrows it further.
export function musicMatching(list: BuiltinMusic[], query: string, mood: string | null): BuiltinMusic[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  return list.filter((m) => {
    if (mood !== null && !m.moods.includes(mood)) return false;
    const hay = `${m.title} ${m.moods.join(" ")} ${m.kind}`.toLowerCase();
    return words.every((w) => hay.includes(w));
  });
}
