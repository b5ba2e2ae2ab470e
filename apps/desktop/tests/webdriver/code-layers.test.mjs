// Code layers in the real window: a project with a code layer shows the layer's page in the
// preview once the window has drawn it (a flat red block in the top-left quarter over the
// project's dark blue), the "code:rendered" event arrives, and a WebM exported from the window
// holds the layer too (decoded by ffmpeg). Screenshots show the preview before and after.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { playerPatch, startProgram } from "./program.mjs";

let app;
let s;

before(async () => {
  app = await startProgram("code-layers", { exports: true });
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const patch = (fx, fy) => playerPatch(s, fx, fy);

const near = (colour, expected, tolerance = 16) =>
  colour && colour.every((v, i) => Math.abs(v - expected[i]) <= tolerance);

const RED = [224, 48, 32];
const BLUE = [32, 48, 64];

test("a code layer shows in the preview and in an export", async () => {
  // The page listens for the worker's event before the layer exists.
  await s.execute(`window.__codeEvents = [];
    window.addEventListener("qm-event", (e) => {
      if (e.detail?.name === "code:rendered") window.__codeEvents.push(e.detail.payload); });`);
  await app.call("project_new", { title: "Code layer" });
  await app.edit("project_set_background", { color: "#203040" });
  await app.edit("clip_add_code", {
    html: `<div style="position:fixed;inset:0;background:#e03020"></div>`,
    start: 0,
    duration: 500000,
    rect: { x: 0, y: 0, width: 0.25, height: 0.25 },
  });
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the first frame", async () => (await patch(0.9, 0.9)) !== null, 180000);
  await app.screenshot("code-before");
  // The worker draws the page off screen and the preview takes the new frames.
  await s.waitFor("the code layer in the preview", async () => near(await patch(0.12, 0.12), RED), 180000);
  assert.ok(near(await patch(0.6, 0.6), BLUE), `beside the layer: ${await patch(0.6, 0.6)}`);
  assert.ok(near(await patch(0.3, 0.12), BLUE), `right of the layer: ${await patch(0.3, 0.12)}`);
  await app.screenshot("code-in-preview");
  const events = await s.execute(`return window.__codeEvents;`);
  assert.equal(events.length, 1, JSON.stringify(events));
  assert.match(events[0].key, /^[0-9a-f]{16}$/);

  // One finished render folder in the cache, with its frames and "done".
  const codeDir = app.home.env.XDG_CACHE_HOME;
  const found = [];
  const walk = (dir, depth) => {
    if (depth > 5 || !fs.existsSync(dir)) return;
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p, depth + 1);
      else if (e.name === "done" && /\/code\/[0-9a-f]{16}$/.test(dir)) found.push(dir);
    }
  };
  walk(codeDir, 0);
  assert.equal(found.length, 1, `render folders: ${found}`);
  assert.ok(fs.existsSync(path.join(found[0], "frames.webm")));

  // An export from the window draws the layer too.
  const started = await app.call("export_start", {
    request: {
      name: "Code",
      width: 320,
      height: 180,
      fps: 10,
      quality: "web",
      codec: "vp9",
      play_area_only: false,
      format: "mp4",
    },
  });
  assert.equal(started.status, 200, JSON.stringify(started.value));
  const file = started.value;
  await s.waitFor("the export", async () => fs.existsSync(file), 180000);
  const rgb = execFileSync("ffmpeg", [
    "-v",
    "error",
    "-ss",
    "0.2",
    "-i",
    file,
    "-frames:v",
    "1",
    "-f",
    "rawvideo",
    "-pix_fmt",
    "rgb24",
    "-",
  ]);
  const at = (x, y) => [...rgb.subarray((y * 320 + x) * 3, (y * 320 + x) * 3 + 3)];
  assert.ok(near(at(40, 22), RED, 24), `export in the layer: ${at(40, 22)}`);
  assert.ok(near(at(240, 135), BLUE, 24), `export beside it: ${at(240, 135)}`);
});
