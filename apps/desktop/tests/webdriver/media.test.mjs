// The media panel in the real window: footage made by ffmpeg imported through the page, shown
// as an item and put on the timeline; a file that isn't media refused in the panel itself with
// the project left as it was.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;

before(async () => {
  app = await startProgram("media");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const project = async () => (await app.call("project_get")).value;
const importPaths = (paths) => s.execute("return await window.quillmontPage.media.importPaths(args[0]);", paths);

test("footage is imported, listed, and placed on the timeline", async () => {
  const dir = path.join(app.home.root, "footage");
  fs.mkdirSync(dir, { recursive: true });
  const clip = path.join(dir, "street.mp4");
  execFileSync("ffmpeg", ["-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
    "testsrc2=size=640x360:rate=25:duration=3", "-pix_fmt", "yuv420p", clip]);
  const notMedia = path.join(dir, "notes.txt");
  fs.writeFileSync(notMedia, "Shot list: intro, demo, outro.\n");

  assert.equal((await app.call("project_new", { title: "Media road" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Media road");
  await (await s.find("[data-testid=side-media]")).click();
  await s.waitForElement("[data-testid=media-panel]");

  // Refused: the panel says why, and nothing was added.
  const opened = await project();
  const refusal = await importPaths([notMedia]);
  assert.match(refusal, /^notes\.txt: /);
  assert.match(await s.text("[data-testid=media-error]"), /^notes\.txt: /);
  assert.deepEqual(await project(), opened);
  await app.screenshot("refused");

  assert.equal(await importPaths([clip]), null);
  await s.waitForElement("[data-testid=media-item]");
  const [media] = (await project()).media;
  assert.equal(media.kind, "video");
  assert.equal(media.width, 640);
  assert.ok(Math.abs(media.duration - 3_000_000) <= 50_000, `${media.duration}`);
  assert.match(await s.text("[data-testid=media-item]"), /street\.mp4/);
  await app.screenshot("imported");

  // Dragged onto the timeline, it becomes a clip where it is dropped.
  const item = await s.execute(`const r = document.querySelector("[data-testid=media-item]").getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
  const drop = await s.execute(`const r = document.querySelector("[data-testid=timeline-canvas]").getBoundingClientRect();
    const at = window.quillmontPage.timeline.timePoint(2000000, 0);
    return { x: at.x, y: Math.round(r.top + 44) };`);
  const moves = [];
  for (let i = 1; i <= 10; i++) {
    moves.push({ type: "pointerMove", origin: "viewport", duration: 30,
                 x: Math.round(item.x + ((drop.x - item.x) * i) / 10), y: Math.round(item.y + ((drop.y - item.y) * i) / 10) });
  }
  await s.cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
    actions: [{ type: "pointerMove", origin: "viewport", x: item.x, y: item.y }, { type: "pointerDown", button: 0 },
              ...moves, { type: "pointerUp", button: 0 }] }] });
  await s.cmd("DELETE", "/actions");
  await s.waitFor("the clip", async () => (await project()).timeline.clips.length === 1);
  const [placed] = (await project()).timeline.clips;
  assert.equal(placed.media_id, media.id);
  assert.ok(Math.abs(placed.start - 2_000_000) < 100_000, `dropped at ${placed.start}`);
  await app.screenshot("on-timeline");
});
