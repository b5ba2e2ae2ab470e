// The storage part of the settings: how much the cache holds, by kind and by project, its
// limit, pruning and clearing, and moving it to another folder (finished at the next start).
import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { type CommandNames, onEvent } from "../bridge.js";
import { formatBytes } from "../model/exports.js";
import { isObject, type JsonObject } from "../model/json.js";
import { attempt } from "../store.js";
import { StorageFolder, StorageHoldings } from "./storage-parts.js";

const LIMITS = [
  { value: "gb-5", label: "5 GB" },
  { value: "gb-10", label: "10 GB" },
  { value: "gb-20", label: "20 GB" },
  { value: "gb-50", label: "50 GB" },
  { value: "off", label: "No limit" },
];

// How long cache files the open project doesn't use are kept ("storage.proxyAge").
const AGES = [
  { value: "days-7", label: "Unused for a week" },
  { value: "days-30", label: "Unused for 30 days" },
  { value: "days-90", label: "Unused for 90 days" },
  { value: "off", label: "Keep unused files" },
];

export function StoragePage({
  limit,
  age,
  onSet,
}: {
  limit: string;
  age: string;
  onSet: (key: "storage.limit" | "storage.proxyAge", v: string) => void;
}) {
  const usage = useSignal<JsonObject | null>(null);
  const location = useSignal<JsonObject | null>(null);
  const move = useSignal<JsonObject | null>(null);
  const note = useSignal("");

  const refresh = async () => {
    const u = await attempt("storage_usage");
    if (isObject(u)) usage.value = u;
    const l = await attempt("storage_cache_location");
    if (isObject(l)) location.value = l;
  };
  useEffect(() => {
    void refresh();
    return onEvent("storage:cache-move", (p) => {
      if (!isObject(p)) return;
      move.value = p;
      if (p.state !== "moving") void refresh();
    });
  }, []);

  const clearAll = async () => {
    const freed = await attempt("storage_clear", {});
    if (typeof freed === "number") note.value = `Freed ${formatBytes(freed)}.`;
    await refresh();
  };
  const clearKind = async (
    command: CommandNames<"storage_clear_mattes" | "storage_clear_pictures" | "storage_clear_models">,
    what: string,
  ) => {
    const freed = await attempt(command);
    if (typeof freed === "number") note.value = `Freed ${formatBytes(freed)} of ${what}.`;
    await refresh();
  };
  const prune = async () => {
    await attempt("storage_prune");
    note.value = "Pruning to the limit in the background.";
    setTimeout(() => void refresh(), 1500);
  };

  const u = usage.value;
  return (
    <div class="card settings-group storage" data-testid="storage">
      <h2>Storage</h2>
      <StorageFolder usage={usage} location={location} move={move} />
      <div class="setting">
        <div class="setting-text">
          <label>In use</label>
          <p class="muted small" data-testid="storage-total" data-bytes={u ? String(u.total_bytes) : ""}>
            {u ? formatBytes(Number(u.total_bytes)) : "…"}
          </p>
        </div>
        <div class="setting-control">
          <select
            value={limit}
            data-testid="storage-limit"
            aria-label="Cache limit"
            onChange={(e) => onSet("storage.limit", (e.target as HTMLSelectElement).value)}
          >
            {LIMITS.map((l) => (
              <option key={l.value} value={l.value}>
                {l.label}
              </option>
            ))}
          </select>
          <select
            value={age}
            data-testid="storage-age"
            aria-label="Prune cache files"
            title="Pruning deletes cache files the open project doesn't use once they are this old"
            onChange={(e) => onSet("storage.proxyAge", (e.target as HTMLSelectElement).value)}
          >
            {(AGES.some((a) => a.value === age)
              ? AGES
              : [
                  ...AGES,
                  {
                    value: age,
                    label: age.startsWith("days-") ? `Unused for ${age.slice(5)} days` : "Keep unused files",
                  },
                ]
            ).map((a) => (
              <option key={a.value} value={a.value}>
                {a.label}
              </option>
            ))}
          </select>
          <button class="secondary small" onClick={() => void prune()} data-testid="storage-prune">
            Prune now
          </button>
          <button class="secondary small" onClick={() => void clearAll()} data-testid="storage-clear">
            Clear cache
          </button>
        </div>
      </div>
      <div class="setting">
        <div class="setting-text">
          <label>Clear unused files</label>
          <p class="muted small">
            Mattes and code-layer pictures no project uses; models download again when needed.
          </p>
        </div>
        <div class="setting-control">
          <button
            class="secondary small"
            onClick={() => void clearKind("storage_clear_mattes", "unused mattes")}
            data-testid="storage-clear-mattes"
          >
            Mattes
          </button>
          <button
            class="secondary small"
            onClick={() => void clearKind("storage_clear_pictures", "unused code-layer pictures")}
            data-testid="storage-clear-pictures"
          >
            Pictures
          </button>
          <button
            class="secondary small"
            onClick={() => void clearKind("storage_clear_models", "downloaded models")}
            data-testid="storage-clear-models"
          >
            Models
          </button>
        </div>
      </div>
      <StorageHoldings usage={u} />
      {note.value && (
        <p class="muted small" data-testid="storage-note">
          {note.value}
        </p>
      )}
    </div>
  );
}
