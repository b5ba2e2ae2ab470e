// The pass card: a keepsake card with the person's name, drawn in one of eight shapes and five
// palettes; the person shuffles its composition, saves it as a picture or makes its short video.
// Two-layer shapes come as a backdrop and the card apart, laid on it where the geometry says.
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import type { CommandAnswers, CommandArgs } from "../gen.js";
import { assetUrl } from "../model/library.js";
import { attempt, attemptShell } from "../store.js";

type PassInfo = CommandAnswers["kiv_pass_info"];
type Render = CommandAnswers["kiv_pass_render"];
type Shape = "square" | "wide" | "story" | "stage" | "panel" | "paywall" | "cover" | "mini";

export const passOpen = signal(false);
const info = signal<PassInfo | null>(null);
const format = signal<Shape>("wide");
const still = signal<Render | null>(null);
const drawing = signal(false);
const video = signal<{ gen: number; progress: number; path?: string; error?: string } | null>(null);
const note = signal("");

const shapes: [Shape, string][] = [
  ["square", "Square"],
  ["wide", "Wide"],
  ["story", "Story"],
  ["stage", "Stage"],
  ["panel", "Panel"],
  ["paywall", "Paywall"],
  ["cover", "Cover"],
  ["mini", "Mini"],
];
const paletteNames: Record<string, string> = {
  midnight_halo: "Midnight halo",
  orchid_flutes: "Orchid flutes",
  dusk_drift: "Dusk drift",
  ink_flow: "Ink flow",
  daylight_halo: "Daylight halo",
};

function cardText(p: PassInfo) {
  const d = new Date(p.issued_at * 1000);
  const two = (n: number) => String(n).padStart(2, "0");
  return {
    brand: "Quillmont",
    kiv: "KIV",
    member: "Member",
    name: p.name,
    edition_label: "No.",
    edition: String(p.edition).padStart(5, "0"),
    date: `${two(d.getUTCDate())} · ${two(d.getUTCMonth() + 1)} · ${two(d.getUTCFullYear() % 100)}`,
    admit: "Admit one",
    made_with: "Made with Quillmont",
    headline: "Motion, made here.",
    tags: ["motion", "design", "video"],
    url: "quillmont.app",
  };
}

async function draw() {
  const p = info.value;
  if (!p) return;
  drawing.value = true;
  try {
    const r = await attempt("kiv_pass_render", { format: format.value, text: cardText(p) });
    if (r) still.value = r;
  } finally {
    drawing.value = false;
  }
}

async function change(args: CommandArgs["kiv_pass_set"]) {
  const p = await attempt("kiv_pass_set", args);
  if (!p) return;
  info.value = p;
  video.value = null;
  await draw();
}

async function savePicture() {
  const r = still.value;
  if (!r) return;
  const to = await attemptShell("shell_dialog_save", {
    title: "Save the pass card",
    name: `Quillmont pass ${info.value?.edition ?? ""}.png`,
  });
  if (typeof to !== "string") return;
  if ((await attempt("kiv_pass_save", { from: r.path, to })) === null) note.value = `Saved as ${to}.`;
}

async function makeVideo() {
  const p = info.value;
  if (!p) return;
  const gen = (await attempt("kiv_pass_video_start", { format: format.value, text: cardText(p) })) as
    number | undefined;
  if (gen !== undefined) video.value = { gen, progress: 0 };
}

async function saveVideo() {
  const v = video.value;
  if (!v?.path) return;
  const to = await attemptShell("shell_dialog_save", {
    title: "Save the pass card video",
    name: `Quillmont pass ${info.value?.edition ?? ""}.mp4`,
  });
  if (typeof to !== "string") return;
  if ((await attempt("kiv_pass_save", { from: v.path, to })) === null) note.value = `Saved as ${to}.`;
}

// The still, or the backdrop with the card laid on it (its box as fractions of the picture).
function PassPicture({ r }: { r: Render }) {
  const url = (path: string) => `${assetUrl(path)}?v=${encodeURIComponent(path)}`;
  if (!r.card_path) return <img src={url(r.path)} alt="The pass card" data-testid="pass-still" />;
  const g = r.geometry;
  const style = {
    left: `${(g.center[0] - g.size[0] / 2) * 100}%`,
    top: `${(g.center[1] - g.size[1] / 2) * 100}%`,
    width: `${g.size[0] * 100}%`,
    height: `${g.size[1] * 100}%`,
    transform: `rotate(${g.rotation_deg}deg)`,
  };
  return (
    <div class="pass-layers" style={{ aspectRatio: `${r.width} / ${r.height}` }} data-testid="pass-layers">
      <img src={url(r.path)} alt="" data-testid="pass-still" />
      <img
        class="pass-layer-card"
        src={url(r.card_path)}
        alt="The pass card"
        style={style}
        data-testid="pass-card-layer"
      />
    </div>
  );
}

export function PassCardDialog() {
  useEffect(() => {
    if (!passOpen.value) return undefined;
    void (async () => {
      const p = await attempt("kiv_pass_info");
      if (p) info.value = p;
      await draw();
    })();
    return onEvent("kiv-pass:video", (payload) => {
      const e = payload as {
        gen: number;
        progress?: number;
        path?: string;
        error?: string;
        cancelled?: boolean;
      };
      if (!video.value || e.gen !== video.value.gen) return;
      if (e.cancelled) video.value = null;
      else
        video.value = {
          ...video.value,
          progress: e.progress ?? video.value.progress,
          path: e.path,
          error: e.error,
        };
    });
  }, [passOpen.value]);
  if (!passOpen.value) return null;
  const p = info.value;
  const r = still.value;
  return (
    <div class="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && (passOpen.value = false)}>
      <div class="dialog card pass-dialog" role="dialog" aria-label="Pass card" data-testid="pass-dialog">
        <header class="pass-head">
          <h2>Your pass card</h2>
          {p && <span class="muted small">No. {String(p.edition).padStart(5, "0")}</span>}
          <button class="ghost icon-only" aria-label="Close" onClick={() => (passOpen.value = false)}>
            ×
          </button>
        </header>
        <div class={`pass-preview ${format.value}`}>
          {r ? <PassPicture r={r} /> : <div class="muted">Drawing…</div>}
          {drawing.value && <div class="pass-busy small">Drawing…</div>}
        </div>
        <div class="pass-controls">
          <div class="segmented" role="radiogroup" aria-label="Shape">
            {shapes.map(([id, name]) => (
              <button
                key={id}
                role="radio"
                aria-checked={format.value === id}
                class={format.value === id ? "on" : ""}
                data-testid={`pass-format-${id}`}
                onClick={() => {
                  format.value = id;
                  video.value = null;
                  void draw();
                }}
              >
                {name}
              </button>
            ))}
          </div>
          <div class="pass-palettes" role="radiogroup" aria-label="Palette">
            {(p?.palettes ?? []).map((name) => (
              <button
                key={name}
                role="radio"
                aria-checked={p?.look.palette === name}
                title={paletteNames[name] ?? name}
                class={`swatch ${name} ${p?.look.palette === name ? "on" : ""}`}
                data-testid={`pass-palette-${name}`}
                onClick={() => void change({ palette: name })}
              />
            ))}
          </div>
          <label class="pass-name small">
            Name on the card
            <input
              value={p?.name ?? ""}
              maxLength={32}
              data-testid="pass-name"
              placeholder="Your name"
              onChange={(e) => void change({ name: (e.target as HTMLInputElement).value })}
            />
          </label>
        </div>
        <div class="pass-actions">
          <button class="ghost" data-testid="pass-shuffle" onClick={() => void change({ shuffle: true })}>
            Shuffle
          </button>
          <span class="fill" />
          <button data-testid="pass-save" disabled={!r} onClick={() => void savePicture()}>
            Save picture…
          </button>
          {video.value?.path ? (
            <button class="primary" data-testid="pass-video-save" onClick={() => void saveVideo()}>
              Save video…
            </button>
          ) : video.value && !video.value.error ? (
            <button
              class="danger"
              data-testid="pass-video-cancel"
              onClick={() => void attempt("kiv_pass_video_cancel")}
            >
              Making video {Math.round(video.value.progress * 100)}% · Cancel
            </button>
          ) : (
            <button class="primary" data-testid="pass-video" onClick={() => void makeVideo()}>
              Make video
            </button>
          )}
        </div>
        {video.value?.error && (
          <p class="warn small" data-testid="pass-video-error">
            {video.value.error}
          </p>
        )}
        {note.value && <p class="muted small">{note.value}</p>}
      </div>
    </div>
  );
}
