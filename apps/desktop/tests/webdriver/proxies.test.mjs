// Proxies in the real window: footage larger than the preview needs, imported through the page,
// gets a small copy made in the background; the player says so while it is made and stops
// saying so when it is ready, and the copy ffprobe reads is the preview's size with no sound.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;

before(async () => {
  app = await startProgram("proxies");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

test("a large video gets a proxy, and the player tells while it is made", async () => {
  const dir = path.join(app.home.root, "footage");
  fs.mkdirSync(dir, { recursive: true });
  const clip = path.join(dir, "big.mp4");
  execFileSync("ffmpeg", [
    "-nostdin",
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=2560x1440:rate=30:duration=4",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:duration=4",
    "-c:v",
    "libx264",
    "-preset",
    "ultrafast",
    "-pix_fmt",
    "yuv420p",
    "-c:a",
    "aac",
    "-shortest",
    clip,
  ]);

  assert.equal((await app.call("project_new", { title: "Proxies" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Proxies");
  // Every text the player's proxy line shows, however briefly.
  await s.execute(`
    window.__proxyNotes = [];
    setInterval(() => {
      const t = document.querySelector("[data-testid=player-proxies]")?.textContent ?? null;
      if (t !== null && window.__proxyNotes.at(-1) !== t) window.__proxyNotes.push(t);
    }, 10);`);

  assert.equal(
    await s.execute("return await window.quillmontPage.media.importPaths(args[0]);", [clip]),
    null,
  );
  const [media] = (await app.call("project_get")).value.media;
  assert.equal(media.width, 2560);
  // A picture of the line while it shows, when the copy isn't done before it can be taken.
  const showing = await s.execute(`
    for (let i = 0; i < 200; ++i) {
      if (document.querySelector("[data-testid=player-proxies]")) return true;
      await new Promise((r) => setTimeout(r, 10));
    }
    return false;`);
  if (showing) await app.screenshot("making");

  let job = null;
  await s.waitFor(
    "the proxy",
    async () => {
      const jobs = (await app.call("media_proxies")).value;
      job = jobs.find((j) => j.media_id === media.id) ?? null;
      assert.notEqual(job?.state, "failed", JSON.stringify(job));
      return job?.state === "ready";
    },
    120000,
  );
  await s.waitFor(
    "the proxy line to go",
    async () => await s.execute(`return document.querySelector("[data-testid=player-proxies]") === null;`),
    10000,
  );
  const notes = await s.execute("return window.__proxyNotes;");
  assert.ok(notes.length > 0 && notes.every((n) => /^Making proxies: \d+%$/.test(n)), JSON.stringify(notes));
  await app.screenshot("ready");

  const probe = JSON.parse(
    execFileSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", job.path]),
  );
  assert.equal(probe.streams.length, 1, "video only");
  assert.ok(probe.streams[0].width <= 1280 && probe.streams[0].width >= 1200, `${probe.streams[0].width}`);
  assert.ok(probe.streams[0].height <= 720, `${probe.streams[0].height}`);
  assert.equal(typeof job.sound_path, "string");
});
