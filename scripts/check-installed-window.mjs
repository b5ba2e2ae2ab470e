// The installed window as a person uses it (scripts/check-installed.sh runs this): the projects
// library's "Open sample project" opens the sample with its three pictures, a built-in music
// track goes under it, and the export dialog writes it as WAV into $QM_CHECK_EXPORTS (the
// script measures that file's loudness).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "../apps/desktop/tests/webdriver/program.mjs";

const exportsDir = process.env.QM_CHECK_EXPORTS;
let app;
let s;

before(async () => {
  assert.ok(exportsDir, "QM_CHECK_EXPORTS names the folder for the export");
  app = await startProgram("installed", { settings: { "export.folder": exportsDir } });
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const project = () => s.execute("return window.quillmontPage.mirror();");
const clipLabels = () =>
  s.execute(
    "return [...document.querySelectorAll('[data-testid=timeline] [data-testid=clip-label]')].map((e) => e.textContent);",
  );
const jobs = () =>
  s.execute(`return [...document.querySelectorAll("[data-testid=export-job]")].map((e) => ({
  state: e.dataset.state, status: e.querySelector("[data-testid=export-job-status]").innerText }));`);

test("the sample project opens with its three pictures", async () => {
  await (await s.waitForElement("[data-testid=open-sample]")).click();
  await s.waitFor(
    "the sample",
    async () => (await s.text("[data-testid=project-title]")) === "Sample — Quillmont tour",
  );
  await s.waitFor("its seven clips", async () => (await clipLabels()).length === 7);
  await app.screenshot("sample");
  const p = await project();
  assert.deepEqual(
    p.media.map((m) => path.basename(m.path)),
    ["board.jpg", "docs.jpg", "reports.jpg"],
  );
  for (const m of p.media) {
    const probed = execFileSync("ffprobe", [
      "-v",
      "error",
      "-show_entries",
      "stream=codec_name,width,height",
      "-of",
      "csv=p=0",
      m.path,
    ])
      .toString()
      .trim();
    assert.equal(probed, "mjpeg,1600,900", m.path);
  }
});

test("a built-in music track under the sample, exported as WAV from the dialog", async () => {
  const placed = await app.call("music_place", { tool: "music_add", args: { id: "track-03-sleek-tech" } });
  assert.equal(placed.status, 200, JSON.stringify(placed.value));
  await s.waitFor("the music clip", async () => (await project()).timeline.clips.length === 8);
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  await (await s.find("[data-testid=export-format][data-format=wav] input")).click();
  await (await s.find("[data-testid=export-queue-add]")).click();
  let last = [];
  await s.waitFor(
    "the export",
    async () => {
      last = await jobs();
      return last.length === 1 && !["queued", "running"].includes(last[0].state);
    },
    120000,
  );
  await app.screenshot("exported");
  assert.equal(last[0].state, "done", JSON.stringify(last));
  assert.equal(fs.readdirSync(exportsDir).filter((n) => n.endsWith(".wav")).length, 1);
});
