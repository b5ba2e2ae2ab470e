// The inspector of the selected clip: timing, placement, text, outline and shadow, shape,
// transition and fades, grade and look, and keyframes. A field
// sends its edit when it is committed (Enter, leaving it, or picking a value); a value the
// page or the program refuses shows that refusal under the field and leaves the project as is.
import { useSignal } from "@preact/signals";
import type { ComponentChildren } from "preact";
import { useEffect } from "preact/hooks";
import {
  animatedProperties,
  type Canvas,
  canvasOf,
  checkColour,
  checkNumber,
  EASINGS,
  easingName,
  formatNumber,
  fromShown,
  type Key,
  keysOf,
  keysWith,
  MORE_PROPERTIES,
  PLACEMENT,
  propertyInfo,
  secondsToUs,
  textChange,
  toShown,
  transformOf,
} from "../model/inspector.js";
import {
  GRADE_SLIDERS,
  gradeIsNeutral,
  gradeOf,
  gradeWith,
  LOOKS,
  shadowOf,
  shadowWith,
  TRANSITION_EASINGS,
  TRANSITION_KINDS,
  transitionOf,
} from "../model/inspector.js";
import { isObject, type Json, type JsonObject } from "../model/json.js";
import { clipName, formatTime, kindName, trackName } from "../model/timeline.js";
import { ClipEffectsSection } from "./clip-effects-list.js";
import { invoke } from "../bridge.js";
import type { EditCommandName } from "../gen.js";
import { errorText } from "../model/errors.js";
import { attemptShell, editReporting, jsonEditCall, project, showError } from "../store.js";
import { inspected, playhead, selection } from "./editor-state.js";

type Send = (
  command: EditCommandName,
  args: Record<string, unknown>,
  merge?: string,
) => Promise<string | null>;

// One edit command; answers the refusal's own text, or null when it was applied.
const send: Send = async (command, args, merge) => {
  const r = await editReporting("command_execute", {
    call: jsonEditCall({ command, args }),
    merge: merge ?? null,
  });
  return "error" in r ? r.error : null;
};

export function Inspector() {
  const clip = inspected.value;
  const count = selection.value.size;
  if (!clip) {
    return (
      <aside class="inspector" data-testid="inspector">
        <div class="insp-empty muted small" data-testid="inspector-empty">
          {count > 1
            ? `${count} clips selected. Select one clip to see its properties.`
            : "Select a clip on the timeline to see its properties."}
        </div>
      </aside>
    );
  }
  const canvas = canvasOf(project.value?.aspect);
  const content = isObject(clip.content) ? clip.content : null;
  const id = String(clip.id);
  return (
    <aside class="inspector" data-testid="inspector" data-clip-id={id} key={id}>
      <div class="insp-head">
        <div class="insp-title" data-testid="inspector-title">
          {clipName(clip, project.value)}
        </div>
        <div class="muted small" data-testid="inspector-kind">
          {kindName(String(clip.kind ?? ""))} · {trackName(String(clip.track))}
        </div>
      </div>
      <TimingSection clip={clip} />
      {AUDIO_KINDS.has(String(clip.kind)) && <SoundTrackSection clip={clip} />}
      <PlacementSection clip={clip} canvas={canvas} />
      {content?.type === "text" && <TextSection clip={clip} content={content} />}
      {content?.type === "shape" && <ShapeSection clip={clip} content={content} />}
      {content?.type === "text" && <OutlineSection clip={clip} content={content} />}
      {(content?.type === "text" || content?.type === "shape") && (
        <ShadowSection clip={clip} content={content} />
      )}
      {!AUDIO_KINDS.has(String(clip.kind)) && <TransitionSection clip={clip} />}
      {!AUDIO_KINDS.has(String(clip.kind)) && <GradeSection clip={clip} />}
      <ClipEffectsSection clip={clip} />
      <KeyframeSection clip={clip} canvas={canvas} />
    </aside>
  );
}

const SOUND_TRACK_CHOICES: [string, string][] = [
  ["microphone", "Voice (microphone)"],
  ["music", "Music"],
  ["sound_effects", "Sound effects"],
  ["system_audio", "System sound"],
];

const AUDIO_KINDS = new Set([
  "microphone_audio",
  "system_audio",
  "music",
  "sound_effect",
  "interaction_sound",
]);

// Which track a sound plays on: a voice on the microphone track gets the voice's chain and
// ducks the music under it; music and sound effects have their own. One move of the clip.
function SoundTrackSection({ clip }: { clip: JsonObject }) {
  const track = String(clip.track);
  const id = String(clip.id);
  return (
    <Section title="Sound">
      <label class="field">
        <span class="field-label">Track</span>
        <select
          data-testid="insp-sound-track"
          value={track}
          onChange={async (e) => {
            const why = await send("clip_move", {
              clip_ids: [id],
              track: (e.target as HTMLSelectElement).value,
            });
            if (why) showError(why);
          }}
        >
          {SOUND_TRACK_CHOICES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
          {!SOUND_TRACK_CHOICES.some(([v]) => v === track) && (
            <option value={track}>{trackName(track)}</option>
          )}
        </select>
      </label>
    </Section>
  );
}

function Section({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <section class="insp-section">
      <h3>{title}</h3>
      {children}
    </section>
  );
}

// A number field: shows the value, checks what is typed, and commits on Enter or blur.
function NumberField({
  label,
  value,
  unit,
  min,
  max,
  commit,
  testid,
  digits = 2,
}: {
  label: string;
  value: number;
  unit?: string;
  min?: number;
  max?: number;
  digits?: number;
  commit: (v: number) => Promise<string | null>;
  testid: string;
}) {
  const text = useSignal(formatNumber(value, digits));
  const error = useSignal<string | null>(null);
  const editing = useSignal(false);
  useEffect(() => {
    if (!editing.value) text.value = formatNumber(value, digits);
  }, [value]);
  const done = async () => {
    editing.value = false;
    if (text.value.trim() === formatNumber(value, digits)) {
      error.value = null;
      return;
    }
    const c = checkNumber(text.value, min, max);
    if ("error" in c) {
      error.value = c.error;
      return;
    }
    error.value = await commit(c.value);
    if (error.value === null) text.value = formatNumber(c.value, digits);
  };
  return (
    <label class={`field ${error.value ? "bad" : ""}`}>
      <span class="field-label">{label}</span>
      <span class="field-input">
        <input
          value={text.value}
          inputMode="decimal"
          data-testid={testid}
          spellcheck={false}
          onFocus={() => (editing.value = true)}
          onInput={(e) => (text.value = (e.target as HTMLInputElement).value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") (e.target as HTMLInputElement).blur();
            if (e.key === "Escape") {
              text.value = formatNumber(value, digits);
              error.value = null;
              (e.target as HTMLInputElement).blur();
            }
          }}
          onBlur={() => void done()}
        />
        {unit && <span class="unit">{unit}</span>}
      </span>
      {error.value && (
        <span class="field-error" data-testid={`${testid}-error`}>
          {error.value}
        </span>
      )}
    </label>
  );
}

function ColourField({
  label,
  value,
  commit,
  testid,
}: {
  label: string;
  value: string;
  commit: (v: string) => Promise<string | null>;
  testid: string;
}) {
  const text = useSignal(value);
  const error = useSignal<string | null>(null);
  useEffect(() => {
    text.value = value;
  }, [value]);
  const apply = async (t: string) => {
    const c = checkColour(t);
    if ("error" in c) {
      error.value = c.error;
      return;
    }
    if (c.value === value.toLowerCase()) return;
    error.value = await commit(c.value);
  };
  const swatch = /^#[0-9a-f]{6}$/i.test(value) ? value : "#ffffff";
  return (
    <label class={`field ${error.value ? "bad" : ""}`}>
      <span class="field-label">{label}</span>
      <span class="field-input colour">
        <input
          type="color"
          value={swatch}
          data-testid={`${testid}-picker`}
          aria-label={`${label} picker`}
          onChange={(e) => void apply((e.target as HTMLInputElement).value)}
        />
        <input
          value={text.value}
          data-testid={testid}
          spellcheck={false}
          onInput={(e) => (text.value = (e.target as HTMLInputElement).value)}
          onKeyDown={(e) => e.key === "Enter" && (e.target as HTMLInputElement).blur()}
          onBlur={() => void apply(text.value)}
        />
      </span>
      {error.value && (
        <span class="field-error" data-testid={`${testid}-error`}>
          {error.value}
        </span>
      )}
    </label>
  );
}

function TimingSection({ clip }: { clip: JsonObject }) {
  const id = String(clip.id);
  const start = Number(clip.start ?? 0);
  const duration = Number(clip.duration ?? 0);
  return (
    <Section title="Timing">
      <div class="field-row">
        <NumberField
          label="Start"
          unit="s"
          value={start / 1e6}
          min={0}
          digits={3}
          testid="insp-start"
          commit={(v) => send("clip_move", { clip_ids: [id], to: secondsToUs(v) })}
        />
        <NumberField
          label="Length"
          unit="s"
          value={duration / 1e6}
          min={0.001}
          digits={3}
          testid="insp-duration"
          commit={(v) => send("clip_trim", { clip_id: id, edge: "end", to: start + secondsToUs(v) })}
        />
      </div>
      <div class="muted small tabular">Ends at {formatTime(start + duration)}</div>
    </Section>
  );
}

function PlacementSection({ clip, canvas }: { clip: JsonObject; canvas: Canvas }) {
  const id = String(clip.id);
  const t = transformOf(clip);
  const units: Record<string, string> = { "px-x": "px", "px-y": "px", deg: "°", pct: "%", raw: "" };
  return (
    <Section title="Placement">
      <div class="field-grid">
        {PLACEMENT.map((p) => (
          <NumberField
            key={p.property}
            label={p.label}
            unit={units[p.unit]}
            testid={`insp-${p.property}`}
            value={toShown(p.unit, t[p.property], canvas)}
            min={p.min}
            max={p.max}
            digits={p.unit === "pct" ? 1 : 2}
            commit={(v) =>
              send("clip_modify", { clip_ids: [id], [p.property]: fromShown(p.unit, v, canvas) })
            }
          />
        ))}
      </div>
    </Section>
  );
}

function TextSection({ clip, content }: { clip: JsonObject; content: JsonObject }) {
  const id = String(clip.id);
  const text = useSignal(String(content.text ?? ""));
  const textError = useSignal<string | null>(null);
  const fontError = useSignal<string | null>(null);
  useEffect(() => {
    text.value = String(content.text ?? "");
  }, [content.text]);
  const style = (fields: Record<string, unknown>) => send("clip_modify", { clip_ids: [id], style: fields });
  const align = String(content.align ?? "center");
  return (
    <Section title="Text">
      <label class={`field wide ${textError.value ? "bad" : ""}`}>
        <span class="field-label">Content</span>
        <textarea
          rows={2}
          value={text.value}
          data-testid="insp-text"
          spellcheck={false}
          onInput={(e) => (text.value = (e.target as HTMLTextAreaElement).value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey) {
              e.preventDefault();
              (e.target as HTMLTextAreaElement).blur();
            }
          }}
          onBlur={async () => {
            if (text.value === String(content.text ?? "")) return;
            textError.value = await send("clip_modify", textChange(clip, text.value));
          }}
        />
        {textError.value && (
          <span class="field-error" data-testid="insp-text-error">
            {textError.value}
          </span>
        )}
      </label>
      <label class={`field wide ${fontError.value ? "bad" : ""}`}>
        <span class="field-label">Font</span>
        <input
          value={String(content.font ?? "")}
          placeholder={String(project.value?.default_font ?? "Project font")}
          data-testid="insp-font"
          spellcheck={false}
          onKeyDown={(e) => e.key === "Enter" && (e.target as HTMLInputElement).blur()}
          onBlur={async (e) => {
            const v = (e.target as HTMLInputElement).value.trim();
            if (v === String(content.font ?? "")) return;
            fontError.value = await style({ font: v === "" ? null : v });
          }}
        />
        {fontError.value && (
          <span class="field-error" data-testid="insp-font-error">
            {fontError.value}
          </span>
        )}
      </label>
      <div class="field-row">
        <NumberField
          label="Size"
          unit="px"
          value={Number(content.size ?? 0)}
          min={1}
          max={2000}
          testid="insp-size"
          commit={(v) => style({ size: v })}
        />
        <ColourField
          label="Colour"
          value={String(content.color ?? "#ffffff")}
          testid="insp-color"
          commit={(v) => style({ color: v })}
        />
      </div>
      <div class="field">
        <span class="field-label">Align</span>
        <div class="seg" role="group" aria-label="Alignment">
          {(["left", "center", "right"] as const).map((a) => (
            <button
              key={a}
              class={align === a ? "on" : ""}
              data-testid={`insp-align-${a}`}
              title={a === "center" ? "Centre" : a[0].toUpperCase() + a.slice(1)}
              onClick={() => align !== a && void style({ align: a })}
            >
              {a === "left" ? "⇤" : a === "center" ? "↔" : "⇥"}
            </button>
          ))}
        </div>
      </div>
    </Section>
  );
}

function ShapeSection({ clip, content }: { clip: JsonObject; content: JsonObject }) {
  const id = String(clip.id);
  const style = (fields: Record<string, unknown>) => send("clip_modify", { clip_ids: [id], style: fields });
  return (
    <Section title="Shape">
      <div class="field-row">
        <ColourField
          label="Fill"
          value={typeof content.fill === "string" ? content.fill : ""}
          testid="insp-fill"
          commit={(v) => style({ fill: v })}
        />
        <ColourField
          label="Stroke"
          value={typeof content.stroke === "string" ? content.stroke : ""}
          testid="insp-stroke"
          commit={(v) => style({ stroke: v })}
        />
      </div>
      <NumberField
        label="Stroke width"
        unit="px"
        value={Number(content.stroke_width ?? 0)}
        min={0}
        max={500}
        testid="insp-stroke-width"
        commit={(v) => style({ stroke_width: v })}
      />
    </Section>
  );
}

function KeyframeSection({ clip, canvas }: { clip: JsonObject; canvas: Canvas }) {
  const id = String(clip.id);
  const animated = animatedProperties(clip);
  const chosen = useSignal(animated[0] ?? "opacity");
  const error = useSignal<string | null>(null);
  const info = propertyInfo(chosen.value);
  const keys = keysOf(clip, chosen.value);
  const start = Number(clip.start ?? 0);
  const duration = Number(clip.duration ?? 0);
  const local = Math.min(Math.max(0, playhead.value - start), duration);
  const t = transformOf(clip);
  const current = chosen.value in t ? t[chosen.value] : info.unit === "pct" ? 1 : 0;
  const all = [...PLACEMENT, ...MORE_PROPERTIES].map((p) => p.property);
  for (const a of animated) if (!all.includes(a)) all.push(a);

  const setAll = async (next: Key[]) => {
    error.value = await send("keyframe_set", {
      clip_ids: [id],
      property: chosen.value,
      keys: next.map((k) => ({ time: k.time, value: k.value, easing: k.easing })),
    });
  };
  const change = async (i: number, c: Partial<Key>) => {
    const next = keysWith(keys, i, c);
    if ("error" in next) return next.error;
    const r = await send("keyframe_set", {
      clip_ids: [id],
      property: chosen.value,
      keys: next.map((k) => ({ time: k.time, value: k.value, easing: k.easing })),
    });
    return r;
  };
  const add = async () => {
    error.value = await send("keyframe_add", {
      clip_id: id,
      property: chosen.value,
      time: local,
      value: keys.length ? valueAt(keys, local) : current,
    });
  };
  return (
    <Section title="Keyframes">
      <div class="kf-top">
        <select
          value={chosen.value}
          data-testid="kf-property"
          aria-label="Property"
          onChange={(e) => {
            chosen.value = (e.target as HTMLSelectElement).value;
            error.value = null;
          }}
        >
          {all.map((p) => (
            <option key={p} value={p}>
              {propertyInfo(p).label}
              {animated.includes(p) ? " ◆" : ""}
            </option>
          ))}
        </select>
        <button
          class="small secondary"
          data-testid="kf-add"
          onClick={() => void add()}
          title="Add a key at the playhead with the value there"
        >
          ◆ Add at {formatTime(start + local)}
        </button>
      </div>
      <KeyStrip keys={keys} duration={duration} local={local} />
      {keys.length === 0 && <div class="muted small">Not animated. Add a key at the playhead to start.</div>}
      <div class="kf-list">
        {keys.map((k, i) => (
          <div class="kf-row" key={`${chosen.value}-${k.time}`} data-testid="kf-row">
            {/* On the project's clock, like the playhead and the clip's start; stored from the clip's start. */}
            <NumberField
              label="At"
              unit="s"
              digits={3}
              value={(start + k.time) / 1e6}
              min={start / 1e6}
              testid={`kf-time-${i}`}
              commit={(v) => change(i, { time: secondsToUs(v) - start })}
            />
            <NumberField
              label="Value"
              value={toShown(info.unit, k.value, canvas)}
              min={info.min}
              max={info.max}
              testid={`kf-value-${i}`}
              commit={(v) => change(i, { value: fromShown(info.unit, v, canvas) })}
            />
            <label class="field">
              <span class="field-label">Easing</span>
              <select
                value={easingName(k.easing)}
                data-testid={`kf-easing-${i}`}
                onChange={async (e) => {
                  error.value = await change(i, { easing: (e.target as HTMLSelectElement).value });
                }}
              >
                {EASINGS.map((n) => (
                  <option key={n} value={n}>
                    {n.replace(/_/g, " ")}
                  </option>
                ))}
              </select>
            </label>
            <button
              class="ghost small kf-remove"
              title="Remove this key"
              data-testid={`kf-remove-${i}`}
              onClick={() => void setAll(keys.filter((_, j) => j !== i))}
            >
              ✕
            </button>
          </div>
        ))}
      </div>
      {error.value && (
        <div class="field-error" data-testid="kf-error">
          {error.value}
        </div>
      )}
    </Section>
  );
}

// Keys as diamonds along the clip's length, with the playhead.
function KeyStrip({ keys, duration, local }: { keys: Key[]; duration: number; local: number }) {
  const pos = (t: number) => `${duration > 0 ? Math.min(100, Math.max(0, (t / duration) * 100)) : 0}%`;
  return (
    <div class="kf-strip" aria-hidden="true">
      {keys.map((k) => (
        <span key={k.time} class="kf-diamond" style={{ left: pos(k.time) }} />
      ))}
      <span class="kf-head" style={{ left: pos(local) }} />
    </div>
  );
}

// A straight reading between keys, enough for a new key's starting value.
function valueAt(keys: Key[], t: number): number {
  if (t <= keys[0].time) return keys[0].value;
  for (let i = 1; i < keys.length; i++) {
    if (t <= keys[i].time) {
      const a = keys[i - 1],
        b = keys[i];
      return a.value + ((b.value - a.value) * (t - a.time)) / Math.max(1, b.time - a.time);
    }
  }
  return keys[keys.length - 1].value;
}

// A pick from a fixed list, sent at once; a refusal shows under it.
function SelectField({
  label,
  value,
  options,
  commit,
  testid,
  names,
}: {
  label: string;
  value: string;
  options: readonly string[];
  testid: string;
  commit: (v: string) => Promise<string | null>;
  names?: Record<string, string>;
}) {
  const error = useSignal<string | null>(null);
  return (
    <label class={`field ${error.value ? "bad" : ""}`}>
      <span class="field-label">{label}</span>
      <select
        value={value}
        data-testid={testid}
        onChange={async (e) => {
          const el = e.target as HTMLSelectElement;
          const v = el.value;
          if (v === value) return;
          error.value = await commit(v);
          if (error.value !== null) el.value = value; // refused: show what the clip still has
        }}
      >
        {options.map((o) => (
          <option key={o} value={o}>
            {names?.[o] ?? o.replace(/[_-]/g, " ")}
          </option>
        ))}
      </select>
      {error.value && (
        <span class="field-error" data-testid={`${testid}-error`}>
          {error.value}
        </span>
      )}
    </label>
  );
}

const styleOf = (id: string) => (fields: Record<string, unknown>) =>
  send("clip_modify", { clip_ids: [id], style: fields });

// The text's outline: its colour and width; a width of 0 shows none.
function OutlineSection({ clip, content }: { clip: JsonObject; content: JsonObject }) {
  const style = styleOf(String(clip.id));
  const width = Number(content.stroke_width ?? 0);
  const colour = typeof content.stroke === "string" ? content.stroke : "";
  return (
    <Section title="Outline">
      <div class="field-row">
        <ColourField
          label="Colour"
          value={colour}
          testid="insp-outline-color"
          commit={(v) => style(width > 0 ? { stroke: v } : { stroke: v, stroke_width: 4 })}
        />
        <NumberField
          label="Width"
          unit="px"
          value={width}
          min={0}
          max={200}
          testid="insp-outline-width"
          commit={(v) =>
            style(v > 0 && !colour ? { stroke: "#000000", stroke_width: v } : { stroke_width: v })
          }
        />
      </div>
    </Section>
  );
}

// The drop shadow of a text or shape, off until a value is given.
function ShadowSection({ clip, content }: { clip: JsonObject; content: JsonObject }) {
  const style = styleOf(String(clip.id));
  const shadow = shadowOf(content);
  const set = (change: Parameters<typeof shadowWith>[1]) => style({ shadow: shadowWith(content, change) });
  return (
    <Section title="Shadow">
      <label class="field check">
        <input
          type="checkbox"
          checked={shadow !== null}
          data-testid="insp-shadow-on"
          onChange={(e) => void ((e.target as HTMLInputElement).checked ? set({}) : style({ shadow: null }))}
        />
        <span>Drop shadow</span>
      </label>
      {shadow && (
        <>
          <div class="field-row">
            <ColourField
              label="Colour"
              value={shadow.color}
              testid="insp-shadow-color"
              commit={(v) => set({ color: v })}
            />
            <NumberField
              label="Opacity"
              unit="%"
              value={shadow.opacity * 100}
              min={0}
              max={100}
              digits={1}
              testid="insp-shadow-opacity"
              commit={(v) => set({ opacity: v / 100 })}
            />
          </div>
          <div class="field-row">
            <NumberField
              label="Blur"
              unit="px"
              value={shadow.blur}
              min={0}
              max={500}
              testid="insp-shadow-blur"
              commit={(v) => set({ blur: v })}
            />
            <NumberField
              label="X"
              unit="px"
              value={shadow.x}
              min={-2000}
              max={2000}
              testid="insp-shadow-x"
              commit={(v) => set({ x: v })}
            />
            <NumberField
              label="Y"
              unit="px"
              value={shadow.y}
              min={-2000}
              max={2000}
              testid="insp-shadow-y"
              commit={(v) => set({ y: v })}
            />
          </div>
        </>
      )}
    </Section>
  );
}

// Transitions go between video clips (recordings and B-roll).
const TRANSITION_TRACKS = new Set(["screen", "broll"]);

// The transition into the clip, where it can have one, and its fades in and out.
function TransitionSection({ clip }: { clip: JsonObject }) {
  const id = String(clip.id);
  const t = transitionOf(clip);
  const can = TRANSITION_TRACKS.has(String(clip.track));
  const transition = (fields: Record<string, unknown>) =>
    send("clip_set_transition", { clip_id: id, ...fields });
  const fades = (fields: Record<string, unknown>) => send("clip_set_fades", { clip_ids: [id], ...fields });
  return (
    <Section title={can ? "Transition" : "Fades"}>
      {can && (
        <div class="field-row">
          <SelectField
            label="In"
            value={t?.kind ?? "none"}
            options={["none", ...TRANSITION_KINDS]}
            testid="insp-transition"
            names={{ none: "None", dip_black: "dip to black", dip_white: "dip to white" }}
            commit={(v) => transition(v === "none" ? {} : { kind: v })}
          />
          {t && (
            <SelectField
              label="Easing"
              value={t.easing}
              options={TRANSITION_EASINGS}
              testid="insp-transition-easing"
              commit={(v) => transition({ easing: v })}
            />
          )}
        </div>
      )}
      {t && (
        <NumberField
          label="Length"
          unit="s"
          value={t.duration / 1e6}
          min={0.01}
          digits={3}
          testid="insp-transition-duration"
          commit={(v) => transition({ duration: secondsToUs(v) })}
        />
      )}
      <div class="field-row">
        <NumberField
          label="Fade in"
          unit="s"
          value={Number(clip.fade_in ?? 0) / 1e6}
          min={0}
          digits={3}
          testid="insp-fade-in"
          commit={(v) => fades({ fade_in: secondsToUs(v) })}
        />
        <NumberField
          label="Fade out"
          unit="s"
          value={Number(clip.fade_out ?? 0) / 1e6}
          min={0}
          digits={3}
          testid="insp-fade-out"
          commit={(v) => fades({ fade_out: secondsToUs(v) })}
        />
      </div>
    </Section>
  );
}

// A .cube file put into the project package and onto the inspected clip's grade (the rest of
// the grade kept); the refusal's words, or null.
export async function importLut(path: string): Promise<string | null> {
  const clip = inspected.value;
  if (!clip) return "Select a clip first.";
  let ref: unknown;
  try {
    ref = await invoke("lut_import", { path });
  } catch (e) {
    return errorText(e);
  }
  return send("clip_modify", {
    clip_ids: [String(clip.id)],
    // lut_import answers free-form JSON: the package's LUT entry as the program wrote it.
    grade: gradeWith(gradeOf(clip), "lut", ref as Json),
  });
}

// The colour grade: a look, a LUT and the sliders on top. The sliders' range is the program's
// to check, so a refused value shows its own words.
function GradeSection({ clip }: { clip: JsonObject }) {
  const id = String(clip.id);
  const grade = gradeOf(clip);
  const lut = isObject(grade.lut) ? grade.lut : null;
  const lutError = useSignal<string | null>(null);
  const set = (key: string, value: Json) =>
    send("clip_modify", { clip_ids: [id], grade: gradeWith(grade, key, value) });
  const chooseLut = async () => {
    const picked = await attemptShell("shell_dialog_open", {
      title: "Choose a LUT (.cube)",
      multiple: false,
    });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (typeof path === "string" && path) lutError.value = await importLut(path);
  };
  return (
    <Section title="Colour">
      <SelectField
        label="Look"
        value={typeof grade.look === "string" ? grade.look : "none"}
        options={LOOKS}
        testid="insp-look"
        names={{ none: "None" }}
        commit={(v) => set("look", v)}
      />
      <div class={`field ${lutError.value ? "bad" : ""}`}>
        <span class="field-label">LUT</span>
        <span class="insp-lut">
          <span class="insp-lut-name" data-testid="insp-lut-name" title={lut ? String(lut.path) : ""}>
            {lut ? String(lut.name) : "None"}
          </span>
          <button class="small secondary" data-testid="insp-lut-choose" onClick={() => void chooseLut()}>
            Choose…
          </button>
          {lut && (
            <button
              class="small ghost"
              data-testid="insp-lut-remove"
              title="Take the LUT off"
              onClick={() => void set("lut", null).then((e) => (lutError.value = e))}
            >
              ✕
            </button>
          )}
        </span>
        {lutError.value && (
          <span class="field-error" data-testid="insp-lut-error">
            {lutError.value}
          </span>
        )}
      </div>
      {lut && (
        <NumberField
          label="LUT strength"
          unit="%"
          value={Number(lut.intensity ?? 100)}
          min={0}
          max={100}
          digits={0}
          testid="insp-lut-intensity"
          commit={(v) => set("lut", { ...lut, intensity: v })}
        />
      )}
      <div class="field-grid">
        {GRADE_SLIDERS.map((g) => (
          <NumberField
            key={g.key}
            label={g.label}
            value={Number(grade[g.key] ?? 0)}
            digits={1}
            testid={`insp-grade-${g.key}`}
            commit={(v) => set(g.key, v)}
          />
        ))}
      </div>
      {!gradeIsNeutral(grade) && (
        <button
          class="small secondary"
          data-testid="insp-grade-reset"
          onClick={() => void send("clip_modify", { clip_ids: [id], grade: {} })}
        >
          Reset colour
        </button>
      )}
    </Section>
  );
}
