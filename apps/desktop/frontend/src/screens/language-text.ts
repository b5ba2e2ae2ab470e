// The language the window's texts are shown in: English, or an installed language pack. The
// chosen pack's locale is kept in the page's storage and loaded again (and so checked again by
// the store) each time the window opens.
import { signal } from "@preact/signals";
import { invoke } from "../bridge.js";
import { isObject } from "../model/json.js";

export interface LanguagePack {
  locale: string;
  name: string;
  dir: string;
  packVersion: number;
  messages: Record<string, string>;
  linux: Record<string, string>;
}

export const shownPack = signal<LanguagePack | null>(null);

const STORE_KEY = "quillmont.language";

function texts(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (isObject(v)) for (const [k, t] of Object.entries(v)) if (typeof t === "string") out[k] = t;
  return out;
}

export function readPack(v: unknown): LanguagePack | null {
  if (!isObject(v) || typeof v.locale !== "string") return null;
  return {
    locale: v.locale,
    name: String(v.name ?? v.locale),
    dir: v.dir === "rtl" ? "rtl" : "ltr",
    packVersion: Number(v.packVersion ?? 0),
    messages: texts(v.messages),
    linux: texts(v.linux),
  };
}

// The text of `key` in the shown language (this platform's own text first), else `english`.
export function text(key: string, english: string): string {
  const p = shownPack.value;
  return p?.linux[key] ?? p?.messages[key] ?? english;
}

// Shows the window in `pack` (null: English) and remembers the choice.
export function showLanguage(pack: LanguagePack | null): void {
  shownPack.value = pack;
  document.documentElement.lang = pack?.locale ?? "en";
  document.documentElement.dir = pack?.dir ?? "ltr";
  try {
    if (pack) localStorage.setItem(STORE_KEY, pack.locale);
    else localStorage.removeItem(STORE_KEY);
  } catch {
    // a page without storage keeps the choice for this session only
  }
}

// The remembered pack, loaded again; one that no longer loads leaves the window in English.
export async function restoreLanguage(): Promise<void> {
  let locale: string | null = null;
  try {
    locale = localStorage.getItem(STORE_KEY);
  } catch {
    return;
  }
  if (!locale) return;
  try {
    const pack = readPack(await invoke("language_load", { locale }));
    if (pack) showLanguage(pack);
  } catch {
    showLanguage(null);
  }
}
