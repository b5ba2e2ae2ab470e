import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke, onEvent } from "../bridge.js";
import { errorText } from "../model/errors.js";
import { isObject } from "../model/json.js";
import { readPack, shownPack, showLanguage, text } from "./language-text.js";
import { attempt } from "../store.js";

interface Row {
  locale: string;
  name: string;
  dir: string;
  packVersion: number;
  size: number;
  installed: number | null;
}

function readRows(v: unknown): Row[] {
  if (!Array.isArray(v)) return [];
  return v.filter(isObject).map((r) => ({
    locale: String(r.locale),
    name: String(r.name ?? r.locale),
    dir: String(r.dir ?? "ltr"),
    packVersion: Number(r.packVersion ?? 0),
    size: Number(r.size ?? 0),
    installed: typeof r.installed === "number" ? r.installed : null,
  }));
}

function kilobytes(n: number): string {
  return `${Math.max(1, Math.round(n / 1024))} KB`;
}

const NO_PACKS = "This build doesn't offer language packs.";

// The language packs the index offers and those on this computer: install, show the window in
// one, remove.
export function LanguagesCard() {
  const rows = useSignal<Row[]>([]);
  const note = useSignal<string | null>(null);
  const getting = useSignal<{ locale: string; done: number; total: number } | null>(null);

  const load = async (force: boolean) => {
    try {
      rows.value = readRows(await invoke("language_list", { force }));
      note.value = null;
    } catch (e) {
      const why = errorText(e);
      // A build made without the packs' signing key offers none: that is a fact about the build,
      // not a failure.
      note.value = why === "no language-pack key in this build" ? NO_PACKS : why;
    }
  };
  useEffect(() => {
    void load(false);
    return onEvent("language:progress", (p) => {
      if (isObject(p) && typeof p.locale === "string")
        getting.value = { locale: p.locale, done: Number(p.done ?? 0), total: Number(p.total ?? 0) };
    });
  }, []);

  const install = async (locale: string) => {
    getting.value = { locale, done: 0, total: 0 };
    const pack = readPack(await attempt("language_install", { locale }));
    getting.value = null;
    if (pack) showLanguage(pack);
    await load(false);
  };
  const use = async (locale: string) => {
    const pack = readPack(await attempt("language_load", { locale }));
    if (pack) showLanguage(pack);
  };
  const remove = async (locale: string) => {
    if ((await attempt("language_remove", { locale })) === null && shownPack.value?.locale === locale)
      showLanguage(null);
    await load(false);
  };

  const shown = shownPack.value;
  return (
    <div class="card settings-group" data-testid="languages">
      <h2>{text("languages.title", "Language")}</h2>
      <p class="muted small" data-testid="language-shown">
        {text("languages.shownIn", "The window is shown in")} {shown ? shown.name : "English"}.
        {shown && (
          <button data-testid="language-english" onClick={() => showLanguage(null)}>
            Use English
          </button>
        )}
      </p>
      {note.value && (
        <p class="muted" data-testid="languages-note">
          {note.value}
        </p>
      )}
      {getting.value && (
        <p data-testid="language-getting">
          {text("languages.getting", "Getting")} {getting.value.locale}…{" "}
          <progress class="pack-progress" max={Math.max(1, getting.value.total)} value={getting.value.done} />
        </p>
      )}
      <ul class="brand-list" data-testid="language-list">
        {rows.value.map((r) => (
          <li key={r.locale} data-testid="language" data-locale={r.locale}>
            <span class="brand-name" dir={r.dir === "rtl" ? "rtl" : "ltr"}>
              {r.name}
            </span>
            <span class="muted small">
              {r.locale} · {kilobytes(r.size)}
              {r.installed !== null
                ? ` · installed${r.installed !== r.packVersion ? `, version ${r.packVersion} offered` : ""}`
                : ""}
            </span>
            {(r.installed === null || r.installed !== r.packVersion) && (
              <button
                data-testid="language-install"
                disabled={getting.value !== null}
                onClick={() => void install(r.locale)}
              >
                {r.installed === null ? "Install" : "Update"}
              </button>
            )}
            {r.installed !== null && shown?.locale !== r.locale && (
              <button data-testid="language-use" onClick={() => void use(r.locale)}>
                Show the window in it
              </button>
            )}
            {r.installed !== null && (
              <button
                data-testid="language-remove"
                disabled={getting.value !== null}
                onClick={() => void remove(r.locale)}
              >
                Remove
              </button>
            )}
          </li>
        ))}
      </ul>
      {rows.value.length === 0 && !note.value && <p class="muted">No language packs offered.</p>}
      {note.value !== NO_PACKS && (
        <div class="actions">
          <button data-testid="languages-refresh" onClick={() => void load(true)}>
            Look for packs again
          </button>
        </div>
      )}
    </div>
  );
}
