// The command and event names, the commands' arguments and the edit calls come from the
// program's own lists, written by its build.
export {
  type AnswerJson,
  type CommandAnswers,
  commands,
  type CommandArgs,
  type CommandName,
  notInThisBuildCode,
  shellCommands,
} from "@gen/commands";
export { eventHook, events, type EventName } from "@gen/events";
export type { EditCall, EditCommandArgs, EditCommandName } from "@gen/edit-commands";
