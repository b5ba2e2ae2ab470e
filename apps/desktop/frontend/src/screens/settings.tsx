import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import { isObject, type Json, type JsonObject } from "../model/json.js";
import { checkSetting, SETTING_GROUPS, settingValue, type SettingDef } from "../model/settings.js";
import { attempt, attemptShell, showError } from "../store.js";
import { SettingsWindowButton } from "./settings-window.js";
import { StoragePage } from "./storage-page.js";
import { AboutChecks, AboutUpdates } from "./about.js";
import { LanguagesCard } from "./languages.js";
import { ProvidersCard } from "./providers.js";
import { AgentFoldersCard } from "./agent-folders.js";
import { defaultExportFolder, knowDefaultExportFolder } from "./export-folder.js";

export function SettingsScreen() {
  const all = useSignal<JsonObject | null>(null);
  const about = useSignal<string>("");

  useEffect(() => {
    void attemptShell("shell_app_info").then((v) => {
      if (isObject(v)) about.value = `${v.name} ${v.version}`;
    });
    void knowDefaultExportFolder();
    void attempt("settings_get").then((v) => {
      if (v !== undefined) all.value = isObject(v) ? v : {};
    });
    return onEvent("settings:changed", (payload) => {
      if (isObject(payload) && typeof payload.key === "string" && all.value) {
        all.value = { ...all.value, [payload.key]: payload.value ?? null };
      }
    });
  }, []);

  const save = async (def: SettingDef, input: Json) => {
    const checked = checkSetting(def, input);
    if ("error" in checked) {
      showError(checked.error);
      return;
    }
    const r = await attempt("settings_set", { key: def.key, value: checked.value });
    if (r !== undefined && all.value) all.value = { ...all.value, [def.key]: checked.value };
  };

  return (
    <section class="settings" data-testid="settings">
      <header class="page-head">
        <div>
          <h1>Settings</h1>
          <p class="muted">Changes are saved as you make them.</p>
        </div>
        <div class="page-head-side">
          <SettingsWindowButton />
          {about.value && (
            <p class="muted small" data-testid="about">
              {about.value}
            </p>
          )}
        </div>
      </header>
      {all.value &&
        SETTING_GROUPS.map((g) => (
          <div class="card settings-group" key={g.title}>
            <h2>{g.title}</h2>
            {g.note && (
              <p class="muted small settings-note" data-testid="settings-note">
                {g.note}
              </p>
            )}
            {g.settings.map((def) => (
              <SettingRow key={def.key} def={def} value={settingValue(all.value!, def)} onSave={save} />
            ))}
          </div>
        ))}
      {all.value && <ProvidersCard />}
      {all.value && <AgentFoldersCard />}
      {all.value && (
        <StoragePage
          limit={
            typeof all.value["storage.limit"] === "string" ? String(all.value["storage.limit"]) : "gb-10"
          }
          age={
            typeof all.value["storage.proxyAge"] === "string"
              ? String(all.value["storage.proxyAge"])
              : "days-30"
          }
          onSet={(key, v) =>
            void attempt("settings_set", { key, value: v }).then((r) => {
              if (r !== undefined && all.value) all.value = { ...all.value, [key]: v };
            })
          }
        />
      )}
      <LanguagesCard />
      <AboutUpdates />
      <AboutChecks />
    </section>
  );
}

function SettingRow({
  def,
  value,
  onSave,
}: {
  def: SettingDef;
  value: Json;
  onSave: (d: SettingDef, v: Json) => void;
}) {
  const draft = useSignal(typeof value === "string" ? value : "");
  useEffect(() => {
    draft.value = typeof value === "string" ? value : "";
  }, [value]);
  const id = `setting-${def.key}`;
  // The folder used while none is set, written out: the program's own default.
  const fallbackPath = def.key === "export.folder" ? defaultExportFolder.value : null;
  // The desktop's own folder chooser; cancelling it changes nothing.
  const choose = async () => {
    const picked = await attemptShell("shell_dialog_open", {
      title: def.label,
      directory: true,
      ...(typeof value === "string" ? { folder: value } : {}),
    });
    if (typeof picked === "string") onSave(def, picked);
  };
  return (
    <div class="setting" data-testid="setting" data-key={def.key}>
      <div class="setting-text">
        <label for={id}>{def.label}</label>
        <p class="muted small">{def.help}</p>
        {def.kind.type === "folder" && (
          <p class="muted small setting-path" data-testid="setting-path">
            {typeof value === "string"
              ? `Now: ${value}`
              : fallbackPath
                ? `Now: ${fallbackPath} (the default)`
                : ""}
          </p>
        )}
      </div>
      <div class="setting-control">
        {def.kind.type === "boolean" && (
          <button
            id={id}
            role="switch"
            aria-checked={value === true}
            class={`switch ${value === true ? "on" : ""}`}
            onClick={() => onSave(def, value !== true)}
          >
            <span class="knob" />
          </button>
        )}
        {def.kind.type === "choice" && (
          <select
            id={id}
            value={String(value)}
            onChange={(e) => onSave(def, (e.target as HTMLSelectElement).value)}
          >
            {def.kind.options.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        )}
        {def.kind.type === "folder" && (
          <form
            class="folder"
            onSubmit={(e) => {
              e.preventDefault();
              onSave(def, draft.value);
            }}
          >
            <input
              id={id}
              value={draft.value}
              placeholder={fallbackPath ?? "Default folder"}
              onInput={(e) => (draft.value = (e.target as HTMLInputElement).value)}
            />
            <button type="button" class="secondary small" onClick={() => void choose()}>
              Choose…
            </button>
            <button type="submit" class="secondary small" disabled={draft.value === (value ?? "")}>
              Save
            </button>
          </form>
        )}
      </div>
    </div>
  );
}
