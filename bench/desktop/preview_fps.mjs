// The window's preview playing at 640x360: the player's own counter (the "editor.previewStats"
// line under the picture: frames the stream published a second while playing, and its drawing
// time a frame) beside the project's frame rate, and the frames the page itself drew meanwhile.
// Two projects: the sample project (three pictures with zooms and captions under a title) and
// one of plain titles. Each plays ten seconds twice from its start (the first play in a fresh
// home also builds the GPU driver's shader variants), so the counter's window holds only
// playing frames.
// Run it on a plain -O2 build, under the same virtual X server as the window tests:
//   QM_PROGRAM=build/apps/desktop/quillmont QM_WEBDRIVER=$(command -v WebKitWebDriver) \
//     scripts/with-xvfb.sh node bench/desktop/preview_fps.mjs
import { startProgram } from "../../apps/desktop/tests/webdriver/program.mjs";

const PLAY_SECONDS = Number(process.env.QM_BENCH_SECONDS || 10);

let app;
let s;
const fmt = (x) => x.toFixed(1);

const canvas = () =>
  s.execute(`
  const c = document.querySelector("[data-testid=player-canvas]");
  return { sequence: Number(c?.dataset.sequence ?? 0), width: c?.width ?? 0, height: c?.height ?? 0 };`);

// In a program of its own: makes the project and plays it from its start at 640x360, twice
// for PLAY_SECONDS each, printing the counter after each play.
async function measure(label, make) {
  app = await startProgram("bench-preview-fps", { settings: { "editor.previewStats": true } });
  s = app.session;
  try {
    await make();
    await play(label);
  } finally {
    await app.stop();
  }
}

async function play(label) {
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the first frame", async () => (await canvas()).sequence >= 1, 180000);
  // The stream at 640x360 whatever the window's size: the page's rectangle is only resized
  // when its box changes.
  const attached = await app.call("preview_attach", {
    rect: { x: 0, y: 0, width: 640, height: 360 },
    clip: null,
    maxSize: [1280, 720],
    background: null,
    timeUs: 0,
  });
  if (attached.status !== 200) throw new Error(`preview_attach: ${JSON.stringify(attached.value)}`);
  await s.waitFor(
    "a 640x360 frame",
    async () => {
      const c = await canvas();
      return c.width === 640 && c.height === 360 ? c : null;
    },
    60000,
  );
  const rate = (await app.call("project_get")).value.frame_rate ?? 30;
  // The first play of a fresh home builds the GPU driver's shader variants as each kind of
  // drawing first shows (its disk cache is empty); the second plays the same seconds again.
  for (const run of ["first play", "second play"]) {
    await app.call("preview_seek", { timeUs: 0 });
    await s.execute(`document.querySelector("[data-testid=player-play]").click();`);
    const first = await canvas();
    const t0 = Date.now();
    const trace = [];
    while (Date.now() - t0 < PLAY_SECONDS * 1000) {
      await new Promise((r) => setTimeout(r, 1000));
      if (process.env.QM_BENCH_TRACE)
        trace.push(`${(await canvas()).sequence}/${(await app.call("preview_stats")).value.frames}`);
    }
    const last = await canvas();
    if (trace.length) console.log(`${label}, ${run}: page/stream frames each second: ${trace.join(" ")}`);
    const seconds = (Date.now() - t0) / 1000;
    // The counter refreshes once a second: a reading taken in the last second of playing.
    const counter = await s.execute(
      `return document.querySelector("[data-testid=player-stats]")?.textContent ?? null;`,
    );
    const stats = (await app.call("preview_stats")).value;
    await s.execute(`document.querySelector("[data-testid=player-play]").click();`);
    console.log(
      `${label}, ${run}: project ${rate} fps; the player's counter "${counter}"; ` +
        `stream ${fmt(stats.fps)} fps, draw p50 ${fmt(stats.cpu_p50)} ms p95 ${fmt(stats.cpu_p95)} ms, ` +
        `interval p50 ${fmt(stats.interval_p50)} p95 ${fmt(stats.interval_p95)} max ${fmt(stats.interval_max)} ms; ` +
        `page drew ${last.sequence - first.sequence} frames in ${fmt(seconds)} s ` +
        `(${fmt((last.sequence - first.sequence) / seconds)} fps)`,
    );
    // Paused: the stream settles before the next play.
    await new Promise((r) => setTimeout(r, 500));
  }
}

await measure("sample project", async () => {
  const sample = await app.call("sample_project_open");
  if (sample.status !== 200) throw new Error(`sample_project_open: ${JSON.stringify(sample.value)}`);
});
await measure("six titles", async () => {
  await app.call("project_new", { title: "Titles" });
  for (const [i, text] of ["One", "Two", "Three", "Four", "Five", "Six"].entries()) {
    await app.edit("clip_add_text", { text, start: i * 2_000_000 });
  }
});
