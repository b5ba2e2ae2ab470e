import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import { isObject } from "../model/json.js";
import { attempt } from "../store.js";

interface Hit { family: string; category: string; installed: boolean }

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
    if (Array.isArray(v)) hits.value = v.filter(isObject).map((h) => ({
      family: String(h.family), category: String(h.category), installed: h.installed === true,
    }));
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
        <input data-testid="font-query" placeholder="Search web fonts" value={query.value}
               onInput={(e) => { query.value = (e.target as HTMLInputElement).value; }}
               onKeyDown={(e) => { if (e.key === "Enter") void search(); }} />
        <button data-testid="font-search" disabled={!query.value.trim()} onClick={() => void search()}>Search</button>
      </div>
      <ul class="brand-list" data-testid="font-hits">
        {hits.value.map((h) => (
          <li key={h.family} data-testid="font-hit">
            <span class="brand-name">{h.family}</span>
            <span class="muted small">{h.category}</span>
            {h.installed
              ? <span class="muted small">Installed</span>
              : <button data-testid="font-install" disabled={busy.value !== null}
                        onClick={() => void install(h.family)}>
                  {busy.value === h.family ? "Installing…" : "Install"}
                </button>}
          </li>
        ))}
      </ul>
      <h2>Installed</h2>
      {installed.value.length === 0 && <p class="muted">No web fonts installed.</p>}
      <ul class="brand-list" data-testid="fonts-installed">
        {installed.value.map((f) => (
          <li key={f}>
            <span class="brand-name" style={{ fontFamily: `"${f}", sans-serif` }}>{f}</span>
            <button data-testid="font-remove" onClick={() => void attempt("fonts_remove", { family: f })}>Remove</button>
          </li>
        ))}
      </ul>
    </div>
  );
}
