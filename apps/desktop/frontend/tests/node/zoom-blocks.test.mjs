import assert from "node:assert/strict";
import { test } from "node:test";
import { draggedRange, gripAt, pictureAt, strengthChoices, zoomRangeToAdd } from "../model/zoom-blocks.js";

const S = 1_000_000;
const lane = (track, clips, hidden = false) => ({
  key: `${track}:0`,
  track,
  laneIndex: 0,
  name: track,
  locked: false,
  hidden,
  muted: false,
  clips,
});
const clip = (id, start, duration, mediaId) => ({ id, kind: "media", label: id, start, duration, mediaId });

test("a new zoom goes over the play area holding the playhead, else 2 s at the playhead inside the picture", () => {
  const rows = [
    lane("titles", [clip("t", 0, 10 * S)]),
    lane("images", [clip("a", 0, 4 * S, "m1"), clip("b", 4 * S, 1 * S, "m2")]),
  ];
  const end = 10 * S;
  const cases = [
    // [play area, playhead, range]
    [null, 1 * S, { start: 1 * S, end: 3 * S }],
    // Near the picture's end: slid back to stay on it.
    [null, 3.5 * S, { start: 2 * S, end: 4 * S }],
    // A picture shorter than 2 s: the whole of it.
    [null, 4.5 * S, { start: 4 * S, end: 5 * S }],
    // No picture under it (the title only): 2 s, held to the video's end.
    [null, 9.5 * S, { start: 8 * S, end: 10 * S }],
    // The play area holds the playhead: the zoom is the chosen range.
    [{ start: 2 * S, end: 7 * S }, 3 * S, { start: 2 * S, end: 7 * S }],
    // It doesn't: at the playhead as before.
    [{ start: 5 * S, end: 7 * S }, 1 * S, { start: 1 * S, end: 3 * S }],
  ];
  for (const [area, t, want] of cases)
    assert.deepEqual(zoomRangeToAdd(rows, area, t, end), want, JSON.stringify([area, t]));
  assert.equal(zoomRangeToAdd([], null, 0, 0), null);
  // A hidden lane's picture is not the one under the playhead.
  assert.equal(pictureAt([lane("images", [clip("h", 0, S, "m")], true)], 0), null);
  assert.equal(pictureAt(rows, 4 * S).id, "b");
});

test("a drag moves the whole block or one edge, held to the video and the shortest length", () => {
  const r = { start: 2 * S, end: 4 * S };
  const end = 10 * S;
  const cases = [
    ["body", 0.5 * S, { start: 2.5 * S, end: 4.5 * S }],
    ["body", -5 * S, { start: 0, end: 2 * S }],
    ["body", 9 * S, { start: 8 * S, end: 10 * S }],
    ["start", -0.5 * S, { start: 1.5 * S, end: 4 * S }],
    ["start", 3 * S, { start: 3_700_000, end: 4 * S }],
    ["end", -3 * S, { start: 2 * S, end: 2_300_000 }],
    ["end", 20 * S, { start: 2 * S, end: 10 * S }],
  ];
  for (const [grip, dt, want] of cases)
    assert.deepEqual(draggedRange(r, grip, dt, end), want, `${grip} ${dt}`);
  assert.deepEqual(
    [gripAt(1, 100), gripAt(50, 100), gripAt(98, 100), gripAt(2, 12), gripAt(6, 12)],
    ["start", "body", "end", "start", "body"],
  );
  assert.deepEqual(strengthChoices(1.7999999523162842), [1.25, 1.5, 1.8, 2, 2.5, 3, 4]);
  assert.deepEqual(strengthChoices(2.2), [1.25, 1.5, 1.8, 2, 2.2, 2.5, 3, 4]);
});
