// Tool-call latency through the official MCP SDK client, on a project of 1,000 clips: the
// median and 99th percentile of clip_modify (which saves the project), of project_get (whole,
// brief, one clip) and of presets_list (whole, brief); how long after the last edit's answer
// "project.json" holds it, beside how long one save of the package takes; and clip_modify and
// project_get of one clip while an export of the project's first 10 s runs (with the machine's
// load average beside them, and other programs' load if asked for); each line also gives its
// first call alone (a first use pays for what later calls find made).
//
//   node bench/mcp/latency.mjs <quillmont-mcp> <folder holding node_modules with the SDK>
//       [--clips N] [--reads-and-edits]
//
// `--clips N` sets the project's size (as QM_BENCH_CLIPS does); `--reads-and-edits` measures
// only clip_modify and project_get (one clip, brief, whole), leaving out the saves and the
// exports, which take long on a project of tens of thousands of clips.
//
// The SDK is the one the conformance tests install into the build tree
// (build/libs/qm-mcp/sdk). Runs offline in a private home; prints one line per tool.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { performance } from "node:perf_hooks";

import { addTitlesByBatch, benchArgs, startServer, tempFolder } from "./server.mjs";

const { binary, sdkDir, rest } = benchArgs("latency.mjs", " [--clips N] [--reads-and-edits]");
const option = (name) => {
  const at = rest.indexOf(name);
  return at < 0 ? undefined : rest[at + 1];
};
const CLIPS = Number(option("--clips") ?? process.env.QM_BENCH_CLIPS ?? 1000);
const READS_AND_EDITS = rest.includes("--reads-and-edits");
const ROUNDS = Number(process.env.QM_BENCH_ROUNDS ?? 200);

const { client, call } = await startServer({
  binary,
  sdkDir,
  home: tempFolder("qm-mcp-bench-"),
  name: "qm-latency-bench",
  env: { VK_ICD_FILENAMES: process.env.VK_ICD_FILENAMES ?? "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json" },
});

const made = await call("project_new", { title: "Latency" });
const projectFile = join(JSON.parse(made.content[0].text).path, "project.json");
const building = performance.now();
const ids = await addTitlesByBatch(call, CLIPS);
if (ids.length !== CLIPS) throw new Error(`made ${ids.length} clips, not ${CLIPS}`);
console.log(
  `${CLIPS} titles made by batch, 100 a call: ${((performance.now() - building) / 1000).toFixed(1)} s`,
);

function quantile(sorted, q) {
  const at = Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1);
  return sorted[Math.max(0, at)];
}

async function measure(label, makeCall) {
  const t0 = performance.now();
  await makeCall(0);
  const first = performance.now() - t0;
  for (let i = 1; i < 5; ++i) await makeCall(i); // warm up
  const times = [];
  for (let i = 0; i < ROUNDS; ++i) {
    const start = performance.now();
    await makeCall(i);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(
    `${label}: median ${quantile(times, 0.5).toFixed(1)} ms, ` +
      `p99 ${quantile(times, 0.99).toFixed(1)} ms over ${ROUNDS} calls on ${CLIPS} clips; ` +
      `the first ${first.toFixed(1)} ms`,
  );
}

await measure("clip_modify (saved)", (i) =>
  call("clip_modify", { clip_ids: [ids[(i * 37) % ids.length]], opacity: (i % 10) / 10 }),
);

// A whole read larger than a client reads in one message is refused (saying how to read in
// parts); its answer's size is printed either way.
async function wholeRead() {
  const start = performance.now();
  const result = await call("project_get", {}, { allowErrors: true });
  const ms = performance.now() - start;
  const bytes = Buffer.byteLength(JSON.stringify(result));
  return { result, bytes, ms };
}

if (READS_AND_EDITS) {
  await measure("project_get of one clip", (i) =>
    call("project_get", { clip_ids: [ids[(i * 53) % ids.length]] }),
  );
  await measure("project_get brief", () => call("project_get", { brief: true }));
  const { result, bytes, ms } = await wholeRead();
  console.log(
    `project_get whole: ${result.isError ? "refused" : "answered"} after ${ms.toFixed(0)} ms in ${bytes} bytes` +
      (result.isError ? `: ${result.content[0].text}` : ""),
  );
  // The session goes on after it: the next call is answered on the same connection.
  const next = await call("project_get", { clip_ids: [ids[0]] });
  console.log(
    `after it, the same session answers project_get of one clip (${next.content[0].text.length} bytes)`,
  );
  await client.close();
  process.exit(0);
}

// The last of a run of edits, then "project.json" read until it holds it; beside it, an edit
// timed until project_save answers (which waits for the save in progress, then writes nothing
// more), as one save of the whole package.
{
  for (let i = 0; i < 20; ++i) await call("clip_modify", { clip_ids: [ids[i]], opacity: 0.5 });
  await call("clip_modify", { clip_ids: [ids[0]], opacity: 0.125 });
  const answered = performance.now();
  const start = readFileSync(projectFile, "utf8").indexOf(`"id": "${ids[0]}"`);
  const holds = () => {
    const text = readFileSync(projectFile, "utf8");
    const at = text.indexOf(`"id": "${ids[0]}"`);
    return at >= 0 && text.slice(at, text.indexOf('"id": "', at + 10)).includes('"opacity": 0.125');
  };
  while (!holds() && performance.now() - answered < 60_000);
  const onDisk = performance.now() - answered;
  const saves = [];
  for (let i = 0; i < 20; ++i) {
    const t0 = performance.now();
    await call("clip_modify", { clip_ids: [ids[1]], opacity: i % 2 ? 0.25 : 0.75 });
    await call("project_save", {});
    saves.push(performance.now() - t0);
  }
  saves.sort((a, b) => a - b);
  console.log(
    `on disk ${onDisk.toFixed(1)} ms after the last edit's answer` +
      `${start < 0 ? " (clip not found)" : ""}; an edit and its save: median ` +
      `${quantile(saves, 0.5).toFixed(1)} ms on ${CLIPS} clips`,
  );
}

// With QM_BENCH_FRAME_FIRST=1 a frame is drawn before the exports, so the GPU device (and a
// software driver's threads) is made by a call, as in a session that looked at its project first;
// otherwise the first export makes it.
if (process.env.QM_BENCH_FRAME_FIRST === "1") await call("render_frame", { time: 1, width: 320 });

// QM_BENCH_EXPORT_CALLS bounds the calls made during each export (ROUNDS); QM_BENCH_BUSY=N
// runs N processes that only spin beside the exports, a load of other programs at normal
// priority on the same processors.
const EXPORT_CALLS = Number(process.env.QM_BENCH_EXPORT_CALLS ?? ROUNDS);
const busy = Array.from({ length: Number(process.env.QM_BENCH_BUSY ?? 0) }, () =>
  spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }),
);

// Calls while an export runs: from its first progress notice until it answers (at most
// EXPORT_CALLS calls of each).
async function duringExport(label, makeCall) {
  let done = false;
  let started;
  const running = new Promise((resolve) => {
    started = resolve;
  });
  const asked = performance.now();
  const exporting = client.callTool(
    {
      name: "export_video",
      arguments: {
        format: "webm",
        width: 320,
        start: 0,
        end: 10_000_000,
        accept_review: true,
        allow_samples: true,
      },
    },
    undefined,
    { timeout: 600_000, onprogress: () => started() },
  );
  exporting.then(
    () => {
      done = true;
      started();
    },
    () => {
      done = true;
      started();
    },
  );
  await running;
  const times = [];
  while (!done && times.length < EXPORT_CALLS) {
    const t0 = performance.now();
    await makeCall(times.length);
    times.push(performance.now() - t0);
  }
  const result = await exporting;
  const exportMs = performance.now() - asked;
  if (result.isError) throw new Error(`export_video: ${result.content[0].text}`);
  if (times.length === 0) {
    console.log(`${label} during an export: no call made before it ended`);
    return;
  }
  const first = times[0];
  times.sort((a, b) => a - b);
  console.log(
    `${label} during an export: median ${quantile(times, 0.5).toFixed(1)} ms, ` +
      `p99 ${quantile(times, 0.99).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms ` +
      `over ${times.length} calls on ${CLIPS} clips; the first ${first.toFixed(1)} ms; ` +
      `the export ${(exportMs / 1000).toFixed(2)} s; load ${loadavg()[0].toFixed(1)}`,
  );
}
await duringExport("clip_modify", (i) =>
  call("clip_modify", { clip_ids: [ids[(i * 41) % ids.length]], opacity: (i % 10) / 10 }),
);
await duringExport("project_get of one clip", (i) =>
  call("project_get", { clip_ids: [ids[(i * 59) % ids.length]] }),
);
for (const child of busy) child.kill();
await measure("project_get", () => call("project_get", {}, { allowErrors: true }));
await measure("project_get brief", () => call("project_get", { brief: true }));
await measure("project_get of one clip", (i) =>
  call("project_get", { clip_ids: [ids[(i * 53) % ids.length]] }),
);
await measure("presets_list", () => call("presets_list", { brief: false }));
await measure("presets_list brief", () => call("presets_list", { brief: true }));

await client.close();
