// What the window memory benches (window_session.mjs, window_light_session.mjs) open with: the
// program started before the file's tests and stopped after them, its edit and the project as it
// is, and ffmpeg for the footage they make.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { startProgram } from "../../apps/desktop/tests/webdriver/program.mjs";

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const us = (s) => Math.round(s * 1_000_000);
export const ffmpeg = (...args) => execFileSync("ffmpeg", ["-nostdin", "-v", "error", "-y", ...args]);

// Starts the program `name` (exports kept, a script may run ten minutes) before the tests and
// hands it to `started`; stops it after them. Gives the file's edit and project.
export function windowBench(name, started) {
  let app;
  before(async () => {
    app = await startProgram(name, { exports: true });
    await app.session.cmd("POST", "/timeouts", { script: 600000 });
    started(app);
  });
  after(async () => {
    await app?.stop();
  });
  const edit = (command, args) => app.edit(command, args);
  const project = async () => (await app.call("project_get")).value;
  return { edit, project };
}
