// Settings › About in the real window (the program built for the tests, trusting the tests'
// release and catalogue keys): an update check against a release server on this computer, whose
// package is first changed after it was signed (refused, nothing kept to install) and then
// served as signed (offered); going back, which names the projects the earlier version may not
// open; and a language pack from a server on this computer shown in the window.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import zlib from "node:zlib";
import { startProgram } from "./program.mjs";

let app;
let s;
let server;
let keys;
let langs;
let frPack;
let tampered = true;
let releaseSignature;
const languageAsks = [];

// A language site: a French pack made by node's gzip, digested by node's SHA-256, listed in an
// index signed by node's Ed25519 with the language library's test key.
function languageSite(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const pack = {
    locale: "fr",
    name: "Français",
    dir: "ltr",
    packVersion: 1,
    minApp: "0.0.1",
    messages: { "rail.settings": "Réglages", "rail.projects": "Projets", "languages.title": "Langue" },
  };
  frPack = zlib.gzipSync(JSON.stringify(pack));
  fs.writeFileSync(path.join(dir, "fr.json.gz"), frPack);
  const payload = JSON.stringify({
    format: 1,
    packs: [
      {
        locale: "fr",
        name: "Français",
        dir: "ltr",
        packVersion: 1,
        minApp: "0.0.1",
        size: frPack.length,
        sha256: crypto.createHash("sha256").update(frPack).digest("hex"),
      },
    ],
  });
  const pem = fs.readFileSync(
    new URL("../../../../libs/qm-languages/tests/data/catalogue-test-key.pem", import.meta.url),
  );
  const signature = crypto.sign(null, Buffer.from(payload), crypto.createPrivateKey(pem)).toString("base64");
  fs.writeFileSync(path.join(dir, "index.json"), JSON.stringify({ payload, signature }));
}

before(async () => {
  keys = fs.mkdtempSync(path.join(os.tmpdir(), "qm-about-keys-"));
  const pkg = path.join(keys, "p.deb");
  fs.writeFileSync(pkg, "!<arch>\nnot really a package");
  execFileSync("minisign", [
    "-S",
    "-s",
    new URL("keys/release-test.key", import.meta.url).pathname,
    "-m",
    pkg,
  ]);
  const signature = (releaseSignature = fs.readFileSync(pkg + ".minisig", "utf8"));
  // One byte changed after signing.
  const changed = Buffer.from(fs.readFileSync(pkg));
  changed[changed.length - 1] ^= 1;
  server = http.createServer((req, res) => {
    const port = server.address().port;
    if (req.url === "/latest.json") {
      res.setHeader("Content-Type", "application/json");
      res.end(
        JSON.stringify({
          version: "9.0.0",
          notes: "Faster export",
          url: `http://127.0.0.1:${port}/p.deb`,
          signature,
        }),
      );
    } else if (/^\/languages\/[a-z.]+$/.test(req.url) && fs.existsSync(path.join(langs, req.url.slice(11)))) {
      languageAsks.push(req.url);
      res.end(fs.readFileSync(path.join(langs, req.url.slice(11))));
    } else if (req.url === "/p.deb") {
      res.end(tampered ? changed : fs.readFileSync(pkg));
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  langs = path.join(keys, "languages");
  languageSite(langs);
  app = await startProgram("about", {
    testKeys: true,
    env: {
      QM_UPDATE_URL: `http://127.0.0.1:${server.address().port}/latest.json`,
      QM_LANGUAGES_URL: `http://127.0.0.1:${server.address().port}/languages`,
    },
    // The version record of a computer that updated from 0.0.9.
    beforeStart(home) {
      const data = path.join(home.env.XDG_DATA_HOME, "app.quillmont");
      fs.mkdirSync(data, { recursive: true });
      fs.writeFileSync(
        path.join(data, "versions.json"),
        JSON.stringify(
          {
            current: {
              version: "0.1.0",
              schema: 1,
              channel: "stable",
              left_ms: 0,
              signed: null,
              knows_go_back: true,
            },
            previous: {
              version: "0.0.9",
              schema: 1,
              channel: "stable",
              left_ms: 1,
              signed: null,
              knows_go_back: true,
            },
            skipped: null,
            paused_auto_update: false,
            downloaded: null,
          },
          null,
          2,
        ),
      );
    },
  });
  s = app.session;
});

after(async () => {
  await app?.stop();
  server?.close();
  if (keys) fs.rmSync(keys, { recursive: true, force: true });
});

test("a release changed after signing is refused, a signed one offered, and going back names the projects at risk", async () => {
  assert.equal((await app.call("project_new", { title: "Launch film" })).status, 200);
  assert.equal((await app.call("project_save")).status, 200);
  await (await s.find("[data-testid=nav-settings]")).click();
  await s.waitForElement("[data-testid=about-updates]");
  await s.execute(`document.querySelector("[data-testid=about-updates]").scrollIntoView();`);
  await s.waitFor(
    "the idle status",
    async () => (await s.text("[data-testid=update-status]")) === "Not checked yet.",
  );
  await app.screenshot("about-idle");

  await (await s.find("[data-testid=update-check]")).click();
  await s.waitFor("the refusal", async () => /failed/.test(await s.text("[data-testid=update-status]")));
  assert.equal(
    await s.text("[data-testid=update-status]"),
    "The update failed: the signature doesn't match the file",
  );
  // Nothing was kept to install.
  assert.equal((await app.call("update_restart")).value.code, "update.installFailed");
  assert.equal((await app.call("update_status")).value.state, "failed");
  await app.screenshot("about-refused");

  tampered = false;
  await (await s.find("[data-testid=update-check]")).click();
  await s.waitFor("the offer", async () => /ready/.test(await s.text("[data-testid=update-status]")), 30000);
  assert.equal(await s.text("[data-testid=update-status]"), "Version 9.0.0 is ready to install.");
  assert.equal(await s.text("[data-testid=update-notes]"), "Faster export");
  await app.screenshot("about-offered");
  // The download is recorded for going back, with the address and signature it came with.
  const versions = JSON.parse(
    fs.readFileSync(path.join(app.home.env.XDG_DATA_HOME, "app.quillmont", "versions.json"), "utf8"),
  );
  assert.deepEqual(versions.downloaded, [
    "9.0.0",
    { url: `http://127.0.0.1:${server.address().port}/p.deb`, signature: releaseSignature },
  ]);

  // A copy run from its build folder lays no package over the system, whatever it downloaded:
  // no installer runs and the page says why.
  assert.equal((await app.call("update_restart")).value.code, "update.installFailed");
  await s.waitFor(
    "the refused install",
    async () =>
      (await s.text("[data-testid=update-status]")) === "The update failed: invalid updater binary format",
  );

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
  // Every progress line the page shows while the checks run.
  await s.execute(`window.qmProgress = [];
    new MutationObserver(() => {
      const p = document.querySelector("[data-testid=self-check-progress]");
      if (p && window.qmProgress.at(-1) !== p.textContent) window.qmProgress.push(p.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  await (await s.find("[data-testid=self-check]")).click();
  await s.waitFor(
    "the report",
    async () => (await s.findAll("[data-testid=self-check-result]")).length === 1,
    120000,
  );
  const shares = (await s.execute("return window.qmProgress;")).map((t) => Number(t.match(/(\d+)%/)[1]));
  assert.ok(shares.length >= 1, `progress shown: ${shares}`);
  assert.deepEqual(
    shares,
    [...shares].sort((a, b) => a - b),
  );
  assert.ok(shares.at(-1) > 0 && shares.at(-1) <= 100, `progress shown: ${shares}`);
  const shown = await s.text("[data-testid=self-check-result]");
  const [, passed, total] = shown.match(/(\d+) of (\d+) checks passed/);
  assert.ok(Number(total) > 0 && Number(passed) <= Number(total), shown);
  assert.equal((await s.findAll("[data-testid=self-check-save]")).length, 1);
  await s.execute(`document.querySelector("[data-testid=about-checks]").scrollIntoView();`);
  await app.screenshot("about-self-check");
});

test("a language pack is listed, installed, shows the window in its language and is removed", async () => {
  await (await s.find("[data-testid=nav-settings]")).click();
  await s.waitForElement("[data-testid=languages]");
  const show = () => s.execute(`document.querySelector("[data-testid=languages]").scrollIntoView();`);
  await show();
  await s.waitFor(
    "the packs or the store's answer",
    async () =>
      (await s.findAll("[data-testid=language]")).length > 0 ||
      (await s.findAll("[data-testid=languages-note]")).length > 0,
  );
  assert.equal((await s.findAll("[data-testid=languages-note]")).length, 0);
  assert.match(await s.text("[data-testid=language]"), /Français\s*fr · 1 KB/);
  await app.screenshot("languages-offered");

  const railSettings = async () => (await s.text("[data-testid=nav-settings] span:not(.icon)")).trim();
  assert.equal(await railSettings(), "Settings");
  await (await s.find("[data-testid=language-install]")).click();
  await s.waitFor("the window in French", async () => (await railSettings()) === "Réglages");
  assert.equal(await s.execute(`return document.documentElement.lang;`), "fr");
  assert.equal(
    await s.execute(`return document.querySelector("[data-testid=languages] h2").textContent;`),
    "Langue",
  );
  assert.match(await s.text("[data-testid=language-shown]"), /Français/);
  // The index and then the pack came from the language server.
  assert.deepEqual([...new Set(languageAsks)], ["/languages/index.json", "/languages/fr.json.gz"]);
  const kept = path.join(app.home.env.XDG_DATA_HOME, "app.quillmont", "languages", "fr.json.gz");
  assert.deepEqual(fs.readFileSync(kept), frPack);
  await show();
  await app.screenshot("languages-installed");

  // The choice outlasts the page: loaded again (and checked again) when the page starts.
  await s.reload();
  await s.waitFor(
    "French again after a reload",
    async () =>
      (await s.findAll("[data-testid=nav-settings]")).length === 1 && (await railSettings()) === "Réglages",
    20000,
  );

  await (await s.find("[data-testid=nav-settings]")).click();
  await s.waitForElement("[data-testid=language-remove]");
  await show();
  await (await s.find("[data-testid=language-remove]")).click();
  await s.waitFor("the window in English", async () => (await railSettings()) === "Settings");
  await s.waitForElement("[data-testid=language-install]");
  assert.equal(fs.existsSync(kept), false);
  await show();
  await app.screenshot("languages-removed");
});
