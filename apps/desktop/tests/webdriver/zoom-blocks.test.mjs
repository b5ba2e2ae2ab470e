// Zoom blocks placed by a person in the real window: a square post with a striped picture, the
// playhead moved to 1 s and "Add zoom" pressed in the timeline's bar; the preview shows the
// picture magnified over the block and not before it, the block is moved and trimmed by the
// pointer and its strength chosen (each one undo step of the zoom commands an agent sends), the
// MP4 export shows the same zoom (read back with ffmpeg), and Delete removes the block.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import {
  choose,
  frameOf,
  mirror as pageMirror,
  near,
  placeFile,
  playerPatch,
  startProgram,
} from "./program.mjs";
import { Keys } from "./webdriver.mjs";

const S = 1_000_000;
const BLUE = [20, 60, 230];
const WHITE = [240, 240, 240];
let app;
let s;
let exportsDir;

before(async () => {
  app = await startProgram("zoom-blocks", { exports: true });
  exportsDir = app.exports;
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const mirror = () => pageMirror(s);
const zooms = async () => (await mirror()).timeline.zooms ?? [];
const undoLabel = () => s.execute("return document.querySelector('[data-testid=undo]').title;");

// The frame the player shows once it is the one of `us`.
async function previewAt(us) {
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", us);
  await s.waitFor(
    `the preview at ${us} µs`,
    () =>
      s.execute(
        `const c = document.querySelector("[data-testid=player-canvas]");
         return c && Number(c.dataset.frameTime) === args[0] && c.width > 0;`,
        us,
      ),
    120000,
  );
}

// A drag of the pointer by `dx` pixels from a point, in small steps, as a hand drags.
const drag = (from, dx) => s.drag(from, { x: from.x + dx, y: from.y }, { steps: 8, stepMs: 16, holdMs: 30 });

// Where the block is on screen: its middle, or a point just inside one of its ends.
const blockPoint = (zone) =>
  s.execute(
    `const b = document.querySelector("[data-testid=timeline-zoom]").getBoundingClientRect();
     const x = args[0] === "start" ? b.left + 2 : args[0] === "end" ? b.right - 2 : (b.left + b.right) / 2;
     return { x: Math.round(x), y: Math.round(b.top + b.height / 2) };`,
    zone,
  );

test("a zoom added at the playhead over a picture, seen in the preview and the export", async () => {
  // A square picture: its left fifth blue, the rest white. Magnified twice about the centre,
  // the frame's left edge shows the white a third of the way in.
  const picture = path.join(app.home.root, "stripes.png");
  execFileSync("ffmpeg", [
    "-nostdin",
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "color=c=white:s=540x540",
    "-vf",
    "drawbox=x=0:y=0:w=108:h=540:color=0x143ce6:t=fill",
    "-frames:v",
    "1",
    picture,
  ]);
  assert.equal((await app.call("project_new", { title: "Zoom post", aspect: "1:1" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Zoom post");
  assert.equal(await placeFile(s, picture, "images", 4000000), null);
  await s.chord([], "\\");

  // Before any zoom the frame's left edge is the blue stripe.
  await previewAt(2 * S);
  assert.ok(near(await playerPatch(s, 0.06, 0.5), BLUE), `unzoomed ${await playerPatch(s, 0.06, 0.5)}`);

  // The playhead at 1 s, and the bar's "Add zoom": a block from there for 2 s, selected.
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", 1 * S);
  await (await s.find("[data-testid=zoom-add]")).click();
  await s.waitFor("the zoom block", async () => (await zooms()).length === 1);
  let [z] = await zooms();
  assert.deepEqual(z.range, { start: 1 * S, end: 3 * S });
  assert.equal(await undoLabel(), "Undo Add zoom");
  await s.waitForElement("[data-testid=timeline-zoom].selected");
  await choose(s, "[data-testid=zoom-strength]", "2");
  await s.waitFor("the strength", async () => Math.abs((await zooms())[0].strength - 2) < 1e-6);
  assert.equal(await undoLabel(), "Undo Edit zoom");
  assert.equal(
    await s.execute(
      `return document.querySelector("[data-testid=zoom-strength]").selectedOptions[0]?.textContent;`,
    ),
    "2×",
  );

  await previewAt(2 * S);
  await s.waitFor("the zoomed frame", async () => near(await playerPatch(s, 0.06, 0.5), WHITE), 60000);
  await app.screenshot("zoom-in-preview");
  await previewAt(500_000);
  assert.ok(near(await playerPatch(s, 0.06, 0.5), BLUE), "no zoom before the block");

  // The pointer moves the block half a second on, then trims its end back by half a second.
  const view = await s.execute("return window.quillmontPage.timeline.view();");
  const half = Math.round(view.pxPerSecond / 2);
  await drag(await blockPoint("body"), half);
  await s.waitFor("the moved block", async () => (await zooms())[0].range.start !== 1 * S);
  [z] = await zooms();
  const moved = z.range.start - 1 * S;
  assert.ok(Math.abs(moved - 0.5 * S) < 0.1 * S, `moved by ${moved}`);
  assert.equal(z.range.end - z.range.start, 2 * S, "a move keeps the length");
  await drag(await blockPoint("end"), -half);
  await s.waitFor(
    "the trimmed block",
    async () => (await zooms())[0].range.end - (await zooms())[0].range.start < 2 * S,
  );
  [z] = await zooms();
  assert.equal(z.range.start, 1 * S + moved, "a trim of the end keeps the start");
  assert.ok(
    Math.abs(z.range.end - z.range.start - 1.5 * S) < 0.1 * S,
    `length ${z.range.end - z.range.start}`,
  );
  assert.equal(await undoLabel(), "Undo Edit zoom");
  await app.screenshot("zoom-moved-and-trimmed");

  // The export at 180 × 180: the zoom's middle magnified, before it not.
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  await (await s.find(`[data-testid=export-format][data-format=mp4-vp9] input`)).click();
  await choose(s, "[data-testid=export-size]", "180");
  await choose(s, "[data-testid=export-fps]", "24");
  await (await s.find("[data-testid=export-queue-add]")).click();
  const file = path.join(exportsDir, "Zoom post.mp4");
  await s.waitFor("the export", () => fs.existsSync(file) && !fs.existsSync(`${file}.part`) && file, 240000);
  await s.waitFor(
    "the export's job done",
    () =>
      s.execute(`if (!document.querySelector("[data-testid=export-queue]"))
      document.querySelector("[data-testid=export-queue-toggle]")?.click();
      return [...document.querySelectorAll("[data-testid=export-job]")].some((e) => e.dataset.state === "done");`),
    240000,
  );
  await app.screenshot("zoom-exported");
  const middle = (z.range.start + z.range.end) / 2 / S;
  const zoomed = frameOf(file, middle);
  const plain = frameOf(file, 0.4);
  assert.equal(zoomed.width, 180);
  assert.ok(near(zoomed.patch(0.06, 0.5), WHITE), `export in the zoom ${zoomed.patch(0.06, 0.5)}`);
  assert.ok(near(plain.patch(0.06, 0.5), BLUE), `export before it ${plain.patch(0.06, 0.5)}`);

  // Selected by a click, Delete removes it: one step, and the preview is plain again.
  await s.execute(`document.querySelector("[data-testid=export-dialog]")?.dispatchEvent(
    new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    if (document.querySelector("[data-testid=export-queue]"))
      document.querySelector("[data-testid=export-queue-toggle]")?.click();`);
  await s.clickAt(await blockPoint("body"));
  await s.waitForElement("[data-testid=timeline-zoom].selected");
  await s.chord([], Keys.DELETE);
  await s.waitFor("the block removed", async () => (await zooms()).length === 0);
  assert.equal(await undoLabel(), "Undo Delete zooms");
  await previewAt(2 * S);
  await s.waitFor("the plain frame", async () => near(await playerPatch(s, 0.06, 0.5), BLUE), 60000);
  await app.screenshot("zoom-removed");
});
