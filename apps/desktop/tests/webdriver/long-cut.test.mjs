// A ten-minute cut in the real window: the timeline pages on with the playhead while it plays but
// leaves a view the person scrolled elsewhere, and stops scrolling at the project's end; I and O
// on the ruler set the project's play area, shown on the ruler, and the export dialog exports
// that span alone (read back with ffprobe); the ruler's button clears it; a move that would overlap
// is refused naming the clips as the timeline shows them.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { choose, markOnRuler, newProject, playArea, probe, startProgram } from "./program.mjs";

const S = 1_000_000;
const END = 600 * S;

let app;
let s;
let exportsDir;

before(async () => {
  app = await startProgram("long-cut", { exports: true });
  exportsDir = app.exports;
  s = app.session;
});

after(async () => {
  await app?.stop();
});

// The view's left edge and its span in microseconds, and the playhead.
const look = () =>
  s.execute(`const v = window.quillmontPage.timeline.view();
    const w = document.querySelector("[data-testid=timeline-canvas]").getBoundingClientRect().width;
    return { left: v.scrollUs, span: (w / v.pxPerSecond) * 1e6,
      playhead: window.quillmontPage.timeline.playhead() };`);
const inSight = (l, t) => t >= l.left && t <= l.left + l.span;

// A turn of the wheel over the timeline, as the mouse gives it (sideways with Shift).
const wheel = (deltaY, shiftKey) =>
  s.execute(
    `const c = document.querySelector("[data-testid=timeline-canvas]"); const r = c.getBoundingClientRect();
    c.dispatchEvent(new WheelEvent("wheel", { deltaY: args[0], shiftKey: args[1], bubbles: true,
      cancelable: true, clientX: r.left + r.width / 2, clientY: r.top + 60 }));`,
    deltaY,
    shiftKey,
  );

// Waits for the queue's row of a file to be done.
const finished = (file) =>
  s.waitFor(
    `the export of ${file}`,
    async () =>
      await s.execute(
        `return [...document.querySelectorAll("[data-testid=export-job]")].some((e) =>
        e.dataset.state === "done" && e.querySelector("[data-testid=export-job-name]").innerText === args[0]);`,
        file,
      ),
    240000,
  );

test("a ten-minute cut of 200 titles on two lanes", async () => {
  await newProject(s, "Ten minutes");
  const calls = [];
  for (let i = 0; i < 100; i++) {
    calls.push({
      command: "clip_add_text",
      args: { text: `Part ${i + 1}`, start: i * 6 * S, duration: 6 * S },
    });
    calls.push({
      command: "clip_add_text",
      args: { text: `Note ${i + 1}`, start: (i * 6 + 2) * S, duration: 3 * S },
    });
  }
  const added = await s.execute(
    `const r = await window.quillmontPage.edit("command_batch", { label: "Cut", calls: args[0], merge: null });
     return r?.change.clips?.length ?? 0;`,
    calls,
  );
  assert.equal(added, 200);
  await s.waitFor("the cut", async () =>
    (await s.text("[data-testid=timeline-summary]")).startsWith("200 clips · 2 lanes"),
  );
});

test("the view pages on with the playing playhead, and stays where the person scrolls it", async () => {
  // A seek to 8:05 shows it.
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", 485 * S);
  let l = await look();
  assert.ok(inSight(l, 485 * S), `8:05 in sight after the seek ${JSON.stringify(l)}`);
  assert.ok(l.span < 60 * S, `the view shows a part of the cut ${JSON.stringify(l)}`);

  // Played from just before the view's right edge, the playhead leaves it and the view follows.
  const edge = l.left + l.span;
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", Math.round(edge - 0.5 * S));
  assert.equal((await look()).left, l.left, "a playhead in sight leaves the view alone");
  await s.chord([], " ");
  try {
    await played(edge);
  } finally {
    // Paused whatever happened, so that the tests after it find the playhead still.
    await s.chord([], " ");
  }
});

async function played(edge) {
  await s.waitFor(
    "the playhead past the old edge",
    async () => (await look()).playhead > edge + 0.3 * S,
    120000,
  );
  const l = await look();
  // Paged: the view now starts a little before the playhead, past most of the old view.
  assert.ok(l.left > edge - 0.2 * l.span, `the view paged on ${JSON.stringify(l)} from the edge ${edge}`);
  assert.ok(inSight(l, l.playhead), `the playhead in sight ${JSON.stringify(l)}`);
  await app.screenshot("followed-while-playing");

  // The person scrolls back a minute while it plays: the view stays there as the playhead moves on.
  await wheel(-60 * 60, true);
  const scrolled = await look();
  assert.ok(!inSight(scrolled, scrolled.playhead), `scrolled away ${JSON.stringify(scrolled)}`);
  await s.waitFor(
    "the playhead a second on",
    async () => (await look()).playhead > scrolled.playhead + S,
    120000,
  );
  assert.equal((await look()).left, scrolled.left, "the person's view is kept");
  await app.screenshot("scrolled-away-while-playing");
}

test("scrolling stops with the project's end in the middle of the view", async () => {
  for (let i = 0; i < 5; i++) await wheel(100_000, true);
  const l = await look();
  assert.ok(Math.abs(l.left - (END - l.span / 2)) < 1000, `the end at the middle ${JSON.stringify(l)}`);
  await app.screenshot("scrolled-to-the-end");
  // Zooming out about the right edge holds the end where it was allowed.
  await s.chord([], "-");
  const z = await look();
  assert.ok(z.left <= END - z.span / 2 + 1000, `zoomed out ${JSON.stringify(z)}`);

  // The last minute deleted: the view comes back to the new end; undone, the cut is whole again.
  const lastMinute = await s.execute(`return window.quillmontPage.mirror().timeline.clips
    .filter((c) => c.start >= 540e6).map((c) => c.id);`);
  assert.equal(lastMinute.length, 20);
  await s.execute(`window.quillmontPage.timeline.select(args[0]);`, lastMinute);
  await s.chord([], "\uE017"); // Delete
  await s.waitFor("the shorter cut", async () =>
    (await s.text("[data-testid=timeline-summary]")).startsWith("180 clips"),
  );
  const shorter = await look();
  assert.ok(
    Math.abs(shorter.left - (540 * S - shorter.span / 2)) < 1000,
    `the new end (9:00) at the middle ${JSON.stringify(shorter)}`,
  );
  await s.chord(["\uE009"], "z"); // Ctrl+Z
  await s.waitFor("the whole cut", async () =>
    (await s.text("[data-testid=timeline-summary]")).startsWith("200 clips"),
  );
});

test("I at 0:05 and O at 0:25 on the ruler: the play area, exported alone", async () => {
  await s.chord([], "\uE011"); // Home
  await s.waitFor("the view at the start", async () => (await look()).left === 0);
  const marks = await markOnRuler(s, 5 * S, 25 * S);
  for (const [m, want] of [
    [marks[0], 5 * S],
    [marks[1], 25 * S],
  ])
    assert.ok(Math.abs(m - want) < 0.05 * S, `mark at ${m}, wanted ${want}`);
  await app.screenshot("play-area-on-the-ruler");

  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  const range = await s.execute(`const el = document.querySelector("[data-testid=export-range]");
    return [el.value, el.selectedOptions[0].textContent];`);
  assert.equal(range[0], "play_area", "the dialog keeps to the play area");
  assert.match(range[1], /^Play area only, 0:05/);
  await (await s.find("[data-testid=export-format][data-format=mp4-vp9] input")).click();
  await choose(s, "[data-testid=export-size]", "180");
  await choose(s, "[data-testid=export-fps]", "24");
  await app.screenshot("export-dialog-play-area");
  const name = await s.find("[data-testid=export-name]");
  await name.clear();
  await name.type("Parts two to four");
  await (await s.find("[data-testid=export-queue-add]")).click();
  await finished("Parts two to four.mp4");
  const info = probe(path.join(exportsDir, "Parts two to four.mp4"));
  const video = info.streams.find((x) => x.codec_type === "video");
  const frame = 1 / 24;
  assert.ok(Math.abs(Number(info.format.duration) - 20) <= frame, `duration ${info.format.duration}`);
  assert.ok(Math.abs(Number(video.nb_read_frames) - 480) <= 1, `frames ${video.nb_read_frames}`);
});

test("the bar's button clears the play area, and the dialog then offers the whole video", async () => {
  await (await s.find("[data-testid=timeline-play-area-clear]")).click();
  await s.waitFor("the area cleared", async () => (await playArea(s)) === null);
  assert.equal((await s.findAll("[data-testid=timeline-play-area]")).length, 0);
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  const range = await s.execute(`const el = document.querySelector("[data-testid=export-range]");
    return [el.value, el.querySelector("[value=play_area]").disabled];`);
  assert.deepEqual(range, ["all", true]);
  await app.screenshot("play-area-cleared");
  await s.execute(`document.querySelector("[data-testid=export-dialog]").dispatchEvent(
    new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);
  await s.waitFor(
    "the dialog closed",
    async () => (await s.findAll("[data-testid=export-dialog]")).length === 0,
  );
});

test("a range typed in the dialog and sent with Enter is the one exported", async () => {
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  await (await s.find("[data-testid=export-format][data-format=mp4-vp9] input")).click();
  await choose(s, "[data-testid=export-size]", "180");
  await choose(s, "[data-testid=export-fps]", "24");
  const name = await s.find("[data-testid=export-name]");
  await name.clear();
  await name.type("Minute two");
  const from = await s.find("[data-testid=export-range-from]");
  await from.clear();
  await from.type("1:00");
  const to = await s.find("[data-testid=export-range-to]");
  await to.clear();
  await to.type("1:10");
  assert.match(await s.text("[data-testid=export-range-note]"), /the range typed here as the play area/);
  const shown = await s.execute(`const el = document.querySelector("[data-testid=export-range]");
    return [el.value, el.selectedOptions[0].textContent];`);
  assert.deepEqual(shown, ["play_area", "Play area only, 1:00.00–1:10.00 (0:10.00)"]);
  await app.screenshot("range-typed-in-dialog");
  await to.type("\uE007"); // Enter sends the form
  await s.waitFor("the typed range set", async () => (await playArea(s))?.start === 60 * S);
  assert.deepEqual(await playArea(s), { start: 60 * S, end: 70 * S });
  await finished("Minute two.mp4");
  const info = probe(path.join(exportsDir, "Minute two.mp4"));
  assert.equal(info.streams.find((x) => x.codec_type === "video").nb_read_frames, "240");
  assert.ok(Math.abs(Number(info.format.duration) - 10) <= 1 / 24, `duration ${info.format.duration}`);
});

test("a move that would overlap is refused naming the clips by what they show", async () => {
  const ids = await s.execute(`const out = {};
    for (const c of window.quillmontPage.mirror().timeline.clips) out[c.content?.text] = c.id;
    return [out["Part 1"], out["Part 2"]];`);
  const answer = await s.execute(
    `return (await window.quillmontPage.edit("command_execute", { call: args[0], merge: null })) ?? null;`,
    { command: "clip_move", args: { clip_ids: [ids[1]], to: 3 * S } },
  );
  assert.equal(answer, null, "the move is refused");
  await s.waitFor("the refusal", async () => /would overlap/.test(await s.text("[data-testid=error]")));
  const said = await s.text("[data-testid=error]");
  assert.match(said, /clips “Part 1” and “Part 2” would overlap on the same lane/);
  for (const id of ids) assert.ok(!said.includes(id), `no raw id in ${said}`);
  await app.screenshot("overlap-refused");
});
