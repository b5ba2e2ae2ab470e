// The maker's notices in the real window, from a notices feed served over https on this
// computer (its authority made by openssl here and trusted through QM_TLS_CA_FILE): the notices
// that pass the feed's checks are shown above the projects, a closed one stays closed, also
// after the page starts again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;
let server;
let certs;
let fetches = 0;

const feed = [
  {
    id: "spring-release",
    tone: "warning",
    badge: "New",
    title: "Quillmont 2.1 is out",
    body: "Faster exports and a new look for titles.",
    ctaLabel: "What's new",
    ctaUrl: "https://quillmont.app/news?from=app",
  },
  { id: "tip.captions", title: "  Captions in one click  ", body: "Select a clip and press C." },
  // Dropped by the feed's checks: a button leading to another site, and an expired notice.
  {
    id: "elsewhere",
    title: "Elsewhere",
    body: "A link away from the maker.",
    ctaUrl: "https://example.com/",
  },
  { id: "old", title: "Old news", body: "Long gone.", expiresAt: "2001-01-01" },
];

function authority(dir) {
  const run = (args) => execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
  const f = (name) => path.join(dir, name);
  run([
    "req",
    "-x509",
    "-newkey",
    "rsa:2048",
    "-nodes",
    "-keyout",
    f("ca.key"),
    "-out",
    f("ca.pem"),
    "-days",
    "2",
    "-subj",
    "/CN=qm notices test authority",
  ]);
  run([
    "req",
    "-newkey",
    "rsa:2048",
    "-nodes",
    "-keyout",
    f("site.key"),
    "-out",
    f("site.csr"),
    "-subj",
    "/CN=127.0.0.1",
  ]);
  fs.writeFileSync(f("site.ext"), "subjectAltName=IP:127.0.0.1\n");
  run([
    "x509",
    "-req",
    "-in",
    f("site.csr"),
    "-CA",
    f("ca.pem"),
    "-CAkey",
    f("ca.key"),
    "-CAcreateserial",
    "-out",
    f("site.pem"),
    "-days",
    "2",
    "-extfile",
    f("site.ext"),
  ]);
  return { ca: f("ca.pem"), key: fs.readFileSync(f("site.key")), cert: fs.readFileSync(f("site.pem")) };
}

before(async () => {
  certs = fs.mkdtempSync(path.join(os.tmpdir(), "qm-notices-"));
  const { ca, key, cert } = authority(certs);
  server = https.createServer({ key, cert }, (req, res) => {
    if (req.url === "/notices.json") {
      fetches += 1;
      res.setHeader("Content-Type", "application/json");
      res.end(JSON.stringify(feed));
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  app = await startProgram("notices", {
    env: { QM_NOTICES_URL: `https://127.0.0.1:${server.address().port}/notices.json`, QM_TLS_CA_FILE: ca },
  });
  s = app.session;
});

after(async () => {
  await app?.stop();
  server?.close();
  if (certs) fs.rmSync(certs, { recursive: true, force: true });
});

test("the feed's notices are shown above the projects, and a closed one stays closed", async () => {
  // The program reads the feed 25 s after it starts.
  await s.waitFor("the notices", async () => (await s.findAll("[data-testid=notice]")).length === 2, 90000);
  assert.equal(fetches, 1);
  const ids = await s.execute(
    `return [...document.querySelectorAll("[data-testid=notice]")].map((n) => n.dataset.id);`,
  );
  assert.deepEqual(ids, ["spring-release", "tip.captions"]);
  const first = await s.text("[data-testid=notice]");
  assert.match(first, /New\s*Quillmont 2\.1 is out/);
  assert.match(first, /Faster exports and a new look for titles\./);
  assert.equal(await s.text("[data-testid=notice-link]"), "What's new");
  assert.equal(
    await s.execute(`return document.querySelector("[data-testid=notice-link]").href;`),
    "https://quillmont.app/news?from=app",
  );
  assert.equal(
    await s.execute(`return document.querySelector("[data-id='tip.captions'] h2").textContent;`),
    "Captions in one click",
  );
  assert.deepEqual(
    (await app.call("announcements_list")).value.map((n) => n.id),
    ["spring-release", "tip.captions"],
  );
  await app.screenshot("notices-shown");

  await (await s.find("[data-id=spring-release] [data-testid=notice-dismiss]")).click();
  await s.waitFor("one notice left", async () => (await s.findAll("[data-testid=notice]")).length === 1);
  assert.equal(
    await s.execute(`return document.querySelector("[data-testid=notice]").dataset.id;`),
    "tip.captions",
  );
  // The page lets the notice go at once; the setting is written after it.
  const dismissed = () => {
    try {
      return JSON.stringify(JSON.parse(fs.readFileSync(app.settingsFile, "utf8"))["notices.dismissed"]);
    } catch {
      return "";
    }
  };
  await s.waitFor("the closed notice kept in the settings", async () => dismissed() === '["spring-release"]');
  await app.screenshot("notices-one-closed");

  // Closed for good: the page started again shows only the other one; closing it too leaves none.
  await s.reload();
  await s.waitFor(
    "the notice again after a reload",
    async () => (await s.findAll("[data-testid=notice]")).length === 1,
    20000,
  );
  assert.equal(
    await s.execute(`return document.querySelector("[data-testid=notice]").dataset.id;`),
    "tip.captions",
  );
  await (await s.find("[data-testid=notice-dismiss]")).click();
  await s.waitFor("no notices", async () => (await s.findAll("[data-testid=notices]")).length === 0);
  await s.waitFor(
    "both closed notices kept in the settings",
    async () => dismissed() === '["spring-release","tip.captions"]',
  );
  await app.screenshot("notices-all-closed");
});
