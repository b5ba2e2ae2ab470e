import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import type { CommandAnswers } from "../gen.js";
import { isObject } from "../model/json.js";
import { attempt } from "../store.js";

type Hit = CommandAnswers["fonts_search"][number];

// Web font families: search the catalogue, install one into the fonts folder, remove it.
export function FontsCard() {
  const query = useSignal("");
  const hits = useSignal<Hit[]>([]);
  const installed = useSignal<string[]>([]);
  const busy = useSignal<string | null>(null);

  const reload = async () => {
    const v = await attempt("fonts_installed");
    if (Array.isArray(v)) installed.value = v.map(String);
  };
  const search = async () => {
    const v = await attempt("fonts_search", { query: query.value.trim() });
    if (v) hits.value = v;
  };
  useEffect(() => {
    void reload();
    return onEvent("fonts:changed", () => {
      void reload();
      if (query.value.trim()) void search();
    });
  }, []);
  const install = async (family: string) => {
    busy.value = family;
    await attempt("fonts_install", { family });
    busy.value = null;
  };

  return (
    <div class="card settings-group" data-testid="fonts">
      <h2>Fonts</h2>
      <div class="actions">
        <input
          data-testid="font-query"
          placeholder="Search web fonts"
          value={query.value}
          onInput={(e) => {
            query.value = (e.target as HTMLInputElement).value;
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") void search();
          }}
        />
        <button data-testid="font-search" disabled={!query.value.trim()} onClick={() => void search()}>
          Search
        </button>
      </div>
      <ul class="brand-list" data-testid="font-hits">
        {hits.value.map((h) => (
          <li key={h.family} data-testid="font-hit">
            <span class="brand-name">{h.family}</span>
            <span class="muted small">{h.category}</span>
            {h.installed ? (
              <span class="muted small">Installed</span>
            ) : (
              <button
                data-testid="font-install"
                disabled={busy.value !== null}
                onClick={() => void install(h.family)}
              >
                {busy.value === h.family ? "Installing…" : "Install"}
              </button>
            )}
          </li>
        ))}
      </ul>
      <h2>Installed</h2>
      {installed.value.length === 0 && <p class="muted">No web fonts installed.</p>}
      <ul class="brand-list" data-testid="fonts-installed">
        {installed.value.map((f) => (
          <li key={f}>
            <span class="brand-name" style={{ fontFamily: `"${f}", sans-serif` }}>
              {f}
            </span>
            <button data-testid="font-remove" onClick={() => void attempt("fonts_remove", { family: f })}>
              Remove
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

interface PackEntry {
  id: string;
  family: string;
  done: number;
  total: number;
  system_font: boolean;
}
type PackFamily = CommandAnswers["font_packs_list"]["packs"][number];

function asEntry(v: unknown): PackEntry | null {
  if (!isObject(v)) return null;
  return {
    id: String(v.id),
    family: String(v.family),
    done: Number(v.done),
    total: Number(v.total),
    system_font: v.system_font === true,
  };
}

export function megabytes(bytes: number): string {
  return `${Math.max(0.1, Math.round(bytes / 100_000) / 10).toFixed(1)} MB`;
}

// The script packs: what is being fetched or failed, the families on disk, and the scripts
// drawn with this computer's own font instead.
export function FontPacksCard() {
  const getting = useSignal<PackEntry | null>(null);
  const failed = useSignal<PackEntry[]>([]);
  const packs = useSignal<PackFamily[]>([]);
  const system = useSignal<string[]>([]);

  const takeState = (v: unknown) => {
    if (!isObject(v)) return;
    getting.value = asEntry(v.getting);
    failed.value = Array.isArray(v.failed)
      ? v.failed.map(asEntry).filter((e): e is PackEntry => e !== null)
      : [];
  };
  const reload = async () => {
    const v = await attempt("font_packs_list");
    if (!v) return;
    packs.value = v.packs;
    system.value = v.system;
  };
  useEffect(() => {
    void reload();
    void attempt("font_packs_state").then(takeState);
    const offState = onEvent("fontpacks:state", takeState);
    const offFonts = onEvent("fonts:changed", () => void reload());
    return () => {
      offState();
      offFonts();
    };
  }, []);
  const useSystem = (id: string, on: boolean) => void attempt("font_packs_use_system", { ids: [id], on });

  return (
    <div class="card settings-group" data-testid="font-packs">
      <h2>Script packs</h2>
      <p class="muted small">
        Fonts for Japanese, Chinese, Korean, Thai, Arabic, Hebrew, the Indic scripts and more, fetched when a
        project's text needs them.
      </p>
      {getting.value && (
        <p data-testid="pack-getting">
          Getting {getting.value.family}…{" "}
          <progress class="pack-progress" max={Math.max(1, getting.value.total)} value={getting.value.done} />
        </p>
      )}
      {failed.value.map((f) => (
        <p key={f.family} class="muted" data-testid="pack-failed">
          Couldn't get {f.family} ({megabytes(f.total)}).
          {f.system_font ? " This computer's own font draws it meanwhile." : ""}
        </p>
      ))}
      {packs.value.length === 0 && <p class="muted">No script packs downloaded.</p>}
      <ul class="brand-list" data-testid="packs-installed">
        {packs.value.map((p) => (
          <li key={p.family} data-testid="pack">
            <span class="brand-name">{p.family}</span>
            <span class="muted small">
              {p.script} · {p.weights.join(", ")} · {megabytes(p.bytes)}
            </span>
            {!system.value.includes(p.id) && (
              <button data-testid="pack-use-system" onClick={() => useSystem(p.id, true)}>
                Use this computer's font
              </button>
            )}
            <button
              data-testid="pack-remove"
              onClick={() => void attempt("font_packs_remove", { family: p.family })}
            >
              Remove
            </button>
          </li>
        ))}
      </ul>
      {system.value.length > 0 && (
        <ul class="brand-list" data-testid="packs-system">
          {system.value.map((id) => (
            <li key={id}>
              <span class="brand-name">{packs.value.find((p) => p.id === id)?.script ?? id}</span>
              <span class="muted small">Drawn with this computer's own font</span>
              <button data-testid="pack-use-pack" onClick={() => useSystem(id, false)}>
                Use the pack
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
