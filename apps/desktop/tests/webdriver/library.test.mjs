// A person's first minutes with the program: the library, a new project, a title from the
// editor, undo and redo by keyboard, renaming, copying and trashing from the library, and the
// settings. Each step is checked in the page and, where it writes files, on disk.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { newProject, packagesIn, startProgram } from "./program.mjs";
import { Keys } from "./webdriver.mjs";

let app;
let s;

before(async () => {
  app = await startProgram("library");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

// The timeline draws on a canvas; its clips are also listed, out of sight, for assistive
// technology, and read here by their text content (a hidden box has no rendered text).
const clipLabels = () =>
  s.execute(
    "return [...document.querySelectorAll('[data-testid=timeline] [data-testid=clip-label]')].map((e) => e.textContent);",
  );
const tileTitles = () => s.texts("[data-testid=tile-title]");
const shownErrors = () =>
  s.waitFor("an error in the page", async () => {
    const t = await s.texts("[data-testid=error]");
    return t.length ? t.join("\n") : null;
  });
const dismissErrors = async () => {
  for (const b of await s.findAll("[data-testid=error] button")) await b.click();
};

test("the window opens at the library, empty", async () => {
  const url = await s.url();
  assert.match(url, /^quillmont:\/\/app\/index\.html#\/library$/);
  await s.waitFor("the library listing", async () =>
    /0 projects in /.test(await s.text("[data-testid=library-folder]")),
  );
  assert.equal(await s.execute("return document.title;"), "Quillmont");
  // The main window's inner size as configured.
  assert.deepEqual(await s.execute("return [innerWidth, innerHeight];"), [1600, 1000]);
  await app.screenshot("library-empty");
});

test("a new project opens the editor with its title", async () => {
  await (await s.find("[data-testid=new-project]")).click();
  const title = await s.waitForElement("[data-testid=new-project-title]");
  await title.type("Launch teaser");
  await app.screenshot("new-project-form");
  await (await s.find("[data-testid=create-project]")).click();
  await s.waitFor(
    "the editor",
    async () => (await s.text("[data-testid=project-title]")) === "Launch teaser",
  );
  assert.match(await s.url(), /#\/editor/);
  await s.waitForElement("[data-testid=timeline-empty]");
  assert.deepEqual(packagesIn(app.projects).length, 1);
  await app.screenshot("editor-new");
});

test("Add text puts a title on the timeline at the playhead", async () => {
  await (await s.find("[data-testid=add-text]")).click();
  await s.waitFor("the title clip", async () => (await clipLabels()).includes("Title"));
  // With the playhead moved on, the second title starts there.
  await s.execute("window.quillmontPage.timeline.setPlayhead(args[0]);", 1_500_000);
  await (await s.find("[data-testid=add-text]")).click();
  await s.waitFor("a second title", async () => (await clipLabels()).length === 2);
  const p = await app.call("project_get");
  assert.equal(p.status, 200);
  const titles = p.value.timeline.clips.filter((c) => c.track === "titles");
  assert.equal(titles.length, 2);
  assert.equal(titles[0].start, 0);
  assert.equal(titles[1].start, 1_500_000);
  await app.screenshot("editor-two-titles");
});

test("Ctrl+Z and Ctrl+Shift+Z undo and redo", async () => {
  await s.chord([Keys.CONTROL], "z");
  await s.waitFor("one title after undo", async () => (await clipLabels()).length === 1);
  await s.chord([Keys.CONTROL], "z");
  await s.waitFor("no title after a second undo", async () => (await clipLabels()).length === 0);
  await app.screenshot("editor-undone");
  await s.chord([Keys.CONTROL, Keys.SHIFT], "z");
  await s.waitFor("a title after redo", async () => (await clipLabels()).length === 1);
  const p = await app.call("project_get");
  assert.equal(p.value.timeline.clips.length, 1);
  await app.screenshot("editor-redone");
});

test("the undo and redo buttons do the same", async () => {
  await (await s.find("[data-testid=undo]")).click();
  await s.waitFor("undone by button", async () => (await clipLabels()).length === 0);
  await (await s.find("[data-testid=redo]")).click();
  await s.waitFor("redone by button", async () => (await clipLabels()).length === 1);
});

test("a selected clip goes with Delete and comes back with Ctrl+Z", async () => {
  // Clips are drawn on the timeline's canvas: the click goes where the page says the clip is.
  const id = await (await s.find("[data-testid=clip]")).attribute("data-clip-id");
  await s.clickAt(await s.execute("return window.quillmontPage.timeline.clipPoint(args[0], 'body');", id));
  await s.waitForElement("[data-testid=clip].selected");
  await app.screenshot("editor-selected");
  await s.chord([], Keys.DELETE);
  await s.waitFor("the clip deleted", async () => (await clipLabels()).length === 0);
  await s.chord([Keys.CONTROL], "z");
  await s.waitFor("the clip back", async () => (await clipLabels()).length === 1);
});

test("a refused command shows its reason in the page", async () => {
  await s.execute(`await window.quillmontPage.edit("command_execute",
    { call: { command: "clip_delete", args: { clip_ids: ["00000000-0000-4000-8000-000000000000"] } } });`);
  const errors = await shownErrors();
  assert.match(errors, /00000000-0000-4000-8000-000000000000|not found/i);
  await app.screenshot("editor-refused");
  await dismissErrors();
});

test("the title is renamed in the editor by double-click", async () => {
  await s.doubleClick(await s.find("[data-testid=project-title]"));
  const input = await s.waitForElement("[data-testid=title-input]");
  await input.clear();
  await input.type("Launch teaser v2" + Keys.ENTER);
  await s.waitFor(
    "the new title",
    async () => (await s.text("[data-testid=project-title]")) === "Launch teaser v2",
  );
  const names = packagesIn(app.projects);
  assert.equal(names.length, 1);
  assert.match(names[0], /Launch teaser v2/);
});

test("the library shows the project and renames it", async () => {
  await (await s.find("[data-testid=back-to-library]")).click();
  await s.waitFor("the tile", async () => (await tileTitles()).includes("Launch teaser v2"));
  await app.screenshot("library-one");
  const tile = await s.find("[data-testid=tile]");
  await (await tile.find("[data-testid=tile-rename]")).click();
  const input = await s.waitForElement("[data-testid=rename-input]");
  await input.clear();
  await input.type("Launch teaser final");
  await app.screenshot("library-renaming");
  await input.type(Keys.ENTER);
  await s.waitFor("the new title", async () => (await tileTitles()).includes("Launch teaser final"));
  const names = packagesIn(app.projects);
  assert.equal(names.length, 1);
  const stored = JSON.parse(fs.readFileSync(path.join(app.projects, names[0], "project.json"), "utf8"));
  assert.equal(stored.metadata.title, "Launch teaser final");
});

test("a blank name is refused with the program's message", async () => {
  const tile = await s.find("[data-testid=tile]");
  await (await tile.find("[data-testid=tile-rename]")).click();
  const input = await s.waitForElement("[data-testid=rename-input]");
  await input.clear();
  await input.type("   " + Keys.ENTER);
  const errors = await shownErrors();
  assert.match(errors, /A project needs a name\./);
  await app.screenshot("library-blank-name");
  await input.type(Keys.ESCAPE);
  await dismissErrors();
  assert.deepEqual(await tileTitles(), ["Launch teaser final"]);
});

test("a copy is made and then moved to the Trash", async () => {
  await (await s.find("[data-testid=tile-duplicate]")).click();
  await s.waitFor("the copy", async () => (await tileTitles()).length === 2);
  const titles = await tileTitles();
  const copy = titles.find((t) => t !== "Launch teaser final");
  assert.equal(copy, "Launch teaser final copy");
  assert.equal(packagesIn(app.projects).length, 2);
  await app.screenshot("library-copy");

  const tiles = await s.findAll("[data-testid=tile]");
  let copyTile;
  for (const t of tiles) if ((await t.attribute("data-title")) === copy) copyTile = t;
  const copyPath = await copyTile.attribute("data-path");
  await (await copyTile.find("[data-testid=tile-trash]")).click();
  await s.waitForElement("[data-testid=trash-confirm]");
  await app.screenshot("library-trash-confirm");
  await (await copyTile.find("[data-testid=trash-yes]")).click();
  await s.waitFor("the copy gone", async () => (await tileTitles()).length === 1);
  assert.deepEqual(await tileTitles(), ["Launch teaser final"]);
  assert.equal(fs.existsSync(copyPath), false);
  const trash = path.join(app.home.env.XDG_DATA_HOME, "Trash", "files");
  assert.ok(
    fs.existsSync(trash) && fs.readdirSync(trash).some((n) => n.endsWith(".quillmont")),
    "the copy is in the Trash",
  );
  await app.screenshot("library-after-trash");
});

test("the settings show the general settings and store a change", async () => {
  await (await s.find("[data-testid=nav-settings]")).click();
  await s.waitForElement("[data-testid=settings] [data-testid=setting]");
  const keys = await Promise.all(
    (await s.findAll("[data-testid=setting]")).map((e) => e.attribute("data-key")),
  );
  for (const k of ["general.onLaunch", "general.autosave", "general.projectsFolder"])
    assert.ok(keys.includes(k), k);
  // What a recording keeps of the keyboard is said where its settings are.
  assert.ok(
    (await s.texts("[data-testid=settings-note]")).some((t) => t.includes("only key chips are logged")),
  );
  // The window shell's own facts reach the page through the same bridge.
  assert.equal(await s.waitFor("the version", () => s.text("[data-testid=about]")), "Quillmont 2.0.89");
  await app.screenshot("settings");
  const autosave = await s.find("[data-key='general.autosave'] button[role=switch]");
  assert.equal(await autosave.attribute("aria-checked"), "true");
  await autosave.click();
  await s.waitFor(
    "the file",
    () => JSON.parse(fs.readFileSync(app.settingsFile, "utf8"))["general.autosave"] === false,
  );
  assert.equal(await autosave.attribute("aria-checked"), "false");

  // A change made elsewhere reaches the page as the program's "settings:changed" event.
  assert.equal((await app.call("settings_set", { key: "general.autosave", value: true })).status, 200);
  await s.waitFor("the switch to follow", async () => (await autosave.attribute("aria-checked")) === "true");

  const folder = await s.find("[data-key='general.projectsFolder'] input");
  await folder.clear();
  await folder.type("relative/folder" + Keys.ENTER);
  const errors = await shownErrors();
  assert.match(errors, /absolute path/);
  assert.equal(JSON.parse(fs.readFileSync(app.settingsFile, "utf8"))["general.projectsFolder"], app.projects);
  await app.screenshot("settings-refused");
  await dismissErrors();
});

test("the sample project opens, and a tile opens its project again", async () => {
  await (await s.find("[data-testid=nav-library]")).click();
  await (await s.waitForElement("[data-testid=open-sample]")).click();
  await s.waitFor(
    "the sample",
    async () => (await s.text("[data-testid=project-title]")) === "Sample — Quillmont tour",
  );
  await s.waitFor("its pictures and texts", async () => (await clipLabels()).length === 7);
  assert.ok((await clipLabels()).includes("Quillmont in 15 seconds"));
  // Its three zooms, one into each picture, on the ruler once the whole project is in sight.
  await s.chord([], "\\");
  const zooms = () =>
    s.execute(`return [...document.querySelectorAll("[data-testid=timeline-zoom]")].map((z) =>
      [Number(z.dataset.start), Number(z.dataset.end), z.title]);`);
  await s.waitFor("the zoom blocks", async () => (await zooms()).length === 3);
  assert.deepEqual(
    (await zooms()).map(([start, end]) => [start, end]),
    [
      [1_000_000, 3_800_000],
      [6_000_000, 8_800_000],
      [11_000_000, 13_800_000],
    ],
  );
  assert.match((await zooms())[0][2], /^Zoom 1\.8×/);
  await app.screenshot("editor-sample");

  await (await s.find("[data-testid=back-to-library]")).click();
  await s.waitFor("both tiles", async () => (await tileTitles()).length === 2);
  // The sample was made last, so it comes first.
  assert.deepEqual(await tileTitles(), ["Sample — Quillmont tour", "Launch teaser final"]);
  await app.screenshot("library-with-sample");
  const tiles = await s.findAll("[data-testid=tile]");
  await (await tiles[1].find("[data-testid=tile-open]")).click();
  await s.waitFor(
    "the project again",
    async () => (await s.text("[data-testid=project-title]")) === "Launch teaser final",
  );
  assert.deepEqual(await clipLabels(), ["Title"]);
});

test("a new project starts at its beginning, not where the last one was left", async () => {
  // The project open is left with its playhead at 2 s.
  await s.execute("window.quillmontPage.timeline.setPlayhead(2000000);");
  await s.waitFor("the preview at 2 s", async () => Math.abs((await frameTime()) - 2e6) <= 40_000, 120000);
  await (await s.find("[data-testid=back-to-library]")).click();
  await newProject(s, "Second cut");
  // The page's playhead, the player's clock and the frame the program draws are all at 0.
  await s.waitFor("the first frame", async () => (await frameTime()) === 0, 120000);
  assert.equal(await s.execute("return window.quillmontPage.timeline.playhead();"), 0);
  assert.match(await s.text("[data-testid=player-time]"), /^0:00\.00/);
  assert.equal(await s.execute("return document.querySelector('[data-testid=undo]').disabled;"), true);
  await app.screenshot("new-project-at-start");
});

// The time of the frame the player shows, in microseconds (-1 before its first).
function frameTime() {
  return s.execute(
    `return Number(document.querySelector("[data-testid=player-canvas]")?.dataset.frameTime || -1);`,
  );
}
