import assert from "node:assert/strict";
import { test } from "node:test";
import { droppedPaths, outlineColumns, peakBetween } from "../model/media-pictures.js";

// Ten peaks over a 1 s item: one every 100 ms.
const outline = { peaks: [0, 51, 102, 153, 204, 255, 0, 0, 0, 255], duration: 1_000_000 };

test("the loudest peak of a stretch of the file", () => {
  const cases = [
    [0, 100_000, 0], // the first tenth alone
    [100_000, 200_000, 0.2], // the second
    [0, 600_000, 1], // up to the loudest
    [600_000, 900_000, 0], // the quiet stretch
    [850_000, 1_000_000, 1], // reaching into the last
    [2_000_000, 3_000_000, 0], // past the end
  ];
  for (const [from, to, want] of cases) assert.equal(peakBetween(outline, from, to), want, `${from}..${to}`);
  // Without a length, 100 peaks a second.
  assert.equal(peakBetween({ peaks: outline.peaks, duration: 0 }, 50_000, 60_000), 1);
});

test("columns follow the clip's start in the file and the zoom", () => {
  // 100 px a second, 2 px a column: each column covers 20 ms; from 0.5 s in, the first column is loud.
  const cols = outlineColumns(outline, 500_000, 20, 100, 2);
  assert.equal(cols.length, 10);
  assert.deepEqual(cols[0], [0, 1]);
  assert.deepEqual(cols[5], [10, 0]);
});

test("dropped files are read from their file addresses", () => {
  assert.deepEqual(
    droppedPaths("# a comment\r\nfile:///home/me/My%20clip.mp4\r\nfile://host/tmp/b.wav\nhttps://x/y.mp4\n"),
    ["/home/me/My clip.mp4", "/tmp/b.wav"],
  );
});
