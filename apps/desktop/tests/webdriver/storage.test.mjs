// The storage page in the real window: the cache's size as du counts it, by kind, and clearing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;
let cache;

before(async () => {
  app = await startProgram("storage");
  s = app.session;
  cache = path.join(app.home.env.XDG_CACHE_HOME, "app.quillmont");
  for (const [rel, bytes] of [
    ["thumbs/a.jpg", 5000],
    ["thumbs/a.peaks", 300],
    ["proxies/a.mp4", 123456],
    ["x.log", 7],
  ]) {
    fs.mkdirSync(path.dirname(path.join(cache, rel)), { recursive: true });
    fs.writeFileSync(path.join(cache, rel), Buffer.alloc(bytes, 1));
  }
});

after(async () => {
  await app?.stop();
});

// Apparent sizes of the files under a folder as du counts them, less the folders' own.
function duFiles(dir) {
  const du = Number(execFileSync("du", ["-s", "-b", "--apparent-size", dir]).toString().split("\t")[0]);
  const dirs = execFileSync("find", [dir, "-type", "d", "-printf", "%s\n"])
    .toString()
    .trim()
    .split("\n")
    .map(Number);
  return du - dirs.reduce((a, b) => a + b, 0);
}

test("the storage page shows what du counts, by kind, and clears it", async () => {
  await (await s.find("[data-testid=nav-settings]")).click();
  await s.waitForElement("[data-testid=storage]");
  const webkit = path.join(cache, "WebKit");
  const expected = duFiles(cache) - (fs.existsSync(webkit) ? duFiles(webkit) : 0);
  await s.waitFor(
    "the usage",
    async () =>
      Number(
        await s.execute(`return document.querySelector("[data-testid=storage-total]").dataset.bytes;`),
      ) === expected,
  );
  const kinds = await s.execute(`return Object.fromEntries([...document.querySelectorAll(
    "[data-testid=storage-kinds] li")].map((li) => [li.dataset.kind, li.innerText]));`);
  assert.match(kinds.proxies, /123 kB/);
  assert.match(kinds.thumbs, /5 kB/);
  await s.execute(`document.querySelector("[data-testid=storage]").scrollIntoView();`);
  await app.screenshot("storage-before");
  await (await s.find("[data-testid=storage-clear]")).click();
  await s.waitFor(
    "the cleared cache",
    async () =>
      Number(
        await s.execute(`return document.querySelector("[data-testid=storage-total]").dataset.bytes;`),
      ) === 0,
  );
  assert.match(await s.text("[data-testid=storage-note]"), /^Freed /);
  assert.equal(fs.existsSync(path.join(cache, "proxies", "a.mp4")), false);
  await app.screenshot("storage-cleared");
});

test("clearing unused mattes deletes what no project names", async () => {
  const unused = path.join(cache, "mattes", "old-cut.png");
  fs.mkdirSync(path.dirname(unused), { recursive: true });
  fs.writeFileSync(unused, Buffer.alloc(4000, 2));
  await (await s.find("[data-testid=storage-clear-mattes]")).click();
  await s.waitFor("the note", async () => /unused mattes/.test(await s.text("[data-testid=storage-note]")));
  assert.match(await s.text("[data-testid=storage-note]"), /^Freed 4(\.0)? kB of unused mattes\.$/);
  assert.equal(fs.existsSync(unused), false);
  await app.screenshot("storage-mattes-cleared");
});
