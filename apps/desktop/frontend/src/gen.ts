// The command and event names come from the program's own lists, written by its build.
export { COMMANDS, type CommandName } from "@gen/commands";
export { EVENTS, type EventName } from "@gen/events";
