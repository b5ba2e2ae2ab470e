// The one road to the program: every command is a POST to the bridge scheme, answered once.
import { CommandError } from "./model/errors.js";
import {
  type CommandAnswers,
  type CommandArgs,
  type CommandName,
  commands,
  eventHook,
  type EventName,
  shellCommands,
} from "./gen.js";

const known = new Set<string>([...commands, ...shellCommands]);

export type Fetch = (url: string, init: RequestInit) => Promise<Response>;

let fetchImpl: Fetch = (url, init) => fetch(url, init);

export function setFetch(f: Fetch): void {
  fetchImpl = f;
}

// Some of the program's commands, checked against its list where they are named; a name renamed
// or gone fails there and drops out of the set, so each call with it fails too.
export type CommandNames<N extends CommandName> = Extract<N, CommandName>;

// A command's arguments as the program's own list declares them; none may be left out when the
// command takes none.
export type ArgsOf<N extends CommandName> = {} extends CommandArgs[N]
  ? [args?: CommandArgs[N]]
  : [args: CommandArgs[N]];

// The answer is typed from the record the command's body writes (unknown where it is free-form).
export function invoke<N extends CommandName>(name: N, ...rest: ArgsOf<N>): Promise<CommandAnswers[N]> {
  return post(name, rest[0] ?? {}) as Promise<CommandAnswers[N]>;
}

// The window shell's own services (dialogs, opener, application facts) share the bridge.
export type ShellCommand = (typeof shellCommands)[number];

export function invokeShell(name: ShellCommand, args: object = {}): Promise<unknown> {
  return post(name, args);
}

async function post(name: string, args: object): Promise<unknown> {
  if (!known.has(name)) throw new CommandError(name, 0, `Command ${name} not found`);
  let res: Response;
  try {
    res = await fetchImpl("ipc://localhost/" + name, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(args),
    });
  } catch (e) {
    throw new CommandError(name, 0, `Couldn't reach the program for ${name}: ${String(e)}`);
  }
  const text = await res.text();
  let value: unknown;
  try {
    value = text === "" ? null : JSON.parse(text);
  } catch {
    throw new CommandError(name, res.status, `${name} answered something that isn't JSON.`);
  }
  if (res.status === 200) return value;
  throw new CommandError(name, res.status, value);
}

// A command that answers raw bytes (the preview's frames); a refusal comes as JSON, as ever.
export async function invokeBytes<N extends CommandName>(name: N, ...rest: ArgsOf<N>): Promise<ArrayBuffer> {
  let res: Response;
  try {
    res = await fetchImpl("ipc://localhost/" + name, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(rest[0] ?? {}),
    });
  } catch (e) {
    throw new CommandError(name, 0, `Couldn't reach the program for ${name}: ${String(e)}`);
  }
  if (res.status === 200) return await res.arrayBuffer();
  const text = await res.text();
  let value: unknown = text;
  try {
    value = JSON.parse(text);
  } catch {
    // The refusal's text as it came.
  }
  throw new CommandError(name, res.status, value);
}

// A command that takes bytes (a picture the page drew) with its options as "x-" headers. The
// bytes go as an ArrayBuffer: the web view's custom-scheme handler can't read a Blob body (it
// ends the program), so a Blob is never sent.
export async function invokeRaw<N extends CommandName>(
  name: N,
  body: ArrayBuffer,
  headers: Record<string, string>,
): Promise<CommandAnswers[N]> {
  if (!known.has(name)) throw new CommandError(name, 0, `Command ${name} not found`);
  let res: Response;
  try {
    res = await fetchImpl("ipc://localhost/" + name, { method: "POST", headers, body });
  } catch (e) {
    throw new CommandError(name, 0, `Couldn't reach the program for ${name}: ${String(e)}`);
  }
  const text = await res.text();
  let value: unknown = text;
  try {
    value = text === "" ? null : JSON.parse(text);
  } catch {
    // The answer's text as it came.
  }
  if (res.status === 200) return value as CommandAnswers[N];
  throw new CommandError(name, res.status, value);
}

export interface QmEvent {
  name: string;
  payload: unknown;
}

// The program dispatches its events on the window, one hook for all of them.
export function onEvent(name: EventName, handler: (payload: unknown) => void): () => void {
  const listener = (e: Event) => {
    const d = (e as CustomEvent<QmEvent>).detail;
    if (d && d.name === name) handler(d.payload);
  };
  window.addEventListener(eventHook, listener);
  return () => window.removeEventListener(eventHook, listener);
}
