// One run of the real program under WebKitWebDriver, in a home folder of its own, with its
// page open at the projects library.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { APP_URL, Driver, outputDir, scratchHome, writeSettings } from "./webdriver.mjs";

// `testKeys`: drive the program built for the tests (test_program.cpp), which trusts the
// tests' release and catalogue keys and serves the host names of QM_TEST_SERVED_NAMES.
// `ready`: what the page shows once it has started (the library, unless the test expects else).
// `exports`: the program's exports go to a folder of the run's own outside its home (`exports` of
// the answer), taken away when the program stops.
export async function startProgram(
  name,
  {
    settings = {},
    env = {},
    beforeStart = null,
    testKeys = false,
    ready = "[data-testid=library]",
    exports = false,
  } = {},
) {
  const variable = testKeys ? "QM_TEST_PROGRAM" : "QM_PROGRAM";
  const binary = process.env[variable];
  if (!binary) throw new Error(`${variable} names the quillmont program to drive`);
  const home = scratchHome(name);
  Object.assign(home.env, env);
  if (beforeStart) beforeStart(home);
  const projects = path.join(home.root, "Projects");
  fs.mkdirSync(projects, { recursive: true });
  // Settings may be made from the home, for paths inside it.
  const chosen = typeof settings === "function" ? settings(home) : settings;
  const exportsFolder = exports ? path.join("/tmp", `qm-${name}-exports-${process.pid}`, "Exports") : null;
  const dropExports = () =>
    exportsFolder && fs.rmSync(path.dirname(exportsFolder), { recursive: true, force: true });
  const settingsFile = writeSettings(home, {
    "general.projectsFolder": projects,
    ...(exportsFolder ? { "export.folder": exportsFolder } : {}),
    ...chosen,
  });
  const out = outputDir(name);
  const driver = await Driver.start({ env: home.env, log: path.join(out, "driver.log") });
  let session;
  try {
    session = await driver.session(binary, ["--automation"]);
    await session.cmd("POST", "/timeouts", { script: 60000 });
    await session.navigate(`${APP_URL}#/library`);
    await session.waitForElement(ready, 15000);
  } catch (e) {
    await session?.close();
    await driver.stop();
    dropExports();
    throw e;
  }
  let shot = 0;
  const call = (command, args = {}) =>
    session.execute(
      `const r = await fetch("ipc://localhost/" + args[0], { method: "POST",
         headers: { "Content-Type": "application/json" }, body: JSON.stringify(args[1]) });
       return { status: r.status, value: JSON.parse((await r.text()) || "null") };`,
      command,
      args,
    );
  return {
    home,
    projects,
    exports: exportsFolder,
    settingsFile,
    out,
    driver,
    session,
    // Screenshots are numbered in the order taken, so the folder reads as the story of the run.
    async screenshot(label) {
      shot += 1;
      return session.screenshot(path.join(out, `${String(shot).padStart(2, "0")}-${label}.png`));
    },
    call,
    // One edit as another client of the program makes it, a refused one failing the test: its
    // answer's value.
    async edit(command, args) {
      const r = await call("command_execute", { call: { command, args } });
      assert.equal(r.status, 200, `${command}: ${JSON.stringify(r.value)}`);
      return r.value;
    },
    async stop() {
      await session.close();
      await driver.stop();
      dropExports();
      if (!process.env.QM_KEEP_HOME) fs.rmSync(home.root, { recursive: true, force: true });
    },
  };
}

// A project made the way a person makes one: New project in the library, its title typed, and
// the editor open on it.
export async function newProject(session, title) {
  await session.execute(`location.hash = "#/library";`);
  await (await session.waitForElement("[data-testid=new-project]")).click();
  await (await session.waitForElement("[data-testid=new-project-title]")).type(title);
  await (await session.find("[data-testid=create-project]")).click();
  await session.waitFor(
    `the editor on ${title}`,
    async () => (await session.text("[data-testid=project-title]")) === title,
  );
}

// The page's own copy of the project.
export function mirror(session) {
  return session.execute("return window.quillmontPage.mirror();");
}

// A file imported through the page and placed from the start of the timeline on `track` as a
// person's drop places it: null once placed, else why not.
export function placeFile(session, file, track, duration) {
  return session.execute(
    `const before = window.quillmontPage.mirror().media.length;
     const failed = await window.quillmontPage.media.importPaths([args[0]]);
     if (failed !== null) return failed;
     const media = window.quillmontPage.mirror().media[before];
     const r = await window.quillmontPage.edit("command_execute", { call: { command: "clip_add_from_media",
       args: { media_id: media.id, start: 0, track: args[1], duration: args[2] } }, merge: null });
     return r ? null : "refused";`,
    file,
    track,
    duration,
  );
}

export function packagesIn(folder) {
  return fs
    .readdirSync(folder)
    .filter((n) => n.endsWith(".quillmont"))
    .sort();
}

// The mean colour of an 8 x 8 patch of the player's canvas at a share of its width and height;
// null before its first frame.
export function playerPatch(session, fx, fy) {
  return session.execute(
    `
    const c = document.querySelector("[data-testid=player-canvas]");
    if (!c || c.width === 0) return null;
    const x = Math.round(c.width * args[0]) - 4, y = Math.round(c.height * args[1]) - 4;
    const d = c.getContext("2d").getImageData(x, y, 8, 8).data;
    const sum = [0, 0, 0];
    for (let i = 0; i < d.length; i += 4) { sum[0] += d[i]; sum[1] += d[i + 1]; sum[2] += d[i + 2]; }
    return sum.map((v) => Math.round(v / (d.length / 4)));`,
    fx,
    fy,
  );
}

// What ffprobe reads in a file: its streams (frames counted) and its format, as JSON.
export function probe(file) {
  return JSON.parse(
    execFileSync("ffprobe", [
      "-v",
      "error",
      "-count_frames",
      "-show_streams",
      "-show_format",
      "-of",
      "json",
      file,
    ]).toString(),
  );
}

// The timeline's play area as the page's mirror of the project holds it, null when none.
export function playArea(session) {
  return session.execute("return window.quillmontPage.mirror().timeline.play_area ?? null;");
}

// The person clicks the ruler at `from` and presses I, at `to` and presses O; once the project's
// play area is those two marks and the ruler shows it, the marks (where the clicks put the
// playhead) are returned.
export async function markOnRuler(session, from, to) {
  const marks = [];
  for (const [us, key] of [
    [from, "i"],
    [to, "o"],
  ]) {
    const point = await session.execute(
      `const c = document.querySelector("[data-testid=timeline-canvas]").getBoundingClientRect();
      const p = window.quillmontPage.timeline.timePoint(args[0], 0);
      return { x: p.x, y: Math.round(c.top + 8) };`,
      us,
    );
    await session.clickAt(point);
    await session.chord([], key);
    marks.push(await session.execute("return window.quillmontPage.timeline.playhead();"));
  }
  await session.waitFor("the play area", async () => (await playArea(session))?.end === marks[1]);
  const area = await playArea(session);
  if (area.start !== marks[0]) throw new Error(`play area ${JSON.stringify(area)} for the marks ${marks}`);
  const band = await session.execute(`const b = document.querySelector("[data-testid=timeline-play-area]");
    return b && [Number(b.dataset.start), Number(b.dataset.end)];`);
  if (band?.[0] !== marks[0] || band?.[1] !== marks[1])
    throw new Error(`the ruler shows ${JSON.stringify(band)} for the marks ${marks}`);
  return marks;
}

// A select of the page set as a person picks one of its entries.
export function choose(session, css, value) {
  return session.execute(
    `const el = document.querySelector(args[0]); el.value = args[1];
    el.dispatchEvent(new Event("change", { bubbles: true }));`,
    css,
    value,
  );
}

// One frame of a video file at `seconds`, as ffmpeg decodes it: its size and RGB bytes, and the
// mean colour of a patch of it at a share of its width and height.
export function frameOf(file, seconds) {
  const video = probe(file).streams.find((x) => x.codec_type === "video");
  const [width, height] = [video.width, video.height];
  const rgb = execFileSync(
    "ffmpeg",
    ["-nostdin", "-loglevel", "error", "-ss", String(seconds), "-i", file, "-frames:v", "1"].concat([
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgb24",
      "-",
    ]),
    { maxBuffer: 64 * 1024 * 1024 },
  );
  const patch = (fx, fy, half = 2) => {
    const cx = Math.round(width * fx),
      cy = Math.round(height * fy);
    const sum = [0, 0, 0];
    let n = 0;
    for (let y = Math.max(0, cy - half); y < Math.min(height, cy + half); y++)
      for (let x = Math.max(0, cx - half); x < Math.min(width, cx + half); x++) {
        const i = (y * width + x) * 3;
        sum[0] += rgb[i];
        sum[1] += rgb[i + 1];
        sum[2] += rgb[i + 2];
        n++;
      }
    return sum.map((v) => Math.round(v / Math.max(n, 1)));
  };
  return { width, height, rgb, patch };
}

// Near in every channel.
export function near(colour, expected, tolerance = 40) {
  return Boolean(colour) && colour.every((v, i) => Math.abs(v - expected[i]) <= tolerance);
}
