// Web fonts on the Assets page in the real window, against a font service on this computer: a
// family searched, installed into the fonts folder (fontconfig reads the file), drawn by a title
// that names it (the editor's preview changes) and removed; the script pack a Hebrew title needs
// fetched in the background and listed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;
let server;
let fonts;

before(async () => {
  const ttf = fs.readFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // "Harbour Sans" is a serif face unlike the fallback, so a title drawn with it looks different.
  const harbour = fs.readFileSync("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf");
  server = http.createServer((req, res) => {
    const base = `http://127.0.0.1:${server.address().port}`;
    if (req.url === "/metadata/fonts") {
      res.end(
        JSON.stringify({
          familyMetadataList: [
            { family: "Harbour Sans", category: "Sans Serif", popularity: 1 },
            { family: "Other Face", category: "Display", popularity: 2 },
          ],
        }),
      );
    } else if (req.url.startsWith("/css2?family=Harbour+Sans")) {
      res.end(
        `@font-face {\n  font-family: 'Harbour Sans';\n  font-style: normal;\n  font-weight: 400;\n` +
          `  src: url(${base}/harbour-400.ttf) format('truetype');\n}\n`,
      );
    } else if (req.url.startsWith("/css2?family=Noto+Sans+Hebrew:wght@")) {
      // Every weight asked for, each the same file.
      const weights = decodeURIComponent(req.url.split("wght@")[1]).split(";");
      res.end(
        weights
          .map(
            (w) =>
              `@font-face {\n  font-family: 'Noto Sans Hebrew';\n  font-style: normal;\n` +
              `  font-weight: ${w};\n  src: url(${base}/hebrew-${w}.ttf) format('truetype');\n}\n`,
          )
          .join(""),
      );
    } else if (req.url === "/harbour-400.ttf") {
      res.end(harbour);
    } else if (/^\/hebrew-\d+\.ttf$/.test(req.url)) {
      res.end(ttf);
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  app = await startProgram("fonts", {
    beforeStart(home) {
      fonts = path.join(home.root, "fonts");
      home.env.QUILLMONT_FONTS = fonts;
    },
  });
  assert.equal(
    (
      await app.call("settings_set", {
        key: "fonts.service",
        value: `http://127.0.0.1:${server.address().port}`,
      })
    ).status,
    200,
  );
  s = app.session;
});

after(async () => {
  await app?.stop();
  server?.close();
});

// The editor's preview at 1 s once it shows that moment; its pixels are kept in the page as
// `name`, and the answer is how many differ clearly from those kept as `than` (if given).
async function previewPixels(name, than = null) {
  await s.execute(`location.hash = "#/editor";`);
  await s.waitForElement("[data-testid=player-canvas]", 30000);
  // The page starts a project it takes at 0: the playhead is moved once it holds the title.
  await s.waitFor("the title in the page", () =>
    s.execute("return (window.quillmontPage.mirror().timeline?.clips ?? []).length > 0;"),
  );
  await s.execute("window.quillmontPage.timeline.setPlayhead(1000000);");
  await s.waitFor(
    "the preview at 1 s",
    async () =>
      Math.abs(
        (await s.execute(`
    return Number(document.querySelector("[data-testid=player-canvas]")?.dataset.frameTime ?? -1);`)) - 1e6,
      ) <= 40_000,
    120000,
  );
  return s.execute(
    `const c = document.querySelector("[data-testid=player-canvas]");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    window.qmKept = window.qmKept || {};
    window.qmKept[args[0]] = d;
    const o = args[1] && window.qmKept[args[1]];
    if (!o || o.length !== d.length) return null;
    let n = 0;
    for (let i = 0; i < d.length; i += 4)
      if (Math.abs(d[i] - o[i]) + Math.abs(d[i + 1] - o[i + 1]) + Math.abs(d[i + 2] - o[i + 2]) > 24) n++;
    return n;`,
    name,
    than,
  );
}

test("a web font is searched, installed, drawn by a title and removed from the Assets page", async () => {
  // A title naming the family before it is installed: drawn with the fallback font.
  assert.equal((await app.call("project_new", { title: "Harbour" })).status, 200);
  await app.edit("clip_add_text", {
    text: "Harbour",
    start: 0,
    size: 220,
    weight: 400,
    font: "Harbour Sans",
  });
  await previewPixels("fallback");
  await app.screenshot("font-title-fallback");

  await (await s.find("[data-testid=nav-assets]")).click();
  await s.waitForElement("[data-testid=fonts]");
  await (await s.find("[data-testid=font-query]")).type("harbour");
  await (await s.find("[data-testid=font-search]")).click();
  await s.waitFor("the hit", async () => (await s.findAll("[data-testid=font-hit]")).length === 1);
  await (await s.find("[data-testid=font-install]")).click();
  await s.waitFor(
    "the installed family",
    async () => /Harbour Sans/.test(await s.text("[data-testid=fonts-installed]")),
    30000,
  );
  await s.waitFor("the hit marked", async () => /Installed/.test(await s.text("[data-testid=font-hits]")));
  const files = fs.readdirSync(path.join(fonts, "Harbour Sans"));
  assert.equal(files.length, 1);
  assert.equal(
    execFileSync("fc-scan", [
      "--format",
      "%{family[0]}",
      path.join(fonts, "Harbour Sans", files[0]),
    ]).toString(),
    "Noto Serif",
  );
  await s.execute(`document.querySelector("[data-testid=fonts]").scrollIntoView();`);
  await app.screenshot("fonts-installed");

  // The title is now drawn with the installed face.
  await s.waitFor(
    "the title in the new face",
    async () => (await previewPixels("installed", "fallback")) > 200,
    60000,
  );
  await app.screenshot("font-title-installed");
  await (await s.find("[data-testid=nav-assets]")).click();
  await s.waitForElement("[data-testid=font-remove]");

  await (await s.find("[data-testid=font-remove]")).click();
  await s.waitFor("the removal", async () =>
    /No web fonts installed/.test(await s.text("[data-testid=fonts]")),
  );
  assert.equal(fs.existsSync(path.join(fonts, "Harbour Sans")), false);
  await app.screenshot("fonts-removed");
});

test("a Hebrew title in the shown project fetches its script pack, listed on the Assets page", async () => {
  assert.equal((await app.call("project_new", { title: "Shalom" })).status, 200);
  await app.edit("clip_add_text", { text: "\u05e9\u05dc\u05d5\u05dd", start: 0 });
  // The editor's preview shows the project, and the pack worker looks at it.
  await s.execute(`location.hash = "#/editor";`);
  const family = path.join(fonts, "Noto Sans Hebrew");
  await s.waitFor(
    "the fetched pack",
    async () => fs.existsSync(family) && fs.readdirSync(family).some((f) => f.endsWith(".ttf")),
    120000,
  );
  const file = path.join(
    family,
    fs.readdirSync(family).find((f) => f.endsWith(".ttf")),
  );
  assert.equal(execFileSync("fc-scan", ["--format", "%{family[0]}", file]).toString(), "DejaVu Sans");

  await (await s.find("[data-testid=nav-assets]")).click();
  await s.waitForElement("[data-testid=font-packs]");
  await s.waitFor("the listed pack", async () =>
    /Noto Sans Hebrew/.test(await s.text("[data-testid=packs-installed]")),
  );
  assert.match(await s.text("[data-testid=packs-installed]"), /Hebrew · \d+/);
  await s.execute(`document.querySelector("[data-testid=font-packs]").scrollIntoView();`);
  await app.screenshot("pack-listed");

  // Drawn with this computer's font instead: the choice is written and listed.
  await (await s.find("[data-testid=pack-use-system]")).click();
  await s.waitForElement("[data-testid=packs-system]");
  assert.match(await s.text("[data-testid=packs-system]"), /Hebrew/);
  assert.deepEqual(JSON.parse(fs.readFileSync(path.join(fonts, "system-fonts.json"), "utf8")), ["hebr"]);
  await app.screenshot("pack-system-font");
});
