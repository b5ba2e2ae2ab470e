// The question when an agent's tool wants a folder the person hasn't shared with agents: for this
// time, from now on, or not at all. The program waits two minutes for the answer and then counts
// it as no; it closes the question itself once it is over.
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import { attempt } from "../store.js";

interface FolderAsk {
  id: number;
  agent: string;
  via: string;
  folder: string;
  files: number;
  bytes: number;
  write: boolean;
}

const open = signal<FolderAsk | null>(null);
const allowWrite = signal(true);

function readAsk(p: unknown): FolderAsk | null {
  if (!p || typeof p !== "object") return null;
  const a = p as Record<string, unknown>;
  if (typeof a.id !== "number" || typeof a.folder !== "string") return null;
  return {
    id: a.id,
    agent: typeof a.agent === "string" ? a.agent : "",
    via: typeof a.via === "string" ? a.via : "mcp",
    folder: a.folder,
    files: Number(a.files ?? 0),
    bytes: Number(a.bytes ?? 0),
    write: a.write === true,
  };
}

function size(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ["KB", "MB", "GB", "TB"];
  let v = bytes / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i += 1;
  }
  return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[i]}`;
}

export function AgentFolderAsk() {
  useEffect(() => {
    const offAsk = onEvent("agent:folder-ask", (p) => {
      const a = readAsk(p);
      if (!a) return;
      allowWrite.value = a.write;
      open.value = a;
    });
    const offAsked = onEvent("agent:folder-asked", (id) => {
      if (open.value && open.value.id === id) open.value = null;
    });
    return () => {
      offAsk();
      offAsked();
    };
  }, []);
  const a = open.value;
  if (!a) return null;
  const who = a.via === "assistant" ? "The assistant" : a.agent || "An agent";
  const answer = (kind: "once" | "always" | "no") => {
    open.value = null;
    void attempt("agent_folder_answer", {
      id: a.id,
      answer: kind,
      write: kind !== "no" && a.write && allowWrite.value,
    });
  };
  return (
    <div class="dialog-backdrop">
      <div
        class="dialog card agent-folder-ask"
        role="alertdialog"
        aria-labelledby="agent-folder-title"
        data-testid="agent-folder-ask"
      >
        <h2 id="agent-folder-title">
          {who} wants to {a.write ? "use" : "read"} a folder
        </h2>
        <div class="agent-folder-path">
          <code>{a.folder}</code>
          <span class="small muted">
            {a.files === 1 ? "1 file" : `${a.files} files`} · {size(a.bytes)}
          </span>
        </div>
        {a.write && (
          <label class="small">
            <input
              type="checkbox"
              checked={allowWrite.value}
              onChange={(e) => (allowWrite.value = e.currentTarget.checked)}
            />{" "}
            Let it add and change files there too
          </label>
        )}
        <p class="small muted">
          Shared folders are listed in Settings › MCP &amp; Agents › Folders, where you can take them back.
        </p>
        <footer class="dialog-actions">
          <button data-testid="agent-folder-no" onClick={() => answer("no")}>
            Don't Allow
          </button>
          <button data-testid="agent-folder-once" onClick={() => answer("once")}>
            Allow This Time
          </button>
          <button class="primary" data-testid="agent-folder-always" onClick={() => answer("always")}>
            Always Allow
          </button>
        </footer>
      </div>
    </div>
  );
}
