// The inspector's outline, shadow, transition and colour sections in the real window: each
// committed value is one edit of the title, a value the page or the program refuses shows its
// words next to the field and changes nothing, and undo walks every step back.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { newProject, startProgram } from "./program.mjs";
import { Keys } from "./webdriver.mjs";

let app;
let s;

before(async () => {
  app = await startProgram("inspector");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const project = async () => (await app.call("project_get")).value;

async function setField(testid, text) {
  const el = await s.find(`[data-testid=${testid}]`);
  await el.click();
  await s.chord([Keys.CONTROL], "a");
  await el.type(`${text}${Keys.ENTER}`);
}

async function pick(testid, value) {
  await s.execute(
    `const el = document.querySelector("[data-testid=" + args[0] + "]");
    el.value = args[1]; el.dispatchEvent(new Event("change", { bubbles: true }));`,
    testid,
    value,
  );
}

test("outline, shadow, transition and colour of a title; refusals in place; undone step by step", async () => {
  await s.execute(`location.hash = "#/library";`);
  assert.equal((await app.call("project_new", { title: "Inspector road" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor(
    "the editor",
    async () => (await s.text("[data-testid=project-title]")) === "Inspector road",
  );
  const opened = await project();
  let steps = 0;

  // Two B-roll clips of ffmpeg's test picture, end to end, for the transition and the grade.
  const footage = path.join(app.home.root, "footage");
  fs.mkdirSync(footage, { recursive: true });
  const file = path.join(footage, "bars.mp4");
  execFileSync("ffmpeg", [
    "-nostdin",
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=320x180:rate=25:duration=2",
    "-pix_fmt",
    "yuv420p",
    file,
  ]);
  assert.equal(
    await s.execute("return await window.quillmontPage.media.importPaths(args[0]);", [file]),
    null,
  );
  steps += 1;
  const mediaId = (await project()).media[0].id;
  for (const start of [0, 2_000_000]) {
    await s.execute(
      `await window.quillmontPage.edit("command_execute", { call: { command: "clip_add_from_media",
      args: { media_id: args[0], start: args[1], track: "broll", duration: 2000000 } }, merge: null });`,
      mediaId,
      start,
    );
    steps += 1;
  }
  const second = (await project()).timeline.clips.find((c) => c.start === 2_000_000).id;

  await (await s.waitForElement("[data-testid=add-search]")).type("editorial");
  await (await s.waitForElement("[data-testid=add-item][data-preset-id='text.editorial']")).click();
  steps += 1;
  await s.waitFor("the title", async () =>
    (await project()).timeline.clips.some((c) => c.content?.type === "text"),
  );
  const titleId = (await project()).timeline.clips.find((c) => c.content?.type === "text").id;
  const inspect = async (id) => {
    await s.execute("window.quillmontPage.timeline.select([args[0]]);", id);
    await s.waitFor(
      "the inspector on the clip",
      async () =>
        (await s.execute("return document.querySelector('[data-testid=inspector]').dataset.clipId;")) === id,
    );
  };
  // The preview's frame at a time, once it is shown: how many of its pixels are green (the
  // outline), dark (the title's ink) and the editorial paper (#F4EFE6).
  const frameAt = async (us) => {
    await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", us);
    await s.waitFor(
      `the preview at ${us / 1e6} s`,
      async () =>
        Math.abs(
          (await s.execute(`
      return Number(document.querySelector("[data-testid=player-canvas]")?.dataset.frameTime ?? -1);`)) - us,
        ) <= 40_000,
      120000,
    );
    return s.execute(`const c = document.querySelector("[data-testid=player-canvas]");
      const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let outline = 0, ink = 0, paper = 0;
      for (let i = 0; i < d.length; i += 4) {
        const [r, g, b] = [d[i], d[i + 1], d[i + 2]];
        if (g - Math.max(r, b) > 40) outline++;
        if (r + g + b < 300) ink++;
        if (Math.abs(r - 0xf4) < 14 && Math.abs(g - 0xef) < 14 && Math.abs(b - 0xe6) < 14) paper++;
      }
      return { outline, ink, paper, pixels: d.length / 4 };`);
  };
  let id = titleId;
  const title = async () => (await project()).timeline.clips.find((c) => c.id === id);

  // Each accepted value, and what the clip holds after it.
  const edits = [
    [
      "field",
      "insp-outline-width",
      "6",
      (c) => c.content.stroke_width === 6 && typeof c.content.stroke === "string",
    ],
    ["field", "insp-outline-color", "#00ff66", (c) => c.content.stroke.toLowerCase() === "#00ff66"],
    ["click", "insp-shadow-on", null, (c) => c.content.shadow?.blur === 20],
    ["field", "insp-shadow-blur", "6", (c) => c.content.shadow.blur === 6 && c.content.shadow.y === 8],
    ["pick", "insp-transition", "iris", (c) => c.transition_in?.kind === "iris"],
    ["field", "insp-transition-duration", "0.4", (c) => c.transition_in.duration === 400000],
    ["field", "insp-fade-out", "0.5", (c) => c.fade_out === 500000],
    ["pick", "insp-look", "mono", (c) => c.grade?.look === "mono"],
    ["field", "insp-grade-contrast", "35", (c) => c.grade.contrast === 35 && c.grade.look === "mono"],
  ];
  for (const [how, testid, value, holds] of edits) {
    if (testid === "insp-transition") {
      // The title fades in over its first half second: drawn in dark ink with its green outline
      // at 1 s, not yet at 0 s, where only the paper (and its grain) shows.
      const at1 = await frameAt(1_000_000);
      await app.screenshot("title-styled");
      const at0 = await frameAt(0);
      await app.screenshot("title-faded-out-at-0");
      const seen = JSON.stringify({ at0, at1 });
      assert.ok(at1.outline > 100 && at0.outline === 0, `the green outline at 1 s only (${seen})`);
      assert.ok(at1.ink > at0.ink + 2000, `the title's ink at 1 s (${seen})`);
      assert.ok(at0.paper > 0.9 * at0.pixels, `the paper at 0 s (${seen})`);
      id = second;
    }
    if (testid === "insp-transition" || testid === "insp-outline-width") await inspect(id);
    const before = JSON.stringify(await title());
    if (how === "field") await setField(testid, value);
    else if (how === "pick") await pick(testid, value);
    else await (await s.waitForElement(`[data-testid=${testid}]`)).click();
    steps += 1;
    await s.waitFor(`${testid} = ${value}`, async () => {
      const c = await title();
      return JSON.stringify(c) !== before && holds(c);
    });
    await s.waitForElement(`[data-testid=${testid}]`);
  }
  // A LUT from a .cube file goes into the project and onto the footage's grade, the look and
  // the sliders kept; a file that isn't one is refused in the program's words, nothing changed.
  const lutOf = (file) => s.execute("return await window.quillmontPage.inspector.importLut(args[0]);", file);
  const notCube = path.join(footage, "notes.cube");
  fs.writeFileSync(notCube, "These are notes, not a colour table.\n");
  const unchanged = JSON.stringify(await project());
  const refusedLut = await lutOf(notCube);
  assert.ok(typeof refusedLut === "string" && refusedLut.length > 0, `refused: ${refusedLut}`);
  assert.equal(JSON.stringify(await project()), unchanged);
  const cube = path.join(footage, "warm.cube");
  const corners = [];
  for (const b of [0, 1])
    for (const g of [0, 1]) for (const r of [0, 1]) corners.push(`${Math.min(1, r * 1.1)} ${g} ${b * 0.9}`);
  fs.writeFileSync(cube, `TITLE "Warm"\nLUT_3D_SIZE 2\n${corners.join("\n")}\n`);
  assert.equal(await lutOf(cube), null);
  steps += 1;
  await s.waitFor("the LUT on the grade", async () => {
    const g = (await title()).grade;
    return g?.lut?.size === 2 && g.look === "mono" && g.contrast === 35;
  });
  await s.waitFor(
    "the LUT's name in the inspector",
    async () => (await s.text("[data-testid=insp-lut-name]")) !== "None",
  );
  await setField("insp-lut-intensity", "60");
  steps += 1;
  await s.waitFor("the LUT at 60 %", async () => (await title()).grade.lut.intensity === 60);
  await setField("insp-lut-intensity", "150");
  await s.waitFor(
    "the LUT strength refused",
    async () => (await s.texts("[data-testid=insp-lut-intensity-error]")).join("") === "Enter 100 or less.",
  );
  assert.equal((await title()).grade.lut.intensity, 60);
  await app.screenshot("footage-lut");

  // The preview shows the graded footage under the outlined title.
  await s.execute("window.quillmontPage.timeline.setPlayhead(2300000);");
  await s.waitFor(
    "the preview at 2.3 s",
    async () =>
      Math.abs(
        (await s.execute(`
    return Number(document.querySelector("[data-testid=player-canvas]")?.dataset.frameTime ?? -1);`)) -
          2_300_000,
      ) <= 100_000,
    120000,
  );
  await app.screenshot("footage-graded");

  // Refused: by the page (not a number, out of its range) and by the program (its own words).
  const kept = await project();
  const refusals = [
    [second, "insp-transition-duration", "0", "Enter 0.01 or more."],
    [second, "insp-grade-brightness", "250", "grade.brightness must be −100…100, got 250"],
    [second, "insp-fade-in", "soon", "Enter a number."],
    [titleId, "insp-shadow-opacity", "150", "Enter 100 or less."],
    [titleId, "insp-outline-width", "thick", "Enter a number."],
  ];
  for (const [clip, testid, value, words] of refusals) {
    if (clip !== id) await inspect((id = clip));
    await setField(testid, value);
    await s.waitFor(
      `${testid} refused`,
      async () => (await s.texts(`[data-testid=${testid}-error]`)).join("") === words,
    );
  }
  await app.screenshot("inspector-refusals");
  assert.deepEqual(await project(), kept, "no refused value changed the project");

  // A transition picked back to None takes it away.
  await inspect((id = second));
  await pick("insp-transition", "none");
  steps += 1;
  await s.waitFor("no transition", async () => (await title()).transition_in == null);

  // One undo per committed value, and no more, leads back to the opened project.
  await s.execute(`document.activeElement?.blur();`);
  for (let undone = 0; undone < steps; undone++) {
    const before = JSON.stringify(await project());
    await s.chord([Keys.CONTROL], "z");
    await s.waitFor(`undo ${undone + 1}`, async () => JSON.stringify(await project()) !== before);
  }
  assert.deepEqual(sortKeys(await project()), sortKeys(opened));
  await app.screenshot("undone");
});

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

test("a title's new words rename it on the timeline; a picture's clip effects listed, changed, taken off", async () => {
  await newProject(s, "Words");
  await (await s.find("[data-testid=add-text]")).click();
  await s.waitFor(
    "the new title in the inspector",
    async () => (await s.findAll("[data-testid=insp-text]")).length,
  );
  // The timeline's clips as listed (out of sight) beside its canvas.
  const clipLabels = () =>
    s.execute("return [...document.querySelectorAll('[data-testid=clip-label]')].map((e) => e.textContent);");
  const title = async () => (await project()).timeline.clips[0];
  const words = async (text) => {
    const field = await s.find("[data-testid=insp-text]");
    await field.click();
    await s.chord([Keys.CONTROL], "a");
    await field.type(`${text}${Keys.ENTER}`);
    await s.waitFor(`the words "${text}"`, async () => (await title()).content.text === text);
  };
  // The label the program made from "Title" follows the words; one the person gave stays.
  await words("Launch day");
  await s.waitFor("the timeline's label", async () => (await clipLabels()).join() === "Launch day");
  assert.equal((await title()).label, "Launch day");
  assert.equal(await s.text("[data-testid=inspector-title]"), "Launch day");
  await s.execute(
    `await window.quillmontPage.edit("command_execute", { call: { command: "clip_modify",
      args: { clip_ids: [args[0]], label: "Opener" } }, merge: null });`,
    (await title()).id,
  );
  await words("Launch week");
  assert.equal((await title()).label, "Opener");
  assert.deepEqual(await clipLabels(), ["Opener"]);

  // An effect from the Add panel on a selected picture (an emoji): listed by name with its
  // amount, the amount changed by its slider, then taken off with Remove.
  const emojiId = await s.execute(
    `const r = await window.quillmontPage.edit("command_execute", { call: { command: "clip_add_emoji",
      args: { emoji: "rocket", start: 0 } }, merge: null });
     window.quillmontPage.timeline.select(r.change.clips);
     return r.change.clips[0];`,
  );
  const clip = async () => (await project()).timeline.clips.find((c) => c.id === emojiId);
  await (await s.find("[data-testid=side-add]")).click();
  await (await s.waitForElement("[data-testid=add-tab-effects]")).click();
  const search = await s.waitForElement("[data-testid=add-search]");
  await search.clear();
  await search.type("halation");
  await (await s.waitForElement("[data-testid=add-item][data-preset-id='clip_effect.halation']")).click();
  await s.waitFor("the effect on the emoji", async () => ((await clip()).effects ?? []).length === 1);
  const listed = () =>
    s.execute(`return [...document.querySelectorAll("[data-testid=insp-clip-effect]")].map((e) =>
      [e.querySelector(".field-label").textContent, Number(e.querySelector("input").value)]);`);
  await s.waitFor("the inspector's effect list", async () => (await listed()).length === 1);
  const [[name, amount]] = await listed();
  assert.match(name, /halation/i);
  assert.equal(amount, (await clip()).effects[0].amount ?? 1);
  await s.execute(
    `const el = document.querySelector("[data-testid=insp-clip-effect-amount]");
     el.value = "0.4"; el.dispatchEvent(new Event("input", { bubbles: true }));`,
  );
  await s.waitFor("the amount", async () => (await clip()).effects[0].amount === 0.4);
  await s.execute(`document.querySelector("[data-testid=insp-clip-effects]").scrollIntoView();`);
  await s.waitFor("a preview frame", () =>
    s.execute(`return document.querySelector("[data-testid=player-canvas]")?.dataset.frameTime !== "";`),
  );
  await app.screenshot("inspector-clip-effects");
  await (await s.find("[data-testid=insp-clip-effect-remove]")).click();
  await s.waitFor("the effect off", async () => ((await clip()).effects ?? []).length === 0);
  assert.equal((await s.findAll("[data-testid=insp-clip-effects]")).length, 0);
});
