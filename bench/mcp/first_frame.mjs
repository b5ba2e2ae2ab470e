// The first render_frame of a fresh tool server: each round starts a new process on a small
// project (a title over a shape) and times its first frame at 640 wide. The cache folder is
// either emptied before each round (cold) or kept from a first round (warm: what every later
// process meets).
//
//   node bench/mcp/first_frame.mjs <quillmont-mcp> <folder holding node_modules with the SDK>
//
// QM_BENCH_ROUNDS (3) sets the rounds per case; QM_BENCH_CASES ("cold,warm,full") the cases.
// "full" is the frame at 1920 wide once the process has drawn: one warm process draws
// QM_BENCH_FRAMES (20) frames spread over the project, each timed.
import { mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";

import { benchArgs, cpuMs, startServer, tempFolder } from "./server.mjs";

const { binary, sdkDir } = benchArgs("first_frame.mjs");
const ROUNDS = Number(process.env.QM_BENCH_ROUNDS ?? 3);
const CASES = (process.env.QM_BENCH_CASES ?? "cold,warm,full").split(",");
const FRAMES = Number(process.env.QM_BENCH_FRAMES ?? 20);
const home = tempFolder("qm-first-frame-");

// The server's processor time for each timed first frame of the current case.
const cpu = [];

async function round(cacheDir, frames = 0) {
  const { client, call, pid } = await startServer({
    binary,
    sdkDir,
    home: mkdtempSync(join(home, "run-")),
    env: { XDG_CACHE_HOME: cacheDir },
    name: "qm-first-frame-bench",
  });
  await call("project_new", { title: "First frame" });
  await call("clip_add_shape", { shape: "rectangle", start: 0, duration: 3000000 });
  await call("clip_add_text", { text: "First frame", start: 0, duration: 3000000 });
  const start = performance.now();
  const cpuBefore = cpuMs(pid);
  await call("render_frame", { time: 1, width: 640 });
  const ms = performance.now() - start;
  cpu.push(cpuMs(pid) - cpuBefore);
  const full = [];
  for (let i = 0; i < frames; ++i) {
    const begun = performance.now();
    await call("render_frame", { time: Number((0.05 + (2.9 * i) / frames).toFixed(3)), width: 1920 });
    full.push(performance.now() - begun);
  }
  await client.close();
  return frames ? full : ms;
}

for (const which of CASES) {
  const cache = join(home, `cache-${which}`);
  if (which === "full") {
    await round(cache); // fills the cache
    const times = (await round(cache, FRAMES)).sort((a, b) => a - b);
    console.log(
      `render_frame at 1920 wide, ${FRAMES} frames of a drawing process: median ` +
        `${times[times.length >> 1].toFixed(0)} ms (fastest ${times[0].toFixed(0)}, ` +
        `slowest ${times[times.length - 1].toFixed(0)})`,
    );
    continue;
  }
  if (which === "warm") await round(cache); // fills the cache
  const times = [];
  cpu.length = 0;
  for (let i = 0; i < ROUNDS; ++i) {
    if (which === "cold") rmSync(cache, { recursive: true, force: true });
    times.push(await round(cache));
  }
  times.sort((a, b) => a - b);
  console.log(
    `first render_frame at 640 wide, ${which} cache: median ` +
      `${times[times.length >> 1].toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(", ")}); ` +
      `processor time ${cpu.map((t) => t.toFixed(0)).join(", ")} ms`,
  );
}
