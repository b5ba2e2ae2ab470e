// A person's session in the real window, heavier than the window tests' walk, for
// window_memory.sh: a 12 s 9:16 teaser from a 1080x1920 video with sound under a clip effect,
// split with a dissolve between its halves, a PNG logo, built-in music, a title, a text and an
// emoji; the preview played through, three full-size exports from the queue, and the preview
// played again.
// It checks only that each step happened: the memory is the script's to measure.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { ffmpeg, repo, us, windowBench } from "./window_bench.mjs";

const seconds = 12;

let app;
let s;
const { edit, project } = windowBench("memory-session", (started) => {
  app = started;
  s = started.session;
});

// Plays the timeline to its end in the player, where it stops by itself (space there would
// play it again from the start, on into what follows).
async function playThrough(label) {
  await s.execute(`location.hash = "#/editor";`);
  await s.waitForElement("[data-testid=player-canvas]", 30000);
  const button = async () => s.text("[data-testid=player-play]");
  await s.chord([], " ");
  await s.waitFor("the preview playing", async () => (await button()) === "❚❚", 30000);
  await s.waitFor("the preview at its end", async () => (await button()) === "▶", (seconds + 60) * 1000);
  await app.screenshot(label);
}

test("a vertical teaser with footage under a clip effect, music, words and an emoji", async () => {
  const dir = path.join(app.home.root, "footage");
  fs.mkdirSync(dir, { recursive: true });
  const video = path.join(dir, "product.mp4");
  const logo = path.join(dir, "logo.png");
  const d = String(seconds);
  ffmpeg(
    ...["-f", "lavfi", "-i", `testsrc2=s=1080x1920:r=30:d=${d}`],
    ...["-f", "lavfi", "-i", `sine=f=440:d=${d}`],
    ...["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", video],
  );
  ffmpeg(
    ...["-f", "lavfi", "-i", "color=c=0x3060e0@0.8:s=512x512,format=rgba"],
    ...["-vf", "geq=r='r(X,Y)':a='if(lt(hypot(X-256,Y-256),250),255,0)'", "-frames:v", "1", logo],
  );

  assert.equal((await app.call("project_new", { title: "Teaser" })).status, 200);
  await edit("project_set_aspect", { aspect: "9:16" });
  assert.equal((await app.call("media_import_files", { paths: [video, logo] })).status, 200);
  const media = (await project()).media;
  const byName = (name) => media.find((m) => m.path.endsWith(name)).id;
  await edit("clip_add_from_media", { media_id: byName("product.mp4"), track: "screen", start: 0 });
  await edit("clip_add_from_media", {
    media_id: byName("logo.png"),
    track: "images",
    start: 0,
    duration: us(seconds),
    rect: { x: 0.35, y: 0.05, width: 0.3, height: 0.17 },
  });
  await edit("clip_add_text", { text: "Meet the new app", start: 0, duration: us(4) });
  await edit("clip_add_text", { text: "Made for your week", start: us(4), duration: us(4) });
  await edit("clip_add_emoji", {
    emoji: "rocket",
    start: 0,
    duration: us(seconds),
    rect: { x: 0.7, y: 0.75, width: 0.2, height: 0.11 },
  });
  const effect = JSON.parse(
    fs.readFileSync(path.join(repo, "libs/qm-core/catalog/data/effects/camera-flash.qmeffect"), "utf8"),
  );
  await edit("clip_effect_add", { effect });
  const footage = (await project()).timeline.clips.find((c) => c.media_id === byName("product.mp4"));
  await edit("clip_effect_apply", { clip_ids: [footage.id], effect: effect.id });
  // The footage split in two, the second half dissolving in from the first.
  await edit("clip_split", { clip_id: footage.id, at: us(seconds / 2) });
  const halves = (await project()).timeline.clips.filter((c) => c.media_id === footage.media_id);
  const later = halves.find((c) => c.start === us(seconds / 2));
  await edit("clip_set_transition", { clip_id: later.id, kind: "dissolve" });

  // Built-in music from Sound › Music, as a person adds it.
  await s.execute(`location.hash = "#/editor";`);
  await (await s.waitForElement("[data-testid=side-sound]", 30000)).click();
  await (await s.waitForElement("[data-testid=music-item] [data-testid=music-add]", 60000)).click();
  await s.waitFor(
    "the music on the timeline",
    async () => (await project()).media.some((m) => m.path.startsWith("qm:music/")),
    60000,
  );
  await app.screenshot("session-made");
});

test("the preview played, three full-size exports, and the preview played again", async () => {
  await playThrough("session-played");
  for (const [name, quality] of [
    ["Teaser one", "standard"],
    ["Teaser two", "high"],
    ["Teaser three", "standard"],
  ]) {
    const started = await app.call("export_start", {
      request: {
        name,
        width: 1080,
        height: 1920,
        fps: 30,
        quality,
        codec: "vp9",
        play_area_only: false,
        format: "mp4",
      },
    });
    assert.equal(started.status, 200, JSON.stringify(started.value));
    await s.waitFor(`the export ${name}`, async () => fs.existsSync(started.value), 900000);
  }
  await playThrough("session-played-again");
});
