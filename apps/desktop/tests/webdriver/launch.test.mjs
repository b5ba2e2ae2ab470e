// "On launch: Last project": the program reopens the project it closed with, and the window
// shows that project in the editor, not the library, with nothing to undo. Without the setting
// it stays on the library; a project opened there has nothing to undo either.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { packagesIn, startProgram } from "./program.mjs";

let kept;

// A package made by the program itself, kept outside its home for the next runs.
before(async () => {
  const first = await startProgram("launch-make");
  try {
    assert.equal((await first.call("project_new", { title: "Reopened teaser" })).status, 200);
    await first.edit("clip_add_text", { text: "Still here", start: 0 });
    assert.equal((await first.call("project_save")).status, 200);
    const [pkg] = packagesIn(first.projects);
    kept = fs.mkdtempSync(path.join(os.tmpdir(), "qm-launch-"));
    fs.cpSync(path.join(first.projects, pkg), path.join(kept, pkg), { recursive: true });
    kept = path.join(kept, pkg);
  } finally {
    await first.stop();
  }
});

after(() => {
  if (kept) fs.rmSync(path.dirname(kept), { recursive: true, force: true });
});

// The package copied into the new home's projects folder, named as the last project.
const lastProjectIn = (home) => {
  const into = path.join(home.root, "Projects", path.basename(kept));
  fs.mkdirSync(path.dirname(into), { recursive: true });
  fs.cpSync(kept, into, { recursive: true });
  return into;
};

test("with On launch set to Last project the window opens in the editor on that project", async () => {
  let pkg;
  const app = await startProgram("launch-last", {
    ready: "[data-testid=editor]",
    beforeStart: (home) => (pkg = lastProjectIn(home)),
    settings: () => ({ "general.onLaunch": "last-project", "app.lastProject": pkg }),
  }).catch((e) => {
    throw new Error(`the window didn't open the editor: ${e.message}`);
  });
  try {
    const s = app.session;
    await s.waitFor(
      "the project's title",
      async () => (await s.text("[data-testid=project-title]")) === "Reopened teaser",
    );
    assert.match(
      decodeURIComponent(await s.url()),
      new RegExp(`#/editor/${pkg.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`),
    );
    await s.waitFor("its title clip", async () =>
      (
        await s.execute(
          "return [...document.querySelectorAll('[data-testid=clip-label]')].map((e) => e.textContent);",
        )
      ).includes("Still here"),
    );
    // A fresh run has no history: Undo is off and says so.
    await s.waitFor(
      "Undo off",
      async () => (await s.execute("return document.querySelector('[data-testid=undo]').disabled;")) === true,
    );
    assert.equal(await s.text("[data-testid=history-labels]"), "Nothing to undo yet");
    await app.screenshot("launch-last-project");
  } finally {
    await app.stop();
  }
});

test("with the default the window stays on the library, the project unopened", async () => {
  let pkg;
  const app = await startProgram("launch-library", {
    beforeStart: (home) => (pkg = lastProjectIn(home)),
    settings: () => ({ "app.lastProject": pkg }),
  });
  try {
    const s = app.session;
    await s.waitFor("the listing", async () =>
      /1 project in /.test(await s.text("[data-testid=library-folder]")),
    );
    assert.match(await s.url(), /#\/library$/);
    assert.equal((await s.findAll("[data-testid=editor]")).length, 0);
    await (await s.waitForElement("[data-testid=tile-open]")).click();
    await s.waitFor(
      "the project",
      async () => (await s.text("[data-testid=project-title]")) === "Reopened teaser",
    );
    assert.equal(await s.execute("return document.querySelector('[data-testid=undo]').disabled;"), true);
    assert.equal(await s.text("[data-testid=history-labels]"), "Nothing to undo yet");
  } finally {
    await app.stop();
  }
});
