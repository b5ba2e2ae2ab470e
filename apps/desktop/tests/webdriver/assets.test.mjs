// The asset library page in the real window: media made by ffmpeg listed with posters and sound
// outlines, found by search and by tag; the library beside the editor, whose assets are dragged
// onto the timeline; and the Looks page, where a .cube LUT imported into the project grades the
// current frame as ffmpeg's own LUT filter does.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;
let library;
let cube;

before(async () => {
  app = await startProgram("assets", {
    beforeStart(home) {
      library = path.join(home.root, "Library");
      fs.mkdirSync(path.join(library, "Clips"), { recursive: true });
      const ff = (...args) => execFileSync("ffmpeg", ["-nostdin", "-loglevel", "error", "-y", ...args]);
      ff(
        "-f",
        "lavfi",
        "-i",
        "testsrc=size=320x180:rate=10:duration=1",
        "-pix_fmt",
        "yuv420p",
        path.join(library, "Clips", "intro.mp4"),
      );
      ff("-f", "lavfi", "-i", "sine=frequency=440:duration=2", path.join(library, "whoosh.wav"));
      ff("-f", "lavfi", "-i", "color=orange:size=64x64", "-frames:v", "1", path.join(library, "badge.png"));
      // Red and blue swapped, green halved: linear, so the 2-point cube holds it exactly.
      cube = path.join(home.root, "Swap.cube");
      const rows = [];
      for (let b = 0; b < 2; b++)
        for (let g = 0; g < 2; g++) for (let r = 0; r < 2; r++) rows.push(`${b} ${g / 2} ${r}`);
      fs.writeFileSync(cube, `TITLE "Swap"\nLUT_3D_SIZE 2\n${rows.join("\n")}\n`);
    },
  });
  assert.equal((await app.call("settings_set", { key: "library.folder", value: library })).status, 200);
  s = app.session;
});

after(async () => {
  await app?.stop();
});

test("the library lists its media with pictures, and search and tags narrow it", async () => {
  const tagged = await app.call("asset_library_relabel", {
    paths: [path.join(library, "badge.png")],
    change: { add_tags: ["launch"] },
  });
  assert.equal(tagged.status, 200, JSON.stringify(tagged.value));
  await (await s.find("[data-testid=nav-assets]")).click();
  await s.waitFor("three assets", async () => (await s.findAll("[data-testid=asset]")).length === 3, 60000);
  // Every picture shown has loaded from the program's own file scheme.
  await s.waitFor("the posters", async () =>
    s.execute(
      `return [...document.querySelectorAll(".asset-thumb img")].every((i) => i.complete && i.naturalWidth > 0);`,
    ),
  );
  assert.equal(await s.execute(`return document.querySelectorAll(".asset-thumb img").length;`), 2);
  assert.equal(await s.execute(`return document.querySelectorAll(".asset-peaks").length;`), 1);
  await app.screenshot("assets-grid");

  await (await s.find("[data-testid=asset-search]")).type("whoosh");
  await s.waitFor("the search", async () => (await s.findAll("[data-testid=asset]")).length === 1);
  assert.match(await s.text("[data-testid=asset-grid]"), /whoosh\.wav/);
  await s.execute(`const el = document.querySelector("[data-testid=asset-search]");
    el.value = ""; el.dispatchEvent(new Event("input", { bubbles: true }));`);
  await (await s.find("[data-testid=asset-tag]")).click();
  await s.waitFor("the tag", async () => (await s.findAll("[data-testid=asset]")).length === 1);
  assert.match(await s.text("[data-testid=asset-grid]"), /badge\.png/);
  await app.screenshot("assets-tag");
});

// The colour at the middle of a shown picture, read through a canvas.
function middle(testid) {
  return s.execute(
    `
    const img = document.querySelector("[data-testid=" + args[0] + "]");
    if (!img || !img.complete || img.naturalWidth === 0) return null;
    const c = document.createElement("canvas");
    c.width = img.naturalWidth; c.height = img.naturalHeight;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
    return [d[0], d[1], d[2]];`,
    testid,
  );
}

test("a LUT imported on the Looks page grades the current frame", async () => {
  assert.equal((await app.call("project_new", { title: "Graded" })).status, 200);
  assert.equal((await app.call("project_save")).status, 200);
  assert.equal(
    (await app.call("media_import_files", { paths: [path.join(library, "badge.png")] })).status,
    200,
  );
  const media = (await app.call("project_get")).value.media[0];
  await app.edit("clip_add_from_media", {
    media_id: media.id,
    track: "images",
    start: 0,
    rect: { x: 0, y: 0, width: 1, height: 1 },
  });

  await (await s.find("[data-testid=nav-looks]")).click();
  await s.waitForElement("[data-testid=looks]");
  await s.waitFor("the frame", async () => (await middle("lut-before")) !== null, 120000);
  await (await s.find("[data-testid=lut-path]")).type(cube);
  await (await s.find("[data-testid=lut-import]")).click();
  await s.waitFor("the imported LUT", async () => (await s.findAll("[data-testid=lut]")).length === 1);
  await (await s.find("[data-testid=lut-apply]")).click();
  await s.waitFor("the graded frame", async () => (await middle("lut-after")) !== null, 60000);
  await app.screenshot("looks-graded");

  // The reference: ffmpeg's lut3d filter on the frame the page showed before.
  const beforeRgb = await middle("lut-before");
  const afterRgb = await middle("lut-after");
  const raw = execFileSync("ffmpeg", [
    "-nostdin",
    "-loglevel",
    "error",
    "-f",
    "lavfi",
    "-i",
    `color=c=0x${beforeRgb.map((v) => v.toString(16).padStart(2, "0")).join("")}:size=4x4`,
    "-vf",
    `lut3d=file=${cube}`,
    "-frames:v",
    "1",
    "-f",
    "rawvideo",
    "-pix_fmt",
    "rgb24",
    "-",
  ]);
  const want = [raw[0], raw[1], raw[2]];
  for (let k = 0; k < 3; k++) {
    assert.ok(
      Math.abs(afterRgb[k] - want[k]) <= 2,
      `channel ${k}: ${afterRgb} against ffmpeg's ${want} from ${beforeRgb}`,
    );
  }
  const clip = (await app.call("project_get")).value.timeline.clips[0];
  assert.equal(clip.grade.lut.name, "Swap.cube");

  // Taken off again: the button goes back and the project's clip has no LUT.
  await (await s.find("[data-testid=lut-off]")).click();
  await s.waitFor("the LUT off", async () => /off/.test(await s.text("[data-testid=lut-note]")));
  assert.equal((await s.findAll("[data-testid=lut-after]")).length, 0);
  assert.equal((await app.call("project_get")).value.timeline.clips[0].grade?.lut ?? null, null);

  // A transition package (made by Python's zipfile) imported from the same page.
  const id = "1686bb28-dce6-41e9-87ed-b8768d603a32";
  const made = path.join(app.home.root, "burn");
  fs.mkdirSync(made, { recursive: true });
  fs.writeFileSync(
    path.join(made, "effect.json"),
    JSON.stringify({
      format: 1,
      id,
      name: "Burn",
      fallback: "dissolve",
      duration: 1000000,
      top: "outgoing",
      layers: [
        {
          name: "Wipe",
          type: "mask",
          shape: "wipe",
          amount: {
            value: 0,
            keys: [
              { at: 0, value: 0, ease: "linear" },
              { at: 1, value: 1, ease: "linear" },
            ],
          },
          angle: { value: 0 },
          feather: { value: 1 },
        },
      ],
    }),
  );
  const file = path.join(made, "burn.qmtransition");
  execFileSync("python3", [
    "-c",
    "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n" +
      "z.write(sys.argv[2], 'effect.json')\nz.close()\n",
    file,
    path.join(made, "effect.json"),
  ]);
  await s.execute(`document.querySelector("[data-testid=transition-import]").scrollIntoView();`);
  await (await s.find("[data-testid=transition-path]")).type(file);
  await (await s.find("[data-testid=transition-import-go]")).click();
  await s.waitFor("the imported transition", async () =>
    /Burn is among the project's transitions/.test(await s.text("[data-testid=looks]")),
  );
  const effects = (await app.call("project_get")).value.effects;
  assert.deepEqual(
    effects.map((e) => [e.id, e.name]),
    [[id, "Burn"]],
  );
  // Its preview strip: twelve frames of 192 x 108 side by side, loaded from the program's files.
  const size = await s.waitFor(
    "the preview strip",
    async () =>
      s.execute(`
    const i = document.querySelector("[data-testid=transition-strip]");
    return i && i.complete && i.naturalWidth > 0 ? [i.naturalWidth, i.naturalHeight] : null;`),
    60000,
  );
  assert.deepEqual(size, [2304, 108]);
  // The wipe's first frame is still the outgoing sample picture, its last the incoming one, as
  // ffmpeg decodes the strip the page shows.
  const strip = (await app.call("transition_effect_preview", { id })).value;
  assert.equal(
    await s.execute(`return document.querySelector("[data-testid=transition-strip]").src;`),
    "asset://localhost/" + strip.split("/").filter(Boolean).map(encodeURIComponent).join("/"),
  );
  const rgb = execFileSync("ffmpeg", [
    "-nostdin",
    "-v",
    "error",
    "-i",
    strip,
    "-f",
    "rawvideo",
    "-pix_fmt",
    "rgb24",
    "-",
  ]);
  const at = (x, y) => [...rgb.subarray((y * 2304 + x) * 3, (y * 2304 + x) * 3 + 3)];
  const [first, last] = [at(96, 54), at(11 * 192 + 96, 54)];
  const near = (got, want) => got.every((v, k) => Math.abs(v - want[k]) <= 16);
  assert.ok(near(first, [26, 58, 66]), `first frame ${first}`);
  assert.ok(near(last, [196, 114, 72]), `last frame ${last}`);
  await s.execute(`document.querySelector("[data-testid=transition-import]").scrollIntoView();`);
  await app.screenshot("looks-transition");
});

test("an asset dragged from the editor's library lands at the pointer's time and lane as one undo step", async () => {
  const project = async () => (await app.call("project_get")).value;
  assert.equal((await app.call("project_new", { title: "Drops" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.reload();
  await s.waitFor(
    "the editor",
    async () =>
      (await s.findAll("[data-testid=project-title]")).length === 1 &&
      (await s.text("[data-testid=project-title]")) === "Drops",
    30000,
  );
  await (await s.find("[data-testid=side-media]")).click();
  await s.waitFor(
    "the library beside the editor",
    async () => (await s.findAll("[data-testid=panel-asset]")).length === 3,
    60000,
  );

  const card = (name) =>
    s.execute(
      `
    const li = [...document.querySelectorAll("[data-testid=panel-asset]")].find((e) => e.textContent.includes(args[0]));
    const r = li.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
      name,
    );
  // A synthetic drag by the pointer, in ten steps.
  const drag = (from, to) => s.drag(from, to);
  const view = await s.execute("return window.quillmontPage.timeline.view();");
  const pixel = 1e6 / view.pxPerSecond; // the time one pixel spans

  // Onto the empty timeline at 2 s: the file comes into the project and onto a new lane.
  const first = await s.execute("return window.quillmontPage.timeline.timePoint(2000000, 0);");
  await drag(await card("intro.mp4"), first);
  await s.waitFor("the clip", async () => (await project()).timeline.clips.length === 1, 20000);
  const dropped = await project();
  assert.equal(dropped.media.length, 1);
  assert.equal(dropped.media[0].path, path.join(library, "Clips", "intro.mp4"));
  const [clip] = dropped.timeline.clips;
  assert.equal(clip.media_id, dropped.media[0].id);
  assert.ok(Math.abs(clip.start - 2_000_000) <= 2 * pixel, `dropped at ${clip.start}`);
  assert.equal(
    await s.execute(`return document.querySelector("[data-testid=undo]").title;`),
    "Undo Add intro.mp4",
  );
  await app.screenshot("asset-dropped");

  // Again at 6 s on that clip's lane: the file is already in, so only a clip is added, on the same lane.
  const lane = await s.execute("return window.quillmontPage.timeline.clipPoint(args[0]);", clip.id);
  const at6 = await s.execute("return window.quillmontPage.timeline.timePoint(6000000, 0);");
  await drag(await card("intro.mp4"), { x: at6.x, y: lane.y });
  await s.waitFor("the second clip", async () => (await project()).timeline.clips.length === 2, 20000);
  const twice = await project();
  assert.equal(twice.media.length, 1);
  const second = twice.timeline.clips.find((c) => c.id !== clip.id);
  assert.equal(second.track, clip.track);
  assert.equal(second.lane_index ?? 0, clip.lane_index ?? 0);
  assert.ok(Math.abs(second.start - 6_000_000) <= 2 * pixel, `dropped at ${second.start}`);
  await app.screenshot("asset-dropped-on-lane");

  // One undo each: the second drop, then the first with its file.
  await (await s.find("[data-testid=undo]")).click();
  await s.waitFor("the second drop undone", async () => (await project()).timeline.clips.length === 1);
  await (await s.find("[data-testid=undo]")).click();
  await s.waitFor("the first drop undone", async () => (await project()).timeline.clips.length === 0);
  assert.deepEqual((await project()).media, []);
});
