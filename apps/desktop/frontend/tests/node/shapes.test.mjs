import assert from "node:assert/strict";
import { test } from "node:test";
import { aspectOf, SHAPES, shapeBox, shapeLabel, wholePictureCalls } from "../model/shapes.js";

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

test("laid out again, the media over the whole canvas is drawn whole; the rest is left", () => {
  const full = { x: 0, y: 0, width: 1, height: 1 };
  const project = {
    media: [
      { id: "p", kind: "image" },
      { id: "v", kind: "video" },
      { id: "a", kind: "audio" },
    ],
    timeline: {
      clips: [
        { id: "1", track: "images", media_id: "p", transform: full },
        { id: "2", track: "broll", media_id: "v", transform: full, fit: { mode: "cover", x: 0.5, y: 0 } },
        { id: "3", track: "images", media_id: "p", transform: { ...full, width: 0.4 } },
        { id: "4", track: "music", media_id: "a", transform: full },
        // Footage without a fit shows whole already; a picture told to show whole is left.
        { id: "5", track: "screen", media_id: "v", transform: full },
        {
          id: "6",
          track: "images",
          media_id: "p",
          transform: full,
          content: { type: "image", fit: "contain" },
        },
        {
          id: "7",
          track: "images",
          media_id: "p",
          transform: full,
          content: { type: "image", fit: "cover", corner_radius: 8 },
        },
        { id: "8", track: "camera", media_id: "v", transform: full, fit: { mode: "cover" } },
        { id: "9", track: "titles", transform: full, content: { type: "text" } },
      ],
    },
  };
  assert.deepEqual(wholePictureCalls(project), [
    { command: "clip_modify", args: { clip_ids: ["2"], fit: { mode: "contain", x: 0, y: 0 } } },
    { command: "clip_modify", args: { clip_ids: ["1"], content: { type: "image", fit: "contain" } } },
    { command: "clip_modify", args: { clip_ids: ["7"], style: { fit: "contain" } } },
  ]);
  assert.deepEqual(wholePictureCalls({ timeline: { clips: [] } }), []);
  assert.deepEqual(wholePictureCalls(null), []);
});
