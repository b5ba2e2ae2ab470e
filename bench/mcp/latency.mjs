// Tool-call latency through the official MCP SDK client, on a project of 1,000 clips: the
// median and 99th percentile of clip_modify (which saves the project) and of project_get.
//
//   node bench/mcp/latency.mjs <quillmont-mcp> <folder holding node_modules with the SDK>
//
// The SDK is the one the conformance tests install into the build tree
// (build/libs/qm-mcp/sdk). Runs offline in a private home; prints one line per tool.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';

const [binary, sdkDir] = process.argv.slice(2);
if (!binary || !sdkDir) {
  console.error('usage: node latency.mjs <quillmont-mcp> <sdk folder>');
  process.exit(2);
}
const sdk = (path) => pathToFileURL(join(sdkDir, 'node_modules/@modelcontextprotocol/sdk/dist/esm', path)).href;
const { Client } = await import(sdk('client/index.js'));
const { StdioClientTransport } = await import(sdk('client/stdio.js'));

const CLIPS = Number(process.env.QM_BENCH_CLIPS ?? 1000);
const ROUNDS = Number(process.env.QM_BENCH_ROUNDS ?? 200);

const home = mkdtempSync(join(tmpdir(), 'qm-mcp-bench-'));
process.on('exit', () => rmSync(home, { recursive: true, force: true }));

const transport = new StdioClientTransport({
  command: binary,
  args: ['--tools', 'all'],
  env: {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: home,
    XDG_RUNTIME_DIR: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')),
    QM_MCP_OFFLINE: '1',
  },
  stderr: 'ignore',
});
const client = new Client({ name: 'qm-latency-bench', version: '1.0.0' });
await client.connect(transport);

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 600000 });
  if (result.isError) throw new Error(`${name}: ${result.content[0].text}`);
  return result;
}

await call('project_new', { title: 'Latency' });
const ids = [];
for (let first = 0; first < CLIPS; first += 100) {
  const calls = [];
  for (let i = first; i < Math.min(first + 100, CLIPS); ++i)
    calls.push({ command: 'clip_add_text',
                 args: { text: `Clip ${i}`, start: i * 500000, duration: 500000 } });
  const added = JSON.parse((await call('batch', { calls })).content[0].text);
  ids.push(...added.added_clip_ids);
}
if (ids.length !== CLIPS) throw new Error(`made ${ids.length} clips, not ${CLIPS}`);

function quantile(sorted, q) {
  const at = Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1);
  return sorted[Math.max(0, at)];
}

async function measure(label, makeCall) {
  for (let i = 0; i < 5; ++i) await makeCall(i);  // warm up
  const times = [];
  for (let i = 0; i < ROUNDS; ++i) {
    const start = performance.now();
    await makeCall(i);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(`${label}: median ${quantile(times, 0.5).toFixed(1)} ms, ` +
              `p99 ${quantile(times, 0.99).toFixed(1)} ms over ${ROUNDS} calls on ${CLIPS} clips`);
}

await measure('clip_modify (saved)', (i) =>
  call('clip_modify', { clip_ids: [ids[(i * 37) % ids.length]], opacity: (i % 10) / 10 }));
await measure('project_get', () => call('project_get', {}));
await measure('project_get brief', () => call('project_get', { brief: true }));

await client.close();
