import assert from "node:assert/strict";
import { test } from "node:test";
import {
  addCall,
  nameFromId,
  personReady,
  readCatalogue,
  refusal,
  search,
  sectionsOf,
} from "../model/catalogue.js";
import {
  canvasOf,
  checkColour,
  checkNumber,
  fromShown,
  keysOf,
  keysWith,
  toShown,
} from "../model/inspector.js";
import {
  clipsInBox,
  dragCommand,
  dragTo,
  hitTest,
  LANE_HEIGHT,
  laneAt,
  RULER_HEIGHT,
  snap,
  splitTargets,
  stepFrame,
  timeAt,
  xOf,
  zoomAbout,
} from "../model/timeline-view.js";

const S = 1_000_000;
const lane = (track, laneIndex, clips, extra = {}) => ({
  key: `${track}:${laneIndex}`,
  track,
  laneIndex,
  name: track,
  locked: false,
  hidden: false,
  muted: false,
  clips: clips.map(([id, start, duration]) => ({
    id,
    kind: "text",
    label: id,
    start: start * S,
    duration: duration * S,
  })),
  ...extra,
});
// Two title lanes and a shapes lane; 100 px a second, no scroll.
const view = { pxPerSecond: 100, scrollUs: 0, scrollY: 0 };
const LANES = [
  lane("titles", 0, [
    ["a", 0, 2],
    ["b", 3, 2],
  ]),
  lane("titles", 1, [["c", 1, 1]]),
  lane("shapes", 0, [["d", 6, 2]], { locked: true }),
];
const yOf = (i) => RULER_HEIGHT + i * LANE_HEIGHT + LANE_HEIGHT / 2;

test("a pointer finds the clip and the part of it under it", () => {
  const rows = [
    [100, yOf(0), "a", "body"],
    [2, yOf(0), "a", "start"],
    [198, yOf(0), "a", "end"],
    [250, yOf(0), null], // the gap between a and b
    [150, yOf(1), "c", "body"],
    [150, 10, null], // the ruler
    [150, yOf(5), null], // below the lanes
  ];
  for (const [x, y, id, zone] of rows) {
    const hit = hitTest(view, LANES, x, y);
    assert.equal(hit?.clip.id ?? null, id, `${x},${y}`);
    if (id) assert.equal(hit.zone, zone, `${x},${y}`);
  }
  // Below the last lane reads as a new lane; above the lanes as none.
  assert.equal(laneAt(view, yOf(7), LANES.length), LANES.length);
  assert.equal(laneAt(view, 5, LANES.length), null);
});

test("zooming keeps the time under the pointer in place", () => {
  for (const [factor, x] of [
    [2, 300],
    [0.5, 40],
    [1.25, 0],
    [1e6, 10],
  ]) {
    const before = timeAt({ ...view, scrollUs: 5 * S }, x);
    const z = zoomAbout({ ...view, scrollUs: 5 * S }, factor, x);
    assert.ok(z.pxPerSecond <= 2000 && z.pxPerSecond >= 2);
    if (z.scrollUs > 0) assert.ok(Math.abs(timeAt(z, x) - before) < 1, `${factor}`);
    assert.ok(Math.abs(xOf(z, timeAt(z, x)) - x) < 1e-6);
  }
});

test("snapping picks the nearest target within the distance", () => {
  const rows = [
    [[1.02 * S], [0, S, 3 * S], 0.05 * S, -0.02 * S, S],
    [[1.2 * S], [0, S], 0.05 * S, 0, null],
    [[2 * S, 4.03 * S], [4 * S, 2.04 * S], 0.05 * S, -0.03 * S, 4 * S], // the nearer of two edges wins
  ];
  for (const [edges, targets, within, shift, at] of rows) {
    const s = snap(edges, targets, within);
    assert.equal(s.at, at);
    assert.ok(Math.abs(s.shift - shift) < 1e-6);
  }
});

test("a finished drag is one command, and nothing when it changes nothing", () => {
  const playhead = 10 * S;
  const drag = (kind, ids, anchor, from, over, dxSeconds, snapping = true) =>
    dragCommand(
      dragTo(kind, LANES, ids, anchor, from, over, dxSeconds * S, playhead, [], view, snapping),
      LANES,
    );
  const rows = [
    // move b 0.5 s later: no edge near anything within 8 px (0.08 s)
    [["move", ["b"], "b", 0, 0, 0.5], { command: "clip_move", args: { clip_ids: ["b"], to: 3.5 * S } }],
    // move b 0.97 s later: its end (5.97) snaps to d's start (6)
    [["move", ["b"], "b", 0, 0, 0.97], { command: "clip_move", args: { clip_ids: ["b"], to: 4 * S } }],
    // the same without snapping
    [
      ["move", ["b"], "b", 0, 0, 0.97, false],
      { command: "clip_move", args: { clip_ids: ["b"], to: 3.97 * S } },
    ],
    // down one lane, same track
    [
      ["move", ["a"], "a", 0, 1, 0.5],
      { command: "clip_move", args: { clip_ids: ["a"], to: 0.5 * S, lane_index: 1 } },
    ],
    // onto another track's lane
    [
      ["move", ["c"], "c", 1, 2, 0],
      { command: "clip_move", args: { clip_ids: ["c"], to: S, lane_index: 0, track: "shapes" } },
    ],
    // below every lane: a new lane of the clip's own track
    [
      ["move", ["c"], "c", 1, 3, 0.5],
      { command: "clip_move", args: { clip_ids: ["c"], to: 1.5 * S, lane_index: 2 } },
    ],
    // never before zero; a and c move together, keeping their distance
    [["move", ["a", "c"], "c", 1, 1, -5], null],
    [
      ["move", ["b", "c"], "c", 1, 1, -0.5],
      { command: "clip_move", args: { clip_ids: ["b", "c"], to: 0.5 * S } },
    ],
    // trims
    [
      ["end", ["a"], "a", 0, 0, -0.5],
      { command: "clip_trim", args: { clip_id: "a", edge: "end", to: 1.5 * S } },
    ],
    [
      ["start", ["b"], "b", 0, 0, 0.5],
      { command: "clip_trim", args: { clip_id: "b", edge: "start", to: 3.5 * S } },
    ],
    // a trim never passes the other end
    [
      ["end", ["a"], "a", 0, 0, -9],
      { command: "clip_trim", args: { clip_id: "a", edge: "end", to: 0.1 * S } },
    ],
    // the start snaps to a's end (2 s)
    [
      ["start", ["b"], "b", 0, 0, -0.96],
      { command: "clip_trim", args: { clip_id: "b", edge: "start", to: 2 * S } },
    ],
    [["end", ["a"], "a", 0, 0, 0], null],
  ];
  for (const [[kind, ids, anchor, from, over, dx, snapping], want] of rows) {
    assert.deepEqual(drag(kind, ids, anchor, from, over, dx, snapping), want, `${kind} ${ids} ${dx}`);
  }
  // The drag says where its snap line is.
  const d = dragTo("move", LANES, ["b"], "b", 0, 0, 0.97 * S, playhead, [], view, true);
  assert.equal(d.snapAt, 6 * S);
  // A marker is a target too.
  assert.equal(
    dragTo("move", LANES, ["b"], "b", 0, 0, 1.49 * S, playhead, [4.5 * S], view, true).dt,
    1.5 * S,
  );
});

test("a split cuts the selected clips under the playhead, else every unlocked one", () => {
  const rows = [
    [[], 1.5 * S, ["a", "c"]],
    [["c"], 1.5 * S, ["c"]],
    [["b"], 1.5 * S, []], // a selection elsewhere cuts nothing rather than something unselected
    [[], 2 * S, []], // on an edge: nothing to cut
    [[], 7 * S, []], // d's lane is locked
  ];
  for (const [sel, at, want] of rows) assert.deepEqual(splitTargets(LANES, new Set(sel), at), want);
});

test("a box selects every clip it meets", () => {
  assert.deepEqual(clipsInBox(LANES, 1.5 * S, 3.5 * S, 0, 1), ["a", "b", "c"]);
  assert.deepEqual(clipsInBox(LANES, 3.5 * S, 1.5 * S, 1, 0), ["a", "b", "c"]);
  assert.deepEqual(clipsInBox(LANES, 2.1 * S, 2.9 * S, 0, 2), []);
});

test("arrow keys step whole frames", () => {
  const rows = [
    [0, 30, 1, 33333],
    [0, 30, -1, 0],
    [33333, 30, 1, 66667],
    [1e6, 25, -10, 600000],
    [1e6 + 5, 30, 1, 1033333],
  ];
  for (const [us, fps, n, want] of rows) assert.equal(stepFrame(us, fps, n), want, `${us} ${n}`);
});

test("typed values are checked before they are sent", () => {
  const rows = [
    ["12", undefined, undefined, { value: 12 }],
    [" -3,5 ", undefined, undefined, { value: -3.5 }],
    ["1e2", 0, 100, { value: 100 }],
    ["abc", 0, 1, { error: "Enter a number." }],
    ["12px", undefined, undefined, { error: "Enter a number." }],
    ["", undefined, undefined, { error: "Enter a number." }],
    ["150", 0, 100, { error: "Enter 100 or less." }],
    ["-1", 0, 100, { error: "Enter 0 or more." }],
  ];
  for (const [text, min, max, want] of rows) assert.deepEqual(checkNumber(text, min, max), want, text);
  assert.deepEqual(checkColour("#FFAA00"), { value: "#ffaa00" });
  assert.deepEqual(checkColour("red"), { error: "Enter a colour as #rrggbb." });
  // Pixels are shares of the canvas, 1080 on the short side.
  assert.deepEqual(canvasOf("16:9"), { width: 1920, height: 1080 });
  assert.deepEqual(canvasOf("9:16"), { width: 1080, height: 1920 });
  assert.deepEqual(canvasOf(undefined), { width: 1920, height: 1080 });
  const c = canvasOf("16:9");
  for (const unit of ["px-x", "px-y", "pct", "deg"])
    assert.ok(Math.abs(fromShown(unit, toShown(unit, 0.25, c), c) - 0.25) < 1e-12);
  assert.equal(toShown("px-x", 0.5, c), 960);
});

test("one key's change gives the whole new key list, in time order", () => {
  const clip = {
    keyframes: [
      { property: "opacity", time: 1 * S, value: 1, easing: "linear" },
      { property: "x", time: 0, value: 0.1, easing: "ease_in" },
      { property: "opacity", time: 0, value: 0, easing: "ease_in_out" },
    ],
  };
  const keys = keysOf(clip, "opacity");
  assert.deepEqual(
    keys.map((k) => k.time),
    [0, S],
  );
  assert.deepEqual(
    keysWith(keys, 0, { time: 2 * S }).map((k) => [k.time, k.value]),
    [
      [S, 1],
      [2 * S, 0],
    ],
  );
  assert.deepEqual(keysWith(keys, 0, { easing: "hold" })[0].easing, "hold");
  assert.deepEqual(keysWith(keys, 0, { time: S }), { error: "There is already a key at that time." });
  assert.deepEqual(keysWith(keys, 1, { time: -1 }), { error: "A key can't be before the clip starts." });
});

test("the catalogue lists every id, the shipped ones with their entries", () => {
  const entries = JSON.stringify([
    {
      id: "text.chrome",
      name: "Chrome",
      tab: "text",
      section: "titles",
      group: "Materials",
      how: { type: "recipe" },
      use_when: "Metal.",
      tags: ["premium"],
      seconds: 3,
      where: "playhead",
    },
    {
      id: "look.warm",
      name: "Warm",
      tab: "effects",
      section: "looks",
      group: "Looks",
      how: { type: "look" },
      use_when: "",
      tags: [],
      seconds: 0,
      where: "layer",
    },
    {
      id: "presenter.halo",
      name: "Halo",
      tab: "effects",
      section: "presenter",
      group: "On you",
      how: { type: "recipe" },
      use_when: "",
      tags: [],
      seconds: 4,
      where: "playhead",
      needs: "person",
    },
    {
      id: "presenter.glance",
      name: "Glance",
      tab: "effects",
      section: "presenter",
      group: "On you",
      how: { type: "recipe" },
      use_when: "",
      tags: [],
      seconds: 4,
      where: "playhead",
      needs: "face",
    },
  ]);
  const ids = "# comment\n= text / titles\ntext.chrome\ntext.gold_foil\n= effects / looks\nlook.warm\n";
  const items = readCatalogue(entries, ids);
  assert.deepEqual(
    items.map((i) => [i.id, i.shipped]),
    [
      ["text.chrome", true],
      ["text.gold_foil", false],
      ["look.warm", true],
      ["presenter.halo", true],
      ["presenter.glance", true],
    ],
  );
  assert.equal(items[1].name, "Gold foil");
  assert.equal(nameFromId("text.product.mono_terminal"), "Mono terminal");
  assert.deepEqual(
    sectionsOf(items, "effects").map((s) => [s.section, s.items.length]),
    [
      ["looks", 1],
      ["presenter", 2],
    ],
  );
  assert.deepEqual(
    search(items, "PREM chrome").map((i) => i.id),
    ["text.chrome"],
  );
  assert.deepEqual(search(items, "nothing-like-it"), []);
  const rows = [
    ["text.chrome", null, null],
    ["text.gold_foil", null, "Not in this build yet."],
    ["look.warm", null, "Select the clip to apply it to first."],
    ["look.warm", "clip-1", null],
    ["presenter.halo", null, "Select the video of the person first."],
    ["presenter.halo", "clip-1", "Select the video of the person first.", null],
    [
      "presenter.halo",
      "clip-1",
      "Get the person ready first: Tools → Cut out → Prepare the person.",
      { matte: false, faces: true },
    ],
    ["presenter.halo", "clip-1", null, { matte: true, faces: false }],
    [
      "presenter.glance",
      "clip-1",
      "Get the person ready first (Tools → Cut out → Prepare the person), so the face is read.",
      { matte: true, faces: false },
    ],
    ["presenter.glance", "clip-1", null, { matte: false, faces: true }],
  ];
  for (const [id, sel, want, person] of rows) {
    assert.equal(
      refusal(
        items.find((i) => i.id === id),
        sel,
        person ?? null,
      ),
      want,
      `${id} ${JSON.stringify(person)}`,
    );
  }
  // What a selected clip's media holds for them: only a video's matte and face samples count.
  const project = {
    media: [
      {
        id: "m-video",
        kind: "video",
        matte: "/m/talk.mp4",
        faces: [{ t: 0, x: 0.5, y: 0.4, w: 0.1, h: 0.1 }],
      },
      { id: "m-bare", kind: "video", faces: [] },
      { id: "m-still", kind: "image", matte: "/m/still.png" },
    ],
  };
  const ready = [
    ["m-video", { matte: true, faces: true }],
    ["m-bare", { matte: false, faces: false }],
    ["m-still", null],
    ["m-gone", null],
    [undefined, null],
  ];
  for (const [media, want] of ready)
    assert.deepEqual(personReady({ id: "c", media_id: media }, project), want, String(media));
  assert.equal(personReady(null, project), null);
  assert.deepEqual(addCall(items[3], 2 * S, "clip-1"), {
    command: "preset_apply",
    args: { preset_id: "presenter.halo", start: 2 * S, target: "clip-1" },
  });
  assert.deepEqual(addCall(items[0], 1.5 * S, "clip-1"), {
    command: "preset_apply",
    args: { preset_id: "text.chrome", start: 1.5 * S },
  });
  assert.deepEqual(addCall(items[2], 2 * S, "clip-1"), {
    command: "preset_apply",
    args: { preset_id: "look.warm", start: 2 * S, target: "clip-1" },
  });
  // Broken text reads as an empty catalogue of unshipped ids, never a crash.
  assert.deepEqual(
    readCatalogue("{", "= text / titles\ntext.chrome").map((i) => i.shipped),
    [false],
  );
});

test("a lane with its own state stays in view without clips; a plain one goes", async () => {
  const { lanesOf } = await import("../model/timeline.js");
  const p = {
    timeline: {
      clips: [],
      lanes: [
        { key: { track: "music", lane_index: 0 }, muted: true },
        { key: { track: "titles", lane_index: 2 }, locked: false, hidden: false },
        { key: { track: "titles", lane_index: 1 }, name: "Lower thirds" },
      ],
    },
  };
  assert.deepEqual(
    lanesOf(p).map((l) => [l.key, l.muted, l.name]),
    [
      ["titles:1", false, "Lower thirds"],
      ["music:0", true, "Music 1"],
    ],
  );
});

test("a media clip without a label shows its file's name", async () => {
  const { lanesOf } = await import("../model/timeline.js");
  const p = {
    media: [{ id: "m1", path: "/home/a/Footage/street.mp4" }],
    timeline: {
      clips: [
        { id: "a", track: "broll", lane_index: 0, start: 0, duration: 1, kind: "broll", media_id: "m1" },
        {
          id: "b",
          track: "broll",
          lane_index: 0,
          start: 2,
          duration: 1,
          kind: "broll",
          media_id: "m1",
          label: "Take 2",
        },
      ],
    },
  };
  assert.deepEqual(
    lanesOf(p)[0].clips.map((c) => c.label),
    ["street.mp4", "Take 2"],
  );
});

test("a clip's transition in and its clip effects are marked; a cut, effects off or none are not", async () => {
  const { lanesOf } = await import("../model/timeline.js");
  const clip = (id, start, more) => ({
    id,
    track: "images",
    lane_index: 0,
    start,
    duration: 1_000_000,
    ...more,
  });
  const p = {
    timeline: {
      clips: [
        clip("a", 0, { transition_in: { kind: "dissolve", duration: 500_000 } }),
        clip("b", 1_000_000, { effects: [{ effect: "e1" }, { effect: "e2", off: true }, { effect: "e3" }] }),
        clip("c", 2_000_000, { effects: [{ effect: "e1" }], effects_off: true }),
        clip("d", 3_000_000, { transition_in: { kind: "wipe", duration: 0 }, effects: [] }),
      ],
    },
  };
  assert.deepEqual(
    lanesOf(p)[0].clips.map((c) => [c.id, c.transitionIn ?? null, c.effects ?? 0]),
    [
      ["a", { kind: "dissolve", duration: 500_000 }, 0],
      ["b", null, 2],
      ["c", null, 0],
      ["d", null, 0],
    ],
  );
});

test("a text clip's label made from its words follows new words; a label of the person's stays", async () => {
  const { textChange } = await import("../model/inspector.js");
  const long = "A headline much longer than forty characters in all";
  // Each row: the clip's label, its words, the new words, the label sent (undefined: none).
  const rows = [
    ["Title", "Title", "Launch day", "Launch day"],
    [undefined, "Title", "Launch day", "Launch day"],
    ["Hero shot", "Title", "Launch day", undefined],
    [long.slice(0, 40), long, "Short", "Short"],
    ["Title", "Title", `  ${long}  `, long.slice(0, 40)],
    // Forty characters, not forty UTF-16 units: an emoji is one.
    ["Title", "Title", `${"🎉".repeat(45)}`, "🎉".repeat(40)],
  ];
  for (const [label, words, typed, sent] of rows) {
    const clip = { id: "t1", kind: "title", content: { type: "text", text: words } };
    if (label !== undefined) clip.label = label;
    const args = textChange(clip, typed);
    assert.deepEqual(args.clip_ids, ["t1"]);
    assert.deepEqual(args.style, { text: typed });
    assert.equal(args.label, sent, `${label} / ${typed}`);
  }
});

test("the outline, shadow, transition and grade fields read and rebuild what clip_modify takes", async () => {
  const { gradeIsNeutral, gradeWith, shadowOf, shadowWith, transitionOf } =
    await import("../model/inspector.js");
  // A change to one grade value carries the others (the command replaces the whole grade);
  // the look "none" is no look at all.
  const grade = { look: "warm", contrast: 20 };
  assert.deepEqual(gradeWith(grade, "saturation", -30), { look: "warm", contrast: 20, saturation: -30 });
  assert.deepEqual(gradeWith(grade, "look", "none"), { contrast: 20 });
  // A LUT taken off leaves no key behind (the grade record has no "no LUT" value).
  const lut = { path: "luts/warm.cube", name: "warm.cube", size: 2, intensity: 60 };
  assert.deepEqual(gradeWith(gradeWith(grade, "lut", lut), "lut", null), grade);
  for (const [g, neutral] of [
    [{ lut }, false],
    [{ lut: null }, true],
  ])
    assert.equal(gradeIsNeutral(g), neutral);
  assert.deepEqual(grade, { look: "warm", contrast: 20 }, "the clip's own grade is not changed");
  for (const [g, neutral] of [
    [{}, true],
    [{ look: "none", contrast: 0 }, true],
    [{ tint: 1 }, false],
    [{ look: "mono" }, false],
  ])
    assert.equal(gradeIsNeutral(g), neutral, JSON.stringify(g));
  // A shadow switched on starts from the defaults; a change keeps the stored fields.
  assert.equal(shadowOf({ type: "text" }), null);
  assert.deepEqual(shadowWith({ type: "text" }, {}), {
    color: "#000000",
    opacity: 0.5,
    blur: 20,
    x: 0,
    y: 8,
  });
  assert.deepEqual(shadowWith({ shadow: { color: "#ff0000", blur: 4 } }, { y: -3 }), {
    color: "#ff0000",
    opacity: 0.5,
    blur: 4,
    x: 0,
    y: -3,
  });
  // The transition in, when the clip has one.
  assert.equal(transitionOf({}), null);
  assert.deepEqual(transitionOf({ transition_in: { kind: "iris", duration: 500000 } }), {
    kind: "iris",
    duration: 500000,
    easing: "linear",
  });
});

test("the picture lanes are listed as they are drawn, the one in front first, then the sound lanes", async () => {
  const { lanesOf, laneStackOrder } = await import("../model/timeline.js");
  const clip = (id, track, lane_index) => ({ id, track, lane_index, start: 0, duration: 1, kind: "x" });
  // The program's stacking order: the first screen lane always, tracks by their level.
  assert.deepEqual(
    laneStackOrder(
      [clip("a", "captions", 0), clip("b", "camera", 0), clip("c", "titles", 1), clip("d", "effects", 0)],
      [],
    ),
    ["screen:0", "effects:0", "camera:0", "titles:1", "captions:0"],
  );
  assert.deepEqual(laneStackOrder([clip("a", "broll", 0), clip("b", "screen", 2)], []), [
    "screen:0",
    "screen:2",
    "broll:0",
  ]);
  // A stack the person set is kept; an unlisted lane goes after the last listed one at or below it.
  assert.deepEqual(
    laneStackOrder(
      [clip("a", "titles", 0), clip("b", "screen", 0), clip("c", "images", 0)],
      [
        { track: "titles", lane_index: 0 },
        { track: "screen", lane_index: 0 },
        { track: "music", lane_index: 0 },
      ],
    ),
    ["titles:0", "screen:0", "images:0"],
  );
  const p = {
    timeline: {
      clips: [
        clip("s", "screen", 0),
        clip("t", "shapes", 0),
        clip("u", "shapes", 1),
        clip("v", "titles", 0),
        clip("m", "microphone", 0),
      ],
      lanes: [{ key: { track: "images", lane_index: 3 }, name: "Logos" }],
    },
  };
  assert.deepEqual(
    lanesOf(p).map((l) => l.key),
    ["titles:0", "shapes:1", "shapes:0", "images:3", "screen:0", "microphone:0"],
  );
});

test("a sound dropped on a sound lane goes on that lane's track; pictures keep their own", async () => {
  const { trackForDrop } = await import("../model/timeline.js");
  const cases = [
    ["audio", undefined, "music"],
    ["audio", "microphone", "microphone"],
    ["audio", "sound_effects", "sound_effects"],
    ["audio", "titles", "music"],
    ["image", "microphone", "images"],
    ["video", "broll", "broll"],
    ["video", "music", "broll"],
  ];
  for (const [kind, lane, want] of cases) assert.equal(trackForDrop(kind, lane), want, `${kind} on ${lane}`);
});
