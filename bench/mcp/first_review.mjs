// The first design_review of a fresh tool server, as an agent meets it: a new process, the
// handshake, tools/list, project_open of a saved 20 s promo (made once, through tool calls, like
// `BM_DesignReviewPromo`'s), then design_review. Each round prints the review's own wall time,
// the time from the process's start to the review's answer, and the server's processor time,
// with an empty cache folder (a new one each round: our caches and the GPU driver's, which starts
// from the shaders the build compiled), with the driver's cache pointed at an empty folder of its
// own as well ("unseeded": nothing compiled is found), and with one a first process filled.
//
//   node bench/mcp/first_review.mjs <quillmont-mcp> <folder holding node_modules with the SDK>
//
// QM_BENCH_ROUNDS (5) sets the rounds per case; QM_BENCH_CASES ("empty,unseeded,kept") the cases;
// QM_BENCH_TURN_MS (0) a pause before the call, as long as an agent's turn after project_open.
// `QM_BENCH_FIRST_CALL=render_frame` times the first render_frame at 640 wide in place of the
// review.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";

import { benchArgs, cpuMs, startServer, tempFolder } from "./server.mjs";

const { binary, sdkDir } = benchArgs("first_review.mjs");
const ROUNDS = Number(process.env.QM_BENCH_ROUNDS ?? 5);
const CASES = (process.env.QM_BENCH_CASES ?? "empty,unseeded,kept").split(",");
const FIRST_CALL = process.env.QM_BENCH_FIRST_CALL ?? "design_review";
const TURN_MS = Number(process.env.QM_BENCH_TURN_MS ?? 0);
const root = tempFolder("qm-first-review-");
const us = (seconds) => Math.round(seconds * 1_000_000);

// One library for every process (the promo's media and file), each process in a new home.
const library = join(root, "library");
const media = library;
mkdirSync(media, { recursive: true });
const footage = join(media, "footage.mp4");
const music = join(media, "music.m4a");
execFileSync("ffmpeg", [
  "-v",
  "error",
  "-y",
  "-f",
  "lavfi",
  "-i",
  "testsrc2=s=1280x720:r=30:d=8",
  "-c:v",
  "libx264",
  "-preset",
  "veryfast",
  "-pix_fmt",
  "yuv420p",
  footage,
]);
execFileSync("ffmpeg", [
  "-v",
  "error",
  "-y",
  "-f",
  "lavfi",
  "-i",
  "aevalsrc=0.3*sin(2*PI*220*t)*exp(-8*mod(t\\,0.5)):s=48000:d=20",
  "-c:a",
  "aac",
  "-b:a",
  "128k",
  music,
]);

// The promo, made once in a home of its own; every round opens the saved file.
async function makePromo() {
  const home = join(root, "maker");
  const { client, call } = await startServer({
    binary,
    sdkDir,
    home,
    env: { QM_MCP_LIBRARY: library },
    name: "qm-first-review-maker",
  });
  const answer = async (tool, args) => JSON.parse((await call(tool, args)).content[0].text);
  const made = await answer("project_new", { title: "Tasklight promo" });
  await call("recipe_add", { recipe: "aurora", start: 0, duration: us(20) });
  await call("recipe_add", {
    recipe: "kicker_headline",
    start: 0,
    duration: us(3),
    text: "Tasklight",
    subtitle: "PLAN LESS. SHIP MORE.",
  });
  const added = await answer("media_add", { path: footage, start: us(3), duration: us(8) });
  const clip = added.added_clip_ids ? added.added_clip_ids[0] : added.clip_id;
  await call("preset_apply", {
    preset_id: "animate.entrance.slide_up",
    target: clip,
    start: us(3),
    duration: us(8),
  });
  await call("clip_add_emoji", {
    emoji: "rocket",
    look: "color",
    start: us(4),
    duration: us(4),
    rect: { x: 0.78, y: 0.08, width: 0.14, height: 0.25 },
  });
  await call("caption_add", { text: "Plan less, ship more", start: us(4), duration: us(3) });
  await call("caption_add", { text: "Your week, in one list", start: us(7), duration: us(4) });
  await call("recipe_add", {
    recipe: "checklist",
    start: us(11),
    duration: us(4),
    words: ["Plan the week", "Share with the team", "Ship on Friday"],
  });
  await call("recipe_add", {
    recipe: "logo_reveal",
    start: us(15),
    duration: us(2),
    text: "TASKLIGHT",
    subtitle: "Out now",
  });
  await call("preset_apply", {
    preset_id: "graphic.cta.download_button",
    start: us(17),
    duration: us(3),
    values: { heading: "Tasklight", subheading: "Plan less, ship more", button: "Get it free" },
  });
  await call("music_add", { path: music, duration: us(20) });
  await call("project_save", {});
  await client.close();
  return made.path;
}

async function round(promo, cacheDir, seeded = true) {
  const home = mkdtempSync(join(root, "run-"));
  const driver = seeded ? {} : { MESA_SHADER_CACHE_DIR: join(cacheDir, "driver") };
  if (!seeded) mkdirSync(driver.MESA_SHADER_CACHE_DIR, { recursive: true });
  const begun = performance.now();
  const { client, call, pid } = await startServer({
    binary,
    sdkDir,
    home,
    env: { XDG_CACHE_HOME: cacheDir, QM_MCP_LIBRARY: library, ...driver },
    name: "qm-first-review-bench",
  });
  await client.listTools();
  await call("project_open", { path: promo });
  if (TURN_MS > 0) await new Promise((done) => setTimeout(done, TURN_MS));
  const cpuBefore = cpuMs(pid);
  const start = performance.now();
  if (FIRST_CALL === "render_frame") await call("render_frame", { time: 1, width: 640 });
  else await call("design_review", { remember: false });
  const end = performance.now();
  const row = { call: end - start, whole: end - begun, cpu: cpuMs(pid) - cpuBefore, total: cpuMs(pid) };
  await client.close();
  rmSync(home, { recursive: true, force: true });
  return row;
}

const promo = await makePromo();
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
for (const which of CASES) {
  const kept = join(root, "cache-kept");
  if (which === "kept") await round(promo, kept); // fills the cache
  const rows = [];
  for (let i = 0; i < ROUNDS; ++i) {
    const cache = which === "kept" ? kept : join(root, `cache-${which}-${i}`);
    rows.push(await round(promo, cache, which !== "unseeded"));
  }
  const show = (key) =>
    `${median(rows.map((r) => r[key])).toFixed(0)} ms (${rows.map((r) => r[key].toFixed(0)).join(", ")})`;
  const turn = TURN_MS > 0 ? `, ${TURN_MS} ms after project_open` : "";
  console.log(
    `${FIRST_CALL}, ${which} cache${turn}, median of ${ROUNDS}: the call ${show("call")}; ` +
      `from the process's start ${show("whole")}; the call's processor time ${show("cpu")}; ` +
      `the process's processor time at its answer ${show("total")}`,
  );
}
