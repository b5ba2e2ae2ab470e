// The window's cold first preview frame at 640x360: a fresh program in a fresh home with empty
// shader caches (ours and the GPU driver's), a new project with a title, and the preview
// attached at 640x360. Quoted from the program's own counter (preview_stats: ms from the
// stream's start to its first frame, and what making the renderer took of it) beside the time
// the bench saw between asking and the frame being there; the reference is the same program's
// second stream (detached and attached again: caches warm, the GPU device already open). Each
// round also opens the editor in another fresh program, at the page's own size, with the Add
// panel's posters drawn meanwhile.
// Run it on a plain -O2 build, under the same virtual X server as the window tests:
//   QM_PROGRAM=build/apps/desktop/quillmont QM_WEBDRIVER=$(command -v WebKitWebDriver) \
//     scripts/with-xvfb.sh node bench/desktop/preview_first_frame.mjs
// QM_BENCH_ROUNDS (3) fresh programs are measured.
import path from "node:path";
import { startProgram } from "../../apps/desktop/tests/webdriver/program.mjs";

const ROUNDS = Number(process.env.QM_BENCH_ROUNDS || 3);
const fmt = (x) => x.toFixed(0);

async function firstFrame(app) {
  const asked = Date.now();
  const attached = await app.call("preview_attach", {
    rect: { x: 0, y: 0, width: 640, height: 360 },
    clip: null,
    maxSize: [1280, 720],
    background: null,
    timeUs: 0,
  });
  if (attached.status !== 200) throw new Error(`preview_attach: ${JSON.stringify(attached.value)}`);
  const stats = await app.session.waitFor(
    "the first frame",
    async () => {
      const r = (await app.call("preview_stats")).value;
      return r && r.frames >= 1 ? r : null;
    },
    120000,
  );
  const seen = Date.now() - asked;
  await app.call("preview_detach");
  return { stats, seen };
}

// The editor opened as a person opens it: the page attaches at its own size, and the Add
// panel's posters are drawn meanwhile.
async function throughEditor(app) {
  await app.session.execute(`location.hash = "#/editor";`);
  const stats = await app.session.waitFor(
    "the first frame",
    async () => {
      const r = (await app.call("preview_stats")).value;
      return r && r.frames >= 1 ? r : null;
    },
    120000,
  );
  const width = await app.session.waitFor(
    "the canvas",
    () => app.session.execute(`return document.querySelector("[data-testid=player-canvas]")?.width || null;`),
    60000,
  );
  return { stats, width };
}

const freshProgram = () =>
  startProgram("bench-first-frame", {
    beforeStart: (home) => {
      home.env.QM_GPU_CACHE_DIR = path.join(home.root, "gpu-cache");
      home.env.MESA_SHADER_CACHE_DIR = path.join(home.root, "mesa-cache");
    },
  });

async function newProject(app) {
  await app.call("project_new", { title: "First frame" });
  await app.edit("clip_add_text", { text: "Hello", start: 0 });
}

const rows = [];
for (let round = 0; round < ROUNDS; round++) {
  const editorApp = await freshProgram();
  try {
    await newProject(editorApp);
    const opened = await throughEditor(editorApp);
    console.log(
      `round ${round + 1}: cold first frame through the editor at the page's ${opened.width} px: ` +
        `${fmt(opened.stats.first_frame_ms)} ms (making the renderer ${fmt(opened.stats.first_renderer_ms)} ms)`,
    );
  } finally {
    await editorApp.stop();
  }
  const app = await freshProgram();
  try {
    await newProject(app);
    const cold = await firstFrame(app);
    const warm = await firstFrame(app);
    rows.push({ cold, warm });
    console.log(
      `round ${round + 1}: cold first frame ${fmt(cold.stats.first_frame_ms)} ms by the program's counter ` +
        `(making the renderer ${fmt(cold.stats.first_renderer_ms)} ms), ${cold.seen} ms as the bench saw it; ` +
        `reference, a second stream in the same program: ${fmt(warm.stats.first_frame_ms)} ms ` +
        `(renderer ${fmt(warm.stats.first_renderer_ms)} ms), ${warm.seen} ms seen`,
    );
  } finally {
    await app.stop();
  }
}
const cold = rows.map((r) => r.cold.stats.first_frame_ms).sort((a, b) => a - b);
console.log(
  `cold first frame at 640x360, median of ${rows.length}: ${fmt(cold[Math.floor(cold.length / 2)])} ms`,
);
