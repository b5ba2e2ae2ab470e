// Script mode through the official MCP SDK client: a script's edits are one undo step, and a
// script that loops, grows without end, throws or calls a tool that isn't there gets its error
// while the server goes on serving.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv } from './server.mjs';

const home = privateHome('qm-mcp-script-');

// Code mode with a private library; a script may take its whole time limit and more.
const codeMode = (t) =>
  connect(t, {
    mode: 'code',
    name: 'qm-script-test',
    timeout: 120000,
    env: serverEnv(home, { QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')) }),
  });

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
  const after = answer(
    await call('run', { code: 'return (await qm.project_get({ brief: true })).clips.length' }),
  );
  assert.equal(after.result, 0, 'one undo takes back all three edits');
});

test('failing scripts get their error and the server keeps serving', async (t) => {
  const { client, call } = await codeMode(t);
  await call('project_new', { title: 'Failures' });
  const cases = [
    { name: 'throws', code: 'throw new Error("on purpose")', error: /^Error: on purpose/ },
    { name: 'unknown tool', code: 'await qm.no_such_tool_xyz({})', error: /^Error: no_such_tool_xyz: / },
    {
      name: 'grows without end',
      code: 'const k = []; for (;;) k.push(new Array(65536).fill(1.5));',
      error: /^RangeError: Out of memory/,
    },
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
  assert.match(
    answer(result).error,
    /^The script was stopped after \d+ s: a script has 50 s in all \(and 30 s of its own running\)\./,
  );
  assert.ok(took >= 30 && took < 50, `stopped after ${took} s`);
  assert.deepEqual(await client.ping(), {});
});
