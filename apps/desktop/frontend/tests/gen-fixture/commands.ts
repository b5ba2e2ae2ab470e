// Stand-in for the generated list while the build has none: same shape, a few names.
export const COMMANDS = [
  "command_batch", "command_execute", "history_redo", "history_undo", "library_list",
  "open_project_switch", "project_duplicate", "project_get", "project_new", "project_open", "project_rename",
  "project_save", "project_set_title", "project_trash", "sample_project_open", "settings_get",
  "settings_set",
] as const;
export type CommandName = (typeof COMMANDS)[number];
