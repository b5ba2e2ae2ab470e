// An edit built from values the page holds as plain JSON (its mirror of the project, catalogue
// entries, records read back from the program's files): the command is one of the program's edit
// commands, checked against its list where the call is written; the arguments' types aren't known
// here, so the program's reading of them is their check.
import type { EditCommandName } from "@gen/edit-commands";

// EditCallJson<C> is an edit of the commands C; a name not in the list leaves it no command, so
// a call built with that name fails where it is written.
export interface EditCallJson<C extends EditCommandName = EditCommandName> {
  command: Extract<C, EditCommandName>;
  args: Record<string, unknown>;
}
