// Page-wide state: the error list, the open project's mirror and its undo labels.
import { signal } from "@preact/signals";
import { type ArgsOf, type CommandNames, invoke, invokeShell, type ShellCommand } from "./bridge.js";
import type { CommandAnswers, CommandName, EditCall, EditCommandArgs, EditCommandName } from "./gen.js";
import type { EditCallJson } from "./model/edit-call.js";
import { errorText } from "./model/errors.js";
import type { JsonObject } from "./model/json.js";
import { ProjectMirror, type EditReply } from "./model/mirror.js";

export interface ShownError {
  id: number;
  text: string;
  times: number;
}

export const errors = signal<ShownError[]>([]);
let nextErrorId = 1;

// The same refusal again counts up on its message instead of stacking copies of it.
export function showError(e: unknown): void {
  const text = errorText(e);
  const list = errors.value;
  const last = list[list.length - 1];
  errors.value =
    last?.text === text
      ? [...list.slice(0, -1), { ...last, times: last.times + 1 }]
      : [...list, { id: nextErrorId++, text, times: 1 }].slice(-5);
}

export function dismissError(id: number): void {
  errors.value = errors.value.filter((e) => e.id !== id);
}

// Runs a command and shows its refusal in the page; answers undefined when it was refused.
export async function attempt<N extends CommandName>(
  name: N,
  ...rest: ArgsOf<N>
): Promise<CommandAnswers[N] | undefined> {
  try {
    return await invoke(name, ...rest);
  } catch (e) {
    showError(e);
    return undefined;
  }
}

export async function attemptShell(name: ShellCommand, args: object = {}): Promise<unknown> {
  try {
    return await invokeShell(name, args);
  } catch (e) {
    showError(e);
    return undefined;
  }
}

export const project = signal<JsonObject | null>(null);
// undefined while the page doesn't know the labels (a project it didn't open itself).
export const undoLabel = signal<string | null | undefined>(undefined);
export const redoLabel = signal<string | null | undefined>(undefined);
export const busy = signal(false);

const mirror = new ProjectMirror({});

// The project read again. Whatever changed it (an agent, the assistant, a review) may have
// changed its history too, so Undo's and Redo's labels become unknown unless they are kept.
export async function loadProject(keepLabels = false): Promise<boolean> {
  const p = await attempt("project_get");
  if (!p) return false;
  mirror.replace(p);
  project.value = p;
  if (!keepLabels) {
    undoLabel.value = undefined;
    redoLabel.value = undefined;
  }
  return true;
}

// Edits are applied one at a time so each reply patches the mirror it was made against.
let queue: Promise<unknown> = Promise.resolve();

// The commands that answer an edit reply.
type EditCommand = CommandNames<
  "command_execute" | "command_batch" | "history_undo" | "history_redo" | "media_import_files"
>;

export function edit<N extends EditCommand>(name: N, ...rest: ArgsOf<N>): Promise<EditReply | undefined> {
  return queued(() => invoke(name, ...rest), showError).then((r) => ("reply" in r ? r.reply : undefined));
}

// One edit, its arguments checked against the command it names.
export function editCall<C extends EditCommandName>(command: C, args: EditCommandArgs[C]): EditCall<C> {
  return { command, args };
}

// An edit made of values the page holds as plain JSON (its mirror of the project, catalogue
// entries, records read back from the program's files): its command is checked against the list,
// its arguments' types aren't known here, so the program's reading of them is their check.
export function jsonEditCall(call: EditCallJson): EditCall {
  return call as EditCall;
}

// Settles once every edit asked so far has been answered and its reply applied.
export function editsSettled(): Promise<void> {
  return queue.then(() => undefined);
}

// The same road for a field that shows the refusal next to itself instead of as a toast.
export function editReporting<N extends EditCommand>(name: N, ...rest: ArgsOf<N>): Promise<EditOutcome> {
  return queued(
    () => invoke(name, ...rest),
    () => undefined,
  );
}

export type EditOutcome = { reply: EditReply } | { error: string };

function queued(send: () => Promise<EditReply>, report: (e: unknown) => void): Promise<EditOutcome> {
  const run = async (): Promise<EditOutcome> => {
    busy.value = true;
    try {
      let reply: EditReply;
      try {
        reply = await send();
      } catch (e) {
        report(e);
        return { error: errorText(e) };
      }
      const complete = mirror.apply(reply);
      undoLabel.value = reply.undo_label;
      redoLabel.value = reply.redo_label;
      if (complete) project.value = mirror.project;
      else await loadProject(true);
      return { reply };
    } finally {
      busy.value = false;
    }
  };
  const next = queue.then(run, run);
  queue = next.catch(() => undefined);
  return next;
}

// The package the window shows, when the page opened it by path.
export const shownPath = signal<string | null>(null);

export interface Labels {
  undo_label: string | null;
  redo_label: string | null;
}

export function adoptProject(p: JsonObject, path: string | null, labels?: Labels): void {
  shownPath.value = path;
  mirror.replace(p);
  project.value = p;
  undoLabel.value = labels?.undo_label;
  redoLabel.value = labels?.redo_label;
}

// For tests driving the page: the mirror as it stands.
export function mirrorSnapshot(): JsonObject {
  return mirror.project;
}
