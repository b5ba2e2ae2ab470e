// The editor's Agents tab: what agents connected through quillmont-mcp are doing to the project,
// step by step as they work, and what they may do. The permission question itself is the
// program's own dialog; this page only shows and changes the standing settings.
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { invoke, onEvent } from "../bridge.js";
import {
  ago,
  type FeedRow,
  foldActivity,
  type Permission,
  permissionKinds,
  permissionOf,
  readActivity,
  rowsFromLog,
} from "../model/agents.js";
import { attempt } from "../store.js";

const feed = signal<FeedRow[]>([]);
const external = signal(0);
const info = signal<{ listening: boolean; connected: number } | null>(null);
const settings = signal<Record<string, unknown>>({});
const now = signal(Date.now());
let nextKey = 1;
let watching = false;
// Agents seen working since the link's state was last asked.
const seen = new Set<string>();

async function refreshInfo() {
  try {
    const i = await invoke("mcp_info");
    info.value = { listening: i.listening, connected: i.connected };
  } catch {
    info.value = null;
  }
}

// The feed and the count of agents' changes run from the editor's first showing on, whichever
// tab is open.
export function watchAgents(): void {
  if (watching) return;
  watching = true;
  onEvent("agent:activity", (payload) => {
    const a = readActivity(payload);
    if (!a) return;
    // The link's state is asked again only when an agent comes or goes, never per step: the
    // status check is answered on the window's thread.
    const known = feed.value.some((r) => r.name === (a.name || "Agent") && r.state === "working");
    feed.value = foldActivity(feed.value, a, Date.now(), nextKey++);
    const came = (a.phase === "start" || a.phase === "refused") && !known && !seen.has(a.name);
    if (came || (a.phase === "finished" && !a.tool)) {
      seen.add(a.name);
      if (!a.tool) seen.clear();
      void refreshInfo();
    }
  });
  onEvent("project:external", () => (external.value += 1));
  onEvent("settings:changed", (payload) => {
    const p = payload as { key?: unknown; value?: unknown } | null;
    if (p && typeof p.key === "string") settings.value = { ...settings.value, [p.key]: p.value };
  });
  void (async () => {
    try {
      const log = await invoke("mcp_activity", { limit: 40 });
      if (feed.value.length === 0) {
        feed.value = rowsFromLog(log, nextKey);
        nextKey += feed.value.length;
      }
    } catch {
      // No log yet.
    }
  })();
}

function initials(name: string): string {
  const parts = name.split(/\s+/).filter(Boolean);
  return (parts.length > 1 ? parts[0][0] + parts[1][0] : name.slice(0, 2)).toUpperCase() || "AG";
}

const choices: { value: Permission; label: string }[] = [
  { value: "allowed", label: "Allow" },
  { value: "ask", label: "Ask" },
  { value: "off", label: "Off" },
];

export function AgentsPanel() {
  useEffect(() => {
    watchAgents();
    void refreshInfo();
    void (async () => {
      const all = await attempt("settings_get");
      if (all) settings.value = all;
    })();
    const tick = window.setInterval(() => (now.value = Date.now()), 5000);
    return () => window.clearInterval(tick);
  }, []);

  const set = async (key: string, value: string) => {
    if ((await attempt("settings_set", { key, value })) !== undefined)
      settings.value = { ...settings.value, [key]: value };
  };
  const i = info.value;
  const status = !i
    ? "Link unavailable"
    : !i.listening
      ? "Not listening"
      : i.connected === 0
        ? "Waiting for an agent"
        : i.connected === 1
          ? "1 agent connected"
          : `${i.connected} agents connected`;
  const working = feed.value.some((r) => r.state === "working");
  const review = settings.value["mcp.agentEdits"] !== "apply";

  return (
    <div class="agents-panel" data-testid="agents-panel">
      <header class="agents-head">
        <span class={`agents-dot${i?.connected ? " live" : ""}${working ? " busy" : ""}`} />
        <div>
          <h3>Agents</h3>
          <div class="small muted" data-testid="agents-status">
            {status}
          </div>
        </div>
        <span
          class="agents-count small"
          data-testid="agent-external"
          data-count={external.value}
          title="Changes agents made to this project since the window opened"
        >
          {external.value} {external.value === 1 ? "change" : "changes"}
        </span>
      </header>

      <section class="agents-feed" data-testid="agent-feed">
        {feed.value.length === 0 ? (
          <p class="agents-empty small muted">
            No agent has worked here yet. Connect one to <code>quillmont-mcp</code>: each step it takes shows
            here as it happens, and lands on the timeline as an undo step of its own.
          </p>
        ) : (
          feed.value.map((r) => (
            <div
              key={r.key}
              class={`agent-row ${r.state}`}
              data-testid="agent-row"
              data-tool={r.tool}
              data-state={r.state}
            >
              <span class="agent-avatar" aria-hidden="true">
                {initials(r.name)}
              </span>
              <div class="agent-row-main">
                <div class="agent-row-top">
                  <b>{r.name}</b>
                  <span class="small muted">
                    {r.state === "working"
                      ? "working…"
                      : `${r.state === "refused" ? "refused · " : r.state === "failed" ? "failed · " : ""}${ago(r.at, now.value)}`}
                  </span>
                </div>
                <div class="agent-step">{r.step || r.tool}</div>
                {r.touched.length > 0 && (
                  <div class="small muted">
                    {r.touched.length === 1 ? "1 clip" : `${r.touched.length} clips`}
                  </div>
                )}
              </div>
              <span class={`agent-state ${r.state}`} aria-label={r.state} />
            </div>
          ))
        )}
      </section>

      <section class="agents-perms" data-testid="agent-permissions">
        <h4>What agents may do</h4>
        {permissionKinds.map((k) => {
          const value = permissionOf(settings.value, k.key, k.fallback);
          return (
            <div class="perm-row" key={k.key}>
              <span>{k.label}</span>
              <div class="segmented" role="radiogroup" aria-label={k.label}>
                {choices.map((c) => (
                  <button
                    role="radio"
                    aria-checked={value === c.value}
                    class={value === c.value ? "on" : ""}
                    data-testid={`perm-${k.key.slice(4)}-${c.value}`}
                    onClick={() => void set(k.key, c.value)}
                  >
                    {c.label}
                  </button>
                ))}
              </div>
            </div>
          );
        })}
        <div class="perm-row">
          <span>Agents' edits</span>
          <div class="segmented" role="radiogroup" aria-label="Agents' edits">
            <button
              role="radio"
              aria-checked={review}
              class={review ? "on" : ""}
              data-testid="agent-edits-review"
              onClick={() => void set("mcp.agentEdits", "review")}
            >
              Review
            </button>
            <button
              role="radio"
              aria-checked={!review}
              class={!review ? "on" : ""}
              data-testid="agent-edits-apply"
              onClick={() => void set("mcp.agentEdits", "apply")}
            >
              Apply
            </button>
          </div>
        </div>
        <p class="small muted">
          “Ask” puts the question in a Quillmont dialog of its own, which no page can answer for you.
        </p>
      </section>
    </div>
  );
}
