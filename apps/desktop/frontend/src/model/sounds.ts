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
