// The Add panel in the real window, one part of it per test (QM_ADD_PART: "text-K", the K-th
// half of the text tab, "graphics-K", the K-th sixth of the graphics tab, or "effects" with the
// transitions): every enabled entry, clicked, adds what the preset_apply call adds, and nothing
// stays behind.
import assert from "node:assert/strict";
import { test } from "node:test";
import { walkAddPanel } from "./add-walk.mjs";

// Each part is some forty to sixty entries, about half a minute under load.
const PARTS = { effects: { parts: [["effects", 0, 1], ["transitions", 0, 1]], least: 30 } };
for (let k = 0; k < 2; k++) PARTS[`text-${k}`] = { parts: [["text", k, 2]], least: 50 };
for (let k = 0; k < 6; k++) PARTS[`graphics-${k}`] = { parts: [["graphics", k, 6]], least: 45 };
const part = PARTS[process.env.QM_ADD_PART];

test(`every enabled entry of the Add panel's ${process.env.QM_ADD_PART} adds what preset_apply adds`, async () => {
  assert.ok(part, `QM_ADD_PART names one of ${Object.keys(PARTS).join(", ")}`);
  const results = await walkAddPanel(`editor-add-${process.env.QM_ADD_PART}`, part.parts);
  const walked = Object.values(results).flat().length;
  assert.ok(walked > part.least, `${walked} enabled entries`);
});
