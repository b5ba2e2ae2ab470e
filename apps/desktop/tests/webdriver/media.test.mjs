// The media panel in the real window: footage made by ffmpeg imported through the page, shown
// as an item and put on the timeline; a file that isn't media refused in the panel itself with
// the project left as it was; saved shots kept, copied, moved, renamed and deleted in the Shots panel;
// built-in sounds heard and added from the Sound panel, and the Tools panel's zooms and transcription.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";
import { Keys } from "./webdriver.mjs";

let app;
let s;

before(async () => {
  app = await startProgram("media");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const project = async () => (await app.call("project_get")).value;
const importPaths = (paths) =>
  s.execute("return await window.quillmontPage.media.importPaths(args[0]);", paths);

test("footage is imported, listed, and placed on the timeline", async () => {
  const dir = path.join(app.home.root, "footage");
  fs.mkdirSync(dir, { recursive: true });
  const clip = path.join(dir, "street.mp4");
  execFileSync("ffmpeg", [
    "-nostdin",
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=640x360:rate=25:duration=3",
    "-pix_fmt",
    "yuv420p",
    clip,
  ]);
  const notMedia = path.join(dir, "notes.txt");
  fs.writeFileSync(notMedia, "Shot list: intro, demo, outro.\n");

  assert.equal((await app.call("project_new", { title: "Media road" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Media road");
  await (await s.find("[data-testid=side-media]")).click();
  await s.waitForElement("[data-testid=media-panel]");

  // Refused: the panel says why, and nothing was added.
  const opened = await project();
  const refusal = await importPaths([notMedia]);
  assert.match(refusal, /^notes\.txt: /);
  assert.match(await s.text("[data-testid=media-error]"), /^notes\.txt: /);
  assert.deepEqual(await project(), opened);
  await app.screenshot("refused");

  assert.equal(await importPaths([clip]), null);
  await s.waitForElement("[data-testid=media-item]");
  const [media] = (await project()).media;
  assert.equal(media.kind, "video");
  assert.equal(media.width, 640);
  assert.ok(Math.abs(media.duration - 3_000_000) <= 50_000, `${media.duration}`);
  assert.match(await s.text("[data-testid=media-item]"), /street\.mp4/);
  await app.screenshot("imported");

  // Dragged onto the timeline, it becomes a clip where it is dropped.
  const item =
    await s.execute(`const r = document.querySelector("[data-testid=media-item]").getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
  const drop =
    await s.execute(`const r = document.querySelector("[data-testid=timeline-canvas]").getBoundingClientRect();
    const at = window.quillmontPage.timeline.timePoint(2000000, 0);
    return { x: at.x, y: Math.round(r.top + 44) };`);
  await s.drag(item, drop);
  await s.waitFor("the clip", async () => (await project()).timeline.clips.length === 1);
  const [placed] = (await project()).timeline.clips;
  assert.equal(placed.media_id, media.id);
  assert.ok(Math.abs(placed.start - 2_000_000) < 100_000, `dropped at ${placed.start}`);
  await app.screenshot("on-timeline");
});

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-nostdin", "-loglevel", "error", "-y", ...args]);

// ffmpeg's PSNR between two pictures, in dB.
function ffmpegPsnr(a, b) {
  const r = spawnSync(
    "ffmpeg",
    ["-nostdin", "-hide_banner", "-i", a, "-i", b, "-lavfi", "psnr", "-f", "null", "-"],
    { encoding: "utf8" },
  );
  const m = /average:(inf|[0-9.]+)/.exec(r.stderr);
  return m ? (m[1] === "inf" ? Infinity : Number(m[1])) : -1;
}

const pathOfAsset = (url) =>
  "/" +
  url
    .replace(/^asset:\/\/localhost\//, "")
    .split("/")
    .map(decodeURIComponent)
    .join("/");

test("thumbnails and sound outlines in the panel and on the timeline; drops, relinks and bad links", async () => {
  const dir = path.join(app.home.root, "footage");
  const street = path.join(dir, "street.mp4");
  // The thumbnail the panel shows is the frame ffmpeg decodes at a tenth of the video's length.
  await s.waitFor(
    "the thumbnail",
    async () =>
      s.execute(
        `const i = document.querySelector("[data-testid=media-thumb]"); return !!i && i.complete && i.naturalWidth > 0;`,
      ),
    30000,
  );
  const [media] = (await project()).media;
  const thumbs = await s.execute("return window.quillmontPage.media.thumbnails();");
  const shown = pathOfAsset(thumbs[media.id]);
  // 0.3 s into a 25 fps video shows frame 7 (0.28 s).
  const reference = path.join(dir, "street-frame7.png");
  ffmpeg("-i", street, "-vf", "select=eq(n\\,7)", "-frames:v", "1", reference);
  const db = ffmpegPsnr(shown, reference);
  assert.ok(db >= 30, `thumbnail against ffmpeg's frame: ${db} dB`);
  await app.screenshot("thumbnail");

  // A file with sound dropped on the window goes in like a picked one and gets its outline.
  const voice = path.join(dir, "voice.mp4");
  ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=640x360:rate=25:duration=4",
    "-f",
    "lavfi",
    "-i",
    "aevalsrc='if(lt(t,2),0.25,0.9)*sin(2*PI*300*t)':s=48000:d=4",
    "-pix_fmt",
    "yuv420p",
    "-c:a",
    "aac",
    "-shortest",
    voice,
  );
  await s.execute(
    `const dt = new DataTransfer();
    dt.setData("text/uri-list", "file://" + args[0].split("/").map(encodeURIComponent).join("/"));
    window.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, cancelable: true }));
    window.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, cancelable: true }));`,
    voice,
  );
  await s.waitFor("the dropped file", async () => (await project()).media.length === 2, 20000);
  const dropped = (await project()).media[1];
  assert.equal(dropped.path, voice);
  assert.equal(dropped.has_audio, true);
  await s.waitFor(
    "its outline",
    async () =>
      ((await s.execute("return window.quillmontPage.media.outlines();"))[dropped.id]?.peaks.length ?? 0) ===
      400,
    30000,
  );
  const { peaks } = (await s.execute("return window.quillmontPage.media.outlines();"))[dropped.id];
  // Quiet for two seconds, loud for two: the outline steps where the sound does. Its levels are
  // the square root of each stretch's peak, so 0.25 against 0.9 stands about 1.9 times higher.
  const mean = (a) => a.reduce((x, y) => x + y, 0) / a.length;
  const step = mean(peaks.slice(220, 380)) / mean(peaks.slice(20, 180));
  assert.ok(step > 1.6 && step < 2.2, `the outline follows the sound (loud/quiet ${step})`);
  await s.waitFor(
    "its thumbnail",
    async () =>
      s.execute(
        `return [...document.querySelectorAll("[data-testid=media-thumb]")].filter((i) => i.complete && i.naturalWidth > 0).length === 2;`,
      ),
    30000,
  );

  // On the timeline the clip shows its picture and outline: far more colours than a plain box.
  await s.doubleClick(await s.find(`[data-media-id="${dropped.id}"]`));
  await s.waitFor("the clip", async () =>
    (await project()).timeline.clips.some((c) => c.media_id === dropped.id),
  );
  const clip = (await project()).timeline.clips.find((c) => c.media_id === dropped.id);
  await s.waitFor(
    "pictures on the clip",
    async () =>
      (await s.execute(
        `
    const c = document.querySelector("[data-testid=timeline-base]");
    const p = window.quillmontPage.timeline.clipPoint(args[0]);
    if (!p) return 0;
    const r = c.getBoundingClientRect(), k = c.width / r.width;
    const x = Math.round((p.x - r.left) * k), y = Math.round((p.y - r.top) * k);
    const d = c.getContext("2d").getImageData(Math.max(0, x - 40 * k), y - 14 * k, 80 * k, 28 * k).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4) seen.add((d[i] >> 3) * 1024 + (d[i + 1] >> 3) * 32 + (d[i + 2] >> 3));
    return seen.size;`,
        clip.id,
      )) > 60,
    15000,
  );
  await app.screenshot("timeline-pictures");

  // A file moved away is shown missing, and relinked to where it went.
  const moved = path.join(dir, "voice-moved.mp4");
  fs.renameSync(voice, moved);
  await s.execute("await window.quillmontPage.media.refreshPictures();");
  await s.waitForElement("[data-testid=media-missing]");
  await app.screenshot("missing");
  assert.equal(
    await s.execute("return await window.quillmontPage.media.relinkTo(args[0], args[1]);", dropped.id, moved),
    null,
  );
  assert.equal((await project()).media[1].path, moved);
  await s.waitFor(
    "no file missing",
    async () => (await s.findAll("[data-testid=media-missing]")).length === 0,
  );

  // A link that isn't https is refused in the panel, and nothing changes.
  const before = await project();
  const refusal = await s.execute(
    "return await window.quillmontPage.media.downloadLink(args[0]);",
    "http://example.com/clip.mp4",
  );
  assert.equal(refusal, "only https links to a .gif, .webp or .mp4 file can be added");
  assert.equal(await s.text("[data-testid=media-link-error] span"), refusal);
  assert.deepEqual(await project(), before);
  await app.screenshot("link-refused");
});

test("shots: a clip saved as a shot, duplicated, moved into a sub-folder, renamed and deleted in the panel", async () => {
  await s.execute(`location.hash = "#/library";`);
  await s.waitForElement("[data-testid=library]");
  // Made the way the library makes one, so the page takes up the new project.
  await (await s.waitForElement("[data-testid=new-project]")).click();
  await (await s.waitForElement("[data-testid=new-project-title]")).type(`Shots road${Keys.ENTER}`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Shots road");
  await s.execute(`await window.quillmontPage.edit("command_execute", { call: { command: "clip_add_text",
    args: { text: "Opening line", start: 0 } }, merge: null });`);
  const clip = (await project()).timeline.clips[0].id;
  await s.execute("window.quillmontPage.timeline.select([args[0]]);", clip);
  await (await s.find("[data-testid=side-add]")).click();
  await (await s.waitForElement("[data-testid=add-tab-shots]")).click();
  await s.waitForElement("[data-testid=shots-panel]");

  const list = async () => (await app.call("shots_list")).value;
  const byName = async (name) => (await list()).find((e) => e.name === name);
  const tile = (p) => `[data-testid=shot-item][data-path=${JSON.stringify(p)}]`;
  const typeInto = async (css, text) => {
    const el = await s.waitForElement(css);
    await el.click();
    await s.chord([Keys.CONTROL], "a");
    await el.type(`${text}${Keys.ENTER}`);
  };

  await (await s.find("[data-testid=shot-name]")).type("Intro");
  await (await s.find("[data-testid=shot-save]")).click();
  await s.waitFor("the saved shot", async () => (await byName("Intro")) !== undefined, 120000);
  const intro = await byName("Intro");
  assert.equal(
    JSON.parse(fs.readFileSync(intro.path, "utf8")).name,
    "Intro",
    "the shot is a file of its own",
  );
  const presets = path.dirname(intro.path);
  await s.waitForElement(tile(intro.path));

  await (await s.find(`${tile(intro.path)} [data-testid=shot-duplicate]`)).click();
  await s.waitFor("the copy", async () => (await byName("Intro copy")) !== undefined, 60000);
  const copy = await byName("Intro copy");
  assert.ok(fs.existsSync(copy.path) && fs.existsSync(intro.path));
  await app.screenshot("shots-saved-and-copied");

  // Moved into a sub-folder: the file goes, the entry names its folder and the tile says so.
  await (await s.waitForElement(`${tile(copy.path)} [data-testid=shot-move]`)).click();
  await typeInto(`${tile(copy.path)} [data-testid=shot-move-input]`, "Openers");
  await s.waitFor("the moved copy", async () => (await byName("Intro copy"))?.folder === "Openers", 60000);
  const moved = await byName("Intro copy");
  assert.equal(path.dirname(moved.path), path.join(presets, "Openers"));
  assert.ok(!fs.existsSync(copy.path), "nothing left where it was");
  await s.waitFor(
    "the folder on the tile",
    async () => (await s.texts(`${tile(moved.path)} [data-testid=shot-folder]`)).join("").includes("Openers"),
    20000,
  );

  await (await s.find(`${tile(intro.path)} [data-testid=shot-rename]`)).click();
  await typeInto(`${tile(intro.path)} [data-testid=shot-rename-input]`, "Title card");
  await s.waitFor("the renamed shot", async () => (await byName("Title card")) !== undefined, 60000);
  await app.screenshot("shots-panel");

  await (await s.waitForElement(`${tile(moved.path)} [data-testid=shot-delete]`)).click();
  await s.waitFor("the moved copy deleted", async () => (await byName("Intro copy")) === undefined, 60000);
  assert.ok(!fs.existsSync(moved.path));
  assert.deepEqual(
    (await list()).map((e) => e.name),
    ["Title card"],
  );
});

test("sounds heard and added from the Sound panel; zooms and transcription run from the Tools panel", async () => {
  await s.execute(`location.hash = "#/library";`);
  await (await s.waitForElement("[data-testid=new-project]")).click();
  await (await s.waitForElement("[data-testid=new-project-title]")).type(`Sound road${Keys.ENTER}`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Sound road");
  await s.execute("window.quillmontPage.timeline.setPlayhead(1000000);");
  const opened = await project();
  const listed = (await app.call("sound_list")).value;
  await (await s.find("[data-testid=side-sound]")).click();
  await s.waitFor(
    "every listed sound",
    async () =>
      (await s.execute("return document.querySelectorAll('[data-testid=sound-item]').length;")) ===
      listed.length,
    60000,
  );
  assert.ok(listed.length >= 100, `${listed.length} sounds`);
  const shownIds = () =>
    s.execute(
      "return [...document.querySelectorAll('[data-testid=sound-item]')].map((e) => e.dataset.soundId);",
    );

  // Search by words of the name: the panel shows exactly the matching sounds.
  await (await s.find("[data-testid=sound-search]")).type("whoosh");
  const whooshes = listed
    .filter((e) => `${e.label} ${e.id}`.toLowerCase().includes("whoosh"))
    .map((e) => e.id);
  assert.ok(whooshes.length > 1);
  await s.waitFor("the whooshes", async () => JSON.stringify(await shownIds()) === JSON.stringify(whooshes));
  await app.screenshot("sound-panel");

  // Heard once: the row plays until played again (which stops it), or the panel says there is no
  // sound output on this machine.
  const first = `[data-testid=sound-item][data-sound-id=${whooshes[0]}]`;
  await (await s.find(`${first} [data-testid=sound-play]`)).click();
  const heard = await s.waitFor("the sound or the reason", () =>
    s.execute(
      `
    if (document.querySelector(args[0]).classList.contains("playing")) return "playing";
    return document.querySelector("[data-testid=sound-status]")?.textContent || null;`,
      first,
    ),
  );
  if (heard === "playing") {
    await (await s.find(`${first} [data-testid=sound-play]`)).click();
    await s.waitFor("stopped", () =>
      s.execute("return !document.querySelector(args[0]).classList.contains('playing') || null;", first),
    );
  } else {
    assert.equal(heard, "This computer has no sound output to play it on.");
  }
  assert.deepEqual(await project(), opened, "listening changes nothing");

  // Added at the playhead as one clip of the listed length, one undo step.
  const soft = listed.find((e) => e.id === "soft_tap");
  const search = await s.find("[data-testid=sound-search]");
  await search.clear();
  await search.type("soft tap");
  await (
    await s.waitForElement("[data-testid=sound-item][data-sound-id=soft_tap] [data-testid=sound-add]")
  ).click();
  await s.waitFor(
    "the sound on the timeline",
    async () => (await project()).timeline.clips.length === 1,
    60000,
  );
  const [clip] = (await project()).timeline.clips;
  assert.equal(clip.start, 1000000);
  assert.ok(
    Math.abs(clip.duration - soft.seconds * 1e6) <= 34000,
    `${clip.duration} against ${soft.seconds} s`,
  );
  assert.equal(await s.text("[data-testid=sound-status]"), "Added “Soft tap” at the playhead.");
  await s.waitFor("the clip drawn", async () => (await s.texts("[data-testid=clip-label]")).length === 1);
  await app.screenshot("sound-added");
  await s.execute("document.activeElement?.blur();");
  await s.chord([Keys.CONTROL], "z");
  await s.waitFor("the sound undone", async () => (await project()).timeline.clips.length === 0, 30000);
  assert.deepEqual((await project()).timeline, opened.timeline);

  // A described sound needs a provider's key: refused in the tool's words, nothing added.
  await (await s.find("[data-testid=sound-prompt]")).type("deep boom with a long tail");
  await (await s.find("[data-testid=sound-generate]")).click();
  await s.waitFor(
    "the refusal",
    () =>
      s.execute(
        "return document.querySelector('[data-testid=sound-status]')?.dataset.failed === 'true' || null;",
      ),
    60000,
  );
  assert.ok((await s.text("[data-testid=sound-status]")).length > 10);
  assert.equal((await project()).timeline.clips.length, 0);

  // Tools: a strength out of range is refused beside the field and nothing runs.
  await (await s.find("[data-testid=side-tools]")).click();
  const strength = await s.waitForElement("[data-testid=zoom-strength]");
  await strength.clear();
  await strength.type("9");
  await (await s.find("[data-testid=zoom-run]")).click();
  assert.equal(await s.text("[data-testid=zoom-strength-error]"), "Enter 4 or less.");
  assert.equal((await app.call("settings_get")).value["editor.level"], undefined);
  // The choices are kept as the settings the tool reads; a project without a recording gets the
  // tool's own answer.
  await strength.clear();
  await strength.type("3");
  await s.execute(`const m = document.querySelector("[data-testid=zoom-motion]");
    m.value = "snap"; m.dispatchEvent(new Event("change", { bubbles: true }));`);
  await (await s.find("[data-testid=zoom-follow]")).click();
  await (await s.find("[data-testid=zoom-run]")).click();
  await s.waitForElement("[data-testid=zoom-result]", 60000);
  assert.equal(await s.text("[data-testid=zoom-result]"), "no clicks to zoom on (or they're already zoomed)");
  const kept = (await app.call("settings_get")).value;
  assert.deepEqual([kept["editor.style"], kept["editor.level"], kept["editor.follow"]], ["snap", 3, false]);
  // Transcription of a timeline without speech: refused in the tool's words.
  await (await s.find("[data-testid=transcribe-run]")).click();
  await s.waitForElement("[data-testid=transcribe-result][data-failed=true]", 60000);
  assert.ok(
    [
      "no recording with speech on the timeline",
      "no recording with speech on the timeline (or no such media)",
    ].includes(await s.text("[data-testid=transcribe-result]")),
    await s.text("[data-testid=transcribe-result]"),
  );
  assert.equal(await s.text("[data-testid=sync-why]"), "Select a clip of a group first.");
  assert.equal(await (await s.find("[data-testid=sync-run]")).attribute("disabled"), "true");
  assert.deepEqual((await project()).timeline, opened.timeline);
  await app.screenshot("tools-panel");
});
