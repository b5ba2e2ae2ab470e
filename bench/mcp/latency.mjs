// Tool-call latency through the official MCP SDK client, on a project of 1,000 clips: the
// median and 99th percentile of clip_modify (which saves the project), of project_get (whole,
// brief, one clip) and of presets_list (whole, brief).
//
//   node bench/mcp/latency.mjs <quillmont-mcp> <folder holding node_modules with the SDK>
//
// The SDK is the one the conformance tests install into the build tree
// (build/libs/qm-mcp/sdk). Runs offline in a private home; prints one line per tool.
import { performance } from 'node:perf_hooks';

import { benchArgs, startServer, tempFolder } from './server.mjs';

const { binary, sdkDir } = benchArgs('latency.mjs');
const CLIPS = Number(process.env.QM_BENCH_CLIPS ?? 1000);
const ROUNDS = Number(process.env.QM_BENCH_ROUNDS ?? 200);

const { client, call } = await startServer({
  binary, sdkDir, home: tempFolder('qm-mcp-bench-'), name: 'qm-latency-bench',
});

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
await measure('project_get of one clip', (i) =>
  call('project_get', { clip_ids: [ids[(i * 53) % ids.length]] }));
await measure('presets_list', () => call('presets_list', { brief: false }));
await measure('presets_list brief', () => call('presets_list', { brief: true }));

await client.close();
