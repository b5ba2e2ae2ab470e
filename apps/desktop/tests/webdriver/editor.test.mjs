// The editor's screens in the real window: a title from the Add panel, its text, colour and
// size changed in the inspector, a move to another lane with snapping, a trim and a split on
// the timeline canvas by the pointer, and then Ctrl+Z step by step back to the opened project.
// Every gesture must be exactly one undo step, and the page's mirror must equal project_get.
// The walk over every Add panel entry is editor-add.test.mjs, a part of the panel per test.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";
import { Keys } from "./webdriver.mjs";

const S = 1_000_000;
let app;
let s;
let opened;
let steps = 0; // undo steps the test has made

before(async () => {
  app = await startProgram("editor");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const project = async () => (await app.call("project_get")).value;
const clips = async () => (await project()).timeline.clips;
const undoLabel = async () => await s.execute("return document.querySelector('[data-testid=undo]').title;");
const point = (id, zone) =>
  s.execute("return window.quillmontPage.timeline.clipPoint(args[0], args[1]);", id, zone);
const timePoint = (us, lane) =>
  s.execute("return window.quillmontPage.timeline.timePoint(args[0], args[1]);", us, lane);

// The page's mirror must be the program's project after every step.
async function mirrorMatches() {
  const [mirror, real] = [await s.execute("return window.quillmontPage.mirror();"), await project()];
  assert.deepEqual(sortKeys(mirror), sortKeys(real));
}

function sortKeys(v) {
  if (Array.isArray(v)) return v.map(sortKeys);
  if (v && typeof v === "object")
    return Object.fromEntries(
      Object.keys(v)
        .sort()
        .map((k) => [k, sortKeys(v[k])]),
    );
  return v;
}

// Presses at `from`, moves to `to` in `moves` steps and, unless told to hold, lets go.
async function drag(from, to, { moves = 12, hold = false, alt = false } = {}) {
  const path = [];
  for (let i = 1; i <= moves; i++) {
    path.push({
      type: "pointerMove",
      origin: "viewport",
      duration: 16,
      x: Math.round(from.x + ((to.x - from.x) * i) / moves),
      y: Math.round(from.y + ((to.y - from.y) * i) / moves),
    });
  }
  const pointer = {
    type: "pointer",
    id: "mouse",
    parameters: { pointerType: "mouse" },
    actions: [
      { type: "pointerMove", origin: "viewport", x: from.x, y: from.y, duration: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pause", duration: 30 },
      ...path,
      ...(hold ? [] : [{ type: "pointerUp", button: 0 }]),
    ],
  };
  const actions = [pointer];
  if (alt)
    actions.push({
      type: "key",
      id: "keys",
      actions: [{ type: "keyDown", value: "\uE00A" }, ...path.map(() => ({ type: "pause", duration: 16 }))],
    });
  await s.cmd("POST", "/actions", { actions });
  if (!hold) await s.cmd("DELETE", "/actions");
}

async function release() {
  await s.cmd("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerUp", button: 0 }],
      },
    ],
  });
  await s.cmd("DELETE", "/actions");
}

// Types over an inspector field's text and commits it with Enter. The old text is selected by
// a Ctrl+A chord (a clear would leave the field empty and commit that).
async function setField(testid, text) {
  const el = await s.find(`[data-testid=${testid}]`);
  await el.click();
  await s.chord([Keys.CONTROL], "a");
  await el.type(`${text}${Keys.ENTER}`);
}

test("the editor opens on a new project with its panels", async () => {
  await s.execute(`location.hash = "#/library";`);
  assert.equal((await app.call("project_new", { title: "Editor road" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Editor road");
  opened = await project();
  for (const id of ["add-panel", "viewer", "inspector", "timeline-canvas", "timeline-empty"]) {
    await s.waitForElement(`[data-testid=${id}]`);
  }
  // Every catalogue entry is listed; those this build can't add are disabled with a reason.
  const tiles = await s.execute(`return [...document.querySelectorAll("[data-testid=add-item]")].map((b) =>
    [b.dataset.presetId, b.dataset.enabled, b.title]);`);
  assert.ok(tiles.length > 50);
  assert.ok(tiles.some(([, on]) => on === "true"));
  for (const [id, on, why] of tiles) if (on === "false") assert.ok(why.length > 5, `${id} says why`);
  await app.screenshot("editor-empty");
});

let titleId;
let secondId;

test("a title from the Add panel, then its text, colour and size from the inspector", async () => {
  await (await s.find("[data-testid=add-search]")).type("editorial");
  const item = await s.waitForElement("[data-testid=add-item][data-preset-id='text.editorial']");
  await item.click();
  steps += 1;
  await s.waitFor("the title on the timeline", async () => (await clips()).length >= 1);
  const title = (await clips()).find((c) => c.content?.type === "text");
  titleId = title.id;
  // The new title is selected, so the inspector shows it.
  await s.waitFor(
    "the inspector on the title",
    async () =>
      (await s.execute("return document.querySelector('[data-testid=inspector]').dataset.clipId;")) ===
      titleId,
  );
  await app.screenshot("title-added");
  const titleNow = async () => (await clips()).find((c) => c.id === titleId);

  await setField("insp-text", "Launch day");
  steps += 1;
  await s.waitFor("the new text", async () => (await titleNow()).content.text === "Launch day");
  await setField("insp-color", "#ff3366");
  steps += 1;
  await s.waitFor("the new colour", async () => (await titleNow()).content.color.toLowerCase() === "#ff3366");
  await setField("insp-size", "120");
  steps += 1;
  await s.waitFor("the new size", async () => (await titleNow()).content.size === 120);
  await mirrorMatches();

  // A value the page can't read is refused next to its field, and nothing is sent.
  const before = await project();
  await setField("insp-opacity", "lots");
  assert.equal(await s.text("[data-testid=insp-opacity-error]"), "Enter a number.");
  await setField("insp-opacity", "150");
  assert.equal(await s.text("[data-testid=insp-opacity-error]"), "Enter 100 or less.");
  await app.screenshot("inspector-refused");
  assert.deepEqual(await project(), before);
  await setField("insp-opacity", "80");
  steps += 1;
  await s.waitFor("80% opacity", async () => Math.abs((await titleNow()).transform.opacity - 0.8) < 1e-6);
  await s.waitFor(
    "the error gone",
    async () => (await s.texts("[data-testid=insp-opacity-error]")).length === 0,
  );
  await app.screenshot("inspector-edited");
});

test("keyframes of the title's opacity: added at the playhead, changed, moved and removed", async () => {
  const keys = async () =>
    (await clips())
      .find((c) => c.id === titleId)
      .keyframes.filter((k) => k.property === "opacity")
      .sort((a, b) => a.time - b.time);
  const start = (await keys()).length;
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", 2 * S);
  assert.equal(
    await s.execute("return document.querySelector('[data-testid=kf-property]').value;"),
    "opacity",
  );
  await (await s.find("[data-testid=kf-add]")).click();
  steps += 1;
  await s.waitFor("a key at 2 s", async () => (await keys()).some((k) => k.time === 2 * S));
  const at = (await keys()).findIndex((k) => k.time === 2 * S);
  // The new key fades the title out.
  await setField(`kf-value-${at}`, "0");
  steps += 1;
  await s.waitFor("the key at 0%", async () => (await keys())[at].value === 0);
  await s.execute(`const e = document.querySelector("[data-testid=kf-easing-0]");
    e.value = "expo_out"; e.dispatchEvent(new Event("change", { bubbles: true }));`);
  steps += 1;
  await s.waitFor("the first key's easing", async () => (await keys())[0].easing === "expo_out");
  await setField(`kf-time-${at}`, "2.5");
  steps += 1;
  await s.waitFor("the key moved", async () =>
    (await keys()).some((k) => k.time === 2.5 * S && k.value === 0),
  );
  assert.equal((await keys()).length, start + 1);
  // A time on another key is refused by the page, next to the list.
  await setField(`kf-time-${at}`, "0");
  assert.equal(
    await s.text("[data-testid=kf-time-" + at + "-error]"),
    "There is already a key at that time.",
  );
  await app.screenshot("keyframes");
  await (await s.find(`[data-testid=kf-remove-${at}]`)).click();
  steps += 1;
  await s.waitFor("the key removed", async () => (await keys()).length === start);
  await mirrorMatches();
});

test("a second clip moved to a new lane snaps to the title's start", async () => {
  const ids = new Set((await clips()).map((c) => c.id));
  // Add text puts the title at the playhead: here the first title's end.
  const title = (await clips()).find((c) => c.id === titleId);
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", title.start + title.duration);
  await (await s.find("[data-testid=add-text]")).click();
  steps += 1;
  await s.waitFor("the new clip", async () => (await clips()).length === ids.size + 1);
  const second = (await clips()).find((c) => !ids.has(c.id));
  secondId = second.id;
  const first = (await clips()).find((c) => c.id === titleId);
  assert.equal(second.start, first.start + first.duration);
  // Drag it below the last lane (a new lane of its own track) and left to just past the
  // title's start: it snaps there.
  const from = await point(second.id, "body");
  const view = await s.execute("return window.quillmontPage.timeline.view();");
  const laneCount = (await s.findAll("[data-testid=lane]")).length;
  const below = await timePoint(0, laneCount);
  const near = second.start - first.start - 0.05 * S; // 50 ms short of lining up
  const to = { x: from.x - Math.round((near / S) * view.pxPerSecond), y: below.y };
  // The playhead stands elsewhere, so the snap line drawn is the title's edge.
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", 5 * S);
  const labelBefore = await undoLabel();
  await drag(from, to, { hold: true });
  // While the drag lasts nothing is sent: the history is as it was.
  assert.equal(await undoLabel(), labelBefore);
  await app.screenshot("dragging-with-snap-line");
  await release();
  steps += 1;
  await s.waitFor("the move", async () =>
    (await clips()).some((c) => c.id === secondId && c.lane_index === 1),
  );
  const moved = (await clips()).find((c) => c.id === secondId);
  assert.equal(moved.start, first.start, "snapped to the title's start");
  assert.equal(moved.track, "titles");
  await mirrorMatches();
  await app.screenshot("moved-to-lane-2");
});

test("trimming the title's end by dragging shortens it; a split at the playhead cuts it", async () => {
  const title = (await clips()).find((c) => c.id === titleId);
  const view = await s.execute("return window.quillmontPage.timeline.view();");
  const from = await point(title.id, "end");
  // One second shorter, with snapping held off by Alt so the end lands where it is dropped.
  await drag(from, { x: from.x - Math.round(view.pxPerSecond), y: from.y }, { alt: true });
  steps += 1;
  await s.waitFor(
    "the shorter title",
    async () => (await clips()).find((c) => c.id === title.id).duration < title.duration,
  );
  const trimmed = (await clips()).find((c) => c.id === title.id);
  assert.ok(
    Math.abs(trimmed.duration - (title.duration - S)) <= (S / view.pxPerSecond) * 2,
    `${trimmed.duration} is about one second less than ${title.duration}`,
  );
  await app.screenshot("trimmed");

  // The playhead goes to 1 s by a click on the ruler; S splits the selected clip there.
  const at = await timePoint(1 * S, 0);
  // The ruler is the top 24 px of the canvas; the first lane's middle is 32 px below its middle.
  await s.clickAt({ x: at.x, y: at.y - 32 });
  const head = await s.execute("return window.quillmontPage.timeline.playhead();");
  assert.ok(Math.abs(head - S) < S / 10, `playhead at ${head}`);
  await s.execute("window.quillmontPage.timeline.select([args[0]]);", title.id);
  const before = new Set((await clips()).map((c) => c.id));
  await s.chord([], "s");
  steps += 1;
  await s.waitFor("the title in two", async () => (await clips()).length === before.size + 1);
  const pieces = (await clips())
    .filter((c) => c.id === title.id || !before.has(c.id))
    .sort((a, b) => a.start - b.start);
  assert.equal(pieces.length, 2);
  assert.equal(pieces[0].start + pieces[0].duration, pieces[1].start);
  assert.equal(pieces[1].start, head);
  await mirrorMatches();
  await app.screenshot("split");
});

test("the keyboard: duplicate, copy and paste at the playhead, ripple delete, delete, frames", async () => {
  const onTitles = async () =>
    (await clips())
      .filter((c) => c.track === "titles" && c.lane_index === 0)
      .sort((a, b) => a.start - b.start);
  const [, second] = await onTitles();
  await s.clickAt(await point(second.id, "body"));
  await s.waitFor(
    "the piece selected",
    async () => (await s.execute("return window.quillmontPage.timeline.selection();")).join() === second.id,
  );
  await s.chord([Keys.CONTROL], "d");
  steps += 1;
  await s.waitFor("a duplicate after it", async () => (await onTitles()).length === 3);
  const dup = (await onTitles())[2];
  assert.equal(dup.start, second.start + second.duration);

  await s.execute("window.quillmontPage.timeline.select([args[0]]);", dup.id);
  await s.chord([Keys.CONTROL], "c");
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", 6 * S);
  await s.chord([Keys.CONTROL], "v");
  steps += 1;
  await s.waitFor("a copy at the playhead", async () => (await onTitles()).some((c) => c.start === 6 * S));
  const pasted = (await onTitles()).find((c) => c.start === 6 * S);

  // Ripple delete closes the gap: what follows on the lane moves up by the piece's length.
  await s.execute("window.quillmontPage.timeline.select([args[0]]);", second.id);
  await s.chord([Keys.SHIFT], Keys.DELETE);
  steps += 1;
  await s.waitFor("the piece gone", async () => !(await onTitles()).some((c) => c.id === second.id));
  const after = await onTitles();
  assert.equal(after.find((c) => c.id === dup.id).start, dup.start - second.duration);
  assert.equal(after.find((c) => c.id === pasted.id).start, pasted.start - second.duration);

  await s.execute("window.quillmontPage.timeline.select([args[0]]);", pasted.id);
  await s.chord([], Keys.DELETE);
  steps += 1;
  await s.waitFor("the copy deleted", async () => !(await onTitles()).some((c) => c.id === pasted.id));
  await mirrorMatches();

  // A locked lane's clips stay where they are when dragged.
  await (
    await s.find("[data-testid=lane][data-track=titles][data-lane='0'] [data-testid=lane-lock]")
  ).click();
  steps += 1;
  await s.waitFor("the lane locked", async () =>
    (await project()).timeline.lanes.some(
      (l) => l.key.track === "titles" && l.key.lane_index === 0 && l.locked,
    ),
  );
  const label = await undoLabel();
  const from = await point(dup.id, "body");
  await drag(from, { x: from.x + 120, y: from.y });
  assert.equal(await undoLabel(), label);
  assert.equal((await clips()).find((c) => c.id === dup.id).start, dup.start - second.duration);
  await app.screenshot("locked-lane");
  await (
    await s.find("[data-testid=lane][data-track=titles][data-lane='0'] [data-testid=lane-lock]")
  ).click();
  steps += 1;
  await s.waitFor(
    "the lane unlocked",
    async () =>
      !(await project()).timeline.lanes.some(
        (l) => l.key.track === "titles" && l.key.lane_index === 0 && l.locked,
      ),
  );

  // Arrows step frames (30 a second here); Home goes back to the start.
  await s.chord([], "\uE011"); // Home
  for (let i = 0; i < 3; i++) await s.chord([], "\uE014"); // Right
  await s.chord([Keys.SHIFT], "\uE014");
  await s.chord([], "\uE012"); // Left
  assert.equal(
    await s.execute("return window.quillmontPage.timeline.playhead();"),
    Math.round((12 * S) / 30),
  );
});

test("the help overlay lists the shortcuts", async () => {
  await s.chord([Keys.SHIFT], "?");
  await s.waitForElement("[data-testid=help]");
  const text = await s.text("[data-testid=help]");
  for (const k of ["Ctrl+Z", "Split at the playhead", "Ripple delete"]) assert.ok(text.includes(k), k);
  await app.screenshot("help");
  await s.chord([], Keys.ESCAPE);
  await s.waitFor("the overlay closed", async () => (await s.findAll("[data-testid=help]")).length === 0);
});

test("Ctrl+Z undoes one gesture at a time, back to the opened project", async () => {
  let undone = 0;
  for (;;) {
    const label = await s.execute("return document.querySelector('[data-testid=history-labels]').innerText;");
    if (!label.startsWith("Last step")) break;
    const before = JSON.stringify(await project());
    await s.chord([Keys.CONTROL], "z");
    await s.waitFor(`undo ${undone + 1}`, async () => JSON.stringify(await project()) !== before);
    undone += 1;
    await mirrorMatches();
    assert.ok(undone <= steps, `no more undo steps (${undone}) than gestures (${steps})`);
  }
  assert.equal(undone, steps, "each gesture was one undo step");
  assert.deepEqual(sortKeys(await project()), sortKeys(opened));
  await app.screenshot("undone");
});
