// Settings › AI & Transcription › Providers: a key for each outside service, kept in the
// system's keyring by the program. The page never shows a stored key, nor keeps the typed one
// once it is saved; it knows only whether a provider has one.
import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { attempt } from "../store.js";

export const PROVIDERS: ReadonlyArray<readonly [id: string, name: string, use: string]> = [
  ["anthropic", "Anthropic", "The assistant"],
  ["compatible", "OpenAI-compatible server", "The assistant on a server of your choice"],
  ["openai", "OpenAI", "Generated pictures and b-roll"],
  ["gemini", "Google Gemini", "Generated pictures and b-roll"],
  ["stability", "Stability AI", "Generated pictures and b-roll"],
  ["higgsfield", "Higgsfield", "Generated b-roll (paste KEY_ID:KEY_SECRET)"],
  ["runway", "Runway", "Animated pictures"],
  ["elevenlabs", "ElevenLabs", "Transcription, voice-overs and sounds"],
  ["groq", "Groq", "Transcription"],
  ["pexels", "Pexels", "Stock footage"],
  ["figma", "Figma", "Importing Figma frames"],
];

export function ProvidersCard() {
  const withKey = useSignal<Set<string> | null>(null);
  const refresh = async () => {
    const v = await attempt("ai_keys_status", { providers: PROVIDERS.map(([id]) => id) });
    if (Array.isArray(v)) withKey.value = new Set(v.map(String));
  };
  useEffect(() => void refresh(), []);
  return (
    <div class="card settings-group" data-testid="settings-ai">
      <h2>AI &amp; Transcription</h2>
      <h3 class="settings-sub" id="providers" data-testid="settings-providers">
        Providers
      </h3>
      <p class="muted small settings-note">
        Keys are kept in the system's keyring, never in the settings file, and are not shown again once saved.
        A key in the provider's environment variable is used too.
      </p>
      {PROVIDERS.map(([id, name, use]) => (
        <ProviderRow
          key={id}
          id={id}
          name={name}
          use={use}
          has={withKey.value?.has(id) ?? null}
          onChanged={refresh}
        />
      ))}
    </div>
  );
}

function ProviderRow({
  id,
  name,
  use,
  has,
  onChanged,
}: {
  id: string;
  name: string;
  use: string;
  has: boolean | null;
  onChanged: () => Promise<void>;
}) {
  const draft = useSignal("");
  const save = async () => {
    if ((await attempt("ai_key_set", { provider: id, key: draft.value })) === undefined) return;
    draft.value = "";
    await onChanged();
  };
  const remove = async () => {
    if ((await attempt("ai_key_delete", { provider: id })) !== undefined) await onChanged();
  };
  const field = `provider-${id}`;
  return (
    <div class="setting" data-testid="provider" data-provider={id}>
      <div class="setting-text">
        <label for={field}>{name}</label>
        <p class="muted small">
          {use} · <span data-testid="provider-status">{has === null ? "…" : has ? "Key set" : "No key"}</span>
        </p>
      </div>
      <form
        class="setting-control folder"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <input
          id={field}
          type="password"
          autocomplete="off"
          spellcheck={false}
          value={draft.value}
          placeholder={has ? "Replace the key" : "Paste the key"}
          data-testid="provider-key"
          onInput={(e) => (draft.value = (e.target as HTMLInputElement).value)}
        />
        <button
          type="submit"
          class="secondary small"
          disabled={!draft.value.trim()}
          data-testid="provider-save"
        >
          Save
        </button>
        {has && (
          <button
            type="button"
            class="ghost small"
            onClick={() => void remove()}
            data-testid="provider-remove"
          >
            Remove
          </button>
        )}
      </form>
    </div>
  );
}
