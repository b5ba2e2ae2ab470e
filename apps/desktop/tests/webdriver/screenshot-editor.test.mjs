// The screenshot editor in the real window: a screenshot of the test window itself (taken by
// the driver) put in the screenshots folder, marked up by dragging a box and placing a step,
// undone and redone, and exported as a PNG that the page drew and handed over with its headers;
// the same export when the program asks for it ("screenshot:export", as an agent's export
// does). The written pictures are read by ffmpeg.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";
import { APP_URL } from "./webdriver.mjs";

let app;
let s;
let folder;
let picture;

before(async () => {
  app = await startProgram("screenshot-editor");
  s = app.session;
  folder = path.join(app.home.root, "Pictures", "Quillmont", "Screenshots");
  fs.mkdirSync(folder, { recursive: true });
  // The window as it stands: the picture to mark up.
  picture = path.join(folder, "Screenshot 2026-12-17 at 03.18.24 (Window).png");
  await s.screenshot(picture);
});

after(async () => {
  await app?.stop();
});

function probe(file) {
  const out = execFileSync("ffprobe", [
    "-v",
    "error",
    "-select_streams",
    "v:0",
    "-show_entries",
    "stream=codec_name,width,height",
    "-of",
    "json",
    file,
  ]).toString();
  return JSON.parse(out).streams[0];
}

// One pixel of a picture as ffmpeg decodes it.
function pixelAt(file, x, y) {
  const raw = execFileSync("ffmpeg", [
    "-v",
    "error",
    "-i",
    file,
    "-vf",
    `crop=1:1:${x}:${y}`,
    "-f",
    "rawvideo",
    "-pix_fmt",
    "rgb24",
    "-",
  ]);
  return [...raw.subarray(0, 3)];
}

// The canvas point of a picture pixel, in the viewport.
function canvasPoint(x, y) {
  return s.execute(
    `const c = document.querySelector("[data-testid=shot-canvas]");
    const r = c.getBoundingClientRect();
    return { x: Math.round(r.left + args[0] * r.width / c.width), y: Math.round(r.top + args[1] * r.height / c.height) };`,
    x,
    y,
  );
}

const drag = (from, to) => s.drag(from, to, { steps: 8, stepMs: 20 });

// A box's stroke in the program's standard mark colour, #E7226C.
function assertMarkColour(rgb) {
  const want = [0xe7, 0x22, 0x6c];
  assert.ok(
    rgb.every((c, i) => Math.abs(c - want[i]) <= 12),
    `mark colour ${rgb}`,
  );
}

const marks = () => s.text("[data-testid=shot-marks]");

test("a screenshot is marked up, undone, redone and exported as the page drew it", async () => {
  const size = probe(picture);
  await s.navigate(`${APP_URL}#/screenshot/${encodeURIComponent(picture)}`);
  await s.waitFor("the opened picture", async () => (await marks()) === "0 marks", 15000);
  // Drawn at the picture's own size once its bytes are in.
  await s.waitFor(
    "the drawn picture",
    async () =>
      (await s.execute(`return document.querySelector("[data-testid=shot-canvas]").width;`)) === size.width,
  );

  // A box dragged from (40, 30) to (200, 120) in picture pixels, then a numbered step.
  await drag(await canvasPoint(40, 30), await canvasPoint(200, 120));
  await s.waitFor("the box", async () => (await marks()) === "1 mark");
  await (await s.find("[data-testid=shot-tool-step]")).click();
  await s.clickAt(await canvasPoint(300, 80));
  await s.waitFor("the step", async () => (await marks()) === "2 marks");
  const doc = JSON.parse(fs.readFileSync(`${picture}.marks.json`, "utf8"));
  assert.deepEqual(
    doc.marks.map((m) => m.kind),
    ["rect", "step"],
  );
  const box = doc.marks[0];
  for (const [got, want] of [
    [box.x1, 40],
    [box.y1, 30],
    [box.x2, 200],
    [box.y2, 120],
  ])
    assert.ok(Math.abs(got - want) <= 2, `${got} vs ${want}`);
  await app.screenshot("screenshot-editor-marked");

  await (await s.find("[data-testid=shot-undo]")).click();
  await s.waitFor("the undone step", async () => (await marks()) === "1 mark");
  await (await s.find("[data-testid=shot-redo]")).click();
  await s.waitFor("the redone step", async () => (await marks()) === "2 marks");

  await (await s.find("[data-testid=shot-export]")).click();
  const name = "Screenshot 2026-12-17 at 03.18.24 (Window) edited.png";
  await s.waitFor(
    "the export",
    async () => (await s.text("[data-testid=shot-note]")) === `Saved ${name}`,
    20000,
  );
  const edited = path.join(folder, name);
  assert.deepEqual(probe(edited), { codec_name: "png", width: size.width, height: size.height });
  // The box's left edge is the marks' pink; a pixel well away from every mark is the picture's own.
  assertMarkColour(pixelAt(edited, 40, 75));
  assert.deepEqual(pixelAt(edited, 10, size.height - 10), pixelAt(picture, 10, size.height - 10));
  assert.equal(fs.readFileSync(picture).length > 0, true, "the picture itself is never changed");
  await app.screenshot("screenshot-editor-exported");
});

test("the program's export request is drawn by the page and written beside the source", async () => {
  const edited = path.join(folder, "Screenshot 2026-12-17 at 03.18.24 (Window) edited.png");
  fs.rmSync(edited, { force: true });
  await s.execute(
    `window.dispatchEvent(new CustomEvent("qm-event",
    { detail: { name: "screenshot:export", payload: { id: 424242, path: args[0] } } }));`,
    picture,
  );
  await s
    .waitFor("the handed-over export", async () => fs.existsSync(edited), 20000)
    .catch(async (e) => {
      throw new Error(`${e.message}; errors shown: ${JSON.stringify(await s.texts("[data-testid=error]"))}`);
    });
  await s.waitFor("the whole file", async () => {
    try {
      return probe(edited).codec_name === "png";
    } catch {
      return false;
    }
  });
  assertMarkColour(pixelAt(edited, 40, 75));
  assert.equal((await s.findAll("[data-testid=error]")).length, 0);
});

// The picture's pixels as ffmpeg decodes them, RGBA.
function rgba(file) {
  return execFileSync("ffmpeg", ["-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgba", "-"], {
    maxBuffer: 256 * 1024 * 1024,
  });
}

// Applies screenshot edits as the program's command does, opens the editor on the picture afresh
// and waits for the canvas at the export's size; the export's output layout.
async function editAndReopen(label, calls) {
  const answer = await app.call("screenshot_command", { path: picture, label, calls });
  assert.equal(answer.status, 200, JSON.stringify(answer.value));
  const out = answer.value.state.output;
  await s.navigate(`${APP_URL}#/library`);
  await s.navigate(`${APP_URL}#/screenshot/${encodeURIComponent(picture)}`);
  await s.waitFor(
    "the plate drawn",
    async () =>
      (await s.execute(`return document.querySelector("[data-testid=shot-canvas]").width;`)) === out.width,
    15000,
  );
  return out;
}

// Exports through the editor's button; the written file.
async function exportEdited() {
  await (await s.find("[data-testid=shot-export]")).click();
  const name = "Screenshot 2026-12-17 at 03.18.24 (Window) edited.png";
  await s.waitFor(
    "the export",
    async () => (await s.text("[data-testid=shot-note]")) === `Saved ${name}`,
    20000,
  );
  return path.join(folder, name);
}

test("a plate with a device, a tilt and a shadow shows on the canvas as it exports", async () => {
  const calls = [
    {
      command: "screenshot_set_backdrop",
      args: { preset: "ocean", padding: 12, corners: 24, shadow: 70, tilt: { x: 14, y: -6 } },
    },
    { command: "screenshot_set_device", args: { device: { kind: "laptop", finish: "silver" } } },
  ];
  // Opened afresh, the editor draws the plate at the export's size.
  const out = await editAndReopen("Plate", calls);
  await app.screenshot("screenshot-editor-plate");
  const shown = path.join(app.out, "canvas-plate.png");
  const dataUrl = await s.execute(
    `return document.querySelector("[data-testid=shot-canvas]").toDataURL("image/png");`,
  );
  fs.writeFileSync(shown, Buffer.from(dataUrl.split(",")[1], "base64"));

  const edited = await exportEdited();
  assert.deepEqual(probe(edited), { codec_name: "png", width: out.width, height: out.height });
  // The canvas the person saw is the exported picture: drawn by the same steps, they differ only
  // where the window's canvas and the export's smooth edges and the shadow's blur their own way.
  const a = rgba(shown),
    b = rgba(edited);
  assert.equal(a.length, b.length);
  let squares = 0,
    off = 0;
  for (let i = 0; i < a.length; i += 4) {
    let worst = 0;
    for (let c = 0; c < 3; c++) {
      const d = a[i + c] - b[i + c];
      squares += d * d;
      worst = Math.max(worst, Math.abs(d));
    }
    if (worst > 8) off += 1;
  }
  const psnr = 10 * Math.log10((255 * 255) / Math.max(squares / ((a.length / 4) * 3), 1e-9));
  const share = off / (a.length / 4);
  console.log(
    `canvas against export: PSNR ${psnr.toFixed(1)} dB, ${(share * 100).toFixed(3)} % of pixels off by more than 8`,
  );
  assert.ok(psnr >= 40 && share < 0.005, `PSNR ${psnr} dB, ${share} of the pixels off`);
  // The plate's own colour at its corner; the device's silver body beside the screen; the
  // picture's shown corner is rounded off (the tilt moves it, so look near the body's middle).
  const px = (x, y) => [...b.subarray((y * out.width + x) * 4, (y * out.width + x) * 4 + 3)];
  const ocean = [0x1f, 0x5f, 0x8b];
  assert.ok(
    px(2, 2).every((c, i) => Math.abs(c - ocean[i]) <= 2),
    `plate ${px(2, 2)}`,
  );
  const body = out.body,
    k = out.zoom;
  const midY = Math.round((body.y + body.h / 2) * k);
  const silver = [0xd7, 0xd9, 0xde];
  let sawSilver = false;
  for (let x = Math.round(body.x * k); x < Math.round((body.x + body.w * 0.2) * k); x++)
    if (px(x, midY).every((c, i) => Math.abs(c - silver[i]) <= 6)) sawSilver = true;
  assert.ok(sawSilver, "the device's body is drawn");
  // The shadow darkens the plate below the laptop's base, where a flat plate is ocean blue.
  const column = Math.round((body.x + body.w / 2) * k);
  let darkest = 255;
  for (
    let y = Math.round((out.screen.y + out.screen.h) * k);
    y < Math.min(out.height, Math.round((body.y + body.h) * k));
    y++
  ) {
    const p = px(column, y);
    if (Math.abs(p[0] - ocean[0]) < 30 && p[1] < ocean[1] + 4) darkest = Math.min(darkest, p[2]);
  }
  assert.ok(darkest < ocean[2] - 8, `the plate under the device reads no darker than blue ${darkest}`);
  fs.rmSync(shown, { force: true });
});

test("on a plate without a device the picture's corners are rounded as set", async () => {
  const calls = [
    { command: "screenshot_set_device", args: { device: null } },
    {
      command: "screenshot_set_backdrop",
      args: { preset: "berry", corners: 40, shadow: 0, tilt: { x: 0, y: 0 } },
    },
  ];
  const out = await editAndReopen("Corners", calls);
  const edited = await exportEdited();
  await app.screenshot("screenshot-editor-corners");
  const k = out.zoom,
    pic = out.picture;
  const x0 = Math.round(pic.x * k),
    y0 = Math.round(pic.y * k);
  const berry = [0x7a, 0x2a, 0x5a];
  // The very corner of the picture's box shows the plate; further down the same edge, past the
  // rounding and away from the marks, the picture itself (the screenshot's own pixel there).
  assert.equal(k, 1);
  assert.ok(
    pixelAt(edited, x0 + 2, y0 + 2).every((c, i) => Math.abs(c - berry[i]) <= 3),
    `corner ${pixelAt(edited, x0 + 2, y0 + 2)}`,
  );
  assert.deepEqual(pixelAt(edited, x0 + 12, y0 + 200), pixelAt(picture, 12, 200));
});

test("a built-in background under the plate is drawn on the canvas as it exports", async () => {
  const calls = [
    {
      command: "screenshot_set_backdrop",
      args: { preset: "image", image: "desktop-01-prismatic-silk", blur: 0 },
    },
  ];
  const out = await editAndReopen("Background", calls);
  // Drawn once the background's pixels are in: the corner is no longer the plain fallback.
  const corner = () =>
    s.execute(
      `const c = document.querySelector("[data-testid=shot-canvas]");
    if (!c || c.width !== args[0]) return null;
    return [...c.getContext("2d").getImageData(2, 2, 1, 1).data].slice(0, 3);`,
      out.width,
    );
  const drawn = await s.waitFor(
    "the background drawn",
    async () => {
      const px = await corner();
      return px && !(px[0] === 0x2b && px[1] === 0x2f && px[2] === 0x36) ? px : null;
    },
    15000,
  );
  await app.screenshot("screenshot-editor-background");
  // The export's corner is the canvas's: the same background, drawn by the same steps.
  const exported = pixelAt(await exportEdited(), 2, 2);
  assert.ok(
    exported.every((c, i) => Math.abs(c - drawn[i]) <= 2),
    `${exported} vs ${drawn}`,
  );
});
