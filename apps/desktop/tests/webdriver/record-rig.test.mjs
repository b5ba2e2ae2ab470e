// A recording made from the main window's Record panel inside the capture library's private
// session (a session bus, PipeWire, the stand-in screen cast portal, a camera node and a tone in
// the microphone): the screen, the window as the second screen and the camera, then the project
// the recording became, its clips, lanes and camera look, with ffprobe on what was written.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let rig;
let app;
let s;
let second;

// The session program prints its variables, then "ready"; it ends when its input closes.
async function startRig(args = []) {
  const binary = process.env.QM_RIG_SESSION;
  if (!binary) throw new Error("QM_RIG_SESSION names the capture session program");
  const child = spawn(binary, args, { stdio: ["pipe", "pipe", "inherit"] });
  const env = {};
  const lines = readline.createInterface({ input: child.stdout });
  for await (const line of lines) {
    if (line.startsWith("failed: ")) throw new Error(`the capture session: ${line}`);
    if (line === "ready") break;
    const at = line.indexOf("=");
    if (at > 0) env[line.slice(0, at)] = line.slice(at + 1);
  }
  return { child, env };
}

function probe(file) {
  const out = spawnSync(
    "ffprobe",
    ["-v", "error", "-show_entries", "stream=codec_type,width,height:format=duration", "-of", "json", file],
    { encoding: "utf8" },
  );
  assert.equal(out.status, 0, out.stderr);
  return JSON.parse(out.stdout);
}

before(async () => {
  rig = await startRig();
  app = await startProgram("record-rig", {
    env: rig.env,
    settings: { "recording.cameraShape": "rounded", "recording.cameraMirror": true },
  });
  s = app.session;
});

after(async () => {
  await app?.stop();
  rig?.child.stdin.end();
  await second?.app?.stop();
  second?.rig?.child.stdin.end();
});

// Records the whole display from the Record panel (Space skips the countdown) until the main
// recorder has two seconds, the window off the display meanwhile, then stops from the tray and
// waits for the recording's editor, the window back.
async function recordFromThePanel(a, camera, broll) {
  const d = a.session;
  await (await d.find("[data-testid=nav-record]")).click();
  await d.waitForElement("[data-testid=record-dialog]");
  await d.waitFor(
    "the sources",
    async () =>
      (await d.execute(`return document.querySelectorAll("[data-testid=record-source] option").length;`)) > 0,
  );
  if (broll) {
    await d.waitFor(
      "the second screen's choices",
      async () =>
        (await d.execute(`return document.querySelectorAll("[data-testid=record-broll] option").length;`)) >
        1,
    );
    await d.execute(
      `const pick = document.querySelector("[data-testid=record-broll]");
      pick.value = args[0]; pick.dispatchEvent(new Event("change", { bubbles: true }));`,
      broll,
    );
    assert.equal(
      await d.execute(`return document.querySelector("[data-testid=record-broll]").value;`),
      broll,
    );
  }
  if (camera) await (await d.find("[data-testid=record-camera]")).click();
  await a.screenshot("record-panel");
  const rect = await d.windowRect();
  const before = grabDisplay(a, "before", rect);
  assert.ok(before > 0.5, `the window shows on the display: ${before} of it drawn`);
  await (await d.find("[data-testid=record-start]")).click();
  await d.waitForElement("[data-testid=record-countdown]");
  await d.cmd("POST", "/actions", {
    actions: [
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: " " },
          { type: "keyUp", value: " " },
        ],
      },
    ],
  });
  await d.cmd("DELETE", "/actions");
  await d.waitForElement("[data-testid=record-clock]", 30000);
  await d.waitFor(
    "two recorded seconds",
    async () => ((await a.call("capture_status")).value?.elapsed_us ?? 0) >= 2_000_000,
    30000,
  );
  // The whole display records: the window has left it, its page still running.
  await d.waitFor(
    "the window off the display",
    async () => (await d.execute(`return document.visibilityState;`)) === "hidden",
    10000,
  );
  const recording = grabDisplay(a, "recording", rect);
  assert.ok(recording < 0.01, `nothing of the window is on the display: ${recording} of it drawn`);
  // Stopped from the tray, whose Stop reaches the page as the program sends it.
  await d.execute(
    `window.dispatchEvent(new CustomEvent("qm-event", { detail: { name: "capture:shortcut", payload: "stop" } }));`,
  );
  await d.waitFor(
    "the recording's editor",
    async () => (await d.execute(`return location.hash;`)).startsWith("#/editor"),
    60000,
  );
  await d.waitFor(
    "the window back on the display",
    async () => (await d.execute(`return document.visibilityState;`)) === "visible",
    10000,
  );
  await a.screenshot("record-stopped");
  const stopped = grabDisplay(a, "stopped", rect);
  assert.ok(stopped > 0.5, `the window is back on the display: ${stopped} of it drawn`);
}

// The whole virtual display as it shows now, grabbed from the X server by ffmpeg (saved as a
// PNG beside the screenshots), and the share of the window's rectangle on it that shows anything
// but the bare root window's black.
function grabDisplay(a, label, rect) {
  const file = path.join(a.out, `display-${label}.png`);
  const grab = spawnSync(
    "ffmpeg",
    ["-v", "error", "-y", "-f", "x11grab", "-i", process.env.DISPLAY, "-frames:v", "1", file],
    { encoding: "utf8" },
  );
  assert.equal(grab.status, 0, grab.stderr);
  const { width, height } = probe(file).streams[0];
  const raw = spawnSync("ffmpeg", ["-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], {
    maxBuffer: width * height * 3 + 1024,
  });
  assert.equal(raw.status, 0, String(raw.stderr));
  const px = raw.stdout;
  const x0 = Math.max(0, rect.x),
    y0 = Math.max(0, rect.y);
  const x1 = Math.min(width, rect.x + rect.width),
    y1 = Math.min(height, rect.y + rect.height);
  let drawn = 0,
    all = 0;
  for (let y = y0; y < y1; y += 2) {
    for (let x = x0; x < x1; x += 2) {
      const i = (y * width + x) * 3;
      if (px[i] !== 0 || px[i + 1] !== 0 || px[i + 2] !== 0) drawn += 1;
      all += 1;
    }
  }
  assert.ok(all > 0, `the window ${JSON.stringify(rect)} is off the ${width}x${height} display`);
  return drawn / all;
}

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 0.002, `${what}: ${a} is not ${b}`);

test("a recording with a second screen and the camera becomes a project laid out as it was recorded", async () => {
  await recordFromThePanel(app, true, "window:portal");
  await s.waitForElement("[data-testid=timeline]", 30000).catch(() => undefined);
  assert.equal((await s.findAll("[data-testid=record-warning]")).length, 0, "the camera was recorded");

  const project = (await app.call("project_get")).value;
  const clips = project.timeline.clips;
  const on = (track) => clips.filter((c) => c.track === track);
  const [screen] = on("screen");
  const [broll] = on("broll");
  const [camera] = on("camera");
  assert.ok(screen && broll && camera, JSON.stringify(clips.map((c) => c.track)));

  // Side by side in the 16:9 frame: both sources are 16:9, each 0.45 wide in its box.
  const box = (c) => [c.transform.x, c.transform.y, c.transform.width, c.transform.height];
  [
    [screen, [0.04, 0.275, 0.45, 0.45]],
    [broll, [0.51, 0.275, 0.45, 0.45]],
  ].forEach(([c, want]) => box(c).forEach((v, i) => near(v, want[i], `${c.track} ${i}`)));
  assert.equal(broll.label, "Second screen · Window");
  assert.equal(broll.start, screen.start);
  assert.ok(broll.duration <= screen.duration, `${broll.duration} > ${screen.duration}`);
  const lane = project.timeline.lanes.find((l) => l.name === "Second screen · Window");
  assert.ok(lane, JSON.stringify(project.timeline.lanes));

  // "rounded": a square in the lower right corner, 0.05 of the height from the edges, mirrored.
  const h = 0.28,
    w = 0.28 / (16 / 9),
    g = 0.05;
  box(camera).forEach((v, i) =>
    near(v, [(16 / 9 - (w * 16) / 9 - g) / (16 / 9), 1 - h - g, w, h][i], `camera ${i}`),
  );
  assert.equal(camera.transform.flip_h, true);
  assert.equal(camera.frame?.corner_radius, 40);

  // What was written, by ffprobe: the second screen at the portal's size, the camera's bars.
  const brollFile = project.media.find((m) => m.id === broll.media_id)?.path;
  const cameraFile = project.media.find((m) => m.id === camera.media_id)?.path;
  assert.ok(brollFile && path.basename(brollFile).startsWith("broll-"), String(brollFile));
  assert.equal(path.basename(cameraFile), "camera.mov");
  const second = probe(brollFile).streams.find((x) => x.codec_type === "video");
  assert.deepEqual([second.width, second.height], [320, 180]);
  const cam = probe(cameraFile);
  const camVideo = cam.streams.find((x) => x.codec_type === "video");
  assert.deepEqual([camVideo.width, camVideo.height], [160, 120]);
  assert.ok(Number(cam.format.duration) >= 1.5, cam.format.duration);
  // The preview draws the recording as it was laid out.
  await s.waitFor(
    "the first frame",
    async () =>
      s.execute(`
    const c = document.querySelector("[data-testid=player-canvas]");
    if (!c || c.width === 0) return false;
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) return true;
    return false;`),
    120000,
  );
  // The lanes listed as they are drawn: the camera in front of the second screen, that in front
  // of the first; the sound lanes below.
  assert.deepEqual(
    await s.execute(
      `return [...document.querySelectorAll("[data-testid=lane]")].map((l) => l.dataset.track);`,
    ),
    ["camera", "broll", "screen", "microphone", "interaction_sounds"],
  );
  await app.screenshot("record-opened-editor");
});

test("a camera that isn't there leaves the recording without it, and the editor says so", async () => {
  // The first program and its session end first: one recording session at a time.
  await app.stop();
  app = null;
  rig.child.stdin.end();
  rig = null;
  const rigWithout = await startRig(["no-camera"]);
  second = { rig: rigWithout };
  second.app = await startProgram("record-rig-no-camera", { env: rigWithout.env });
  await recordFromThePanel(second.app, true, null);
  const d = second.app.session;
  await d.waitForElement("[data-testid=record-warning]", 30000);
  assert.equal(
    await d.execute(`return document.querySelector("[data-testid=record-warning] span").textContent;`),
    "The camera wasn't recorded: no camera is connected",
  );
  const project = (await second.app.call("project_get")).value;
  assert.deepEqual(
    project.timeline.clips.filter((c) => c.track === "camera"),
    [],
  );
  assert.equal(project.timeline.clips.filter((c) => c.track === "screen").length, 1);
  await second.app.screenshot("record-camera-warning");
  await (await d.find("[data-testid=record-warning] button")).click();
  assert.equal((await d.findAll("[data-testid=record-warning]")).length, 0);
});
