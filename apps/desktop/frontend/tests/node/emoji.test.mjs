import assert from "node:assert/strict";
import { test } from "node:test";
import { emojiAddCall, emojiMatching, pictureBatches, pictureKey, readEmoji } from "../model/emoji.js";

const doc = {
  source: "set",
  revision: "x",
  emoji: [
    {
      id: "grinning-face",
      name: "Grinning face",
      group: "smileys",
      keywords: ["face", "grin"],
      glyph: "😀",
      tones: false,
      moving: true,
    },
    {
      id: "face-with-tears-of-joy",
      name: "Face with tears of joy",
      group: "smileys",
      keywords: ["joy", "laugh"],
      glyph: "😂",
      tones: false,
      moving: false,
    },
    {
      id: "waving-hand",
      name: "Waving hand",
      group: "people",
      keywords: ["hand", "wave"],
      glyph: "👋",
      tones: true,
      moving: true,
    },
    {
      id: "thumbs-up",
      name: "Thumbs up",
      group: "people",
      keywords: ["hand", "up", "+1"],
      glyph: "👍",
      tones: true,
      moving: false,
    },
    {
      id: "fire",
      name: "Fire",
      group: "travel",
      keywords: ["flame"],
      glyph: "🔥",
      tones: false,
      moving: true,
    },
    { name: "No id", group: "smileys" },
    "not an entry",
  ],
};
const list = readEmoji(JSON.stringify(doc));

test("the catalogue read in its order; one that doesn't parse is empty", () => {
  assert.deepEqual(
    list.map((e) => e.id),
    ["grinning-face", "face-with-tears-of-joy", "waving-hand", "thumbs-up", "fire"],
  );
  assert.deepEqual(readEmoji("{not json"), []);
  assert.deepEqual(readEmoji('{"emoji": 3}'), []);
});

test("search by the starts of words, a group and the moving switch", () => {
  const ids = (q, group = null, moving = false) => emojiMatching(list, q, group, moving).map((e) => e.id);
  for (const [q, group, moving, want] of [
    ["", "smileys", false, ["grinning-face", "face-with-tears-of-joy"]],
    ["", null, true, ["grinning-face", "waving-hand", "fire"]],
    ["", "people", true, ["waving-hand"]],
    ["HAND", null, false, ["waving-hand", "thumbs-up"]],
    ["wav", null, false, ["waving-hand"]],
    // A word inside another word is no match: "and" is not "hand".
    ["and", null, false, []],
    ["flame", null, true, ["fire"]],
    ["tears joy", null, false, ["face-with-tears-of-joy"]],
    // Names that start with the query come before keyword matches.
    ["face", null, false, ["face-with-tears-of-joy", "grinning-face"]],
    ["face", null, true, ["grinning-face"]],
  ])
    assert.deepEqual(ids(q, group, moving), want, `${q} / ${group} / ${moving}`);
});

test("picture keys carry a tone only for emoji that have tones, asked for in calls of 120", () => {
  const [grin, , wave] = list;
  assert.equal(pictureKey(wave, "dark"), "waving-hand/dark");
  assert.equal(pictureKey(wave, null), "waving-hand");
  assert.equal(pictureKey(grin, "dark"), "grinning-face");
  const keys = Array.from({ length: 250 }, (_, i) => `e${i}`);
  const batches = pictureBatches([...keys, "e0", "e1"], (k) => k === "e5");
  assert.deepEqual(
    batches.map((b) => b.length),
    [120, 120, 9],
  );
  assert.ok(!batches.flat().includes("e5"));
  assert.equal(new Set(batches.flat()).size, 249);
});

test("the add call: a moving emoji is drawn in the colour look, a tone only where there are tones", () => {
  const [grin, joy, wave] = list;
  for (const [e, look, tone, moving, want] of [
    [joy, "3d", null, false, { emoji: "face-with-tears-of-joy", look: "3d", moving: false, start: 2000000 }],
    [grin, "3d", null, true, { emoji: "grinning-face", look: "color", moving: true, start: 2000000 }],
    // Moving asked for an emoji that doesn't move: a still one in the chosen look.
    [joy, "3d", null, true, { emoji: "face-with-tears-of-joy", look: "3d", moving: false, start: 2000000 }],
    [
      wave,
      "color",
      "medium_dark",
      false,
      { emoji: "waving-hand", look: "color", moving: false, start: 2000000, tone: "medium_dark" },
    ],
    [grin, "color", "dark", false, { emoji: "grinning-face", look: "color", moving: false, start: 2000000 }],
  ])
    assert.deepEqual(emojiAddCall(e, look, tone, moving, 1999999.6), {
      command: "clip_add_emoji",
      args: want,
    });
  assert.equal(emojiAddCall(joy, "3d", null, false, -5).args.start, 0);
});
