import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { isObject, type JsonObject } from "../model/json.js";
import { assetUrl } from "../model/library.js";
import { attempt } from "../store.js";
import { startAssetDrag } from "./asset-drop.js";
import { FontPacksCard, FontsCard } from "./fonts.js";

interface Asset {
  name: string;
  path: string;
  kind: string;
  group: string;
  generated: boolean;
  poster: string | null;
  peaks: number[] | null;
  category: string;
  tags: string[];
  folder: string;
}

function asAsset(v: JsonObject): Asset {
  return {
    name: String(v.name),
    path: String(v.path),
    kind: String(v.kind),
    group: String(v.group),
    generated: v.generated === true,
    poster: typeof v.poster === "string" ? v.poster : null,
    peaks: Array.isArray(v.peaks) ? v.peaks.map(Number) : null,
    category: String(v.category),
    tags: Array.isArray(v.tags) ? v.tags.map(String) : [],
    folder: String(v.folder),
  };
}

// Whether an asset matches the search words (name, category, folder or a tag) and the tag.
export function assetMatches(a: Asset, search: string, tag: string | null): boolean {
  if (tag && !a.tags.includes(tag)) return false;
  const words = search.toLowerCase().split(/\s+/).filter(Boolean);
  const hay = [a.name, a.category, a.folder, ...a.tags].join(" ").toLowerCase();
  return words.every((w) => hay.includes(w));
}

function Peaks({ peaks }: { peaks: number[] }) {
  const d = peaks.map((p, i) => `M${i + 0.5} ${16 - (p / 255) * 15}V${16 + (p / 255) * 15}`).join("");
  return (
    <svg class="asset-peaks" viewBox="0 0 64 32" preserveAspectRatio="none">
      <path d={d} />
    </svg>
  );
}

function useAssets() {
  const assets = useSignal<Asset[] | null>(null);
  const reload = async () => {
    const v = await attempt("asset_library");
    if (isObject(v) && Array.isArray(v.assets)) assets.value = v.assets.filter(isObject).map(asAsset);
  };
  useEffect(() => void reload(), []);
  return assets;
}

// The asset library under the project's media: searched by word, each asset dragged onto the
// timeline.
export function AssetsShelf() {
  const assets = useAssets();
  const search = useSignal("");
  const shown = (assets.value ?? []).filter((a) => assetMatches(a, search.value, null));
  return (
    <div class="assets-shelf" data-testid="assets-panel">
      <h3 class="muted small">From the library</h3>
      <input
        data-testid="assets-panel-search"
        placeholder="Search the library"
        value={search.value}
        onInput={(e) => {
          search.value = (e.target as HTMLInputElement).value;
        }}
      />
      {assets.value?.length === 0 && <p class="muted small">The library is empty.</p>}
      <ul class="asset-grid small" data-testid="assets-panel-grid">
        {shown.map((a) => (
          <li
            key={a.path}
            data-testid="panel-asset"
            title={`${a.name}: drag it onto the timeline`}
            onPointerDown={(e) => startAssetDrag(e, { path: a.path, name: a.name })}
          >
            <div class="asset-thumb">
              {a.poster ? (
                <img src={assetUrl(a.poster)} alt="" draggable={false} />
              ) : a.peaks ? (
                <Peaks peaks={a.peaks} />
              ) : null}
            </div>
            <span class="asset-name">{a.name}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

// The asset library: the person's media and the generated sounds and music, searched by word
// and tag; a card can be dragged out as a file.
export function AssetsScreen() {
  const assets = useAssets();
  const search = useSignal("");
  const tag = useSignal<string | null>(null);
  const tags = [...new Set((assets.value ?? []).flatMap((a) => a.tags))].sort();
  const shown = (assets.value ?? []).filter((a) => assetMatches(a, search.value, tag.value));

  return (
    <section class="settings assets" data-testid="assets">
      <header class="page-head">
        <div>
          <h1>Assets</h1>
          <p class="muted">Logos, pictures, footage and sounds to use in any project.</p>
        </div>
      </header>
      <div class="actions">
        <input
          data-testid="asset-search"
          placeholder="Search"
          value={search.value}
          onInput={(e) => {
            search.value = (e.target as HTMLInputElement).value;
          }}
        />
        {tags.map((t) => (
          <button
            key={t}
            class={tag.value === t ? "primary" : ""}
            data-testid="asset-tag"
            onClick={() => {
              tag.value = tag.value === t ? null : t;
            }}
          >
            #{t}
          </button>
        ))}
      </div>
      {assets.value?.length === 0 && <p class="muted">The library is empty.</p>}
      <ul class="asset-grid" data-testid="asset-grid">
        {shown.map((a) => (
          <li
            key={a.path}
            data-testid="asset"
            draggable
            onDragStart={(e) => e.dataTransfer?.setData("text/uri-list", "file://" + encodeURI(a.path))}
          >
            <div class="asset-thumb">
              {a.poster ? (
                <img src={assetUrl(a.poster)} alt="" />
              ) : a.peaks ? (
                <Peaks peaks={a.peaks} />
              ) : null}
            </div>
            <span class="asset-name">{a.name}</span>
            <span class="muted small">{a.generated ? `${a.category} · made here` : a.category}</span>
          </li>
        ))}
      </ul>
      <FontsCard />
      <FontPacksCard />
    </section>
  );
}
