// Settings › MCP & Agents › Folders: the folders agents may use, as the person shared them from
// an agent's question or here; each may be taken back, or kept read-only.
import { useSignal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { onEvent } from "../bridge.js";
import type { CommandAnswers } from "../gen.js";
import { attempt, attemptShell } from "../store.js";

type SharedFolder = CommandAnswers["agent_folders_list"][number];

export function AgentFoldersCard() {
  const folders = useSignal<SharedFolder[] | null>(null);
  const take = (list: SharedFolder[] | undefined) => {
    if (list) folders.value = list;
  };
  useEffect(() => {
    void attempt("agent_folders_list").then(take);
    // A question answered "Always" adds a folder while this page is open.
    return onEvent("agent:folder-asked", () => void attempt("agent_folders_list").then(take));
  }, []);
  const add = async () => {
    const picked = await attemptShell("shell_dialog_open", {
      title: "Share a folder with agents",
      directory: true,
    });
    if (typeof picked === "string") take(await attempt("agent_folder_add", { path: picked, write: false }));
  };
  return (
    <div class="card settings-group" data-testid="settings-agents">
      <h2>MCP &amp; Agents</h2>
      <h3 class="settings-sub" id="agent-folders" data-testid="settings-agent-folders">
        Folders
      </h3>
      <p class="muted small settings-note">
        Agents may read the project and the library; these folders too. A folder an agent asks for is added
        here when you answer Always Allow.
      </p>
      {folders.value?.length === 0 && <p class="muted small">No folders are shared.</p>}
      {folders.value?.map((f) => (
        <div class="setting" data-testid="agent-folder" data-path={f.path} key={f.path}>
          <div class="setting-text">
            <code>{f.shown}</code>
            {f.missing && <p class="muted small">This folder isn't there any more.</p>}
          </div>
          <div class="setting-control">
            <label class="small">
              <input
                type="checkbox"
                data-testid="agent-folder-write"
                checked={f.write}
                onChange={(e) =>
                  void attempt("agent_folder_set_write", {
                    path: f.path,
                    write: e.currentTarget.checked,
                  }).then(take)
                }
              />{" "}
              Add and change files
            </label>
            <button
              class="ghost small"
              data-testid="agent-folder-remove"
              onClick={() => void attempt("agent_folder_remove", { path: f.path }).then(take)}
            >
              Take back
            </button>
          </div>
        </div>
      ))}
      <div class="actions">
        <button class="secondary small" data-testid="agent-folder-add" onClick={() => void add()}>
          Share a folder…
        </button>
      </div>
    </div>
  );
}
