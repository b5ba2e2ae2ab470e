// The export dialog's pictures, vectors and sound from the real window: a title with a tone
// under it is queued as GIF, WebP, SVG, Lottie and WAV, each from the dialog, and every file is
// read back by an outside reader (ffprobe, webpmux, rsvg-convert). A project with a video clip
// is then refused as a vector file with the reason shown, and nothing is queued. Last, the
// project's shorts go out from the dialog as one batch, each short to its own file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { choose, placeFile, probe, startProgram } from "./program.mjs";

let app;
let s;
let exportsDir;
let footage;

const ff = (...args) => execFileSync("ffmpeg", ["-nostdin", "-loglevel", "error", "-y", ...args]);

before(async () => {
  app = await startProgram("export-formats", { exports: true });
  exportsDir = app.exports;
  s = app.session;
  footage = path.join(app.home.root, "footage");
  fs.mkdirSync(footage, { recursive: true });
});

after(async () => {
  await app?.stop();
});

const project = () => s.execute("return window.quillmontPage.mirror();");

// The export queue's rows, the queue opened first when a click elsewhere closed it.
const jobs = () =>
  s.execute(`if (!document.querySelector("[data-testid=export-queue]"))
    document.querySelector("[data-testid=export-queue-toggle]")?.click();
  await new Promise((r) => requestAnimationFrame(() => r()));
  return [...document.querySelectorAll("[data-testid=export-job]")].map((e) => ({
  state: e.dataset.state, name: e.querySelector("[data-testid=export-job-name]").innerText,
  status: e.querySelector("[data-testid=export-job-status]").innerText }));`);

async function fillDialog(formatId) {
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  await (await s.find(`[data-testid=export-format][data-format=${formatId}] input`)).click();
  await choose(s, "[data-testid=export-size]", "180");
  await choose(s, "[data-testid=export-fps]", "24");
  await s.waitFor(
    "the pixel size",
    async () => (await s.text("[data-testid=export-pixels]")) === "320 × 180",
  );
  await app.screenshot(`dialog-${formatId}`);
  await (await s.find("[data-testid=export-queue-add]")).click();
}

const shownErrors = () =>
  s.execute(`return [...document.querySelectorAll("[data-testid=error]")].map((e) => e.innerText);`);

const closeDialog = async () => {
  await s.execute(`document.querySelector("[data-testid=export-dialog]")?.dispatchEvent(
    new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);
  await s.waitFor(
    "the dialog to close",
    async () => (await s.findAll("[data-testid=export-dialog]")).length === 0,
  );
};

const addFromMedia = (file, track) => placeFile(s, file, track, 1000000);

// Each file's outside reader and what it must find.
const READERS = [
  [
    "gif",
    "Tone.gif",
    (file) => {
      const info = probe(file);
      const video = info.streams.find((x) => x.codec_type === "video");
      assert.deepEqual(
        [video.codec_name, video.width, video.height, video.nb_read_frames],
        ["gif", 320, 180, "72"],
        file,
      );
      assert.equal(
        info.streams.some((x) => x.codec_type === "audio"),
        false,
        file,
      );
    },
  ],
  [
    "webp",
    "Tone.webp",
    (file) => {
      const info = execFileSync("webpmux", ["-info", file]).toString();
      assert.match(info, /Canvas size: 320 x 180/);
      assert.match(info, /Number of frames: 72/);
    },
  ],
  [
    "svg",
    "Tone.svg",
    (file) => {
      const png = path.join(app.out, "Tone.svg.png");
      execFileSync("rsvg-convert", ["-o", png, file]);
      const video = probe(png).streams[0];
      assert.deepEqual([video.width, video.height], [320, 180], file);
      // The title's white letters are drawn: bright pixels in the middle band, none in the corner.
      const grey = execFileSync("ffmpeg", [
        "-v",
        "error",
        "-i",
        png,
        "-f",
        "rawvideo",
        "-pix_fmt",
        "gray",
        "-",
      ]);
      const bright = (y0, y1, x0, x1) => {
        let n = 0;
        for (let y = y0; y < y1; y += 1)
          for (let x = x0; x < x1; x += 1) n += grey[y * 320 + x] > 200 ? 1 : 0;
        return n;
      };
      assert.ok(bright(70, 110, 100, 220) > 50, "the title's letters");
      assert.equal(bright(0, 40, 0, 60), 0, "the corner");
    },
  ],
  [
    "lottie",
    "Tone.json",
    (file) => {
      const doc = JSON.parse(fs.readFileSync(file, "utf8"));
      assert.deepEqual([doc.w, doc.h, doc.fr, doc.op], [320, 180, 24, 72], file);
      assert.ok(Array.isArray(doc.layers) && doc.layers.length > 0, file);
    },
  ],
  [
    "wav",
    "Tone.wav",
    (file) => {
      const info = probe(file);
      const audio = info.streams.find((x) => x.codec_type === "audio");
      assert.deepEqual(
        [audio.codec_name, audio.sample_rate, audio.channels],
        ["pcm_s16le", "48000", 2],
        file,
      );
      assert.ok(Math.abs(Number(info.format.duration) - 3) < 0.01, `${file}: ${info.format.duration}`);
      assert.equal(
        info.streams.some((x) => x.codec_type === "video"),
        false,
        file,
      );
    },
  ],
];

test("a three-second title with a tone under it", async () => {
  assert.equal((await app.call("project_new", { title: "Tone" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Tone");
  await (await s.find("[data-testid=add-text]")).click();
  await s.waitFor("the title clip", async () =>
    JSON.stringify((await project())?.timeline?.clips ?? []).includes('"Title"'),
  );
  const tone = path.join(footage, "tone.wav");
  ff("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", tone);
  assert.equal(await addFromMedia(tone, "music"), null);
  await s.waitFor("the sound clip", async () => (await project()).timeline.clips.length === 2);
  // The page has given the tray its words by now, and nothing on the way here went wrong.
  assert.deepEqual(await shownErrors(), []);
});

test("GIF, WebP, SVG, Lottie and WAV queued from the dialog and read back", async () => {
  for (const [formatId] of READERS) {
    await fillDialog(formatId);
    await s.waitFor(
      "the dialog to close",
      async () => (await s.findAll("[data-testid=export-dialog]")).length === 0,
    );
  }
  let last = [];
  try {
    await s.waitFor(
      "all five exports finished",
      async () => {
        last = await jobs();
        return (
          last.length === READERS.length && last.every((j) => j.state !== "queued" && j.state !== "running")
        );
      },
      120000,
    );
  } finally {
    await app.screenshot("queue-finished");
  }
  assert.deepEqual(
    last.map((j) => [j.name, j.state]),
    READERS.map(([, name]) => [name, "done"]),
    JSON.stringify(last),
  );
  for (const [, name, read] of READERS) read(path.join(exportsDir, name));
  assert.deepEqual(fs.readdirSync(exportsDir).sort(), READERS.map(([, name]) => name).sort());
});

test("a project with a video clip is refused as a vector file, with the reason", async () => {
  const bars = path.join(footage, "bars.mp4");
  ff("-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=1", "-pix_fmt", "yuv420p", bars);
  assert.equal(await addFromMedia(bars, "broll"), null);
  await s.waitFor("the video clip", async () => (await project()).timeline.clips.length === 3);
  const queued = (await jobs()).length;
  await fillDialog("lottie");
  await s.waitFor("the reason", async () =>
    /This project has 1 video clip/.test((await shownErrors()).join("\n")),
  );
  await app.screenshot("lottie-refused");
  assert.equal((await s.findAll("[data-testid=export-dialog]")).length, 1, "the dialog stays open");
  await closeDialog();
  assert.equal((await jobs()).length, queued);
  assert.equal(fs.existsSync(path.join(exportsDir, "Tone.json.part")), false);
});

test("the project's shorts exported from the dialog as one batch, each read back", async () => {
  const add = (title, pieces, aspect) =>
    s.execute(
      `
    return (await window.quillmontPage.edit("command_execute", { call: { command: "short_add",
      args: { title: args[0], pieces: args[1], aspect: args[2] } }, merge: null })) ? null : "refused";`,
      title,
      pieces,
      aspect,
    );
  assert.equal(
    await add(
      "Teaser",
      [
        { start: 0, end: 500000 },
        { start: 1000000, end: 2000000 },
      ],
      "9:16",
    ),
    null,
  );
  assert.equal(await add("Square", [{ start: 0, end: 1000000 }], "1:1"), null);
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-shorts]");
  await choose(s, "[data-testid=export-size]", "180");
  await choose(s, "[data-testid=export-fps]", "24");
  assert.deepEqual(
    await s.execute(`return [...document.querySelectorAll("[data-testid=export-short]")]
    .map((e) => e.innerText.trim()).sort();`),
    ["Square", "Teaser"],
  );
  await app.screenshot("shorts-offered");
  await (await s.find("[data-testid=export-shorts-start]")).click();
  await s.waitFor("the batch's folder", async () =>
    /Shorts go to .*Tone shorts$/.test(await s.text("[data-testid=export-shorts-folder]").catch(() => "")),
  );
  const folder = path.join(exportsDir, "Tone shorts");
  await s.waitFor(
    "the batch finished",
    async () => {
      const rows = await jobs();
      return rows.length > READERS.length && !["queued", "running"].includes(rows.at(-1).state) ? rows : null;
    },
    120000,
  );
  await closeDialog();
  await app.screenshot("shorts-finished");
  assert.equal((await jobs()).at(-1).state, "done");
  // Each short in its shape at the short side asked for, as long as its pieces together.
  for (const [file, width, height, seconds] of [
    ["Teaser.mp4", 180, 320, 1.5],
    ["Square.mp4", 180, 180, 1.0],
  ]) {
    const info = probe(path.join(folder, file));
    const video = info.streams.find((x) => x.codec_type === "video");
    assert.deepEqual(
      [video.width, video.height, Number(video.nb_read_frames)],
      [width, height, seconds * 24],
      file,
    );
    assert.ok(Math.abs(Number(info.format.duration) - seconds) < 0.1, `${file}: ${info.format.duration}`);
  }
  assert.deepEqual(fs.readdirSync(folder).sort(), ["Square.mp4", "Teaser.mp4"]);
});
