// The timeline lists the picture lanes as the preview draws them: the lane in front on top. Two
// shapes in the same place on two lanes show the upper lane's colour in the preview; reordering
// the layers swaps both the preview and the list. The same holds across tracks: a title listed
// over an emoji on the Images lane draws over it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { playerPatch, startProgram } from "./program.mjs";
import { APP_URL } from "./webdriver.mjs";

let app;
let s;

before(async () => {
  app = await startProgram("lane-order");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const middle = () => playerPatch(s, 0.5, 0.5);
const near = (colour, expected) => colour !== null && colour.every((v, i) => Math.abs(v - expected[i]) <= 24);
const RED = [224, 32, 32];
const BLUE = [32, 64, 224];
const laneKeys = () =>
  s.execute(`return [...document.querySelectorAll("[data-testid=lane]")]
  .map((l) => l.dataset.track + ":" + l.dataset.lane);`);
const edit = (command, args) => app.edit(command, args);
// The lanes stacked in this order, the back first ("track:lane" each), by another client of the
// program: the page reads the project again.
async function stackLanes(...keys) {
  const order = keys.map((k) => ({ track: k.split(":")[0], lane_index: Number(k.split(":")[1]) }));
  await edit("lane_stack_set", { order });
  await s.navigate(`${APP_URL}#/editor`);
}

test("the lane listed on top is the one the preview draws in front", async () => {
  await app.call("project_new", { title: "Lane order" });
  for (const fill of ["#e02020", "#2040e0"]) {
    await edit("clip_add_shape", {
      shape: "rectangle",
      start: 0,
      duration: 3000000,
      fill,
      rect: { x: 0.25, y: 0.25, width: 0.5, height: 0.5 },
    });
  }
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the later shape in front", async () => near(await middle(), BLUE), 120000);
  assert.deepEqual(await laneKeys(), ["shapes:1", "shapes:0"]);
  assert.match(
    await s.execute(`return document.querySelector("[data-testid=lane-depth]").textContent;`),
    /In front/,
  );
  await app.screenshot("lanes-upper-in-front");

  // The first shape's lane brought to the front: the preview and the list follow.
  await stackLanes("shapes:1", "shapes:0");
  await s.waitFor("the first shape in front", async () => near(await middle(), RED), 60000);
  await s.waitFor(
    "the list reordered",
    async () => JSON.stringify(await laneKeys()) === JSON.stringify(["shapes:0", "shapes:1"]),
  );
  await app.screenshot("lanes-reordered");
});

// Green and red pixels in the middle sixth of the player's frame, where the emoji sits.
const middleColours = () =>
  s.execute(`const c = document.querySelector("[data-testid=player-canvas]");
    if (!c || c.width === 0) return null;
    const w = Math.round(c.width / 6), h = Math.round(c.height / 6);
    const d = c.getContext("2d").getImageData(Math.round(c.width / 2 - w / 2), Math.round(c.height / 2 - h / 2), w, h).data;
    let green = 0, red = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i + 1] > 150 && d[i] < 90 && d[i + 2] < 120) green++;
      if (d[i] > 150 && d[i + 1] < 90) red++;
    }
    return { green, red, pixels: d.length / 4 };`);

test("a title on the top lane draws over an emoji on the Images lane, and under it once reordered", async () => {
  await app.call("project_new", { title: "Title over emoji" });
  // A heavy green "I" through the middle of the frame, and a red heart under it.
  for (const [command, args] of [
    ["clip_add_emoji", { emoji: "red-heart", start: 0, duration: 3000000 }],
    [
      "clip_add_text",
      {
        text: "I",
        start: 0,
        duration: 3000000,
        size: 700,
        weight: 900,
        color: "#20d040",
        rect: { x: 0.25, y: 0.1, width: 0.5, height: 0.8 },
      },
    ],
  ]) {
    await edit(command, args);
  }
  const shown = async (what, holds) => {
    let last = null;
    await s
      .waitFor(what, async () => holds((last = await middleColours())), 120000)
      .catch((e) => {
        throw new Error(`${e.message}: ${JSON.stringify(last)}`);
      });
    return last;
  };
  await s.navigate(`${APP_URL}#/editor`);
  const titleInFront = await shown("the title's green over the heart", (m) => m && m.green > 0.1 * m.pixels);
  assert.deepEqual((await laneKeys()).slice(0, 2), ["titles:0", "images:0"]);
  await app.screenshot("title-over-emoji");

  await stackLanes("titles:0", "images:0");
  const emojiInFront = await shown(
    "the heart over the title",
    (m) => m && m.red > titleInFront.red + 0.05 * m.pixels && m.green < titleInFront.green,
  );
  assert.ok(emojiInFront.green < titleInFront.green, JSON.stringify({ titleInFront, emojiInFront }));
  await s.waitFor(
    "the list reordered",
    async () => JSON.stringify((await laneKeys()).slice(0, 2)) === JSON.stringify(["images:0", "titles:0"]),
  );
  await app.screenshot("emoji-over-title");
});
