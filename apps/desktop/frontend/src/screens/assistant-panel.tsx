// The assistant beside the timeline: the person writes what they want, may attach pictures or
// a motion reference, picks a provider and model, and the assistant edits the open project with
// the editing tools, each step shown as it happens. Its edits can wait for review; the last
// turn can be taken back; the chat is kept per project.
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import type { CommandArgs } from "../gen.js";
import { attempt, attemptShell, loadProject } from "../store.js";
import { AssistantLog, fileName, type Line } from "./assistant-log.js";
import { ReviewList, refreshReviews } from "./review-list.js";

interface CatalogueModel {
  provider: string;
  id: string;
  name: string;
}

const lines = signal<Line[]>([]);
const live = signal<string[]>([]);
const draft = signal("");
const attached = signal<string[]>([]);
const working = signal(false);
const provider = signal("anthropic");
const model = signal("");
const reviewed = signal(false);
const models = signal<CatalogueModel[]>([]);
const localModels = signal<{ provider: string; id: string }[]>([]);

const providers: [string, string][] = [
  ["anthropic", "Anthropic"],
  ["openai", "OpenAI"],
  ["gemini", "Gemini"],
  ["ollama", "Ollama (this computer)"],
  ["lmstudio", "LM Studio (this computer)"],
  ["compatible", "Compatible service"],
];

function modelsFor(p: string): string[] {
  if (p === "ollama" || p === "lmstudio")
    return localModels.value.filter((m) => m.provider === p).map((m) => m.id);
  return models.value.filter((m) => m.provider === p).map((m) => m.id);
}

async function save(next: Line[]) {
  lines.value = next;
  await attempt("assistant_chat_save", { messages: next });
}

async function send() {
  const text = draft.value.trim();
  if (!text || working.value) return;
  const images = attached.value;
  draft.value = "";
  attached.value = [];
  live.value = [];
  working.value = true;
  const asked: Line[] = [
    ...lines.value,
    { role: "user", text, attachments: images.length ? images : undefined },
  ];
  lines.value = asked;
  try {
    const args: CommandArgs["assistant_send"] = { text, provider: provider.value, review: reviewed.value };
    if (model.value.trim()) args.model = model.value.trim();
    if (images.length) args.images = images;
    const reply = await attempt("assistant_send", args);
    if (!reply) {
      await save([...asked, { role: "note", text: "That didn't go through; nothing more was changed." }]);
      return;
    }
    await save([...asked, { role: "assistant", text: reply.text, steps: reply.steps }]);
    if (reply.changes > 0) await loadProject();
    if (reply.review_id !== null) await refreshReviews();
  } finally {
    working.value = false;
    live.value = [];
  }
}

async function undoLast() {
  const n = await attempt("assistant_undo_last");
  if (n === undefined) return;
  await loadProject();
  await save([
    ...lines.value,
    { role: "note", text: n === 0 ? "Nothing to take back." : `Took back ${n} change${n === 1 ? "" : "s"}.` },
  ]);
}

async function newChat() {
  if ((await attempt("assistant_reset")) === undefined) return;
  await save([]);
}

async function attach() {
  const picked = (await attemptShell("shell_dialog_open", {
    title: "Attach pictures or a motion reference",
    multiple: true,
    filters: [
      {
        name: "Pictures and videos",
        extensions: ["png", "jpg", "jpeg", "gif", "webp", "heic", "mp4", "mov", "m4v", "webm"],
      },
    ],
  })) as string[] | string | null | undefined;
  const paths = picked == null ? [] : Array.isArray(picked) ? picked : [picked];
  for (const p of paths) {
    const copy = await attempt("assistant_attach_file", { path: p });
    if (copy) attached.value = [...attached.value, copy];
  }
}

async function paste(e: ClipboardEvent) {
  const item = [...(e.clipboardData?.items ?? [])].find((i) => i.type.startsWith("image/"));
  const file = item?.getAsFile();
  if (!file) return;
  e.preventDefault();
  const ext = file.type.split("/")[1] === "jpeg" ? "jpg" : file.type.split("/")[1];
  const data = await new Promise<string>((done) => {
    const r = new FileReader();
    r.onload = () => done(String(r.result).split(",")[1] ?? "");
    r.readAsDataURL(file);
  });
  const path = await attempt("assistant_save_image", { data, ext });
  if (path) attached.value = [...attached.value, path];
}

export function AssistantPanel() {
  useEffect(() => {
    void (async () => {
      const saved = await attempt("assistant_chat_load");
      if (saved) lines.value = saved;
      const cat = (await attempt("assistant_models")) as
        { models?: CatalogueModel[]; defaults?: { anthropic?: string } } | undefined;
      if (cat?.models) models.value = cat.models;
      if (!model.value && cat?.defaults?.anthropic && provider.value === "anthropic")
        model.value = cat.defaults.anthropic;
    })();
    const offs = [
      onEvent("assistant:step", (p) => (live.value = [...live.value, String(p)])),
      onEvent("assistant:models", (p) => {
        const m = (p as { models?: CatalogueModel[] } | null)?.models;
        if (m) models.value = m;
      }),
    ];
    return () => offs.forEach((off) => off());
  }, []);

  const choose = async (p: string) => {
    provider.value = p;
    if (p === "ollama" || p === "lmstudio")
      localModels.value = ((await attempt("assistant_local_models")) as typeof localModels.value) ?? [];
    model.value = modelsFor(p)[0] ?? "";
  };

  return (
    <div class="assistant-panel" data-testid="assistant-panel">
      <div class="assistant-head">
        <select
          aria-label="Provider"
          data-testid="assistant-provider"
          value={provider.value}
          onChange={(e) => void choose((e.target as HTMLSelectElement).value)}
        >
          {providers.map(([id, name]) => (
            <option key={id} value={id}>
              {name}
            </option>
          ))}
        </select>
        <input
          aria-label="Model"
          data-testid="assistant-model"
          list="assistant-models"
          placeholder="Model"
          value={model.value}
          onInput={(e) => (model.value = (e.target as HTMLInputElement).value)}
        />
        <datalist id="assistant-models">
          {modelsFor(provider.value).map((m) => (
            <option key={m} value={m} />
          ))}
        </datalist>
      </div>
      <AssistantLog lines={lines.value} live={live.value} working={working.value} />
      <ReviewList />
      <form
        class="assistant-compose"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        {attached.value.length > 0 && (
          <div class="assistant-chips">
            {attached.value.map((a) => (
              <span class="chip" key={a}>
                {fileName(a)}
                <button
                  type="button"
                  class="chip-x"
                  aria-label={`Remove ${fileName(a)}`}
                  onClick={() => (attached.value = attached.value.filter((x) => x !== a))}
                >
                  ×
                </button>
              </span>
            ))}
          </div>
        )}
        <textarea
          aria-label="Message the assistant"
          data-testid="assistant-input"
          rows={3}
          placeholder="What should change?"
          value={draft.value}
          onInput={(e) => (draft.value = (e.target as HTMLTextAreaElement).value)}
          onPaste={(e) => void paste(e)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey) {
              e.preventDefault();
              void send();
            }
          }}
        />
        <div class="assistant-actions">
          <button
            type="button"
            class="ghost"
            title="Attach pictures or a motion reference"
            onClick={() => void attach()}
            data-testid="assistant-attach"
          >
            +
          </button>
          <label
            class="small assistant-review-toggle"
            title="Let the edits wait for you to keep or drop them"
          >
            <input
              type="checkbox"
              checked={reviewed.value}
              data-testid="assistant-review"
              onChange={(e) => (reviewed.value = (e.target as HTMLInputElement).checked)}
            />{" "}
            Review first
          </label>
          <span class="fill" />
          {working.value ? (
            <button
              type="button"
              class="danger"
              data-testid="assistant-stop"
              onClick={() => void attempt("assistant_stop")}
            >
              Stop
            </button>
          ) : (
            <button type="submit" class="primary" data-testid="assistant-send" disabled={!draft.value.trim()}>
              Send
            </button>
          )}
        </div>
        <div class="assistant-foot small">
          <button
            type="button"
            class="link"
            data-testid="assistant-undo-last"
            disabled={working.value}
            onClick={() => void undoLast()}
          >
            Undo last turn
          </button>
          <button
            type="button"
            class="link"
            data-testid="assistant-new-chat"
            disabled={working.value}
            onClick={() => void newChat()}
          >
            New chat
          </button>
        </div>
      </form>
    </div>
  );
}
