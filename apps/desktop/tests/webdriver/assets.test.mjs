// The asset library page in the real window: media made by ffmpeg listed with posters and sound
// outlines, found by search and by tag.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;
let library;

before(async () => {
  app = await startProgram("assets", {
    beforeStart(home) {
      library = path.join(home.root, "Library");
      fs.mkdirSync(path.join(library, "Clips"), { recursive: true });
      const ff = (...args) => execFileSync("ffmpeg", ["-nostdin", "-loglevel", "error", "-y", ...args]);
      ff("-f", "lavfi", "-i", "testsrc=size=320x180:rate=10:duration=1", "-pix_fmt", "yuv420p",
         path.join(library, "Clips", "intro.mp4"));
      ff("-f", "lavfi", "-i", "sine=frequency=440:duration=2", path.join(library, "whoosh.wav"));
      ff("-f", "lavfi", "-i", "color=orange:size=64x64", "-frames:v", "1", path.join(library, "badge.png"));
    },
  });
  assert.equal((await app.call("settings_set", { key: "library.folder", value: library })).status, 200);
  s = app.session;
});

after(async () => {
  await app?.stop();
});

test("the library lists its media with pictures, and search and tags narrow it", async () => {
  const tagged = await app.call("asset_library_relabel", {
    paths: [path.join(library, "badge.png")], change: { add_tags: ["launch"] } });
  assert.equal(tagged.status, 200, JSON.stringify(tagged.value));
  await (await s.find("[data-testid=nav-assets]")).click();
  await s.waitFor("three assets", async () => (await s.findAll("[data-testid=asset]")).length === 3, 60000);
  // Every picture shown has loaded from the program's own file scheme.
  await s.waitFor("the posters", async () => s.execute(
    `return [...document.querySelectorAll(".asset-thumb img")].every((i) => i.complete && i.naturalWidth > 0);`));
  assert.equal(await s.execute(`return document.querySelectorAll(".asset-thumb img").length;`), 2);
  assert.equal(await s.execute(`return document.querySelectorAll(".asset-peaks").length;`), 1);
  await app.screenshot("assets-grid");

  await (await s.find("[data-testid=asset-search]")).type("whoosh");
  await s.waitFor("the search", async () => (await s.findAll("[data-testid=asset]")).length === 1);
  assert.match(await s.text("[data-testid=asset-grid]"), /whoosh\.wav/);
  await s.execute(`const el = document.querySelector("[data-testid=asset-search]");
    el.value = ""; el.dispatchEvent(new Event("input", { bubbles: true }));`);
  await (await s.find("[data-testid=asset-tag]")).click();
  await s.waitFor("the tag", async () => (await s.findAll("[data-testid=asset]")).length === 1);
  assert.match(await s.text("[data-testid=asset-grid]"), /badge\.png/);
  await app.screenshot("assets-tag");
});
