// What the tool-server benchmarks share: the official SDK's client from the folder the
// conformance tests install it into, and a server started offline in a private home.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

// The two arguments every benchmark takes, or the usage line and exit.
export function benchArgs(script, more = "") {
  const [binary, sdkDir, ...rest] = process.argv.slice(2);
  if (!binary || !sdkDir) {
    console.error(`usage: node ${script} <quillmont-mcp> <sdk folder>${more}`);
    process.exit(2);
  }
  return { binary, sdkDir, rest };
}

const TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

// The processor time (user + system, every thread) a process has used, in ms.
export function cpuMs(pid) {
  // The fields after the program's name, which may itself hold ") ".
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS;
}

// A folder under the system's temporary one, removed when the program ends.
export function tempFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  process.on("exit", () => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// Starts the server with its home in `home` (`env` adds or replaces variables) and connects;
// `call` answers the tool result and throws on an error result unless `allowErrors`.
export async function startServer({ binary, sdkDir, home, env = {}, name = "qm-bench" }) {
  const sdk = (path) =>
    pathToFileURL(join(sdkDir, "node_modules/@modelcontextprotocol/sdk/dist/esm", path)).href;
  const { Client } = await import(sdk("client/index.js"));
  const { StdioClientTransport } = await import(sdk("client/stdio.js"));
  // The conformance tests' own environment, copied beside the SDK with them.
  process.env.QM_MCP_BINARY = binary;
  const { serverEnv } = await import(pathToFileURL(join(sdkDir, "server.mjs")).href);
  const transport = new StdioClientTransport({
    command: binary,
    args: ["--tools", "all"],
    env: serverEnv(home, env),
    stderr: "ignore",
  });
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(transport);
  const call = async (tool, args, { allowErrors = false } = {}) => {
    const result = await client.callTool({ name: tool, arguments: args }, undefined, { timeout: 600000 });
    if (result.isError && !allowErrors) throw new Error(`${tool}: ${result.content[0].text}`);
    return result;
  };
  return { client, call, pid: transport.pid };
}

// Titles added one after another on the titles track, 100 to a `batch` call, as an agent builds
// a long project: each 0.5 s, the next where the last ends. The new clips' ids, in order.
export async function addTitlesByBatch(call, count) {
  const ids = [];
  for (let first = 0; first < count; first += 100) {
    const calls = [];
    for (let i = first; i < Math.min(first + 100, count); ++i)
      calls.push({
        command: "clip_add_text",
        args: { text: `Clip ${i}`, start: i * 500000, duration: 500000 },
      });
    ids.push(...JSON.parse((await call("batch", { calls })).content[0].text).added_clip_ids);
  }
  return ids;
}
