// The Brands page in the real window: a kit made by hand and saved, a website on this computer
// refused, and the kit applied to the open project as one undo step; then a kit read from a
// test site. The program built for the tests judges the site's made-up names by the addresses
// the test gives them (QM_TEST_SERVED_NAMES) and connects to this computer: a public-looking
// name is read and its page drawn (every load of it through the program's public-only proxy), a
// private one and a redirect to 127.0.0.1 are refused by the shipped rules.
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
let library;
let mark;

const page = `<!doctype html><html><head><title>Acme Rockets | Home</title>
<meta name="description" content="Rockets for everyone">
<meta name="theme-color" content="#E4572E">
<link rel="apple-touch-icon" href="/mark.png">
<link rel="stylesheet" href="/site.css">
<style>
  body { background: #ffffff; color: #1a1a2e; font-family: "Space Grotesk", sans-serif; }
  h1 { color: #1A1A2E; font-family: 'Playfair Display', serif; }
</style></head>
<body><header><img class="site-logo" src="/img/logo.svg" alt="Acme"></header><h1>Fly</h1>
<p>Rockets for everyone, every day.</p><span class="button">Book</span></body></html>`;
const logo =
  `<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40"><rect width="80" height="40" fill="#e4572e"/>` +
  `<circle cx="60" cy="20" r="12" fill="#17bebb"/></svg>`;

before(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qm-brands-"));
  execFileSync("ffmpeg", [
    "-v",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "color=c=0x17bebb:s=32x32",
    "-frames:v",
    "1",
    path.join(dir, "mark.png"),
  ]);
  mark = fs.readFileSync(path.join(dir, "mark.png"));
  fs.rmSync(dir, { recursive: true, force: true });
  server = http.createServer((req, res) => {
    const port = server.address().port;
    if (req.url === "/away") {
      res.writeHead(302, { Location: `http://127.0.0.1:${port}/` }).end();
    } else if (req.url === "/inside") {
      res.writeHead(302, { Location: `http://intranet.example.test:${port}/` }).end();
    } else if (req.url === "/img/logo.svg") {
      res.writeHead(200, { "Content-Type": "image/svg+xml" }).end(logo);
    } else if (req.url === "/site.css") {
      // Only a page that is drawn has the button's colour: the page's own text doesn't name it.
      res.writeHead(200, { "Content-Type": "text/css" }).end(".button { background: #17BEBB; }");
    } else if (req.url === "/mark.png") {
      res.writeHead(200, { "Content-Type": "image/png" }).end(mark);
    } else {
      res.writeHead(200, { "Content-Type": "text/html" }).end(page);
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  app = await startProgram("brands", {
    testKeys: true,
    env: {
      QM_TEST_SERVED_NAMES: [
        "brand.example.test=93.184.216.34>127.0.0.1",
        "intranet.example.test=10.1.2.3>127.0.0.1",
        "linklocal.example.test=169.254.169.254>127.0.0.1",
      ].join(","),
    },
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
     el.dispatchEvent(new Event("input", { bubbles: true }));`,
    role,
    colour,
  );
}

test("a kit is saved, a local website refused, and applying the kit recolours the project once", async () => {
  assert.equal((await app.call("project_new", { title: "Harbour film" })).status, 200);
  await app.edit("clip_add_text", { text: "Welcome", start: 0 });

  await (await s.find("[data-testid=nav-brands]")).click();
  await s.waitForElement("[data-testid=brands]");
  await s.waitFor("the empty list", async () =>
    /No brand kits yet/.test(await s.text("[data-testid=brands]")),
  );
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
  await s.waitFor("the applied kit", async () =>
    /project's brand now/.test(await s.text("[data-testid=brand-note]")),
  );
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

// The form's fields as the page holds them.
const field = (id) => s.execute(`return document.querySelector("[data-testid=" + args[0] + "]").value;`, id);

const dismissErrors = () =>
  s.execute(`document.querySelectorAll("[data-testid=error] button").forEach((b) => b.click());`);

async function readSite(url) {
  await s.execute(`const el = document.querySelector("[data-testid=brand-url]");
    el.value = ""; el.dispatchEvent(new Event("input", { bubbles: true }));`);
  await (await s.find("[data-testid=brand-url]")).type(url);
  await (await s.find("[data-testid=brand-from-site]")).click();
}

test("a kit read from a website finds its colours, fonts and logos; local addresses and redirects are refused", async () => {
  const port = server.address().port;
  const refusals = [
    ["a private address", `http://intranet.example.test:${port}/`],
    ["a link-local address", `http://linklocal.example.test:${port}/`],
    ["a redirect to 127.0.0.1", `http://brand.example.test:${port}/away`],
    ["a redirect to a private address", `http://brand.example.test:${port}/inside`],
  ];
  for (const [what, url] of refusals) {
    await dismissErrors();
    await readSite(url);
    await s.waitFor(
      `the refusal of ${what}`,
      async () => (await s.findAll("[data-testid=error]")).length > 0,
    );
    assert.match(await s.text("[data-testid=error]"), /on this computer or the local network/, what);
  }
  await app.screenshot("brands-redirect-refused");
  await dismissErrors();

  await readSite(`http://brand.example.test:${port}/`);
  await s.waitFor(
    "the site's brand",
    async () => /Found 4 colours/.test(await s.text("[data-testid=brand-note]")),
    30000,
  );
  assert.equal(
    await s.text("[data-testid=brand-note]"),
    `Found 4 colours on http://brand.example.test:${port}/.`,
  );
  assert.equal(await field("brand-name"), "Acme Rockets");
  assert.equal(await field("brand-primary"), "#e4572e");
  assert.equal(await field("brand-accent"), "#17bebb");
  assert.equal(await field("brand-background"), "#ffffff");
  assert.equal(await field("brand-text"), "#1a1a2e");
  // The page is drawn: its heading's face heads the kit, the face of its other text carries the body.
  assert.equal(await field("brand-heading_font"), "Playfair Display");
  assert.equal(await field("brand-body_font"), "Space Grotesk");
  // Both pictures were downloaded and the page shows them.
  await s.waitFor("the logos drawn", async () =>
    s.execute(
      `return [...document.querySelectorAll("[data-testid=brand-logos] img")].every((i) => i.complete && i.naturalWidth > 0)
       && document.querySelectorAll("[data-testid=brand-logos] img").length === 2;`,
    ),
  );
  await s.execute(`document.querySelector("[data-testid=brand-logos]").scrollIntoView();`);
  await app.screenshot("brands-from-site");

  await (await s.find("[data-testid=brand-save]")).click();
  await s.waitFor("the second kit", async () => (await s.findAll("[data-testid=brand-kit]")).length === 2);
  const stored = JSON.parse(
    fs.readFileSync(path.join(library, "Brands", "Acme Rockets", "brand.json"), "utf8"),
  );
  assert.equal(stored.primary, "#e4572e");
  assert.equal(stored.heading_font, "Playfair Display");
  // The files are the site's own pictures, as outside readers see them.
  assert.equal(fs.readFileSync(stored.logo, "utf8"), logo);
  assert.equal(
    execFileSync("ffprobe", [
      "-v",
      "error",
      "-show_entries",
      "stream=width,height",
      "-of",
      "csv=p=0",
      stored.logo_mark,
    ]).toString(),
    "32,32\n",
  );
  await s.waitFor("the kit's logo drawn", async () =>
    s.execute(
      `return [...document.querySelectorAll("[data-testid=brand-kit-logo]")].some((i) => i.complete && i.naturalWidth > 0);`,
    ),
  );

  // Applied to the project: its colours change, in one undo step.
  const before = (await app.call("project_get")).value;
  const kits = await s.findAll("[data-testid=brand-apply]");
  const names = await s.execute(
    `return [...document.querySelectorAll("[data-testid=brand-kit] .brand-name")].map((n) => n.textContent);`,
  );
  await kits[names.indexOf("Acme Rockets")].click();
  await s.waitFor("the applied kit", async () =>
    /Acme Rockets is the project's brand now/.test(await s.text("[data-testid=brand-note]")),
  );
  const project = (await app.call("project_get")).value;
  assert.equal(project.presentation.brand.name, "Acme Rockets");
  assert.equal(project.timeline.clips[0].content.color.toLowerCase(), "#1a1a2e");
  await app.screenshot("brands-site-applied");
  assert.equal((await app.call("history_undo")).status, 200);
  assert.deepEqual((await app.call("project_get")).value, before);
});
