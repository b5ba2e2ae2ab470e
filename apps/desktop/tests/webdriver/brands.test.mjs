// The Brands page in the real window: a kit made by hand and saved, a website on this computer
// refused, and the kit applied to the open project as one undo step.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;
let server;
let library;

before(async () => {
  server = http.createServer((req, res) => {
    res.setHeader("Content-Type", "text/html");
    res.end(`<html><head><title>Harbour</title><meta name="theme-color" content="#0B5FFF"></head></html>`);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  app = await startProgram("brands", {
    beforeStart(home) {
      library = path.join(home.root, "Library");
    },
  });
  // The asset library lives in the test's own home.
  assert.equal((await app.call("settings_set", { key: "library.folder", value: library })).status, 200);
  s = app.session;
});

after(async () => {
  await app?.stop();
  server?.close();
});

// A colour well takes its value as the person's pick would give it.
async function pick(role, colour) {
  await s.execute(
    `const el = document.querySelector("[data-testid=brand-" + args[0] + "]");
     el.value = args[1];
     el.dispatchEvent(new Event("input", { bubbles: true }));`, role, colour);
}

test("a kit is saved, a local website refused, and applying the kit recolours the project once", async () => {
  assert.equal((await app.call("project_new", { title: "Harbour film" })).status, 200);
  const added = await app.call("command_execute", {
    call: { command: "clip_add_text", args: { text: "Welcome", start: 0 } } });
  assert.equal(added.status, 200);

  await (await s.find("[data-testid=nav-brands]")).click();
  await s.waitForElement("[data-testid=brands]");
  await s.waitFor("the empty list", async () => /No brand kits yet/.test(await s.text("[data-testid=brands]")));
  await app.screenshot("brands-empty");

  // A website on this computer is never fetched.
  await (await s.find("[data-testid=brand-url]")).type(`http://127.0.0.1:${server.address().port}/`);
  await (await s.find("[data-testid=brand-from-site]")).click();
  await s.waitForElement("[data-testid=error]");
  assert.match(await s.text("[data-testid=error]"), /on this computer or the local network/);
  await app.screenshot("brands-refused");

  await (await s.find("[data-testid=brand-name]")).type("Harbour");
  await pick("primary", "#0b5fff");
  await pick("accent", "#ffb000");
  await pick("text", "#202a44");
  await (await s.find("[data-testid=brand-save]")).click();
  await s.waitFor("the saved kit", async () => (await s.findAll("[data-testid=brand-kit]")).length === 1);
  assert.match(await s.text("[data-testid=brand-list]"), /Harbour\s*0 projects/);
  const stored = JSON.parse(fs.readFileSync(path.join(library, "Brands", "Harbour", "brand.json"), "utf8"));
  assert.equal(stored.name, "Harbour");
  assert.equal(stored.primary, "#0B5FFF");
  assert.equal(stored.text, "#202A44");

  await (await s.find("[data-testid=brand-apply]")).click();
  await s.waitFor("the applied kit", async () => /project's brand now/.test(await s.text("[data-testid=brand-note]")));
  await app.screenshot("brands-applied");
  const project = (await app.call("project_get")).value;
  assert.equal(project.presentation.brand.name, "Harbour");
  assert.equal(project.timeline.clips[0].content.color, "#202A44");

  // One undo step gives the project back as it was.
  assert.equal((await app.call("history_undo")).status, 200);
  const undone = (await app.call("project_get")).value;
  assert.equal(undone.timeline.clips[0].content.color, "#FFFFFF");
  assert.ok(!undone.presentation.brand);
});
