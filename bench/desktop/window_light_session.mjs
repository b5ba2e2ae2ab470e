// A person's light session in the real window, for window_memory.sh: New project from the
// library, one footage file (a 6 s 1920x1080 H.264 video with sound) put on the timeline, one
// title from Add text, one export from the export dialog at its defaults (MP4, 1080p, 30 fps,
// standard), and a few seconds at rest before the window closes.
// QM_MEMORY_EFFECTS=1 splits the footage in two, the second half dissolving in from the first
// under the Halation effect ("dissolve" or "halation": one of them), so the export's pace can
// be read with and without them.
// It checks only that each step happened: the memory is the script's to measure. The export's
// wall time and the program's processor time over it are printed as "[light session] ..." lines.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { newProject } from "../../apps/desktop/tests/webdriver/program.mjs";
import { cpuMs } from "../mcp/server.mjs";
import { ffmpeg, repo, us, windowBench } from "./window_bench.mjs";

const seconds = 6;
const effects = process.env.QM_MEMORY_EFFECTS ?? "0";
const withDissolve = effects === "1" || effects === "dissolve";
const withHalation = effects === "1" || effects === "halation";
const withEffects = withDissolve || withHalation;
const effectsText = [withDissolve && "dissolve", withHalation && "Halation"].filter(Boolean).join(" and ");

let app;
let s;
let exportsDir;
const { edit, project } = windowBench("memory-light", (started) => {
  app = started;
  s = started.session;
  exportsDir = started.exports;
});

// The program the driver started, found through /proc by the mark window_memory.sh puts in
// its environment (WebKit's processes under it inherit the mark, but not the program's name).
function programPid() {
  const mark = `QM_MEMORY_RUN=${process.env.QM_MEMORY_RUN_MARK}`;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (path.basename(fs.readlinkSync(`/proc/${entry}/exe`)) !== "quillmont") continue;
      if (fs.readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(mark))
        return Number(entry);
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

test("a new project with one footage file and a title", async () => {
  const dir = path.join(app.home.root, "footage");
  fs.mkdirSync(dir, { recursive: true });
  const video = path.join(dir, "walk.mp4");
  ffmpeg(
    ...["-f", "lavfi", "-i", `testsrc2=s=1920x1080:r=30:d=${seconds}`],
    ...["-f", "lavfi", "-i", `sine=f=440:d=${seconds}`],
    ...["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", video],
  );
  await newProject(s, "Light");
  assert.equal((await app.call("media_import_files", { paths: [video] })).status, 200);
  const media = (await project()).media.find((m) => m.path.endsWith("walk.mp4"));
  await edit("clip_add_from_media", { media_id: media.id, track: "screen", start: 0 });
  if (withEffects) {
    const footage = (await project()).timeline.clips.find((c) => c.media_id === media.id);
    await edit("clip_split", { clip_id: footage.id, at: us(seconds / 2) });
    const halves = (await project()).timeline.clips.filter((c) => c.media_id === media.id);
    const later = halves.find((c) => c.start === us(seconds / 2));
    if (withDissolve) await edit("clip_set_transition", { clip_id: later.id, kind: "dissolve" });
    if (withHalation) {
      const effect = JSON.parse(
        fs.readFileSync(path.join(repo, "libs/qm-core/catalog/data/effects/halation.qmeffect"), "utf8"),
      );
      await edit("clip_effect_add", { effect });
      await edit("clip_effect_apply", { clip_ids: [later.id], effect: effect.id });
    }
  }
  await (await s.find("[data-testid=add-text]")).click();
  await s.waitFor("the title clip", async () =>
    s.execute(
      "return JSON.stringify(window.quillmontPage.mirror()?.timeline?.clips ?? []).includes('\"Title\"');",
    ),
  );
  await app.screenshot("light-made");
});

test("one export from the dialog at its defaults, then the window at rest", async () => {
  const pid = programPid();
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  const cpu0 = pid ? cpuMs(pid) / 1000 : NaN;
  const t0 = performance.now();
  await (await s.find("[data-testid=export-queue-add]")).click();
  // The file appears at its path only once it is finished. The queue's progress bar is read as
  // it goes, for the time the export passed its middle (where the effects begin, when asked).
  const done = () => fs.existsSync(exportsDir) && fs.readdirSync(exportsDir).some((n) => n.endsWith(".mp4"));
  let middle = null;
  let cpuMiddle = NaN;
  const deadline = performance.now() + 900000;
  while (!done()) {
    assert.ok(performance.now() < deadline, "the export took more than 15 minutes");
    const progress = await s.execute(
      `const b = document.querySelector("[data-testid=export-job] [role=progressbar]");
       return b ? Number(b.getAttribute("aria-valuenow")) : null;`,
    );
    if (middle === null && progress !== null && progress >= 50) {
      middle = performance.now();
      cpuMiddle = pid ? cpuMs(pid) / 1000 : NaN;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  const end = performance.now();
  const wall = (end - t0) / 1000;
  const cpu = pid ? cpuMs(pid) / 1000 - cpu0 : NaN;
  const frames = seconds * 30;
  const halves =
    middle === null
      ? ""
      : `; first half ${(frames / 2 / ((middle - t0) / 1000)).toFixed(1)} frames/s ` +
        `(${(cpuMiddle - cpu0).toFixed(2)} s processor), ` +
        `second half ${(frames / 2 / ((end - middle) / 1000)).toFixed(1)} frames/s ` +
        `(${(cpu0 + cpu - cpuMiddle).toFixed(2)} s processor)`;
  console.log(
    `[light session] export${withEffects ? ` (second half: ${effectsText})` : ""}: ${frames} frames in ` +
      `${wall.toFixed(2)} s wall (${(frames / wall).toFixed(1)} frames/s${halves}), ` +
      `${cpu.toFixed(2)} s processor in the program`,
  );
  await app.screenshot("light-exported");
  // At rest after the export, as a person looks at the finished job.
  await new Promise((r) => setTimeout(r, 5000));
});
