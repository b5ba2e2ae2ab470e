import assert from "node:assert/strict";
import { test } from "node:test";
import { aspectOf, SHAPES, shapeBox, shapeLabel } from "../model/shapes.js";

test("the shapes offered and how a project's shape reads", () => {
  assert.deepEqual(
    SHAPES.map((s) => s.aspect),
    ["16:9", "9:16", "1:1", "4:5"],
  );
  for (const [p, want] of [
    [{ aspect: "9:16" }, "9:16"],
    [{ aspect: "21:9" }, "21:9"],
    [{ aspect: "tall" }, "16:9"],
    [{}, "16:9"],
    [null, "16:9"],
  ])
    assert.equal(aspectOf(p), want, JSON.stringify(p));
  assert.equal(shapeLabel("9:16"), "Vertical 9:16");
  assert.equal(shapeLabel("21:9"), "21:9");
});

test("a shape's small frame keeps its proportions on its longer side", () => {
  for (const [aspect, width, height] of [
    ["16:9", 28, 16],
    ["9:16", 16, 28],
    ["1:1", 28, 28],
    ["4:5", 22, 28],
    ["0:5", 28, 16],
  ])
    assert.deepEqual(shapeBox(aspect, 28), { width, height }, aspect);
});
