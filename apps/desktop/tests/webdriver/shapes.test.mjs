// A vertical project as a designer makes one in the real window: New project in 9:16 and the
// player's frame in that shape, emoji from the Add panel's picker in both looks (and a moving
// one), a built-in track from Sound › Music, an export in another shape that ffprobe measures
// and ebur128 hears, and last the project's shape changed in the editor with the player's frame
// following it there and then. Screenshots show each step.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";
import { choose, mirror as pageMirror, startProgram } from "./program.mjs";

let app;
let s;
let exportsDir;

before(async () => {
  app = await startProgram("shapes", { exports: true });
  exportsDir = app.exports;
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const mirror = () => pageMirror(s);
// The project's shape as the page and the program hold it: a wide project's record leaves its
// default shape out.
const pageAspect = () => s.execute(`return window.quillmontPage.mirror().aspect ?? "16:9";`);
const programAspect = async () => (await app.call("project_get")).value.aspect ?? "16:9";

// The canvas's drawn frame: its size in pixels, and its sequence.
const frame = () =>
  s.execute(`const c = document.querySelector("[data-testid=player-canvas]");
    return { width: c?.width ?? 0, height: c?.height ?? 0, sequence: Number(c?.dataset.sequence ?? 0) };`);

// The drawn frame has the shape's proportions (the stream's sizes are rounded to even pixels).
async function waitForFrameShape(what, w, h, timeout = 60000) {
  let last = null;
  try {
    await s.waitFor(
      what,
      async () => {
        last = await frame();
        return last.width > 0 && Math.abs(last.width / last.height - w / h) < 0.02;
      },
      timeout,
    );
  } finally {
    await app.screenshot(what.replace(/\W+/g, "-"));
  }
  return last;
}

const mediaPaths = async () => (await mirror()).media.map((m) => m.path);

test("a 9:16 project made from New project, the player framed in it", async () => {
  await (await s.find("[data-testid=new-project]")).click();
  await (await s.waitForElement("[data-testid=new-project-title]")).type("Reel");
  // The four shapes are offered, wide chosen until another is clicked.
  const offered = await s.execute(`return [...document.querySelectorAll("[data-testid=new-project-shape]")]
    .map((e) => [e.dataset.aspect, e.getAttribute("aria-checked")]);`);
  assert.deepEqual(offered, [
    ["16:9", "true"],
    ["9:16", "false"],
    ["1:1", "false"],
    ["4:5", "false"],
  ]);
  await (await s.find("[data-testid=new-project-shape][data-aspect='9:16']")).click();
  await app.screenshot("new-project-vertical");
  await (await s.find("[data-testid=create-project]")).click();
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Reel");
  await s.waitFor("the project in 9:16", async () => (await pageAspect()) === "9:16");
  assert.equal(await programAspect(), "9:16", "the program's project, not only the page's");
  // The shape came with the project: Undo has nothing to turn it back to wide.
  assert.equal(await s.execute(`return document.querySelector("[data-testid=undo]").disabled;`), true);
  assert.equal(
    await s.execute(`return document.querySelector("[data-testid=project-shape]").dataset.aspect;`),
    "9:16",
  );
  // The first frame builds the renderer's pipelines: long on lavapipe under the sanitizers.
  await waitForFrameShape("player in 9-16", 9, 16, 180000);
});

test("emoji from the picker in both looks, a skin tone and a moving one", async () => {
  await (await s.find("[data-testid=side-add]")).click();
  await (await s.waitForElement("[data-testid=add-tab-emoji]")).click();
  await s.waitForElement("[data-testid=emoji-picker]");
  const search = await s.find("[data-testid=add-search]");
  // Each row: the search, the look, the tone, the emoji clicked, the picture the tile shows (its
  // media type) and the picture the new layer draws.
  const rows = [
    ["party", "3d", "default", "party-popper", "image/webp", "qm:emoji/3d/party-popper"],
    [
      "waving",
      "color",
      "medium_dark",
      "waving-hand",
      "image/svg+xml",
      "qm:emoji/color/waving-hand/medium_dark",
    ],
  ];
  for (const [query, look, tone, id, type, media] of rows) {
    await search.clear();
    await search.type(query);
    await (await s.find(`[data-testid=emoji-look][data-look='${look}']`)).click();
    await (await s.find(`[data-testid=emoji-tone][data-tone='${tone}']`)).click();
    const tile = `[data-testid=emoji-item][data-emoji-id='${id}']`;
    const src = await s.waitFor(`the ${look} picture of ${id}`, () =>
      s.execute(`return document.querySelector(args[0] + " img")?.src ?? null;`, tile),
    );
    assert.ok(src.startsWith(`data:${type};base64,`), src.slice(0, 40));
    await app.screenshot(`emoji-${look}`);
    await (await s.find(tile)).click();
    await s.waitFor(`the ${look} emoji on the timeline`, async () => (await mediaPaths()).includes(media));
  }
  // A moving emoji is a code layer drawn in the colour look; the picker shows only those that move.
  await search.clear();
  await search.type("grinning face");
  await (await s.find("[data-testid=emoji-moving]")).click();
  const still = await s.execute(
    `return [...document.querySelectorAll("[data-testid=emoji-item]")].filter((e) => e.dataset.moving !== "true").length;`,
  );
  assert.equal(still, 0, "only moving emoji are shown");
  assert.equal(
    await s.execute(`return document.querySelector("[data-testid=emoji-look][data-look='3d']").disabled;`),
    true,
  );
  const before = (await mirror()).timeline.clips.length;
  await (await s.waitForElement("[data-testid=emoji-item][data-emoji-id='grinning-face']")).click();
  await s.waitFor("the moving emoji", async () => (await mirror()).timeline.clips.length === before + 1);
  const added = (await mirror()).timeline.clips.at(-1);
  assert.equal(added.content?.type, "code", JSON.stringify(added.content).slice(0, 200));
  await app.screenshot("emoji-moving");
});

test("a built-in track from Sound › Music, heard in an export of another shape", async () => {
  const catalogue = (await app.call("music_catalog")).value.filter((m) => m.kind === "track");
  await (await s.find("[data-testid=side-sound]")).click();
  await s.waitFor(
    "every built-in track and loop",
    async () =>
      (await s.execute("return document.querySelectorAll('[data-testid=music-item]').length;")) ===
      (await app.call("music_catalog")).value.filter((m) => m.kind !== "sound").length,
    60000,
  );
  // A mood narrows the list to the tracks of that mood.
  const mood = catalogue[0].moods[0];
  await (await s.find(`[data-testid=music-mood][data-mood='${mood}']`)).click();
  const listed = await s.execute(
    "return [...document.querySelectorAll('[data-testid=music-item]')].map((e) => e.dataset.musicId);",
  );
  const ofMood = (await app.call("music_catalog")).value.filter(
    (m) => m.kind !== "sound" && m.moods.includes(mood),
  );
  assert.deepEqual(listed.sort(), ofMood.map((m) => m.id).sort());
  const track = catalogue[0];
  const item = `[data-testid=music-item][data-music-id='${track.id}']`;
  // Heard before it is added, or the reason this machine can't.
  await (await s.find(`${item} [data-testid=music-play]`)).click();
  const heard = await s.waitFor("the track or the reason", () =>
    s.execute(
      `if (document.querySelector(args[0]).classList.contains("playing")) return "playing";
       return document.querySelector("[data-testid=sound-status]")?.textContent || null;`,
      item,
    ),
  );
  assert.ok(heard === "playing" || heard === "This computer has no sound output to play it on.", heard);
  await app.screenshot("music-list");
  await (await s.find(`${item} [data-testid=music-add]`)).click();
  await s.waitFor(
    "the track on the timeline",
    async () => (await mediaPaths()).includes(`qm:music/${track.id}`),
    60000,
  );
  assert.equal(await s.text("[data-testid=sound-status]"), `Added “${track.title}” at the playhead.`);
  // Its clip on the timeline is named by the track's title, not by its file's id.
  const musicLabels = await s.execute(
    `return [...document.querySelectorAll("[data-testid=clip][data-lane^=music] [data-testid=clip-label]")]
      .map((e) => e.textContent);`,
  );
  assert.ok(musicLabels.includes(track.title), JSON.stringify(musicLabels));
  assert.ok(!musicLabels.includes(track.id), JSON.stringify(musicLabels));
  await app.screenshot("music-added");

  // Square from the vertical project, for this file alone.
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  await choose(s, "[data-testid=export-shape]", "1:1");
  await s.waitForElement("[data-testid=export-reframe]");
  await choose(s, "[data-testid=export-reframe]", "fill");
  await choose(s, "[data-testid=export-size]", "180");
  await s.waitFor(
    "the square size",
    async () => (await s.text("[data-testid=export-pixels]")) === "180 × 180",
  );
  await app.screenshot("export-square");
  await (await s.find("[data-testid=export-queue-add]")).click();
  const file = path.join(exportsDir, "Reel.mp4");
  await s.waitFor(
    "the export written",
    () =>
      s.execute(`if (!document.querySelector("[data-testid=export-queue]"))
        document.querySelector("[data-testid=export-queue-toggle]")?.click();
        return document.querySelector("[data-testid=export-job]")?.dataset.state === "done";`),
    180000,
  );
  const video = JSON.parse(
    execFileSync("ffprobe", ["-v", "error", "-show_streams", "-of", "json", file]).toString(),
  ).streams.find((x) => x.codec_type === "video");
  assert.deepEqual([video.width, video.height], [180, 180]);
  // ebur128's summary on standard error: the whole file's integrated loudness.
  const report = spawnSync(
    "ffmpeg",
    ["-nostdin", "-nostats", "-hide_banner", "-i", file, "-vn", "-af", "ebur128", "-f", "null", "-"],
    { encoding: "utf8" },
  );
  assert.equal(report.status, 0, report.stderr);
  const loudness = Number([...report.stderr.matchAll(/I:\s+(-?[\d.]+|-inf) LUFS/g)].at(-1)?.[1]);
  assert.ok(loudness > -40, `the export's loudness ${loudness} LUFS`);
});

test("the project's shape changed in the editor, the player's frame following it", async () => {
  for (const [aspect, w, h, move] of [
    ["16:9", 16, 9, "layout"],
    ["1:1", 1, 1, "fit"],
  ]) {
    const sequence = (await frame()).sequence;
    if (!(await s.findAll("[data-testid=project-shape-pop]")).length)
      await (await s.find("[data-testid=project-shape]")).click();
    await (await s.waitForElement(`[data-testid=project-shape-move][value='${move}']`)).click();
    await (await s.find(`[data-testid=canvas-shape][data-aspect='${aspect}']`)).click();
    try {
      await s.waitFor(`the project in ${aspect}`, async () => (await pageAspect()) === aspect, 30000);
    } finally {
      await app.screenshot(`shape-${aspect.replace(":", "-")}`);
    }
    const shown = await waitForFrameShape(`player in ${aspect.replace(":", "-")}`, w, h);
    assert.ok(shown.sequence > sequence, "a new frame was drawn");
    assert.equal(await programAspect(), aspect);
  }
  // Still in the editor: nothing reopened it.
  assert.equal(await s.text("[data-testid=project-title]"), "Reel");
  assert.equal(await s.execute(`return location.hash;`), "#/editor");
});
