// What a refused command says to the person. The program rejects with an AppError object
// (kind, message, code, params) or a plain sentence; the bridge itself may fail too.
import { isObject } from "./json.js";

export class CommandError extends Error {
  readonly command: string;
  readonly status: number;
  readonly rejection: unknown;
  readonly code: string | null;

  constructor(command: string, status: number, rejection: unknown) {
    super(rejectionText(rejection));
    this.name = "CommandError";
    this.command = command;
    this.status = status;
    this.rejection = rejection;
    this.code = isObject(rejection) && typeof rejection.code === "string" ? rejection.code : null;
  }
}

export function rejectionText(rejection: unknown): string {
  if (typeof rejection === "string") return rejection.trim() || "The command failed without a reason.";
  if (isObject(rejection)) {
    if (typeof rejection.message === "string" && rejection.message.trim()) return rejection.message;
    if (typeof rejection.code === "string") return rejection.code;
  }
  if (rejection === undefined || rejection === null) return "The command failed without a reason.";
  return JSON.stringify(rejection);
}

// Any thrown value as one line for the page's error list.
export function errorText(e: unknown): string {
  if (e instanceof CommandError) return e.message;
  if (e instanceof Error) return e.message || e.name;
  return rejectionText(e);
}
