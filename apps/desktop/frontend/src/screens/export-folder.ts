// Where exports go while "export.folder" names none: the videos folder's "Exports", as the
// program writes them. Asked of the program once a run.
import { signal } from "@preact/signals";
import { invoke } from "../bridge.js";

export const defaultExportFolder = signal<string | null>(null);

export async function knowDefaultExportFolder(): Promise<void> {
  if (defaultExportFolder.value !== null) return;
  const videos = await invoke("dialog_dir", { kind: "media" }).catch(() => null);
  if (typeof videos === "string" && videos)
    defaultExportFolder.value = `${videos.replace(/\/+$/, "")}/Exports`;
}
