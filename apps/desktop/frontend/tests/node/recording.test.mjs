import assert from "node:assert/strict";
import { test } from "node:test";
import {
  clockText,
  countdownStart,
  countdownStep,
  readScriptStatus,
  recordingFor,
  recordingWindowOf,
  stepCount,
  stepLabel,
  stepStates,
} from "../model/recording.js";

test("the page knows its recording window from its address", () => {
  const cases = [
    ["capture-bar", "capture-bar"],
    ["capture-steps", "capture-steps"],
    ["recorder", "recorder"],
    ["settings", null],
    ["", null],
    [null, null],
    ["Capture-Bar", null],
  ];
  for (const [param, want] of cases) assert.equal(recordingWindowOf(param), want, String(param));
});

test("a script's status reads as the program sends it, and anything else as no script", () => {
  const status = readScriptStatus({
    agent: "Claude",
    mode: "app",
    current: 1,
    startedMs: 5,
    waiting: true,
    login: null,
    steps: [
      { kind: "click", target: "Save" },
      { kind: "type_secret", target: "Demo" },
      { kind: "scroll_down", target: "" },
    ],
  });
  assert.equal(recordingFor(status), "Recording for Claude");
  assert.equal(stepCount(status), "Step 2 of 3");
  assert.deepEqual(stepStates(status), ["done", "now", "later"]);
  assert.deepEqual(status.steps.map(stepLabel), ["click Save", "sign in (Demo)", "scroll_down"]);
  assert.equal(stepCount({ ...status, current: 3 }), "Finishing");
  assert.equal(recordingFor({ ...status, agent: "" }), "Recording");
  for (const p of [null, 3, "x", {}, { steps: "a" }, { steps: [1] }])
    assert.equal(readScriptStatus(p), null, JSON.stringify(p));
  assert.equal(readScriptStatus({ steps: [], current: -4, mode: "?" }).current, 0);
});

test("clock texts", () => {
  const cases = [
    [0, "0:00"],
    [999_999, "0:00"],
    [7e6, "0:07"],
    [754e6, "12:34"],
    [3723e6, "1:02:03"],
    [-5, "0:00"],
  ];
  for (const [us, want] of cases) assert.equal(clockText(us), want, String(us));
});

test("the countdown counts down, Space starts at once and Escape calls it off", () => {
  let c = countdownStart(3);
  const seen = [];
  while (c.state === "counting") {
    seen.push(c.left);
    c = countdownStep(c, "tick");
  }
  assert.deepEqual(seen, [3, 2, 1]);
  assert.equal(c.state, "start");
  assert.equal(countdownStep(countdownStart(3), "Space").state, "start");
  assert.equal(countdownStep(countdownStart(3), "Escape").state, "cancelled");
  // Once ended, nothing changes it.
  assert.equal(countdownStep({ state: "cancelled" }, "Space").state, "cancelled");
  assert.equal(countdownStart(0).state, "start");
});

test("the camera bubble's take goes in standalone base64 pieces at their offsets", async () => {
  const { base64Pieces, bubbleMimeType } = await import("../model/recording.js");
  const bytes = Uint8Array.from({ length: 10 }, (_, i) => i * 25);
  const pieces = base64Pieces(bytes, 4);
  assert.deepEqual(
    pieces.map((p) => p.offset),
    [0, 3, 6, 9],
    "pieces of 3 bytes, never a partial group",
  );
  const back = pieces.flatMap((p) => [...Buffer.from(p.data, "base64")]);
  assert.deepEqual(back, [...bytes]);
  assert.deepEqual(base64Pieces(new Uint8Array(0)), []);
  assert.equal(
    bubbleMimeType((t) => t === "video/webm"),
    "video/webm",
  );
  assert.equal(
    bubbleMimeType((t) => t.startsWith("video/")),
    "video/mp4",
  );
  assert.equal(
    bubbleMimeType(() => false),
    "",
  );
  assert.equal(recordingWindowOf("camera-bubble"), "camera-bubble");
});
