// The page's edit road against the real program: seeded edits sent by the page itself through
// command_execute and command_batch (and undo and redo between them), each reply patched into
// the page's mirror, which must equal project_get after every step. Undoing every step at the
// end must give back the project as it was opened.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

const STEPS = Number(process.env.QM_EDIT_STEPS || 200);

let app;
let s;

before(async () => {
  app = await startProgram("edit-road");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

function rng(seed) {
  let x = seed >>> 0;
  return () => {
    x = (x * 1664525 + 1013904223) >>> 0;
    return x / 2 ** 32;
  };
}

function equal(a, b) {
  if (a === b) return true;
  if (Array.isArray(a)) return Array.isArray(b) && a.length === b.length && a.every((x, i) => equal(x, b[i]));
  if (a && b && typeof a === "object" && typeof b === "object" && !Array.isArray(b)) {
    const ka = Object.keys(a);
    return ka.length === Object.keys(b).length && ka.every((k) => k in b && equal(a[k], b[k]));
  }
  return false;
}

function firstDifference(a, b, at = "") {
  if (equal(a, b)) return null;
  if (a && b && typeof a === "object" && typeof b === "object") {
    for (const k of new Set([...Object.keys(a), ...Object.keys(b)])) {
      const d = firstDifference(a[k], b[k], `${at}/${k}`);
      if (d) return d;
    }
  }
  return `${at || "/"}: ${JSON.stringify(a)?.slice(0, 200)} vs ${JSON.stringify(b)?.slice(0, 200)}`;
}

const SECOND = 1_000_000;

// One seeded edit, chosen from what the project holds now.
function nextEdit(random, clips) {
  const pick = (xs) => xs[Math.floor(random() * xs.length)];
  const at = () => Math.floor(random() * 40) * (SECOND / 4);
  const text = () => pick(["Hello", "Ship it", "Chapter two", "Thanks for watching", "Ünïcode ✓"]);
  const r = random();
  if (!clips.length || r < 0.25) {
    return ["command_execute", { call: { command: "clip_add_text", args: { text: text(), start: at() } } }];
  }
  const ids = [pick(clips).id];
  if (r < 0.37) return ["history_undo", {}];
  if (r < 0.45) return ["history_redo", {}];
  if (r < 0.57) {
    return ["command_execute", { call: { command: "clip_move", args: { clip_ids: ids, to: at() } } }];
  }
  if (r < 0.69) {
    const args =
      random() < 0.5
        ? { clip_ids: ids, opacity: Math.round(random() * 100) / 100 }
        : { clip_ids: ids, label: text() };
    return ["command_execute", { call: { command: "clip_modify", args } }];
  }
  if (r < 0.77) return ["command_execute", { call: { command: "clip_delete", args: { clip_ids: ids } } }];
  if (r < 0.85) {
    return [
      "command_execute",
      {
        call: { command: "clip_modify", args: { clip_ids: ids, x: Math.round(random() * 50) / 100 } },
        merge: "nudge",
      },
    ];
  }
  return [
    "command_batch",
    {
      label: "Seeded batch",
      calls: [
        { command: "clip_add_text", args: { text: text(), start: at() } },
        { command: "clip_modify", args: { clip_ids: ids, label: text() } },
      ],
    },
  ];
}

test(`${STEPS} seeded edits from the page keep its mirror equal to project_get`, async () => {
  await s.execute(`location.hash = "#/library";`);
  const created = await s.execute(`
    const r = await fetch("ipc://localhost/project_new", { method: "POST",
      headers: { "Content-Type": "application/json" }, body: JSON.stringify({ title: "Edit road" }) });
    return r.status;`);
  assert.equal(created, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Edit road");
  const opened = (await app.call("project_get")).value;

  const random = rng(45);
  let applied = 0;
  const refused = [];
  for (let step = 0; step < STEPS; step++) {
    const clips = (await s.execute("return window.quillmontPage.mirror().timeline.clips;")) ?? [];
    const [name, args] = nextEdit(random, clips);
    const r = await s.execute(
      `
      const reply = await window.quillmontPage.edit(args[0], args[1]);
      const mirror = window.quillmontPage.mirror();
      const got = await fetch("ipc://localhost/project_get", { method: "POST",
        headers: { "Content-Type": "application/json" }, body: "{}" });
      const errors = [...document.querySelectorAll("[data-testid=error]")].map((e) => e.textContent);
      return { replied: reply !== undefined, mirror, project: await got.json(), errors };`,
      name,
      args,
    );
    if (r.replied) applied++;
    else refused.push(`${step} ${name}: ${r.errors.at(-1)}`);
    assert.ok(
      equal(r.mirror, r.project),
      `step ${step} (${name} ${JSON.stringify(args)}): mirror differs at ${firstDifference(r.mirror, r.project)}`,
    );
  }
  // Refusals are shown in the page, never silent; a run of mostly refused edits tests nothing.
  assert.ok(applied >= STEPS * 0.9, `only ${applied} of ${STEPS} edits applied: ${refused.join("; ")}`);
  await app.screenshot("edit-road-after");

  // The viewer shows the edited project: with the playhead on a title, the frame drawn for that
  // moment has the title's white letters on the dark canvas. (The first frame waits for the
  // compositor's shaders, seconds on lavapipe.)
  const titles = (await s.execute("return window.quillmontPage.mirror().timeline.clips;")).filter(
    (c) => c.content?.type === "text" && (c.transform?.opacity ?? 1) >= 0.95,
  );
  assert.ok(titles.length > 0, "the seeded edits left titles");
  const on = titles[0].start + Math.floor(titles[0].duration / 2);
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", on);
  const viewer = () =>
    s.execute(`
    const c = document.querySelector("[data-testid=player-canvas]");
    if (!c || !(c.width > 0) || !c.dataset.frameTime) return null;
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let bright = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i + 1] > 200 && d[i + 2] > 200) bright++;
    return { time: Number(c.dataset.frameTime), bright };`);
  await s.waitFor(
    "the title in the viewer",
    async () => {
      const v = await viewer();
      return v !== null && v.time === on && v.bright > 50;
    },
    90000,
  );
  await app.screenshot("edit-road-viewer");

  // Undo everything: the project must be the one that was opened.
  for (let i = 0; i < STEPS * 2; i++) {
    const r = await s.execute(`const reply = await window.quillmontPage.edit("history_undo");
                               return reply ? reply.undo_label : "refused";`);
    assert.notEqual(r, "refused");
    if (r === null) break;
  }
  const back = (await app.call("project_get")).value;
  assert.ok(equal(back, opened), `after undoing all: differs at ${firstDifference(back, opened)}`);
  const mirror = await s.execute("return window.quillmontPage.mirror();");
  assert.ok(equal(mirror, back), "the mirror follows the undos too");
  // So does the viewer: the opened project has no clips, so its frame is the bare canvas.
  await s.waitFor(
    "the bare canvas in the viewer",
    async () => {
      const v = await viewer();
      return v !== null && v.bright === 0;
    },
    30000,
  );
  await app.screenshot("edit-road-undone");
  console.log(
    `edit road: ${applied} applied, ${refused.length} refused${refused.length ? ": " + refused.join("; ") : ""}`,
  );
});
