// The agents panel's feed: the program's "agent:activity" events folded into one row per call,
// newest first, and the permission settings it shows.

export interface AgentActivity {
  who: string;
  step: string;
  phase: string;
  touched: string[];
  name: string;
  tool: string;
  call?: number; // the call's number on its connection: its start and its end carry the same
}

export interface FeedRow {
  key: number;
  who: string;
  name: string;
  tool: string;
  step: string;
  state: "working" | "done" | "failed" | "refused";
  touched: string[];
  at: number; // ms since the epoch
  call?: number;
}

export const feedLength = 40;

function text(v: unknown): string {
  return typeof v === "string" ? v : "";
}

// The event's payload, or null when it isn't one.
export function readActivity(payload: unknown): AgentActivity | null {
  if (!payload || typeof payload !== "object") return null;
  const p = payload as Record<string, unknown>;
  const phase = text(p.phase);
  if (!["start", "done", "failed", "refused", "finished"].includes(phase)) return null;
  const touched = Array.isArray(p.touched) ? p.touched.filter((t): t is string => typeof t === "string") : [];
  const a: AgentActivity = {
    who: text(p.who),
    step: text(p.step),
    phase,
    touched,
    name: text(p.name),
    tool: text(p.tool),
  };
  if (typeof p.call === "number" && Number.isInteger(p.call) && p.call > 0) a.call = p.call;
  return a;
}

// A start adds a working row; its end (done, failed or finished) settles that row: the one of
// the same call number, else the newest working row of that agent and tool. A call refused
// before it ran is a row of its own. The end of a connection (no tool) settles whatever that
// agent left working.
export function foldActivity(feed: FeedRow[], a: AgentActivity, at: number, key: number): FeedRow[] {
  const who = a.name || (a.who === "assistant" ? "Assistant" : "Agent");
  if (a.phase === "start" || a.phase === "refused") {
    const row: FeedRow = {
      key,
      who: a.who,
      name: who,
      tool: a.tool,
      step: a.step,
      state: a.phase === "start" ? "working" : "refused",
      touched: [],
      at,
    };
    if (a.call !== undefined) row.call = a.call;
    return [row, ...feed].slice(0, feedLength);
  }
  if (!a.tool) {
    return feed.map((r) =>
      r.state === "working" && (a.who !== r.who || !a.name || r.name === who) ? { ...r, state: "done" } : r,
    );
  }
  const same = (r: FeedRow) =>
    a.call !== undefined && r.call !== undefined ? r.call === a.call : r.tool === a.tool;
  const i = feed.findIndex((r) => r.state === "working" && r.name === who && same(r));
  const settled: FeedRow = {
    key: i >= 0 ? feed[i].key : key,
    who: a.who,
    name: who,
    tool: a.tool,
    step: a.step,
    state: a.phase === "failed" ? "failed" : "done",
    touched: a.touched,
    at,
  };
  if (a.call !== undefined) settled.call = a.call;
  if (i < 0) return [settled, ...feed].slice(0, feedLength);
  return feed.map((r, j) => (j === i ? settled : r));
}

// Rows of the stored activity log (newest first), as the log writes them.
export function rowsFromLog(entries: unknown, startKey: number): FeedRow[] {
  if (!Array.isArray(entries)) return [];
  const rows: FeedRow[] = [];
  for (const e of entries) {
    if (!e || typeof e !== "object") continue;
    const r = e as Record<string, unknown>;
    const script = r.kind === "script";
    const seconds = typeof r.at === "number" && Number.isFinite(r.at) ? r.at : 0;
    rows.push({
      key: startKey + rows.length,
      who: text(r.place) === "files" ? "files" : "outside",
      name: text(r.agent) || "Agent",
      tool: script ? "script" : text(r.tool),
      step: script ? text(r.label) || "Script" : readable(text(r.tool)),
      state: r.ok === false ? "failed" : "done",
      touched: [],
      at: seconds * 1000,
    });
    if (rows.length >= feedLength) break;
  }
  return rows;
}

// "clip_modify" -> "Clip modify"
export function readable(tool: string): string {
  const words = tool.replace(/_/g, " ").trim();
  return words ? words[0].toUpperCase() + words.slice(1) : "";
}

// "just now", "12 s ago", "3 min ago", "2 h ago"
export function ago(at: number, now: number): string {
  if (!at) return "";
  const s = Math.max(0, Math.round((now - at) / 1000));
  if (s < 5) return "just now";
  if (s < 60) return `${s} s ago`;
  if (s < 3600) return `${Math.floor(s / 60)} min ago`;
  return `${Math.floor(s / 3600)} h ago`;
}

export type Permission = "allowed" | "ask" | "off";

export const permissionKinds = [
  { key: "mcp.read", label: "Read the project", fallback: "allowed" },
  { key: "mcp.edit", label: "Edit the project", fallback: "ask" },
  { key: "mcp.export", label: "Export videos", fallback: "ask" },
  { key: "mcp.record", label: "Record the screen", fallback: "ask" },
] as const;

// What the program does with a stored value: "off" and "ask" as written, a missing or
// non-text value as the kind's default, any other text as allowed.
export function permissionOf(settings: unknown, key: string, fallback: Permission): Permission {
  const v = settings && typeof settings === "object" ? (settings as Record<string, unknown>)[key] : undefined;
  if (typeof v !== "string") return fallback;
  return v === "off" || v === "ask" ? v : "allowed";
}
