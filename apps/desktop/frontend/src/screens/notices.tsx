import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke, onEvent } from "../bridge.js";
import { isObject } from "../model/json.js";
import { assetUrl } from "../model/library.js";
import { attempt } from "../store.js";

interface Notice {
  id: string;
  tone: string;
  badge: string | null;
  title: string;
  body: string;
  ctaLabel: string | null;
  ctaUrl: string | null;
  imagePath: string | null;
}

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);

function readNotices(v: unknown): Notice[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter(isObject)
    .filter((n) => typeof n.id === "string")
    .map((n) => ({
      id: String(n.id),
      tone: n.tone === "warning" ? "warning" : "info",
      badge: text(n.badge),
      title: String(n.title ?? ""),
      body: String(n.body ?? ""),
      ctaLabel: text(n.ctaLabel),
      ctaUrl: text(n.ctaUrl),
      imagePath: text(n.imagePath),
    }));
}

// The ids of the notices the person closed, kept in the settings so they stay closed.
const DISMISSED = "notices.dismissed";

function readDismissed(settings: unknown): string[] {
  const v = isObject(settings) ? settings[DISMISSED] : undefined;
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

// The maker's notices from the notices feed, above the projects: each can be closed for good.
export function NoticesStrip() {
  const notices = useSignal<Notice[]>([]);
  const dismissed = useSignal<string[] | null>(null);

  useEffect(() => {
    void invoke("announcements_list")
      .then((v) => (notices.value = readNotices(v)))
      .catch(() => {});
    void invoke("settings_get")
      .then((s) => (dismissed.value = readDismissed(s)))
      .catch(() => (dismissed.value = []));
    return onEvent("announcements:changed", (p) => (notices.value = readNotices(p)));
  }, []);

  const dismiss = async (id: string) => {
    const live = new Set(notices.value.map((n) => n.id));
    // Ids of notices the feed no longer carries are let go, so the list doesn't grow for ever.
    const next = [...(dismissed.value ?? []).filter((d) => live.has(d) && d !== id), id];
    if ((await attempt("settings_set", { key: DISMISSED, value: next })) !== undefined)
      dismissed.value = next;
  };

  if (dismissed.value === null) return null;
  const shown = notices.value.filter((n) => !dismissed.value!.includes(n.id));
  if (shown.length === 0) return null;
  return (
    <div class="notices" data-testid="notices">
      {shown.map((n) => (
        <article key={n.id} class={`card notice notice-${n.tone}`} data-testid="notice" data-id={n.id}>
          {n.imagePath && <img class="notice-picture" src={assetUrl(n.imagePath)} alt="" />}
          <div class="notice-text">
            <h2>
              {n.badge && (
                <span class="notice-badge" data-testid="notice-badge">
                  {n.badge}
                </span>
              )}
              {n.title}
            </h2>
            <p>{n.body}</p>
            {n.ctaUrl && (
              <a
                class="notice-link"
                href={n.ctaUrl}
                target="_blank"
                rel="noreferrer"
                data-testid="notice-link"
              >
                {n.ctaLabel ?? "Read more"}
              </a>
            )}
          </div>
          <button
            class="notice-close"
            title="Close this notice"
            aria-label="Close this notice"
            data-testid="notice-dismiss"
            onClick={() => void dismiss(n.id)}
          >
            ×
          </button>
        </article>
      ))}
    </div>
  );
}
