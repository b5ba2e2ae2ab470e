// Settings › About in the real window: an update check against a release server on this
// computer whose release is signed with another key than the program's, and going back, which
// names the projects the earlier version may not open.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;
let server;
let keys;

before(async () => {
  keys = fs.mkdtempSync(path.join(os.tmpdir(), "qm-about-keys-"));
  execFileSync("minisign", ["-G", "-W", "-p", path.join(keys, "k.pub"), "-s", path.join(keys, "k.key")]);
  const pkg = path.join(keys, "p.deb");
  fs.writeFileSync(pkg, "!<arch>\nnot really a package");
  execFileSync("minisign", ["-S", "-s", path.join(keys, "k.key"), "-m", pkg]);
  const signature = fs.readFileSync(pkg + ".minisig", "utf8");
  server = http.createServer((req, res) => {
    const port = server.address().port;
    if (req.url === "/latest.json") {
      res.setHeader("Content-Type", "application/json");
      res.end(JSON.stringify({ version: "9.0.0", notes: "Faster export",
        url: `http://127.0.0.1:${port}/p.deb`, signature }));
    } else if (req.url === "/p.deb") {
      res.end(fs.readFileSync(pkg));
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  app = await startProgram("about", {
    env: { QM_UPDATE_URL: `http://127.0.0.1:${server.address().port}/latest.json` },
    // The version record of a computer that updated from 0.0.9.
    beforeStart(home) {
      const data = path.join(home.env.XDG_DATA_HOME, "app.quillmont");
      fs.mkdirSync(data, { recursive: true });
      fs.writeFileSync(path.join(data, "versions.json"), JSON.stringify({
        current: { version: "0.1.0", schema: 1, channel: "stable", left_ms: 0, signed: null, knows_go_back: true },
        previous: { version: "0.0.9", schema: 1, channel: "stable", left_ms: 1, signed: null, knows_go_back: true },
        skipped: null, paused_auto_update: false, downloaded: null,
      }, null, 2));
    },
  });
  s = app.session;
});

after(async () => {
  await app?.stop();
  server?.close();
  if (keys) fs.rmSync(keys, { recursive: true, force: true });
});

test("a release signed with another key is refused, and going back names the projects at risk", async () => {
  assert.equal((await app.call("project_new", { title: "Launch film" })).status, 200);
  assert.equal((await app.call("project_save")).status, 200);
  await (await s.find("[data-testid=nav-settings]")).click();
  await s.waitForElement("[data-testid=about-updates]");
  await s.execute(`document.querySelector("[data-testid=about-updates]").scrollIntoView();`);
  await s.waitFor("the idle status", async () => (await s.text("[data-testid=update-status]")) === "Not checked yet.");
  await app.screenshot("about-idle");

  await (await s.find("[data-testid=update-check]")).click();
  await s.waitFor("the refusal", async () => /failed/.test(await s.text("[data-testid=update-status]")));
  assert.equal(await s.text("[data-testid=update-status]"),
    "The update failed: the signature was made with another key than the program's own");
  assert.equal((await app.call("update_restart")).value.code, "update.installFailed");
  await app.screenshot("about-refused");

  await (await s.find("[data-testid=go-back]")).click();
  await s.waitForElement("[data-testid=go-back-projects] li");
  assert.match(await s.text("[data-testid=go-back-projects]"), /Launch film\s+changed since the update/);
  // A copy run from its build folder names why it can't go back by itself, and offers no download.
  assert.match(await s.text("[data-testid=go-back-projects]"), /wasn't installed from a package/);
  assert.equal((await s.findAll("[data-testid=go-back-start]")).length, 0);
  assert.equal((await s.findAll("[data-testid=go-back-keep]")).length, 1);
  await s.execute(`document.querySelector("[data-testid=go-back-projects]").scrollIntoView();`);
  await app.screenshot("about-go-back");
});

test("the self-check runs with its progress and shows its report", async () => {
  await s.execute(`document.querySelector("[data-testid=about-checks]").scrollIntoView();`);
  await (await s.find("[data-testid=self-check]")).click();
  await s.waitFor("the report", async () => (await s.findAll("[data-testid=self-check-result]")).length === 1, 120000);
  const shown = await s.text("[data-testid=self-check-result]");
  const [, passed, total] = shown.match(/(\d+) of (\d+) checks passed/);
  assert.ok(Number(total) > 0 && Number(passed) <= Number(total), shown);
  assert.equal((await s.findAll("[data-testid=self-check-save]")).length, 1);
  await s.execute(`document.querySelector("[data-testid=about-checks]").scrollIntoView();`);
  await app.screenshot("about-self-check");
});
