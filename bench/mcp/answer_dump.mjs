// Every answer of a fixed run of reading and editing calls, one line each, so two builds can
// be compared byte for byte (a speed change must leave them alone).
//
//   node bench/mcp/answer_dump.mjs <quillmont-mcp> <sdk folder> make <folder>   (once: the project)
//   node bench/mcp/answer_dump.mjs <quillmont-mcp> <sdk folder> dump <folder> > answers.txt
//
// "make" builds a package of QM_BENCH_CLIPS (300) clips in <folder>; "dump" opens a copy of it,
// so every id and revision is the same from run to run, and prints the answers. The tool
// server opens projects only in folders agents may use: a copy of the binary under /tmp (its
// own folder counts) reads the copies made there.
import { cpSync, readdirSync } from "node:fs";
import { join } from "node:path";

import { benchArgs, startServer, tempFolder } from "./server.mjs";

const {
  binary,
  sdkDir,
  rest: [mode, folder],
} = benchArgs("answer_dump.mjs", " make|dump <folder>");
if (!["make", "dump"].includes(mode) || !folder) {
  console.error("usage: node answer_dump.mjs <quillmont-mcp> <sdk folder> make|dump <folder>");
  process.exit(2);
}
const CLIPS = Number(process.env.QM_BENCH_CLIPS ?? 300);
// Beside the home, not in it: agents may open projects in the library.
const library = mode === "make" ? folder : tempFolder("qm-answer-library-");
const { client, call: callChecked } = await startServer({
  binary,
  sdkDir,
  home: tempFolder("qm-answer-dump-"),
  env: { QM_MCP_LIBRARY: library },
  name: "qm-answer-dump",
});
const call = (name, args) => callChecked(name, args, { allowErrors: true });
const text = (r) => r.content.map((c) => c.text ?? `<${c.type}>`).join("\n");

if (mode === "make") {
  await call("project_new", { title: "Answers" });
  for (let first = 0; first < CLIPS; first += 100) {
    const calls = [];
    for (let i = first; i < Math.min(first + 100, CLIPS); ++i)
      calls.push(
        i % 7 === 3
          ? { command: "clip_add_shape", args: { shape: "rectangle", start: i * 400000, duration: 800000 } }
          : { command: "clip_add_text", args: { text: `Clip ${i} ✓`, start: i * 500000, duration: 500000 } },
      );
    const r = await call("batch", { calls });
    if (r.isError) throw new Error(text(r));
  }
  await call("project_save", {});
  await client.close();
  process.exit(0);
}

const pkg = readdirSync(folder, { recursive: true }).find(
  (p) => p.endsWith(".qmproj") || p.endsWith("project.json"),
);
const packagePath = join(folder, pkg.endsWith("project.json") ? pkg.slice(0, -"/project.json".length) : pkg);
const copy = join(library, "copy.qmproj");
cpSync(packagePath, copy, { recursive: true });

const out = [];
const show = async (name, args) => {
  const r = await call(name, args);
  const line = `${name} ${JSON.stringify(args)} ${r.isError ? "ERROR " : ""}${text(r)}`;
  out.push(line.split(library).join("<library>"));
  return r;
};
const opened = await show("project_open", { path: copy });
if (opened.isError) {
  console.error(text(opened));
  process.exit(1);
}
const all = JSON.parse(text(await call("project_get", {})));
const ids = all.clips.map((c) => c.id);
const some = [ids[1], ids[Math.floor(ids.length / 2)], ids[ids.length - 1]];
for (const args of [
  {},
  { brief: true },
  { clip_ids: [some[0]] },
  { clip_ids: some },
  { clip_ids: some, full: true },
  { clip_ids: some, brief: true },
  { clip_ids: ["nope", some[1].toUpperCase()] },
  { start_s: 10, end_s: 12 },
  { start_us: 5000000, end_us: 7000000, brief: true },
  { tracks: ["video"] },
  { fields: ["settings"] },
  { fields: ["clips"], clip_ids: [some[2]] },
  { full: true, start_s: 3, end_s: 4 },
])
  await show("project_get", args);
await show("clip_modify", { clip_ids: [some[1]], opacity: 0.5 });
await show("clip_modify", { clip_ids: [some[1]], opacity: 0.5 });
await show("clip_modify", { clip_ids: some, x: 0.25 });
await show("project_get", { clip_ids: some });
await show("history_undo", {});
await show("clip_modify", { clip_ids: [some[0]], opacity: 2 });
await show("clip_modify", { clip_ids: ["00000000-0000-0000-0000-000000000000"], opacity: 0.3 });
await show("project_get", { brief: true, clip_ids: some });
for (const args of [{}, { tab: "TEXT" }, { section: "looks" }, { query: "chrome" }, { query: "zzz" }])
  await show("presets_list", args);
await show("presets_find", { name: "Chrome" });
await show("project_save", {});
console.log(out.join("\n"));
await client.close();
