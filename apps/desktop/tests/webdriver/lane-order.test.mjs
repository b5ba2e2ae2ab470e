// The timeline lists the picture lanes as the preview draws them: the lane in front on top. Two
// shapes in the same place on two lanes show the upper lane's colour in the preview; reordering
// the layers swaps both the preview and the list.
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

test("the lane listed on top is the one the preview draws in front", async () => {
  await app.call("project_new", { title: "Lane order" });
  const edit = (command, args) => app.call("command_execute", { call: { command, args } });
  for (const fill of ["#e02020", "#2040e0"]) {
    const added = await edit("clip_add_shape", {
      shape: "rectangle",
      start: 0,
      duration: 3000000,
      fill,
      rect: { x: 0.25, y: 0.25, width: 0.5, height: 0.5 },
    });
    assert.equal(added.status, 200, JSON.stringify(added.value));
  }
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the later shape in front", async () => near(await middle(), BLUE), 120000);
  assert.deepEqual(await laneKeys(), ["shapes:1", "shapes:0"]);
  assert.match(
    await s.execute(`return document.querySelector("[data-testid=lane-depth]").textContent;`),
    /In front/,
  );
  await app.screenshot("lanes-upper-in-front");

  // The first shape's lane brought to the front (by another client of the program, so the page
  // reads the project again): the preview and the list follow.
  const moved = await edit("lane_stack_set", {
    order: [
      { track: "shapes", lane_index: 1 },
      { track: "shapes", lane_index: 0 },
    ],
  });
  assert.equal(moved.status, 200, JSON.stringify(moved.value));
  await s.navigate(`${APP_URL}#/editor`);
  await s.waitFor("the first shape in front", async () => near(await middle(), RED), 60000);
  await s.waitFor(
    "the list reordered",
    async () => JSON.stringify(await laneKeys()) === JSON.stringify(["shapes:0", "shapes:1"]),
  );
  await app.screenshot("lanes-reordered");
});
