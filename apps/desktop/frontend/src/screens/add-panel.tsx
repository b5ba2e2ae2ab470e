// The Add panel: the preset catalogue by tab and section, with search. A click adds the item at
// the playhead (or on the selected clip, for items that act on one) through preset_apply; an
// item this build can't add is shown greyed with the reason.
import { signal, useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { invokeBytes } from "../bridge.js";
import catalogueText from "@catalog/presets.json?raw";
import idsText from "@catalog/ids.txt?raw";
import { isObject } from "../model/json.js";
import {
  addCall,
  type Item,
  personReady,
  readCatalogue,
  refusal,
  search,
  sectionName,
  sectionsOf,
  TABS,
  takesTarget,
} from "../model/catalogue.js";
import { edit, jsonEditCall, project } from "../store.js";
import { clipById, playhead, select, selectedClipId } from "./editor-state.js";
import { EmojiPicker } from "./emoji-picker.js";
import { ShotsPanel } from "./shots-panel.js";

let catalogue: Item[] | null = null;
export function catalogueItems(): Item[] {
  catalogue ??= readCatalogue(catalogueText, idsText);
  return catalogue;
}

// Posters by preset id: an object address once drawn, or null when it can't be. Each is asked
// for once, when its tile first comes into view, and drawn by the program one after another.
export const posters = signal<Record<string, string | null>>({});
const asked = new Set<string>();
let observer: IntersectionObserver | null = null;

// One at a time: each holds one of the program's command workers while it is drawn, and the
// person's own edits must never wait behind a page of posters.
let posterChain: Promise<unknown> = Promise.resolve();

function askPoster(id: string) {
  if (asked.has(id)) return;
  asked.add(id);
  posterChain = posterChain
    .then(() => invokeBytes("preset_poster", { presetId: id }))
    .then(
      (bytes) =>
        (posters.value = {
          ...posters.value,
          [id]: URL.createObjectURL(new Blob([bytes], { type: "image/jpeg" })),
        }),
      () => (posters.value = { ...posters.value, [id]: null }),
    );
}

function watchTile(el: Element) {
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        if (!e.isIntersecting) continue;
        observer!.unobserve(e.target);
        const id = (e.target as HTMLElement).dataset.presetId;
        if (id) askPoster(id);
      }
    },
    { rootMargin: "200px" },
  );
  observer.observe(el);
}

function Poster({ item }: { item: Item }) {
  const ref = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    const el = ref.current?.closest("[data-preset-id]");
    if (el) watchTile(el);
  }, []);
  const url = posters.value[item.id];
  return (
    <span
      ref={ref}
      class="poster"
      style={{ "--hue": String((TAB_HUES[item.tab] ?? 220) + (hash(item.id) % 40) - 20) }}
    >
      {url ? (
        <img src={url} alt="" draggable={false} data-testid="add-poster" />
      ) : (
        <span class="poster-text">{item.name}</span>
      )}
      {item.seconds > 0 && <span class="poster-len">{item.seconds}s</span>}
    </span>
  );
}

// The panel's tabs beside the catalogue's own.
const EXTRA_TABS = [
  ["shots", "Shots"],
  ["emoji", "Emoji"],
] as const;

const TAB_HUES: Record<string, number> = { text: 255, graphics: 25, effects: 320, transitions: 190 };

export function AddPanel() {
  const tab = useSignal("text");
  const query = useSignal("");
  const items = catalogueItems();
  // A selection can outlive its clip (an undo took it away): only a clip still there is a target.
  const target = selectedClipId.value;
  const person = personReady(target ? clipById(target) : null, project.value);
  // The picker's own tabs: the emoji search their own catalogue with the panel's search field.
  const emoji = tab.value === "emoji";
  const found = query.value.trim() && !emoji ? search(items, query.value) : null;

  const add = async (item: Item) => {
    const reply = await edit("command_execute", {
      call: jsonEditCall(addCall(item, playhead.value, target)),
      merge: null,
    });
    // The new layer is what the person works on next: its text when it has one (a title with
    // its backing shapes), else the first thing it made.
    const made = reply ? reply.delta.clips.filter((c) => reply.change.clips?.includes(String(c.id))) : [];
    const main = made.find((c) => isObject(c.content) && c.content.type === "text") ?? made[0];
    if (item.where === "playhead" && main) select([String(main.id)]);
  };

  const tile = (item: Item) => {
    const why = refusal(item, target, person);
    return (
      <button
        key={item.id}
        class={`tile-add ${why ? "off" : ""}`}
        disabled={why !== null}
        data-testid="add-item"
        data-preset-id={item.id}
        data-enabled={why ? "false" : "true"}
        data-needs={item.needs ?? undefined}
        data-on-clip={takesTarget(item) ? "true" : undefined}
        title={why ?? (item.useWhen || item.name)}
        onClick={() => void add(item)}
      >
        <Poster item={item} />
        <span class="tile-name">{item.name}</span>
        {why && <span class="tile-why">{why}</span>}
      </button>
    );
  };

  return (
    <aside class="add-panel" data-testid="add-panel">
      <div class="add-tabs" role="tablist">
        {[...TABS, ...EXTRA_TABS].map(([id, name]) => (
          <button
            key={id}
            role="tab"
            class={tab.value === id && !found ? "on" : ""}
            data-testid={`add-tab-${id}`}
            aria-selected={tab.value === id}
            onClick={() => {
              tab.value = id;
              query.value = "";
            }}
          >
            {name}
          </button>
        ))}
      </div>
      <input
        class="add-search"
        placeholder={emoji ? "Search emoji…" : "Search titles, effects, transitions…"}
        value={query.value}
        data-testid="add-search"
        spellcheck={false}
        onInput={(e) => (query.value = (e.target as HTMLInputElement).value)}
        onKeyDown={(e) => e.key === "Escape" && (query.value = "")}
      />
      <div class="add-scroll">
        {emoji ? (
          <EmojiPicker query={query.value} />
        ) : tab.value === "shots" && !found ? (
          <ShotsPanel />
        ) : found ? (
          found.length ? (
            <div class="add-grid">{found.map(tile)}</div>
          ) : (
            <div class="muted small add-none" data-testid="add-none">
              Nothing matches “{query.value}”.
            </div>
          )
        ) : (
          [
            tab.value === "graphics" && <BasicShapes key="basic-shapes" />,
            ...sectionsOf(items, tab.value).map((s) => (
              <section key={s.section} class="add-section" data-testid="add-section" data-section={s.section}>
                <h3>
                  {sectionName(tab.value, s.section)} <span class="muted small">{s.items.length}</span>
                </h3>
                <div class="add-grid">{s.items.map(tile)}</div>
              </section>
            )),
          ]
        )}
      </div>
    </aside>
  );
}

// Plain shapes, drawn at the playhead in the middle of the picture: a rectangle and a circle
// a third of the picture's height across.
const BASIC_SHAPES = [
  ["rectangle", "Rectangle"],
  ["ellipse", "Ellipse"],
] as const;

function BasicShapes() {
  const add = async (shape: (typeof BASIC_SHAPES)[number][0]) => {
    const m = /^(\d+):(\d+)$/.exec(typeof project.value?.aspect === "string" ? project.value.aspect : "16:9");
    const ratio = m && Number(m[2]) > 0 ? Number(m[1]) / Number(m[2]) : 16 / 9;
    const height = 1 / 3;
    const width = height / ratio;
    const reply = await edit("command_execute", {
      call: {
        command: "clip_add_shape",
        args: {
          shape,
          start: playhead.value,
          fill: "#4F7CFF",
          rect: { x: (1 - width) / 2, y: (1 - height) / 2, width, height },
        },
      },
      merge: null,
    });
    const made = reply?.change.clips ?? [];
    if (made.length) select([String(made[0])]);
  };
  return (
    <section class="add-section" data-testid="add-shapes">
      <h3>Shapes</h3>
      <div class="add-grid">
        {BASIC_SHAPES.map(([shape, name]) => (
          <button
            key={shape}
            class="tile-add"
            data-testid="add-shape"
            data-shape={shape}
            title={`A plain ${name.toLowerCase()} at the playhead`}
            onClick={() => void add(shape)}
          >
            <span class="poster basic-shape">
              <span class={`basic-shape-${shape}`} />
            </span>
            <span class="tile-name">{name}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

function hash(s: string): number {
  let h = 0;
  for (let i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) >>> 0;
  return h;
}
