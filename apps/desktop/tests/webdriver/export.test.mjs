// Exports from the real window: two exports queued from the export dialog (the see-through
// WebM and VP9 in MP4) run one after the other with their progress bars moving, a third is
// cancelled from the queue panel mid-way (no partial file, the earlier file at its path byte
// for byte), and the finished files are read back with ffprobe. Stills, the cover, a run of
// frames as PNGs and both caption files are made from the window and read back by outside
// readers too. The dialog fits a 1000 px window, its fields scrolling under its buttons.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { choose, markOnRuler, newProject, playArea, probe, startProgram } from "./program.mjs";

let app;
let s;
let exportsDir;
let chosenDir;

before(async () => {
  app = await startProgram("export", { exports: true });
  exportsDir = app.exports;
  s = app.session;
  chosenDir = path.join(app.home.root, "Chosen");
  fs.mkdirSync(chosenDir, { recursive: true });
});

after(async () => {
  await app?.stop();
});

const jobs = () =>
  s.execute(`return [...document.querySelectorAll("[data-testid=export-job]")].map((e) => ({
  id: Number(e.dataset.jobId), state: e.dataset.state, reports: Number(e.dataset.reports),
  name: e.querySelector("[data-testid=export-job-name]").innerText,
  status: e.querySelector("[data-testid=export-job-status]").innerText }));`);

async function queueFromDialog(formatId, name) {
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  await (await s.find(`[data-testid=export-format][data-format=${formatId}] input`)).click();
  await choose(s, "[data-testid=export-size]", "180");
  await choose(s, "[data-testid=export-fps]", "24");
  // The name is below the fold of the dialog's fields: scrolled to, as a person scrolls to it
  // (the driver scrolls the page to an element, not a scrolling box inside it).
  await s.execute(`document.querySelector("[data-testid=export-name]").scrollIntoView({ block: "center" });`);
  const field = await s.find("[data-testid=export-name]");
  await field.clear();
  await field.type(name);
  await s.waitFor(
    "the pixel size",
    async () => (await s.text("[data-testid=export-pixels]")) === "320 × 180",
  );
  await app.screenshot(`dialog-${formatId}`);
  await (await s.find("[data-testid=export-queue-add]")).click();
  await s.waitFor(
    "the dialog to close",
    async () => (await s.findAll("[data-testid=export-dialog]")).length === 0,
  );
}

test("a project with three seconds of title", async () => {
  await newProject(s, "Teaser");
  await (await s.find("[data-testid=add-text]")).click();
  await s.waitFor(
    "the title clip",
    async () =>
      await s.execute(
        "return JSON.stringify(window.quillmontPage.mirror()?.timeline?.clips ?? []).includes('\"Title\"');",
      ),
  );
});

test("the dialog shows the formats this build can't write, with the reason", async () => {
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  const formats =
    await s.execute(`return [...document.querySelectorAll("[data-testid=export-format]")].map((e) =>
    [e.dataset.format, e.querySelector("input").disabled, e.innerText]);`);
  const byId = Object.fromEntries(formats.map(([id, disabled, text]) => [id, { disabled, text }]));
  assert.equal(byId["mp4-vp9"].disabled, false);
  assert.equal(byId["webm-alpha"].disabled, false);
  assert.equal(byId["mp4-h264"].disabled, true);
  assert.match(byId["mp4-h264"].text, /hardware H\.264 encoder/);
  assert.match(byId.mov.text, /only on macOS/);
  await app.screenshot("dialog-formats");
  await s.execute(`document.querySelector("[data-testid=export-dialog]").dispatchEvent(
    new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);
  await s.waitFor(
    "the dialog to close",
    async () => (await s.findAll("[data-testid=export-dialog]")).length === 0,
  );
});

// Rectangles of the dialog, its scrolling body, the queue button and the body's last field.
const dialogBoxes = () =>
  s.execute(`const box = (css) => { const r = document.querySelector(css).getBoundingClientRect();
    return { top: r.top, bottom: r.bottom }; };
  const body = document.querySelector("[data-testid=export-dialog-body]");
  return { window: innerHeight, dialog: box("[data-testid=export-dialog]"),
    body: { ...box("[data-testid=export-dialog-body]"), scroll: body.scrollHeight, shown: body.clientHeight },
    add: box("[data-testid=export-queue-add]"),
    last: (() => { const r = body.lastElementChild.getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; })() };`);

test("the dialog fits a 1000 px window: its fields scroll and its buttons stay in view", async () => {
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  // An MP4 shows its extra copy's box too: the tallest form.
  await (await s.find("[data-testid=export-format][data-format=mp4-vp9] input")).click();
  await s.waitForElement("[data-testid=export-web-copy]");
  const inView = (b, at) => {
    assert.ok(
      b.dialog.top >= 0 && b.dialog.bottom <= b.window,
      `${at}: the dialog in the window ${JSON.stringify(b)}`,
    );
    assert.ok(
      b.add.top >= b.body.bottom && b.add.bottom <= b.dialog.bottom,
      `${at}: the button below the fields ${JSON.stringify(b)}`,
    );
  };
  const first = await dialogBoxes();
  assert.equal(first.window, 1000);
  assert.ok(
    first.body.scroll > first.body.shown,
    `the fields are taller than the window leaves them ${JSON.stringify(first)}`,
  );
  inView(first, "opened");
  await app.screenshot("export-dialog-1000-top");
  await s.execute(
    `const b = document.querySelector("[data-testid=export-dialog-body]"); b.scrollTop = b.scrollHeight;`,
  );
  const last = await dialogBoxes();
  inView(last, "scrolled");
  assert.deepEqual(last.add, first.add, "the button stays where it was");
  assert.ok(last.last.bottom <= last.body.bottom + 1, `the last field shows ${JSON.stringify(last)}`);
  await app.screenshot("export-dialog-1000-end");
  await s.execute(`document.querySelector("[data-testid=export-dialog]").dispatchEvent(
    new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);
  await s.waitFor(
    "the dialog to close",
    async () => (await s.findAll("[data-testid=export-dialog]")).length === 0,
  );
});

// Each kind of picture makes its renderer first, which takes a while in a checking build.
const written = async (before) => {
  let shown = before;
  try {
    await s.waitFor(
      "a new file named in the dialog",
      async () => {
        shown = await s.execute(
          `return document.querySelector("[data-testid=export-written]")?.innerText ?? "";`,
        );
        return shown !== before && shown.startsWith("Saved ");
      },
      180000,
    );
  } catch (e) {
    await app.screenshot("dialog-extras-waiting");
    const errors = await s.execute(`return document.body.innerText;`);
    throw new Error(`${e.message}; the page shows: ${errors}`);
  }
  return shown;
};

test("a still, the cover, frames as PNGs and both caption files from the window", async () => {
  await s.cmd("POST", "/timeouts", { script: 180000 });
  await s.execute(`return await window.quillmontPage.edit("command_execute",
    { call: { command: "caption_add", args: { text: "Hello there", start: 0, duration: 1000000 } } });`);
  await s.execute(`return await window.quillmontPage.edit("command_execute",
    { call: { command: "caption_add", args: { text: "Fish & chips", start: 1500000, duration: 1000000 } } });`);
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  await choose(s, "[data-testid=export-size]", "180");
  let shown = "";
  const files = {};
  for (const [button, key] of [
    ["export-still", "still"],
    ["export-cover", "cover"],
    ["export-captions-srt", "srt"],
    ["export-captions-vtt", "vtt"],
  ]) {
    await (await s.find(`[data-testid=${button}]`)).click();
    shown = await written(shown);
    files[key] = shown.slice("Saved ".length);
  }
  await app.screenshot("dialog-extras");
  assert.equal(files.still, path.join(exportsDir, "Teaser.png"));
  assert.equal(files.srt, path.join(exportsDir, "Teaser.srt"));
  assert.equal(files.vtt, path.join(exportsDir, "Teaser.vtt"));
  for (const [file, codec, width, height] of [
    [files.still, "png", 320, 180],
    [files.cover, "mjpeg", 1920, 1080],
  ]) {
    const video = probe(file).streams.find((x) => x.codec_type === "video");
    assert.deepEqual([video.codec_name, video.width, video.height], [codec, width, height], file);
  }
  for (const [file, codec] of [
    [files.srt, "subrip"],
    [files.vtt, "webvtt"],
  ]) {
    const info = JSON.parse(
      execFileSync("ffprobe", [
        "-v",
        "error",
        "-show_packets",
        "-show_streams",
        "-of",
        "json",
        file,
      ]).toString(),
    );
    assert.equal(info.streams[0].codec_name, codec, file);
    assert.deepEqual(
      info.packets.map((p) => p.pts_time),
      ["0.000000", "1.500000"],
      file,
    );
    const cues = execFileSync("ffmpeg", ["-v", "error", "-i", file, "-f", "srt", "-"]).toString();
    assert.match(cues, /Hello there/);
    assert.match(cues, /Fish & chips/);
  }

  // Frames from 0 to 1 s in quarter seconds, as the page receives them, decoded outside.
  const frames = await s.execute(`const out = [];
    for (const timeUs of [0, 250000, 500000, 750000, 1000000]) {
      const r = await fetch("ipc://localhost/export_frame", { method: "POST",
        headers: { "Content-Type": "application/json" }, body: JSON.stringify({ timeUs, width: 480 }) });
      const bytes = new Uint8Array(await r.arrayBuffer());
      let text = ""; for (const b of bytes) text += String.fromCharCode(b);
      out.push({ status: r.status, png: btoa(text) });
    }
    return out;`);
  assert.equal(frames.length, 5);
  frames.forEach((f, i) => {
    assert.equal(f.status, 200);
    const file = path.join(app.out, `frame-${i}.png`);
    fs.writeFileSync(file, Buffer.from(f.png, "base64"));
    const video = probe(file).streams.find((x) => x.codec_type === "video");
    assert.deepEqual([video.codec_name, video.width, video.height], ["png", 480, 270], file);
    const rgba = execFileSync("ffmpeg", [
      "-v",
      "error",
      "-i",
      file,
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgba",
      "-",
    ]);
    assert.equal(rgba.length, 480 * 270 * 4, file);
  });
  const refused = await app.call("export_frame", { timeUs: 0, width: 480, aspect: "0:9" });
  assert.equal(refused.status, 400);
  assert.match(refused.value, /aspect dimensions must be/);

  await (await s.find("[data-testid=export-check]")).click();
  await s.waitForElement("[data-testid=export-findings]", 180000);
  await app.screenshot("dialog-check");
  await s.execute(`document.querySelector("[data-testid=export-dialog]").dispatchEvent(
    new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);
  await s.waitFor(
    "the dialog to close",
    async () => (await s.findAll("[data-testid=export-dialog]")).length === 0,
  );
  await s.cmd("POST", "/timeouts", { script: 60000 });
});

test("two exports queued, a third cancelled mid-way, the files read back", async () => {
  const keep = path.join(chosenDir, "keep.webm");
  fs.writeFileSync(keep, "an earlier export at this path");
  const before = fs.readFileSync(keep);

  await queueFromDialog("webm-alpha", "Teaser");
  await queueFromDialog("mp4-vp9", "Teaser");
  // The third names a file of its own, as the folder chooser would, and is large enough to
  // still be running when it is cancelled.
  const third = await s.execute("return await window.quillmontPage.queueExport(args[0]);", {
    name: "x",
    width: 1920,
    height: 1080,
    fps: 24,
    quality: "web",
    codec: "vp9",
    format: "webm",
    play_area_only: false,
    path: keep,
  });
  assert.equal(third, keep);

  // A small export may run from its first report to its last between two looks at the queue, so
  // each wait also takes the row already done; at no look are two exports running.
  const together = [];
  const oneAtATime = (j) => {
    if (j.filter((x) => x.state === "running").length > 1) together.push(JSON.stringify(j));
    return j;
  };
  await s.waitFor(
    "the first export running",
    async () => {
      const j = oneAtATime(await jobs());
      return (
        j.length === 3 &&
        ((j[0].state === "running" && j[0].reports >= 2 && j[1].state === "queued") || j[0].state === "done")
      );
    },
    120000,
  );
  await app.screenshot("queue-first-running");
  await s.waitFor(
    "the second export running",
    async () => {
      const j = oneAtATime(await jobs());
      return (
        j[0].state === "done" && ((j[1].state === "running" && j[1].reports >= 2) || j[1].state === "done")
      );
    },
    180000,
  );
  await app.screenshot("queue-second-running");
  await s.waitFor(
    "the third export past its first frames",
    async () => {
      const j = oneAtATime(await jobs());
      return j[2].state === "running" && /^[3-9] \//.test(j[2].status);
    },
    180000,
  );
  await app.screenshot("queue-third-running");
  assert.deepEqual(together, [], "two exports ran at once");
  // Progress reports re-render the row many times a second, so the button is pressed in the page.
  const pressed = await s.execute(`const b = [...document.querySelectorAll(
    "[data-testid=export-job][data-state=running] [data-testid=export-cancel]")];
    b.forEach((x) => x.click()); return b.length;`);
  assert.equal(pressed, 1);
  await s.waitFor("the third export cancelled", async () => (await jobs())[2].state === "cancelled", 60000);
  await app.screenshot("queue-third-cancelled");

  const list = await jobs();
  assert.deepEqual(
    list.map((j) => [j.name, j.state]),
    [
      ["Teaser.webm", "done"],
      ["Teaser.mp4", "done"],
      ["keep.webm", "cancelled"],
    ],
  );
  assert.ok(list[0].reports >= 2 && list[1].reports >= 2, JSON.stringify(list));
  assert.deepEqual(fs.readFileSync(keep), before);
  assert.deepEqual(fs.readdirSync(chosenDir), ["keep.webm"]);
  assert.equal((await s.findAll("[data-testid=export-retry]")).length, 1);
  assert.ok((await s.findAll("[data-testid=export-reveal]")).length === 2);

  for (const [file, frames] of [
    ["Teaser.webm", "72"],
    ["Teaser.mp4", "72"],
  ]) {
    const info = probe(path.join(exportsDir, file));
    const video = info.streams.find((x) => x.codec_type === "video");
    assert.equal(video.codec_name, "vp9", file);
    assert.equal(video.width, 320, file);
    assert.equal(video.height, 180, file);
    assert.equal(video.nb_read_frames, frames, file);
    assert.ok(Math.abs(Number(info.format.duration) - 3) < 0.1, `${file}: ${info.format.duration}`);
  }
  assert.deepEqual(
    fs.readdirSync(exportsDir).filter((n) => n.startsWith(".")),
    [],
  );
});

test("a part of the video: I and O in the player, then the dialog's range, exported alone", async () => {
  await newProject(s, "Long cut");
  // One long title keeps the video cheap to draw: a minute of it, of which 20 s are wanted. It
  // goes by the page's own edit road, so the page's mirror has it.
  const added = await s.execute(
    `const r = await window.quillmontPage.edit("command_execute", { call: args[0], merge: null });
     return r?.change.clips?.length ?? 0;`,
    { command: "clip_add_text", args: { text: "Chapter two", start: 0, duration: 60_000_000 } },
  );
  assert.equal(added, 1);
  await s.waitFor("the title", async () =>
    (await s.text("[data-testid=timeline-summary]")).startsWith("1 clip"),
  );
  await s.chord([], "\\");

  // The person clicks the ruler near 10 s and presses I, near 30 s and presses O.
  const marks = await markOnRuler(s, 10_000_000, 30_000_000);
  for (const m of marks) assert.ok(Math.abs(m - (m < 20e6 ? 10e6 : 30e6)) < 0.5e6, `mark at ${m}`);
  await app.screenshot("range-marked-in-player");

  // The dialog offers it, and its fields move it to exactly 0:15–0:35.
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  const rangeChoice = () =>
    s.execute(`const el = document.querySelector("[data-testid=export-range]");
      return [el.value, el.selectedOptions[0].textContent, el.querySelector("[value=play_area]").disabled];`);
  assert.deepEqual((await rangeChoice()).slice(0, 1), ["play_area"]);
  assert.equal((await rangeChoice())[2], false);
  for (const [field, text] of [
    ["export-range-from", "0:15"],
    ["export-range-to", "35"],
  ]) {
    const el = await s.find(`[data-testid=${field}]`);
    await el.clear();
    await el.type(text);
  }
  await (await s.find("[data-testid=export-range-set]")).click();
  await s.waitFor("the typed range", async () => (await playArea(s))?.start === 15_000_000);
  assert.deepEqual(await playArea(s), { start: 15_000_000, end: 35_000_000 });
  assert.match((await rangeChoice())[1], /0:15\.00–0:35\.00 \(0:20\.00\)/);
  await app.screenshot("range-in-dialog");

  // A range the video doesn't hold is refused beside the fields, the area left as it was.
  const to = await s.find("[data-testid=export-range-to]");
  await to.clear();
  await to.type("1:30");
  await (await s.find("[data-testid=export-range-set]")).click();
  await s.waitFor("the refusal", async () =>
    /ends at 1:00\.00/.test(await s.text("[data-testid=export-range-note]")),
  );
  assert.deepEqual(await playArea(s), { start: 15_000_000, end: 35_000_000 });
  await to.clear();
  await to.type("35");

  await (await s.find(`[data-testid=export-format][data-format=mp4-vp9] input`)).click();
  await choose(s, "[data-testid=export-size]", "180");
  await choose(s, "[data-testid=export-fps]", "24");
  const name = await s.find("[data-testid=export-name]");
  await name.clear();
  await name.type("Chapter two");
  await (await s.find("[data-testid=export-queue-add]")).click();
  await s.waitFor(
    "the range's export",
    async () => (await jobs()).some((j) => j.name === "Chapter two.mp4" && j.state === "done"),
    240000,
  );
  await app.screenshot("range-exported");
  const info = probe(path.join(exportsDir, "Chapter two.mp4"));
  const video = info.streams.find((x) => x.codec_type === "video");
  assert.equal(video.nb_read_frames, "480");
  assert.ok(Math.abs(Number(info.format.duration) - 20) < 0.1, `duration ${info.format.duration}`);
});
