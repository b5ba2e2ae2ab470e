import assert from "node:assert/strict";
import { test } from "node:test";
import {
  checkStrength,
  groupsOf,
  moodsOf,
  musicMatching,
  readMusic,
  readSounds,
  soundsMatching,
  soundTime,
  toolNote,
} from "../model/sounds.js";

const listed = [
  { id: "soft_tap", label: "Soft tap", group: "ui", seconds: 0.12, peaks: [255, 40, 3] },
  { id: "cinematic_whoosh", label: "Cinematic whoosh", group: "motion", seconds: 1.5, peaks: [10, 255] },
  { id: "coin", label: "", group: "", seconds: 0.4 },
  { id: "bad_peaks", label: "Bad", group: "game", seconds: 0.2, peaks: [1, 300] },
  { id: "", label: "No id", seconds: 1 },
  { id: "no_length", label: "No length" },
  "not an entry",
];

test("the program's sound list read as the panel shows it", () => {
  const sounds = readSounds(listed);
  assert.deepEqual(
    sounds.map((s) => s.id),
    ["soft_tap", "cinematic_whoosh", "coin", "bad_peaks"],
  );
  // A missing label shows the id, a missing group is "ui"; peaks that aren't bytes are dropped.
  assert.deepEqual(sounds[2], { id: "coin", label: "coin", group: "ui", seconds: 0.4, peaks: [] });
  assert.deepEqual(sounds[3].peaks, []);
  assert.deepEqual(sounds[0].peaks, [255, 40, 3]);
  assert.deepEqual(readSounds({ sounds: [] }), []);
  assert.deepEqual(groupsOf(sounds), ["ui", "motion", "game"]);
});

test("searching the sounds by words and group", () => {
  const sounds = readSounds(listed);
  const ids = (q, g = null) => soundsMatching(sounds, q, g).map((s) => s.id);
  for (const [q, g, want] of [
    ["", null, ["soft_tap", "cinematic_whoosh", "coin", "bad_peaks"]],
    ["WHOOSH", null, ["cinematic_whoosh"]],
    ["cinematic whoosh", null, ["cinematic_whoosh"]],
    ["whoosh cinematic", null, ["cinematic_whoosh"]],
    ["soft  tap ", null, ["soft_tap"]],
    ["motion", null, ["cinematic_whoosh"]],
    ["", "ui", ["soft_tap", "coin"]],
    ["tap", "motion", []],
    ["zebra", null, []],
  ])
    assert.deepEqual(ids(q, g), want, `${q} / ${g}`);
});

test("lengths, tool answers and the zoom strength as the person reads them", () => {
  for (const [s, want] of [
    [0.123, "0.12 s"],
    [0, "0.00 s"],
    [1, "1.0 s"],
    [59.94, "59.9 s"],
    [65.4, "1:05"],
    [-1, ""],
    [Number.NaN, ""],
  ])
    assert.equal(soundTime(s), want, String(s));
  for (const [answer, want] of [
    [
      { added: 0, note: "no clicks to zoom on (or they're already zoomed)" },
      "no clicks to zoom on (or they're already zoomed)",
    ],
    [{ added: 3 }, "Added 3 zooms."],
    [{ added: 1 }, "Added 1 zoom."],
    ["  Synced 2 angles. ", "Synced 2 angles."],
    [{ clip_id: "c1" }, null],
    [null, null],
  ])
    assert.equal(toolNote(answer, "zoom"), want, JSON.stringify(answer));
  for (const [text, want] of [
    ["2", { value: 2 }],
    [" 1.8 ", { value: 1.8 }],
    ["1", { value: 1 }],
    ["4", { value: 4 }],
    ["0.5", { error: "Enter 1 or more." }],
    ["4.01", { error: "Enter 4 or less." }],
    ["", { error: "Enter a number." }],
    ["two", { error: "Enter a number." }],
  ])
    assert.deepEqual(checkStrength(text), want, text);
});

// The music catalogue holds the recorded effects too: the Music list keeps tracks and loops.
const catalogue = [
  {
    id: "track-03-sleek-tech",
    title: "Sleek Tech",
    kind: "track",
    moods: ["tech", "minimal"],
    energy: 3,
    seconds: 32.5,
    bpm: 110,
  },
  { id: "loop-calm", title: "", kind: "loop", moods: ["calm", "minimal"], energy: 1, seconds: 4, bpm: 0 },
  { id: "fx-swipe", title: "Swipe", kind: "sound", moods: ["tech"], energy: 2, seconds: 0.4 },
  {
    id: "track-hype",
    title: "Launch Hype",
    kind: "track",
    moods: ["energetic", "tech", 7],
    energy: 5,
    seconds: 20,
  },
  { id: "no-length", title: "Broken", kind: "track", moods: [] },
  { title: "No id", kind: "track", seconds: 3 },
];

test("the built-in music read from the catalogue, its moods by how often they come", () => {
  const music = readMusic(catalogue);
  assert.deepEqual(
    music.map((m) => [m.id, m.title, m.kind, m.moods]),
    [
      ["track-03-sleek-tech", "Sleek Tech", "track", ["tech", "minimal"]],
      ["loop-calm", "loop-calm", "loop", ["calm", "minimal"]],
      ["track-hype", "Launch Hype", "track", ["energetic", "tech"]],
    ],
  );
  assert.equal(music[2].bpm, 0, "a track without a tempo");
  assert.deepEqual(moodsOf(music), ["tech", "minimal", "calm", "energetic"]);
  assert.deepEqual(readMusic({ music: [] }), []);
});

test("searching the music by words and mood", () => {
  const music = readMusic(catalogue);
  const ids = (q, mood = null) => musicMatching(music, q, mood).map((m) => m.id);
  for (const [q, mood, want] of [
    ["", null, ["track-03-sleek-tech", "loop-calm", "track-hype"]],
    ["", "tech", ["track-03-sleek-tech", "track-hype"]],
    ["SLEEK", null, ["track-03-sleek-tech"]],
    ["loop", null, ["loop-calm"]],
    ["minimal tech", null, ["track-03-sleek-tech"]],
    ["hype", "minimal", []],
    ["swipe", null, []],
  ])
    assert.deepEqual(ids(q, mood), want, `${q} / ${mood}`);
});
