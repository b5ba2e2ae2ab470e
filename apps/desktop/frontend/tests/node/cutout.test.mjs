import assert from "node:assert/strict";
import { test } from "node:test";
import { cutoutProgress, cutoutState } from "../model/cutout.js";

test("the cut-out section says what the selected clip allows", () => {
  const project = {
    media: [
      { id: "v", kind: "video" },
      { id: "p", kind: "image", matte: "/cache/p.png", mattes: [{ id: "subject-1" }] },
      { id: "s", kind: "audio" },
    ],
  };
  const rows = [
    [null, "none", "Select a video or picture clip first."],
    [{ id: "c1" }, "none", "This clip shows no video or picture to cut out."],
    [{ id: "c2", media_id: "gone" }, "none", "This clip's media isn't in the project any more."],
    [{ id: "c3", media_id: "s" }, "none", "Sound has no picture to cut out."],
    [{ id: "c4", media_id: "v" }, "ready", { removed: false, hasMatte: false, subjects: 0 }],
    [
      { id: "c5", media_id: "p", remove_background: true },
      "ready",
      { removed: true, hasMatte: true, subjects: 1 },
    ],
  ];
  for (const [clip, kind, want] of rows) {
    const s = cutoutState(clip, project);
    assert.equal(s.kind, kind, JSON.stringify(clip));
    if (kind === "none") assert.equal(s.why, want);
    else assert.deepEqual({ removed: s.removed, hasMatte: s.hasMatte, subjects: s.subjects }, want);
  }
  assert.equal(cutoutState({ id: "c4", media_id: "v" }, null).kind, "none");
});

test("only the cutting tools' progress reaches the section", () => {
  const tools = ["remove_background", "person_prepare"];
  const rows = [
    [{ tool: "remove_background", progress: 0.426 }, "Cutting out · 43 %"],
    [{ tool: "person_prepare", progress: 7 }, "Cutting out · 100 %"],
    [{ tool: "person_prepare", progress: null }, "Working…"],
    [{ tool: "transcribe", progress: 0.5 }, null],
    ["remove_background", null],
  ];
  for (const [payload, want] of rows)
    assert.equal(cutoutProgress(payload, tools), want, JSON.stringify(payload));
});
