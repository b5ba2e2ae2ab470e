// Script mode through the official MCP SDK client: a script's edits are one undo step, and a
// script that loops, grows without end, throws or calls a tool that isn't there gets its error
// while the server goes on serving.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';

const binary = process.env.QM_MCP_BINARY;
assert.ok(binary, 'QM_MCP_BINARY names the quillmont-mcp to test');

const home = mkdtempSync(join(tmpdir(), 'qm-mcp-script-'));
process.on('exit', () => rmSync(home, { recursive: true, force: true }));

// Offline, in a private home: never the person's projects or a running desktop program.
async function codeMode(t) {
  const transport = new StdioClientTransport({
    command: binary,
    args: ['--tools', 'code'],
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
    stderr: 'pipe',
  });
  transport.stderr?.on('data', (chunk) => process.stderr.write(chunk));
  const client = new Client({ name: 'qm-script-test', version: '1.0.0' });
  await client.connect(transport);
  t.after(() => client.close());
  const call = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args }, undefined,
      { timeout: 120000 });
    CallToolResultSchema.parse(result);
    return result;
  };
  return { client, call };
}

const answer = (result) => JSON.parse(result.content[0].text);

test('a script edits in one undo step and answers what it returns', async (t) => {
  const { call } = await codeMode(t);
  const opened = await call('project_new', { title: 'Script' });
  assert.notEqual(opened.isError, true, opened.content[0].text);

  const ran = await call('run', {
    label: 'Two titles',
    code: `
      const a = await qm.clip_add_text({ text: 'One', start: 0 });
      const b = await qm.clip_add_text({ text: 'Two', start: 4000000 });
      await qm.clip_modify({ clip_ids: [a.added_clip_ids[0]], opacity: 0.5 });
      const p = await qm.project_get({ brief: true });
      return { clips: p.clips.length, added: [a.added_clip_ids[0], b.added_clip_ids[0]] };`,
  });
  assert.notEqual(ran.isError, true, ran.content[0].text);
  const out = answer(ran);
  assert.equal(out.result.clips, 2);
  assert.equal(out.calls, 4);
  assert.match(out.undo, /: Two titles$/);

  const undone = await call('history_undo');
  assert.notEqual(undone.isError, true, undone.content[0].text);
  const after = answer(await call('run', { code: 'return (await qm.project_get({ brief: true })).clips.length' }));
  assert.equal(after.result, 0, 'one undo takes back all three edits');
});

test('failing scripts get their error and the server keeps serving', async (t) => {
  const { client, call } = await codeMode(t);
  await call('project_new', { title: 'Failures' });
  const cases = [
    { name: 'throws', code: 'throw new Error("on purpose")', error: /^Error: on purpose/ },
    { name: 'unknown tool', code: 'await qm.no_such_tool_xyz({})', error: /^Error: no_such_tool_xyz: / },
    { name: 'grows without end', code: 'const k = []; for (;;) k.push(new Array(65536).fill(1.5));',
      error: /^RangeError: Out of memory/ },
  ];
  for (const c of cases) {
    const result = await call('run', { code: c.code });
    assert.equal(result.isError, true, c.name);
    assert.match(answer(result).error, c.error, c.name);
  }
  assert.deepEqual(await client.ping(), {});
});

test('a script that loops forever is stopped at its own time limit', async (t) => {
  const { client, call } = await codeMode(t);
  await call('project_new', { title: 'Loop' });
  const began = Date.now();
  const result = await call('run', { code: 'for (;;) {}' });
  const took = (Date.now() - began) / 1000;
  assert.equal(result.isError, true);
  assert.match(answer(result).error,
    /^The script was stopped after \d+ s: a script has 50 s in all \(and 30 s of its own running\)\./);
  assert.ok(took >= 30 && took < 50, `stopped after ${took} s`);
  assert.deepEqual(await client.ping(), {});
});
