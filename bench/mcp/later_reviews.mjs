// The design review run again and again in one tool server, as an agent reviews after each
// round of fixes: a 14 s 1920x1080 H.264 recording with three titles over it, made through the
// command line (`quillmont-mcp cli`), opened by one server that then reviews it ROUNDS times.
// (A server that reviewed once before leaves the caches filled.) Each review prints its wall
// time and the server's processor time; ffmpeg decoding the whole
// recording once, in the same run on the same processors, is the reference. Every review must
// answer the same.
//
//   taskset -c 0-3 node bench/mcp/later_reviews.mjs <quillmont-mcp> <folder holding node_modules with the SDK>
//
// QM_BENCH_ROUNDS (6) sets the reviews; QM_BENCH_ANSWER=<file> writes the last answer with clip
// ids as their place in the project, so that two builds' findings can be compared with diff.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";

import { benchArgs, cpuMs, startServer, tempFolder } from "./server.mjs";

const { binary, sdkDir } = benchArgs("later_reviews.mjs");
const ROUNDS = Math.max(2, Number(process.env.QM_BENCH_ROUNDS ?? 6));
const root = tempFolder("qm-later-reviews-");
const us = (seconds) => Math.round(seconds * 1_000_000);

const home = join(root, "home");
const library = join(home, "Videos", "Quillmont");
mkdirSync(library, { recursive: true });
const env = {
  ...process.env,
  HOME: home,
  QUILLMONT_CLI_STATE: join(home, "cli-state.json"),
  QM_MCP_OFFLINE: "1",
  QM_MCP_LIBRARY: library,
  XDG_CACHE_HOME: join(home, ".cache"),
  XDG_CONFIG_HOME: join(home, ".config"),
  XDG_DATA_HOME: join(home, ".local", "share"),
  VK_ICD_FILENAMES: process.env.VK_ICD_FILENAMES ?? "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
};

// The recording: moving pictures and a tone, coded as the program codes its recordings (H.264,
// a key frame every 2 s).
const recording = join(library, "recording.mp4");
execFileSync("ffmpeg", [
  "-v",
  "error",
  "-y",
  "-f",
  "lavfi",
  "-i",
  "testsrc2=s=1920x1080:r=30:d=14",
  "-f",
  "lavfi",
  "-i",
  "sine=f=220:d=14",
  "-c:v",
  "libx264",
  "-preset",
  "veryfast",
  "-g",
  "60",
  "-pix_fmt",
  "yuv420p",
  "-c:a",
  "aac",
  recording,
]);

const cli = (tool, args) =>
  JSON.parse(execFileSync(binary, ["cli", tool, "--json", JSON.stringify(args)], { env, encoding: "utf8" }));
const made = cli("project_new", { title: "Recording review" });
cli("media_add", { path: recording });
cli("clip_add_text", { text: "How we ship on Fridays", start: 0, duration: us(4) });
cli("clip_add_text", { text: "Step one: plan the week", start: us(5), duration: us(4) });
cli("clip_add_text", { text: "Ship it", start: us(10), duration: us(4) });
const project = made.path;

// ffmpeg decoding the recording's video once, at its default threads on the same processors
// (after one run that reads the file into the page cache).
function ffmpegDecode() {
  const start = performance.now();
  const out = execFileSync(
    "bash",
    ["-c", '/usr/bin/time -f "%U %S" ffmpeg -v error -i "$0" -map 0:v -f null - 2>&1 >/dev/null', recording],
    { encoding: "utf8" },
  );
  const [user, sys] = out.trim().split(/\s+/).slice(-2).map(Number);
  return { wall: performance.now() - start, cpu: (user + sys) * 1000 };
}
ffmpegDecode();
const reference = ffmpegDecode();

// A server on this cache folder reviews once first, as on a machine that has reviewed before:
// the GPU driver's compiled shaders are found by the one measured.
const server = (name) =>
  startServer({
    binary,
    sdkDir,
    home: join(root, name),
    env: { QM_MCP_LIBRARY: library, XDG_CACHE_HOME: env.XDG_CACHE_HOME },
    name: "qm-later-reviews-bench",
  });
{
  const { client, call } = await server("warm-home");
  await call("project_open", { path: made.path });
  await call("design_review", { remember: false });
  await client.close();
}
const { client, call, pid } = await server("server-home");
await client.listTools();
await call("project_open", { path: project });
const ids = JSON.parse((await call("project_get", { brief: true })).content[0].text).clips.map((c) => c.id);
const rows = [];
const answers = [];
for (let i = 0; i < ROUNDS; ++i) {
  const cpuBefore = cpuMs(pid);
  const start = performance.now();
  const answer = await call("design_review", { remember: false });
  rows.push({ wall: performance.now() - start, cpu: cpuMs(pid) - cpuBefore });
  let text = answer.content.map((c) => c.text ?? "").join("\n");
  ids.forEach((id, at) => (text = text.split(id).join(`clip#${at}`)));
  answers.push(text);
}
await client.close();

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const later = rows.slice(1);
const list = (key) => later.map((r) => r[key].toFixed(0)).join(", ");
console.log(
  `design_review of a 14 s 1080p recording with three titles, one server, ${ROUNDS} reviews: ` +
    `the first ${rows[0].wall.toFixed(0)} ms wall, ${rows[0].cpu.toFixed(0)} ms processor; ` +
    `later ones median ${median(later.map((r) => r.wall)).toFixed(0)} ms wall (${list("wall")}), ` +
    `${median(later.map((r) => r.cpu)).toFixed(0)} ms processor (${list("cpu")})`,
);
console.log(
  `ffmpeg decoding the recording's 14 s once: ${reference.wall.toFixed(0)} ms wall, ` +
    `${reference.cpu.toFixed(0)} ms processor`,
);
console.log(`every review answered the same: ${answers.every((a) => a === answers[0]) ? "yes" : "NO"}`);
if (process.env.QM_BENCH_ANSWER) writeFileSync(process.env.QM_BENCH_ANSWER, answers.at(-1) + "\n");
