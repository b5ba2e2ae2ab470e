import assert from "node:assert/strict";
import { test } from "node:test";
import {
  fittedRect,
  frameRateOf,
  jpegTimeUs,
  loopSpanArg,
  movedTime,
  parseFrame,
  proxyNote,
  scrubTime,
  transportAction,
} from "../model/player.js";

function body(sequence, jpeg, detail = []) {
  const out = new Uint8Array(12 + jpeg.length + detail.length);
  const view = new DataView(out.buffer);
  view.setBigUint64(0, BigInt(sequence), true);
  view.setUint32(8, jpeg.length, true);
  out.set(jpeg, 12);
  out.set(detail, 12 + jpeg.length);
  return out.buffer;
}

test("frame bodies read as the program packs them", () => {
  const f = parseFrame(body(7, [1, 2, 3]));
  assert.equal(f.sequence, 7);
  assert.deepEqual([...f.jpeg], [1, 2, 3]);
  assert.equal(f.detail, null);
  const d = parseFrame(body(2 ** 40, [9], [4, 5]));
  assert.equal(d.sequence, 2 ** 40);
  assert.deepEqual([...d.detail], [4, 5]);
  // Empty (no newer frame), cut short, or a length past the end: no frame.
  assert.equal(parseFrame(new ArrayBuffer(0)), null);
  assert.equal(parseFrame(new ArrayBuffer(11)), null);
  assert.equal(parseFrame(body(1, [1, 2]).slice(0, 13)), null);
});

test("the project's frame rate, 30 when it has none", () => {
  assert.equal(frameRateOf({ frame_rate: 24 }), 24);
  assert.equal(frameRateOf({ frame_rate: 0 }), 30);
  assert.equal(frameRateOf(null), 30);
});

test("transport keys", () => {
  const key = (k, extra = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    kHeld: false,
    ...extra,
  });
  const rows = [
    [key(" "), { kind: "toggle" }],
    [key("l"), { kind: "play" }],
    [key("K"), { kind: "pause" }],
    [key("j"), { kind: "jump", seconds: -1 }],
    [key("j", { kHeld: true }), { kind: "step", frames: -1 }],
    [key("l", { kHeld: true }), { kind: "step", frames: 1 }],
    [key("L", { shiftKey: true }), { kind: "loopToggle" }],
    [key("ArrowRight"), { kind: "step", frames: 1 }],
    [key("ArrowLeft", { shiftKey: true }), { kind: "jump", seconds: -1 }],
    [key("i"), { kind: "loopIn" }],
    [key("o"), { kind: "loopOut" }],
    [key(" ", { targetTag: "INPUT" }), null],
    [key("l", { targetEditable: true }), null],
    [key("l", { ctrlKey: true }), null],
    [key("x"), null],
  ];
  for (const [e, action] of rows) assert.deepEqual(transportAction(e), action, JSON.stringify(e));
});

test("scrubbing lands on whole frames inside the project", () => {
  assert.equal(scrubTime(150, 100, 200, 4_000_000, 30), 1_000_000);
  assert.equal(scrubTime(50, 100, 200, 4_000_000, 30), 0);
  assert.equal(scrubTime(900, 100, 200, 4_000_000, 30), 4_000_000);
  assert.equal(scrubTime(101, 100, 200, 4_000_000, 30), 0); // 20 ms: frame 0
  assert.equal(scrubTime(150, 100, 0, 4_000_000, 30), 0);
  assert.equal(movedTime(1_000_000, { kind: "step", frames: 1 }, 4_000_000, 30), 1_033_333);
  assert.equal(movedTime(0, { kind: "step", frames: -1 }, 4_000_000, 30), 0);
  assert.equal(movedTime(3_500_000, { kind: "jump", seconds: 1 }, 4_000_000, 30), 4_000_000);
});

test("a loop span goes out only when both ends are set in order and the loop is on", () => {
  assert.deepEqual(loopSpanArg({ in: 1, out: 5, on: true }), { start: 1, end: 5, last: 0 });
  assert.equal(loopSpanArg({ in: 1, out: 5, on: false }), null);
  assert.equal(loopSpanArg({ in: 5, out: 5, on: true }), null);
  assert.equal(loopSpanArg({ in: null, out: 5, on: true }), null);
});

test("a frame's time comes from its comment marker", () => {
  const text = [..."qm-time:2500000"].map((c) => c.charCodeAt(0));
  const com = [0xff, 0xfe, 0, text.length + 2, ...text];
  const app0 = [0xff, 0xe0, 0, 4, 0, 0];
  const jpeg = new Uint8Array([0xff, 0xd8, ...app0, ...com, 0xff, 0xda, 0, 2]);
  assert.equal(jpegTimeUs(jpeg), 2_500_000);
  assert.equal(jpegTimeUs(new Uint8Array([0xff, 0xd8, ...app0, 0xff, 0xda, 0, 2])), null);
  assert.equal(jpegTimeUs(new Uint8Array([0xff, 0xd8, 0xff, 0xfe, 0, 40])), null);
});

test("the picture takes the project's aspect inside the player's box", () => {
  assert.deepEqual(fittedRect(1600, 900, "16 / 9"), { width: 1600, height: 900 });
  assert.deepEqual(fittedRect(800, 800, "16 / 9"), { width: 800, height: 450 });
  assert.deepEqual(fittedRect(1000, 500, "9 / 16"), { width: 281.25, height: 500 });
  assert.deepEqual(fittedRect(0, 500, "16 / 9"), { width: 0, height: 0 });
});

test("the player's line about proxies: a silent source, then waiting, then the share made", () => {
  const job = (state, progress, extra = {}) => ({ media_id: "m" + Math.random(), state, progress, ...extra });
  const cases = [
    [[], null],
    [[job("ready", 1)], null],
    [[job("failed", 0, { reason: "space" })], null],
    [[job("making", 0.5), job("queued", 0)], "Making proxies: 25%"],
    [
      [job("making", 0.2, { waiting: true }), job("making", 0.9)],
      "Making proxies: waiting for the source to answer",
    ],
    [
      [job("making", 0.2, { waiting: true }), job("failed", 0, { reason: "slow" })],
      "A proxy was given up: the source stopped answering",
    ],
  ];
  for (const [jobs, expected] of cases) assert.equal(proxyNote(jobs), expected, JSON.stringify(jobs));
});
