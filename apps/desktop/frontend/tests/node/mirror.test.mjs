import assert from "node:assert/strict";
import { test } from "node:test";
import { firstDifference, jsonEqual } from "../model/json.js";
import { ProjectMirror } from "../model/mirror.js";

const id = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;

function clip(n, track, start, extra = {}) {
  return { id: id(n), kind: "title", track, lane_index: 0, start, duration: 1000000, ...extra };
}

function project(over = {}) {
  return {
    schema_version: 1,
    id: id(999),
    metadata: { title: "T" },
    frame_rate: 30,
    timeline: { clips: [], lanes: [], play_area: null, markers: [], zooms: [], ...(over.timeline ?? {}) },
    media: over.media ?? [],
    ...(over.top ?? {}),
  };
}

function delta(over = {}) {
  return {
    clips: [],
    removed_clips: [],
    media: [],
    removed_media: [],
    markers: [],
    removed_markers: [],
    zooms: [],
    removed_zooms: [],
    lanes: [],
    play_area_changed: false,
    play_area: null,
    project_changed: false,
    background: null,
    aspect: "16:9",
    backdrop: null,
    presentation: {},
    folders: [],
    effects: [],
    removed_effects: [],
    ...over,
  };
}

const reply = (d, change = {}) => ({ change, delta: delta(d), undo_label: null, redo_label: null });

const cases = [
  {
    name: "a new clip takes its place by track, lane, start and id",
    before: project({ timeline: { clips: [clip(1, "screen", 0), clip(2, "music", 0)] } }),
    reply: reply({ clips: [clip(3, "titles", 5)] }, { clips: [id(3)] }),
    clips: [1, 3, 2],
  },
  {
    name: "a changed start moves the clip within its lane",
    before: project({ timeline: { clips: [clip(1, "titles", 0), clip(2, "titles", 10)] } }),
    reply: reply({ clips: [clip(1, "titles", 20)] }, { clips: [id(1)] }),
    clips: [2, 1],
  },
  {
    name: "equal starts are ordered by id",
    before: project({ timeline: { clips: [clip(5, "titles", 0)] } }),
    reply: reply({ clips: [clip(4, "titles", 0)] }, { clips: [id(4)] }),
    clips: [4, 5],
  },
  {
    name: "a removed clip leaves",
    before: project({ timeline: { clips: [clip(1, "titles", 0), clip(2, "titles", 10)] } }),
    reply: reply({ removed_clips: [id(1)] }, { clips: [id(1)] }),
    clips: [2],
  },
];

test("clips are patched and kept in the program's order", async (t) => {
  for (const c of cases) {
    await t.test(c.name, () => {
      const m = new ProjectMirror(c.before);
      assert.equal(m.apply(c.reply), true);
      assert.deepEqual(
        m.project.timeline.clips.map((x) => x.id),
        c.clips.map(id),
      );
    });
  }
});

test("the mirror never changes the project it was given", () => {
  const before = project({ timeline: { clips: [clip(1, "titles", 0)] } });
  const copy = structuredClone(before);
  const m = new ProjectMirror(before);
  m.apply(reply({ clips: [clip(1, "titles", 50)], removed_media: [] }, { clips: [id(1)] }));
  assert.deepEqual(before, copy);
});

test("an undone removal puts a media item back where it stood", () => {
  const media = [1, 2, 3].map((n) => ({ id: id(n), path: `/m/${n}.mp4` }));
  const m = new ProjectMirror(project({ media }));
  m.apply(reply({ removed_media: [id(2)] }, { media: [id(2)] }));
  assert.deepEqual(
    m.project.media.map((x) => x.id),
    [id(1), id(3)],
  );
  m.apply(reply({ media: [media[1]] }, { media: [id(2)] }));
  assert.deepEqual(
    m.project.media.map((x) => x.id),
    [id(1), id(2), id(3)],
  );
  m.apply(reply({ media: [{ id: id(4), path: "/m/4.mp4" }] }, { media: [id(4)] }));
  assert.deepEqual(
    m.project.media.map((x) => x.id),
    [1, 2, 3, 4].map(id),
  );
});

test("lanes, stack, shorts, play area and effects follow the change flags", async (t) => {
  const lane = {
    key: { track: "titles", lane_index: 0 },
    hidden: false,
    muted: false,
    solo: false,
    locked: true,
    collapsed: false,
  };
  const rows = [
    [
      "lanes are taken whole when the step named a lane",
      project(),
      reply({ lanes: [lane] }, { lanes: [lane.key] }),
      (p) => p.timeline.lanes,
      [lane],
    ],
    [
      "lanes stay when no lane was named",
      project({ timeline: { lanes: [lane] } }),
      reply({ lanes: [] }),
      (p) => p.timeline.lanes,
      [lane],
    ],
    [
      "a stack order is set",
      project(),
      reply({ stack: ["a"] }, { stack_changed: true }),
      (p) => p.timeline.stack,
      ["a"],
    ],
    [
      "an emptied stack order leaves the timeline",
      project({ timeline: { stack: ["a"] } }),
      reply({}, { stack_changed: true }),
      (p) => "stack" in p.timeline,
      false,
    ],
    [
      "a stack without the flag is left alone",
      project({ timeline: { stack: ["a"] } }),
      reply({}),
      (p) => p.timeline.stack,
      ["a"],
    ],
    [
      "a new short appears",
      project(),
      reply({ shorts: [{ id: id(7), pieces: [] }] }, { shorts: [id(7)] }),
      (p) => p.timeline.shorts.map((s) => s.id),
      [id(7)],
    ],
    [
      "the last short removed drops the key",
      project({ timeline: { shorts: [{ id: id(7), pieces: [] }] } }),
      reply({ removed_shorts: [id(7)] }, { shorts: [id(7)] }),
      (p) => "shorts" in p.timeline,
      false,
    ],
    [
      "a cleared play area is null and the beat goes",
      project({ timeline: { play_area: { start: 0, end: 5 }, beat: { bpm: 120 } } }),
      reply({ play_area_changed: true, play_area: null }, { play_area_changed: true }),
      (p) => [p.timeline.play_area, "beat" in p.timeline],
      [null, false],
    ],
    [
      "a play area and beat are set",
      project(),
      reply(
        { play_area_changed: true, play_area: { start: 1, end: 2 }, beat: { bpm: 90 } },
        { play_area_changed: true },
      ),
      (p) => [p.timeline.play_area, p.timeline.beat],
      [{ start: 1, end: 2 }, { bpm: 90 }],
    ],
    [
      "effects are kept by id",
      project({ top: { effects: [{ id: id(9) }] } }),
      reply({ effects: [{ id: id(8) }] }, { effects: [id(8)] }),
      (p) => p.effects.map((e) => e.id),
      [id(8), id(9)],
    ],
    [
      "the last effect removed drops the key",
      project({ top: { effects: [{ id: id(9) }] } }),
      reply({ removed_effects: [id(9)] }, { effects: [id(9)] }),
      (p) => "effects" in p,
      false,
    ],
  ];
  for (const [name, before, r, read, want] of rows) {
    await t.test(name, () => {
      const m = new ProjectMirror(before);
      m.apply(r);
      assert.deepEqual(read(m.project), want);
    });
  }
});

test("a step that changed project settings asks for a reload", () => {
  const m = new ProjectMirror(project());
  assert.equal(m.apply(reply({ project_changed: true }, { project_changed: true })), false);
});

// An independent model of the program's document: whole projects, undo and redo stacks; each
// step's delta is made from the ids it touched, as the program does. The mirror sees only the
// replies and must end equal to the model after every step.
function makeRng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function sortClips(clips) {
  const order = ["screen", "titles", "shapes", "music"];
  return clips.sort(
    (a, b) =>
      order.indexOf(a.track) - order.indexOf(b.track) ||
      a.lane_index - b.lane_index ||
      a.start - b.start ||
      (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
}

function deltaOf(p, touched) {
  const d = delta();
  for (const cid of touched.clips) {
    const c = p.timeline.clips.find((x) => x.id === cid);
    if (c) d.clips.push(c);
    else d.removed_clips.push(cid);
  }
  for (const mid of touched.media) {
    const m = p.media.find((x) => x.id === mid);
    if (m) d.media.push(m);
    else d.removed_media.push(mid);
  }
  return d;
}

test("200 seeded steps with undo and redo keep the mirror equal to the document", () => {
  const rng = makeRng(45);
  const pick = (xs) => xs[Math.floor(rng() * xs.length)];
  let doc = project();
  const undo = [];
  const redo = [];
  let next = 1;
  const mirror = new ProjectMirror(structuredClone(doc));
  const tracks = ["screen", "titles", "shapes", "music"];

  for (let step = 0; step < 200; step++) {
    const before = structuredClone(doc);
    const after = structuredClone(doc);
    const touched = { clips: [], media: [] };
    const r = rng();
    if (r < 0.2 && undo.length) {
      const s = undo.pop();
      redo.push({ before: s.before, after: structuredClone(doc), touched: s.touched });
      doc = s.before;
      Object.assign(touched, s.touched);
    } else if (r < 0.3 && redo.length) {
      const s = redo.pop();
      undo.push({ before: structuredClone(doc), touched: s.touched });
      doc = s.after;
      Object.assign(touched, s.touched);
    } else {
      const clips = after.timeline.clips;
      const kind = clips.length ? pick(["add", "add", "move", "delete", "media"]) : "add";
      if (kind === "add") {
        const c = clip(next++, pick(tracks), Math.floor(rng() * 20) * 500000);
        clips.push(c);
        touched.clips.push(c.id);
      } else if (kind === "move") {
        const c = pick(clips);
        c.start = Math.floor(rng() * 20) * 500000;
        touched.clips.push(c.id);
      } else if (kind === "delete") {
        const c = pick(clips);
        after.timeline.clips = clips.filter((x) => x !== c);
        touched.clips.push(c.id);
      } else if (after.media.length && rng() < 0.5) {
        const m = pick(after.media);
        after.media = after.media.filter((x) => x !== m);
        touched.media.push(m.id);
      } else {
        const m = { id: id(next++), path: `/m/${next}.mp4` };
        after.media.push(m);
        touched.media.push(m.id);
      }
      sortClips(after.timeline.clips);
      undo.push({ before, touched });
      redo.length = 0;
      doc = after;
    }
    mirror.apply({ change: touched, delta: deltaOf(doc, touched), undo_label: null, redo_label: null });
    assert.ok(
      jsonEqual(mirror.project, doc),
      `step ${step}: differs at ${firstDifference(mirror.project, doc)}`,
    );
  }
});
