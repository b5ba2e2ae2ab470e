// An edit built from values the page holds as plain JSON (its mirror of the project, catalogue
// entries, records read back from the program's files): the command is one of the program's edit
// commands, checked against its list where the call is written; the arguments' types aren't known
// here, so the program's reading of them is their check.
import type { EditCommandName } from "@gen/edit-commands";

// Some of the edit commands, checked against the list where they are named.
export type EditCommandNames<C extends EditCommandName> = C;

export interface EditCallJson<C extends EditCommandName = EditCommandName> {
  command: C;
  args: Record<string, unknown>;
}
