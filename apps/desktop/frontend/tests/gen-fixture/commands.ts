// Stand-in for the generated list while the build has none: same shape, the commands the page
// calls.
import type { EditCall } from "./edit-commands";

export const commands = [
  "command_batch",
  "command_execute",
  "history_redo",
  "history_undo",
  "library_list",
  "open_project_switch",
  "project_duplicate",
  "project_get",
  "project_new",
  "project_open",
  "project_rename",
  "project_set_title",
  "project_trash",
  "sample_project_open",
  "settings_get",
  "settings_set",
] as const;

export type CommandName = (typeof commands)[number];

export const shellCommands = ["shell_app_info", "shell_dialog_open"] as const;

export const inlineCommands = ["command_batch", "command_execute"] as const;

export interface CommandArgs {
  command_batch: { label: string; calls: EditCall[]; merge?: string | null };
  command_execute: { call: EditCall; merge?: string | null };
  history_redo: {};
  history_undo: {};
  library_list: {};
  open_project_switch: { path: string };
  project_duplicate: { path: string };
  project_get: {};
  project_new: { title: string };
  project_open: { path: string };
  project_rename: { path: string; title: string };
  project_set_title: { title: string };
  project_trash: { path: string };
  sample_project_open: {};
  settings_get: {};
  settings_set: { key: string; value: unknown };
}

// What each command answers; the stand-in knows none of the records.
export type CommandAnswers = { [N in CommandName]: unknown };

export type AnswerJson = null | boolean | number | string | AnswerJson[] | { [key: string]: AnswerJson };

export const notInThisBuildCode = "app.notInThisBuild";
