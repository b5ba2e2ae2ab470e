import assert from "node:assert/strict";
import { test } from "node:test";
import { ago, foldActivity, permissionOf, readActivity, rowsFromLog } from "../model/agents.js";

const ev = (phase, over = {}) =>
  readActivity({
    who: "outside",
    step: "Added text “Hi”",
    phase,
    touched: [],
    name: "Claude Code",
    tool: "clip_add_text",
    ...over,
  });

test("a call's start and end fold into one row that ends with the clips it touched", () => {
  let feed = foldActivity([], ev("start"), 1000, 1);
  assert.equal(feed.length, 1);
  assert.equal(feed[0].state, "working");
  feed = foldActivity(feed, ev("start", { tool: "clip_modify", step: "Moved a clip" }), 1100, 2);
  feed = foldActivity(feed, ev("done", { touched: ["a", "b"] }), 1200, 3);
  assert.deepEqual(
    feed.map((r) => [r.tool, r.state, r.touched]),
    [
      ["clip_modify", "working", []],
      ["clip_add_text", "done", ["a", "b"]],
    ],
  );
  // The connection's end settles what the agent left working.
  feed = foldActivity(
    feed,
    readActivity({ who: "outside", step: "", phase: "finished", touched: [], name: "", tool: "" }),
    1300,
    4,
  );
  assert.ok(feed.every((r) => r.state === "done"));
});

test("each call is one row: paired by its number, a failure or refusal shown as such", () => {
  // Two calls of one tool at once: each end settles its own start.
  let feed = foldActivity([], ev("start", { call: 1, step: "Added text “A”" }), 1000, 1);
  feed = foldActivity(feed, ev("start", { call: 2, step: "Added text “B”" }), 1010, 2);
  feed = foldActivity(feed, ev("failed", { call: 1, step: "Added text “A”" }), 1020, 3);
  feed = foldActivity(feed, ev("refused", { call: 3, step: "Added text “Link in bio”" }), 1030, 4);
  feed = foldActivity(feed, ev("done", { call: 2, step: "Added text “B”", touched: ["b"] }), 1040, 5);
  assert.deepEqual(
    feed.map((r) => [r.key, r.step, r.state]),
    [
      [4, "Added text “Link in bio”", "refused"],
      [2, "Added text “B”", "done"],
      [1, "Added text “A”", "failed"],
    ],
  );
  assert.equal(readActivity({ phase: "refused", call: 2.5 }).call, undefined);
});

test("payloads that aren't activity are dropped; unknown fields read as empty", () => {
  for (const p of [null, 3, "x", { phase: "later" }]) assert.equal(readActivity(p), null);
  assert.deepEqual(readActivity({ phase: "done", touched: ["a", 2] }), {
    who: "",
    step: "",
    phase: "done",
    touched: ["a"],
    name: "",
    tool: "",
  });
});

test("the stored log becomes settled rows, scripts by their label", () => {
  const rows = rowsFromLog(
    [
      { agent: "Codex", tool: "clip_modify", ok: true, at: 10, kind: "call", place: "app" },
      { agent: "Codex", kind: "script", label: "Agent: titles", ok: false, at: 5 },
      "junk",
    ],
    100,
  );
  assert.deepEqual(
    rows.map((r) => [r.key, r.name, r.step, r.state, r.at]),
    [
      [100, "Codex", "Clip modify", "done", 10000],
      [101, "Codex", "Agent: titles", "failed", 5000],
    ],
  );
});

test("permissions read as the program reads them", () => {
  const cases = [
    [{}, "mcp.read", "allowed", "allowed"],
    [{}, "mcp.edit", "ask", "ask"],
    [{ "mcp.edit": "off" }, "mcp.edit", "ask", "off"],
    [{ "mcp.edit": "yes" }, "mcp.edit", "ask", "allowed"],
    [{ "mcp.edit": 1 }, "mcp.edit", "ask", "ask"],
  ];
  for (const [settings, key, fallback, expected] of cases)
    assert.equal(permissionOf(settings, key, fallback), expected);
  assert.equal(ago(0, 5), "");
  assert.equal(ago(1000, 3000), "just now");
  assert.equal(ago(0 + 1, 125_001), "2 min ago");
});
