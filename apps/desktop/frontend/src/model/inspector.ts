// The inspector's fields: how each one reads from a clip, in the units a person types (pixels,
// degrees, per cent, seconds), how a typed value is checked, and the edit command it becomes.
import { isObject, type Json, type JsonObject } from "./json.js";

export interface Canvas {
  width: number;
  height: number;
}

// The canvas in pixels, 1080 on its short side, as the program sizes it.
export function canvasOf(aspect: Json | undefined): Canvas {
  const m = typeof aspect === "string" ? /^(\d+):(\d+)$/.exec(aspect) : null;
  const a = m ? Number(m[1]) : 16;
  const b = m ? Number(m[2]) : 9;
  if (!(a > 0 && b > 0)) return { width: 1920, height: 1080 };
  return a >= b
    ? { width: Math.round((1080 * a) / b), height: 1080 }
    : { width: 1080, height: Math.round((1080 * b) / a) };
}

export type Unit = "px-x" | "px-y" | "deg" | "pct" | "raw";

export interface PropertyInfo {
  property: string; // the keyframe property name
  label: string;
  unit: Unit;
  min?: number;
  max?: number;
}

// The placement fields, in panel order; each is also an animatable property.
export const PLACEMENT: readonly PropertyInfo[] = [
  { property: "x", label: "X", unit: "px-x" },
  { property: "y", label: "Y", unit: "px-y" },
  { property: "width", label: "W", unit: "px-x", min: 0 },
  { property: "height", label: "H", unit: "px-y", min: 0 },
  { property: "rotation", label: "Rotation", unit: "deg" },
  { property: "opacity", label: "Opacity", unit: "pct", min: 0, max: 100 },
];

// Properties offered in the keyframe list beyond the placement ones.
export const MORE_PROPERTIES: readonly PropertyInfo[] = [
  { property: "scale", label: "Scale", unit: "pct", min: 0 },
  { property: "blur", label: "Blur", unit: "raw", min: 0 },
  { property: "rotate_x", label: "Rotate X", unit: "deg" },
  { property: "rotate_y", label: "Rotate Y", unit: "deg" },
  { property: "tracking", label: "Tracking", unit: "raw" },
];

export const EASINGS = [
  "linear",
  "ease_in",
  "ease_out",
  "ease_in_out",
  "expo_in",
  "expo_out",
  "expo_in_out",
  "back_in",
  "back_out",
  "elastic_out",
  "bounce_out",
  "spring",
  "hold",
] as const;

export function propertyInfo(property: string): PropertyInfo {
  return (
    [...PLACEMENT, ...MORE_PROPERTIES].find((p) => p.property === property) ?? {
      property,
      label: property.replace(/_/g, " "),
      unit: "raw",
    }
  );
}

// Model value to shown value, and back.
export function toShown(unit: Unit, v: number, canvas: Canvas): number {
  switch (unit) {
    case "px-x":
      return v * canvas.width;
    case "px-y":
      return v * canvas.height;
    case "pct":
      return v * 100;
    default:
      return v;
  }
}

export function fromShown(unit: Unit, v: number, canvas: Canvas): number {
  switch (unit) {
    case "px-x":
      return v / canvas.width;
    case "px-y":
      return v / canvas.height;
    case "pct":
      return v / 100;
    default:
      return v;
  }
}

export function formatNumber(v: number, digits = 2): string {
  if (!Number.isFinite(v)) return "";
  const r = Number(v.toFixed(digits));
  return String(Object.is(r, -0) ? 0 : r);
}

export type Checked = { value: number } | { error: string };

// A typed number: plain decimals (a comma reads as a point), within the field's range.
export function checkNumber(text: string, min?: number, max?: number): Checked {
  const t = text.trim().replace(",", ".");
  if (!/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(t)) return { error: "Enter a number." };
  const v = Number(t);
  if (!Number.isFinite(v)) return { error: "Enter a number." };
  if (min !== undefined && v < min) return { error: `Enter ${formatNumber(min)} or more.` };
  if (max !== undefined && v > max) return { error: `Enter ${formatNumber(max)} or less.` };
  return { value: v };
}

// "#rrggbb" (or "#rgb", "#rrggbbaa"), as the colour fields take.
export function checkColour(text: string): { value: string } | { error: string } {
  const t = text.trim();
  if (/^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(t)) return { value: t.toLowerCase() };
  return { error: "Enter a colour as #rrggbb." };
}

// The label the program gives a new text clip: the first 40 characters of its words.
export function labelFromText(text: string): string {
  return Array.from(text.trim()).slice(0, 40).join("");
}

// A text clip's words changed in the inspector. A label that was made from the old words follows
// the new ones, so the timeline doesn't keep naming the clip by what it no longer says; a label
// the person wrote stays.
export function textChange(clip: JsonObject, text: string): Record<string, unknown> {
  const content = isObject(clip.content) ? clip.content : {};
  const old = typeof content.text === "string" ? content.text : "";
  const label = typeof clip.label === "string" ? clip.label : null;
  const follows = label === null || label === labelFromText(old);
  return {
    clip_ids: [String(clip.id)],
    style: { text },
    ...(follows && labelFromText(text) ? { label: labelFromText(text) } : {}),
  };
}

export function transformOf(clip: JsonObject): Record<string, number> {
  const t = isObject(clip.transform) ? clip.transform : {};
  const n = (k: string, d: number) => (typeof t[k] === "number" ? (t[k] as number) : d);
  return {
    x: n("x", 0),
    y: n("y", 0),
    width: n("width", 1),
    height: n("height", 1),
    rotation: n("rotation", 0),
    opacity: n("opacity", 1),
    rotate_x: n("rotate_x", 0),
    rotate_y: n("rotate_y", 0),
  };
}

export interface Key {
  time: number; // from the clip's start
  value: number;
  easing: Json;
}

export function keysOf(clip: JsonObject, property: string): Key[] {
  const all = Array.isArray(clip.keyframes) ? clip.keyframes : [];
  return all
    .filter((k): k is JsonObject => isObject(k) && k.property === property)
    .map((k) => ({
      time: Number(k.time ?? 0),
      value: Number(k.value ?? 0),
      easing: k.easing ?? "ease_in_out",
    }))
    .sort((a, b) => a.time - b.time);
}

export function animatedProperties(clip: JsonObject): string[] {
  const all = Array.isArray(clip.keyframes) ? clip.keyframes : [];
  const seen = new Set<string>();
  for (const k of all) if (isObject(k) && typeof k.property === "string") seen.add(k.property);
  return [...seen];
}

export function easingName(e: Json): string {
  if (typeof e === "string") return e;
  if (isObject(e)) {
    const [k] = Object.keys(e);
    if (k) return k;
  }
  return "ease_in_out";
}

// The whole key list after one key's time, value or easing changes (a keyframe_set replaces
// them all, so one change is one step). A time that lands on another key is refused.
export function keysWith(keys: Key[], index: number, change: Partial<Key>): Key[] | { error: string } {
  const next = keys.map((k, i) => (i === index ? { ...k, ...change } : k));
  if (change.time !== undefined) {
    if (change.time < 0) return { error: "A key can't be before the clip starts." };
    if (next.some((k, i) => i !== index && k.time === change.time))
      return { error: "There is already a key at that time." };
  }
  return next.sort((a, b) => a.time - b.time);
}

export function secondsToUs(s: number): number {
  return Math.round(s * 1e6);
}

// ---- Outline, shadow, transition and grade sections ----

// The drop shadow of a text or shape: the stored one, or none.
export interface ShadowFields {
  color: string;
  opacity: number; // 0..1
  blur: number; // px at 1080p
  x: number;
  y: number;
}

export const SHADOW_DEFAULT: ShadowFields = { color: "#000000", opacity: 0.5, blur: 20, x: 0, y: 8 };

export function shadowOf(content: JsonObject): ShadowFields | null {
  const s = content.shadow;
  if (!isObject(s)) return null;
  const n = (k: string, d: number) => (typeof s[k] === "number" ? (s[k] as number) : d);
  return {
    color: typeof s.color === "string" ? s.color : SHADOW_DEFAULT.color,
    opacity: n("opacity", 0.5),
    blur: n("blur", 20),
    x: n("x", 0),
    y: n("y", 0),
  };
}

// The whole shadow after one field changes (the style merge takes the object as given).
export function shadowWith(content: JsonObject, change: Partial<ShadowFields>): ShadowFields {
  return { ...(shadowOf(content) ?? SHADOW_DEFAULT), ...change };
}

export const TRANSITION_KINDS = [
  "dissolve",
  "dip_black",
  "dip_white",
  "push_left",
  "push_right",
  "push_up",
  "push_down",
  "slide_left",
  "slide_right",
  "slide_up",
  "slide_down",
  "zoom_in",
  "zoom_out",
  "blur",
  "spin",
  "wipe_right",
  "wipe_left",
  "iris",
  "ink",
  "flash",
  "whip_pan",
  "zoom_blur",
  "film_burn",
  "light_leak",
  "lens_flare",
  "film_erase",
  "neon_burn",
  "scribble",
  "light_scrawl",
  "analog_flash",
  "prism_flare",
  "burnt_edges",
  "cross_burn",
  "grunge_cut",
  "scratch_cut",
  "frame_jump",
  "dust_flicker",
  "film_roll",
  "sprocket_slide",
  "speed_ramp",
] as const;

export const TRANSITION_EASINGS = ["linear", "ease_in", "ease_out", "ease_in_out"] as const;

export interface TransitionFields {
  kind: string;
  duration: number; // µs
  easing: string;
}

export function transitionOf(clip: JsonObject): TransitionFields | null {
  const t = clip.transition_in;
  if (!isObject(t) || typeof t.kind !== "string") return null;
  return {
    kind: t.kind,
    duration: Number(t.duration ?? 0),
    easing: typeof t.easing === "string" ? t.easing : "linear",
  };
}

// The grade's sliders (−100…100; the program checks the range and names the slider).
export const GRADE_SLIDERS: readonly { key: string; label: string }[] = [
  { key: "exposure", label: "Exposure" },
  { key: "brightness", label: "Brightness" },
  { key: "contrast", label: "Contrast" },
  { key: "saturation", label: "Saturation" },
  { key: "vibrance", label: "Vibrance" },
  { key: "warmth", label: "Warmth" },
  { key: "tint", label: "Tint" },
  { key: "highlights", label: "Highlights" },
  { key: "shadows", label: "Shadows" },
];

export const LOOKS = [
  "none",
  "cinematic",
  "vibrant",
  "cool",
  "fade",
  "soft",
  "night",
  "warm",
  "crisp",
  "mono",
  "teal-orange",
  "bleach",
  "golden",
  "film",
  "noir",
  "vintage",
  "punchy",
  "moody",
  "pastel",
  "sunset",
  "arctic",
  "matte",
  "neon",
  "sepia",
] as const;

export function gradeOf(clip: JsonObject): JsonObject {
  return isObject(clip.grade) ? clip.grade : {};
}

// The whole grade after one value changes: clip_modify replaces the clip's grade, so the
// other values go with it. "none" as the look is the same as no look.
export function gradeWith(grade: JsonObject, key: string, value: Json): JsonObject {
  const next: JsonObject = { ...grade, [key]: value };
  if (key === "look" && (value === "none" || value === null)) delete next.look;
  if (key === "lut" && value === null) delete next.lut;
  return next;
}

export function gradeIsNeutral(grade: JsonObject): boolean {
  return Object.entries(grade).every(([k, v]) =>
    k === "look" ? v === "none" || v === null : v === 0 || v === null,
  );
}
