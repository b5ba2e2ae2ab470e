import assert from "node:assert/strict";
import { test } from "node:test";
import { markedArea, parseTime, playAreaOf, typedArea, zoomMarks } from "../model/play-area.js";
import { clampScroll, followPlayhead } from "../model/timeline-view.js";

const S = 1_000_000;

test("I and O move one edge of the play area and keep the other where a span is left", () => {
  const end = 600 * S;
  const cases = [
    // [area before, mark, time, area after]
    [null, "in", 10 * S, { start: 10 * S, end }],
    [null, "out", 30 * S, { start: 0, end: 30 * S }],
    [{ start: 10 * S, end: 30 * S }, "in", 20 * S, { start: 20 * S, end: 30 * S }],
    [{ start: 10 * S, end: 30 * S }, "out", 25 * S, { start: 10 * S, end: 25 * S }],
    // An in after the old end, an out before the old start: the other edge goes to the timeline's.
    [{ start: 10 * S, end: 30 * S }, "in", 40 * S, { start: 40 * S, end }],
    [{ start: 10 * S, end: 30 * S }, "out", 5 * S, { start: 0, end: 5 * S }],
    // Marks outside the timeline are held to it; none that leaves no span.
    [null, "out", 700 * S, { start: 0, end }],
    [null, "in", end, null],
    [null, "out", 0, null],
    [{ start: 10 * S, end: 30 * S }, "out", -3 * S, null],
  ];
  for (const [area, mark, t, want] of cases)
    assert.deepEqual(markedArea(area, mark, t, end), want, `${mark} at ${t} from ${JSON.stringify(area)}`);
  assert.equal(markedArea(null, "in", 0, 0), null, "an empty timeline has no area");
});

test("typed times read as a person writes them", () => {
  const cases = [
    ["20", 20 * S],
    ["20.5", 20.5 * S],
    [" 1:05 ", 65 * S],
    ["1:05.25", 65.25 * S],
    ["1:02:03", 3723 * S],
    ["0:00", 0],
    ["", null],
    ["-3", null],
    ["1:5x", null],
    ["1.5:00", null],
    ["1:2:3:4", null],
  ];
  for (const [text, want] of cases) assert.equal(parseTime(text), want, JSON.stringify(text));
});

test("the dialog's range fields give a span inside the video or say what is wrong", () => {
  const end = 600 * S;
  assert.deepEqual(typedArea("1:00", "1:20", end), { span: { start: 60 * S, end: 80 * S } });
  for (const [from, to, word] of [
    ["1:20", "1:00", /end after it starts/],
    ["10", "10", /end after it starts/],
    ["0", "10:01", /ends at 10:00\.00/],
    ["one", "2", /Write the range's times/],
  ])
    assert.match(typedArea(from, to, end).error, word, `${from}–${to}`);
});

test("the project's play area and zooms as the ruler reads them", () => {
  const p = {
    timeline: {
      play_area: { start: 2 * S, end: 22 * S },
      zooms: [
        { id: "a", range: { start: S, end: 3.8 * S }, strength: 1.8 },
        { id: "b", range: { start: 6 * S } },
        "junk",
      ],
    },
  };
  assert.deepEqual(playAreaOf(p), { start: 2 * S, end: 22 * S });
  assert.equal(playAreaOf({ timeline: { play_area: null } }), null);
  assert.equal(playAreaOf(null), null);
  assert.deepEqual(zoomMarks(p), [{ id: "a", start: S, end: 3.8 * S, strength: 1.8 }]);
  assert.deepEqual(zoomMarks({ timeline: {} }), []);
});

test("the timeline's view follows the playhead and stops at the project's end", () => {
  const view = { pxPerSecond: 100, scrollUs: 290 * S, scrollY: 0 };
  // 1000 px show 10 s: 290 s to 300 s. Each case: the playhead's last time, its new time, and
  // the view's left edge after (null: the view stays as it was).
  const cases = [
    ["in sight: the view stays", 294 * S, 295 * S, null],
    ["the right edge is still in sight", 299.9 * S, 300 * S, null],
    ["played past the right edge: paged on", 299.97 * S, 300.03 * S, 300.03 * S - S],
    ["stepped back past the left edge", 290 * S, 289.96 * S, 289.96 * S - S],
    ["a seek far on (End, an agent)", 295 * S, 485 * S, 484 * S],
    ["a seek back to the start", 295 * S, 0, 0],
    ["a seek from out of sight", 120 * S, 200 * S, 199 * S],
    // The person scrolled the view away while it plays: it stays where they put it.
    ["playing on, out of sight ahead", 310 * S, 310.03 * S, null],
    ["playing on, out of sight behind", 120 * S, 120.03 * S, null],
  ];
  for (const [what, from, t, left] of cases) {
    const after = followPlayhead(view, from, t, 1000);
    if (left === null) assert.equal(after, view, what);
    else assert.ok(Math.abs(after.scrollUs - left) < 1, `${what}: ${after.scrollUs}`);
  }
  // A 10-minute project: its end may come to the canvas's middle, no further.
  assert.equal(clampScroll({ ...view, scrollUs: 715 * S }, 600 * S, 1000).scrollUs, 595 * S);
  assert.equal(clampScroll(view, 600 * S, 1000), view);
  assert.equal(clampScroll({ ...view, scrollUs: 4 * S }, 3 * S, 1000).scrollUs, 0, "shorter than the view");
});
