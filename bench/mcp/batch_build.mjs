// Building a project of many titles by `batch`, as an agent does: `project_new`, then
// `clip_add_text` calls 100 a `batch`, each title after the last on the titles track. Prints,
// for each size, the build's wall time and the server's processor time (user + system, from
// /proc) over the batch calls, median of the rounds. Further programs after the options are
// measured in the same run, round by round in turn, so a build before a change and one after it
// share the machine's load:
//
//   node bench/mcp/batch_build.mjs <quillmont-mcp> <sdk folder> [--clips 10000,50000]
//       [--rounds 3] [<other quillmont-mcp> ...]
//
// The SDK is the one the conformance tests install into the build tree (build/libs/qm-mcp/sdk).
// Runs offline, each server in a private home.
import { mkdtempSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";

import { addTitlesByBatch, benchArgs, cpuMs, startServer, tempFolder } from "./server.mjs";

const { binary, sdkDir, rest } = benchArgs(
  "batch_build.mjs",
  " [--clips 10000,50000] [--rounds 3] [<other quillmont-mcp> ...]",
);
const programs = [binary];
const options = {};
for (let i = 0; i < rest.length; ++i) {
  if (rest[i].startsWith("--")) options[rest[i]] = rest[++i];
  else programs.push(rest[i]);
}
const SIZES = (options["--clips"] ?? "10000,50000").split(",").map(Number);
const ROUNDS = Number(options["--rounds"] ?? 3);

// One folder for the run, a home in it for each server.
const homes = tempFolder("qm-mcp-batch-");

async function build(program, clips) {
  const { client, call, pid } = await startServer({
    binary: program,
    sdkDir,
    home: mkdtempSync(join(homes, "home-")),
    name: "qm-batch-bench",
  });
  await call("project_new", { title: "Batch" });
  const cpuBefore = cpuMs(pid);
  const start = performance.now();
  const made = (await addTitlesByBatch(call, clips)).length;
  const row = { wall: performance.now() - start, cpu: cpuMs(pid) - cpuBefore };
  await client.close();
  if (made !== clips) throw new Error(`${program} made ${made} titles, not ${clips}`);
  return row;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (const clips of SIZES) {
  const rows = programs.map(() => []);
  for (let round = 0; round < ROUNDS; ++round)
    for (let k = 0; k < programs.length; ++k) rows[k].push(await build(programs[k], clips));
  for (let k = 0; k < programs.length; ++k) {
    const wall = rows[k].map((r) => r.wall);
    const cpu = rows[k].map((r) => r.cpu);
    console.log(
      `${clips} titles by batch, ${programs[k]}: wall ${(median(wall) / 1000).toFixed(2)} s ` +
        `(${wall.map((w) => (w / 1000).toFixed(2)).join(", ")}), processor ` +
        `${(median(cpu) / 1000).toFixed(2)} s (${cpu.map((c) => (c / 1000).toFixed(2)).join(", ")})`,
    );
  }
}
