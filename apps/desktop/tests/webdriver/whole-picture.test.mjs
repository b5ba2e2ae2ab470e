// The whole picture kept in another shape, and the play area marked on the ruler, in the real
// window. A square post with a circle filling it is exported as itself and as Vertical 9:16
// with "Whole picture (bars)": the tall frame holds the square frame whole between bars (the
// frames compared pixel by pixel); the editor's own change to 9:16 with "Lay out again" keeps
// the circle whole in the player too. Then I at 1 s, a click inside the band at 3 s (where the
// band's middle is) and O there give the play area 1–3 s; its clear button is in the bar.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";
import {
  choose,
  frameOf,
  mirror as pageMirror,
  near,
  placeFile,
  playArea,
  playerPatch,
  startProgram,
} from "./program.mjs";

const S = 1_000_000;
const WHITE = [235, 235, 235];
const CANVAS = [32, 48, 64];
let app;
let s;
let exportsDir;

before(async () => {
  app = await startProgram("whole-picture", { exports: true });
  exportsDir = app.exports;
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const mirror = () => pageMirror(s);

const jobsDone = (n) =>
  s.execute(
    `if (!document.querySelector("[data-testid=export-queue]"))
       document.querySelector("[data-testid=export-queue-toggle]")?.click();
     const rows = [...document.querySelectorAll("[data-testid=export-job]")];
     return rows.filter((e) => e.dataset.state === "done").length >= args[0];`,
    n,
  );

async function exportAs(name, shape) {
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  await (await s.find(`[data-testid=export-format][data-format=mp4-vp9] input`)).click();
  if (shape) {
    await choose(s, "[data-testid=export-shape]", shape);
    await s.waitForElement("[data-testid=export-reframe]");
    // "Whole picture (bars)" is the choice offered first.
    assert.equal(
      await s.execute(`const el = document.querySelector("[data-testid=export-reframe]");
        return el.value + " " + el.selectedOptions[0].textContent;`),
      "fit Whole picture (bars)",
    );
  }
  await choose(s, "[data-testid=export-size]", "180");
  await choose(s, "[data-testid=export-fps]", "24");
  const field = await s.find("[data-testid=export-name]");
  await field.clear();
  await field.type(name);
  await app.screenshot(`export-dialog-${shape ? "tall" : "square"}`);
  await (await s.find("[data-testid=export-queue-add]")).click();
}

test("a 1:1 post exported as 9:16 with the whole picture keeps the whole square, with bars", async () => {
  const picture = path.join(app.home.root, "circle.png");
  execFileSync("ffmpeg", [
    "-nostdin",
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "color=c=0xd02020:s=540x540",
    "-vf",
    "format=rgb24,geq=r='if(lt(hypot(X-270,Y-270),262),240,208)':g='if(lt(hypot(X-270,Y-270),262),240,32)':b='if(lt(hypot(X-270,Y-270),262),240,32)'",
    "-frames:v",
    "1",
    picture,
  ]);
  assert.equal((await app.call("project_new", { title: "Circle", aspect: "1:1" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Circle");
  const edit = (command, args) =>
    s.execute(
      `return !!(await window.quillmontPage.edit("command_execute", { call: args[0], merge: null }));`,
      {
        command,
        args,
      },
    );
  assert.ok(await edit("project_set_background", { color: "#203040" }));
  assert.equal(await placeFile(s, picture, "images", 5000000), null);
  await s.chord([], "\\");

  await exportAs("Square", null);
  await s.waitFor("the square export", () => jobsDone(1), 240000);
  await exportAs("Tall", "9:16");
  await s.waitFor("the tall export", () => jobsDone(2), 240000);
  await app.screenshot("exports-done");

  // The frame looked at beside the screenshots.
  execFileSync(
    "ffmpeg",
    ["-nostdin", "-loglevel", "error", "-y", "-ss", "1", "-i", path.join(exportsDir, "Tall.mp4")].concat([
      "-frames:v",
      "1",
      path.join(app.out, "tall-export-frame.png"),
    ]),
  );
  const square = frameOf(path.join(exportsDir, "Square.mp4"), 1);
  const tall = frameOf(path.join(exportsDir, "Tall.mp4"), 1);
  assert.deepEqual([square.width, square.height, tall.width, tall.height], [180, 180, 180, 320]);
  // Bars of the canvas above and below; the circle whole across the width between them, its red
  // corners in the square's corners.
  for (const fy of [0.04, 0.96])
    assert.ok(near(tall.patch(0.5, fy), CANVAS), `bar at ${fy}: ${tall.patch(0.5, fy)}`);
  assert.ok(near(tall.patch(0.5, 0.5), WHITE), `centre ${tall.patch(0.5, 0.5)}`);
  for (const fx of [0.03, 0.97]) assert.ok(near(tall.patch(fx, 0.5), WHITE), `the circle's side at ${fx}`);
  const top = (320 - 180) / 2;
  for (const [fx, y] of [
    [0.03, top + 5],
    [0.97, top + 175],
  ])
    assert.ok(
      near(tall.patch(fx, y / 320), [208, 32, 32], 60),
      `a corner of the square: ${tall.patch(fx, y / 320)}`,
    );
  // The frame compared: the tall frame's middle square against the square export, pixel by pixel.
  let diff = 0;
  for (let y = 4; y < 176; y++)
    for (let x = 4; x < 176; x++)
      for (let c = 0; c < 3; c++)
        diff += Math.abs(square.rgb[(y * 180 + x) * 3 + c] - tall.rgb[((y + top) * 180 + x) * 3 + c]);
  const mean = diff / (172 * 172 * 3);
  assert.ok(
    mean < 8,
    `the tall frame's square differs from the square frame by ${mean.toFixed(2)} a channel`,
  );
});

test("the editor's change to 9:16 with Lay out again keeps the picture whole in the player", async () => {
  await s.execute(`if (document.querySelector("[data-testid=export-queue]"))
    document.querySelector("[data-testid=export-queue-toggle]")?.click();`);
  await (await s.find("[data-testid=project-shape]")).click();
  await (await s.waitForElement("[data-testid=project-shape-move][value='layout']")).click();
  await (await s.find("[data-testid=canvas-shape][data-aspect='9:16']")).click();
  await s.waitFor("the tall project", async () => (await mirror()).aspect === "9:16");
  await (await s.find("[data-testid=project-shape-done]")).click();
  const clip = (await mirror()).timeline.clips[0];
  assert.equal(clip.content?.fit, "contain");
  assert.equal(
    await s.execute("return document.querySelector('[data-testid=undo]').title;"),
    "Undo Change canvas size",
  );
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", 1 * S);
  await s.waitFor(
    "the tall frame with bars",
    async () => {
      const c = await s.execute(`const c = document.querySelector("[data-testid=player-canvas]");
        return c && c.height > c.width * 1.5;`);
      return (
        c &&
        near(await playerPatch(s, 0.5, 0.04), CANVAS) &&
        near(await playerPatch(s, 0.04, 0.5), WHITE) &&
        near(await playerPatch(s, 0.96, 0.5), WHITE)
      );
    },
    120000,
  );
  await app.screenshot("editor-tall-whole-picture");
  // One undo takes the shape and the fit back together.
  await (await s.find("[data-testid=undo]")).click();
  await s.waitFor("the square again", async () => (await mirror()).aspect === "1:1");
  assert.equal((await mirror()).timeline.clips[0].content ?? null, null);
});

test("I, a click inside the band and O give the range chosen", async () => {
  const rulerPoint = (us) =>
    s.execute(
      `const c = document.querySelector("[data-testid=timeline-canvas]").getBoundingClientRect();
       const p = window.quillmontPage.timeline.timePoint(args[0], 0);
       return { x: p.x, y: Math.round(c.top + 8) };`,
      us,
    );
  const playhead = () => s.execute("return window.quillmontPage.timeline.playhead();");
  const near10ms = (a, b) => Math.abs(a - b) <= 40_000;
  await s.clickAt(await rulerPoint(1 * S));
  await s.chord([], "i");
  await s.waitFor("the band from 1 s", async () => near10ms((await playArea(s))?.start ?? -1, 1 * S));
  const start = (await playArea(s)).start;
  assert.equal((await playArea(s)).end, 5 * S);
  await app.screenshot("band-after-i");
  // The band runs 1–5 s: 3 s is its middle. A click there moves the playhead and keeps the band.
  await s.clickAt(await rulerPoint(3 * S));
  await s.waitFor("the playhead at 3 s", async () => near10ms(await playhead(), 3 * S));
  assert.deepEqual(await playArea(s), { start, end: 5 * S }, "the click left the play area as it was");
  await s.chord([], "o");
  await s.waitFor("the range", async () => (await playArea(s))?.end !== 5 * S);
  const area = await playArea(s);
  assert.equal(area.start, start);
  assert.ok(near10ms(area.end, 3 * S), `the range ends at ${area.end}`);
  assert.equal(area.end, await playhead());
  await app.screenshot("band-range-1-3");
  // The clear button is in the timeline's bar, off the ruler.
  const clear =
    await s.execute(`const b = document.querySelector("[data-testid=timeline-play-area-clear]").getBoundingClientRect();
    const r = document.querySelector("[data-testid=timeline-canvas]").getBoundingClientRect();
    return { above: b.bottom <= r.top, text: document.querySelector("[data-testid=timeline-play-area-chip]").innerText };`);
  assert.ok(clear.above, "the × sits above the ruler");
  assert.match(clear.text, /0:01\.\d\d–0:03\.\d\d/);
  await (await s.find("[data-testid=timeline-play-area-clear]")).click();
  await s.waitFor("the area cleared", async () => (await playArea(s)) === null);
});
