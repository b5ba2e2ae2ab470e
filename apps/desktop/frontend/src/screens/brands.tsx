import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import { isObject, type JsonObject } from "../model/json.js";
import { assetUrl } from "../model/library.js";
import { attempt, edit, jsonEditCall, loadProject } from "../store.js";

interface Kit {
  brand: JsonObject;
  folder: string;
  shared: boolean;
  projects: number;
  missing: string[];
}

function asKit(v: unknown): Kit | null {
  if (!isObject(v) || !isObject(v.brand)) return null;
  return {
    brand: v.brand,
    folder: String(v.folder),
    shared: v.shared === true,
    projects: typeof v.projects === "number" ? v.projects : 0,
    missing: Array.isArray(v.missing) ? v.missing.map(String) : [],
  };
}

const ROLES = ["primary", "accent", "background", "text"] as const;
const LOGOS = [
  ["logo", "Main logo"],
  ["logo_mark", "Square mark"],
] as const;
const FONTS = [
  ["heading_font", "Heading font"],
  ["body_font", "Body font"],
] as const;

// A new kit as the form starts it, or as a web page's colours and fonts fill it.
function draftFrom(site: JsonObject | null): JsonObject {
  const pick = (k: string, fallback: string) =>
    site && typeof site[k] === "string" ? String(site[k]) : fallback;
  const fonts = site && Array.isArray(site.fonts) ? site.fonts.map(String) : [];
  const logos = site && Array.isArray(site.logos) ? site.logos.map(String) : [];
  return {
    name: pick("name", ""),
    primary: pick("primary", "#4F7CFF"),
    accent: pick("accent", "#E7226C"),
    background: pick("background", "#FFFFFF"),
    text: pick("text", "#101010"),
    heading_font: fonts[0] ?? null,
    body_font: fonts[1] ?? fonts[0] ?? null,
    logo: logos[0] ?? null,
    logo_mark: site && typeof site.logo_mark === "string" ? site.logo_mark : null,
    website: site && typeof site.website === "string" ? site.website : null,
  };
}

// The brand kits of the asset library: made by hand or from a website, saved, applied to the
// open project (one undo step), shared as a file and deleted.
export function BrandsScreen() {
  const kits = useSignal<Kit[] | null>(null);
  const draft = useSignal<JsonObject>(draftFrom(null));
  const url = useSignal("");
  const note = useSignal("");

  const reload = async () => {
    const v = await attempt("brand_kits");
    if (Array.isArray(v)) kits.value = v.map(asKit).filter((k): k is Kit => k !== null);
  };
  useEffect(() => {
    void reload();
    return onEvent("brands:changed", () => void reload());
  }, []);

  const fromSite = async () => {
    note.value = "";
    const site = await attempt("brand_from_website", { url: url.value.trim() });
    if (isObject(site)) {
      draft.value = draftFrom(site);
      note.value = `Found ${Array.isArray(site.colors) ? site.colors.length : 0} colours on ${String(site.website)}.`;
      // A page that could only be read, not drawn, says why.
      if (typeof site.note === "string") note.value += ` (${site.note})`;
    }
  };
  const save = async () => {
    const saved = asKit(await attempt("brand_kit_save", { brand: draft.value }));
    if (saved) note.value = `Saved ${String(saved.brand.name)}.`;
  };
  const apply = async (kit: Kit) => {
    if (!(await loadProject())) return;
    const reply = await edit("command_execute", {
      // The kit's record is the program's own brand form, read back from "brand.json".
      call: jsonEditCall({ command: "project_set_brand", args: { brand: kit.brand, apply: true } }),
    });
    if (reply) note.value = `${String(kit.brand.name)} is the project's brand now.`;
  };
  const remove = async (kit: Kit) => {
    await attempt("brand_kit_delete", { name: String(kit.brand.name) });
  };

  const set = (key: string, value: string | null) => {
    draft.value = { ...draft.value, [key]: value };
  };

  return (
    <section class="settings brands" data-testid="brands">
      <header class="page-head">
        <div>
          <h1>Brand kits</h1>
          <p class="muted">Colours, fonts and logos that new shots and text are made with.</p>
        </div>
      </header>
      <div class="card settings-group" data-testid="brand-new">
        <h2>New kit</h2>
        <div class="actions">
          <input
            data-testid="brand-url"
            placeholder="https://example.com"
            value={url.value}
            onInput={(e) => {
              url.value = (e.target as HTMLInputElement).value;
            }}
          />
          <button data-testid="brand-from-site" disabled={!url.value.trim()} onClick={() => void fromSite()}>
            Read from website
          </button>
        </div>
        <label class="field">
          Name
          <input
            data-testid="brand-name"
            value={String(draft.value.name ?? "")}
            onInput={(e) => set("name", (e.target as HTMLInputElement).value)}
          />
        </label>
        <div class="brand-colours">
          {ROLES.map((role) => (
            <label class="field" key={role}>
              {role}
              <input
                type="color"
                data-testid={`brand-${role}`}
                value={String(draft.value[role])}
                onInput={(e) => set(role, (e.target as HTMLInputElement).value.toUpperCase())}
              />
            </label>
          ))}
        </div>
        <div class="brand-colours">
          {FONTS.map(([key, label]) => (
            <label class="field" key={key}>
              {label}
              <input
                data-testid={`brand-${key}`}
                value={String(draft.value[key] ?? "")}
                onInput={(e) => set(key, (e.target as HTMLInputElement).value || null)}
              />
            </label>
          ))}
        </div>
        {LOGOS.some(([key]) => typeof draft.value[key] === "string") && (
          <div class="brand-logos" data-testid="brand-logos">
            {LOGOS.filter(([key]) => typeof draft.value[key] === "string").map(([key, label]) => (
              <figure key={key} data-testid={`brand-${key}`}>
                <img src={assetUrl(String(draft.value[key]))} alt={label} />
                <figcaption class="muted small">{label}</figcaption>
              </figure>
            ))}
          </div>
        )}
        <div class="actions">
          <button class="primary" data-testid="brand-save" onClick={() => void save()}>
            Save kit
          </button>
        </div>
        {note.value && (
          <p class="muted" data-testid="brand-note">
            {note.value}
          </p>
        )}
      </div>
      <div class="card settings-group">
        <h2>Kits</h2>
        {kits.value?.length === 0 && <p class="muted">No brand kits yet.</p>}
        <ul class="brand-list" data-testid="brand-list">
          {kits.value?.map((kit) => (
            <li key={kit.folder} data-testid="brand-kit">
              {typeof kit.brand.logo === "string" && (
                <img
                  class="brand-kit-logo"
                  src={assetUrl(kit.brand.logo)}
                  alt=""
                  data-testid="brand-kit-logo"
                />
              )}
              <span class="brand-swatches" aria-hidden="true">
                {ROLES.map((r) => (
                  <span key={r} class="swatch" style={{ background: String(kit.brand[r]) }} />
                ))}
              </span>
              <span class="brand-name">{String(kit.brand.name)}</span>
              <span class="muted small">
                {kit.projects === 1 ? "1 project" : `${kit.projects} projects`}
                {kit.shared ? " · shared" : ""}
                {kit.missing.length ? ` · ${kit.missing.length} missing` : ""}
              </span>
              <button data-testid="brand-apply" onClick={() => void apply(kit)}>
                Apply to project
              </button>
              <button data-testid="brand-delete" onClick={() => void remove(kit)}>
                Delete
              </button>
            </li>
          ))}
        </ul>
      </div>
    </section>
  );
}
