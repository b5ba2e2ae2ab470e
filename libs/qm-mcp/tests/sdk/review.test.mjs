// The review tools through the official MCP SDK client: the file host has no person to review
// agent edits, so nothing waits; accepting is refused for agents, and storyboards that don't
// exist are named as such, while the project stays as it was.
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

const home = mkdtempSync(join(tmpdir(), 'qm-mcp-review-'));
process.on('exit', () => rmSync(home, { recursive: true, force: true }));

test('review tools answer agents and change nothing they may not', async (t) => {
  const transport = new StdioClientTransport({
    command: binary,
    args: [],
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
  const client = new Client({ name: 'qm-review-test', version: '1.0.0' });
  await client.connect(transport);
  t.after(() => client.close());
  const call = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args });
    CallToolResultSchema.parse(result);
    return result;
  };
  const text = (result) => result.content[0].text;

  // Deferred in the default mode, found by the search like any other tool.
  const found = JSON.parse(text(await call('tool_search', { names: ['review_status', 'storyboard_decide'] })));
  assert.deepEqual(found.tools.map((e) => e.name), ['review_status', 'storyboard_decide']);

  assert.equal((await call('project_new', { title: 'Review' })).isError, undefined);
  const added = await call('clip_add_text', { text: 'Hello', start: 0, duration: 1000000 });
  assert.notEqual(added.isError, true, text(added));

  const status = JSON.parse(text(await call('review_status')));
  assert.deepEqual(status, { ended: null, reviews: [], storyboards: [] });

  const accept = await call('review_set', { review_id: 1, change_ids: [1], accepted: true });
  assert.equal(accept.isError, true);
  assert.equal(text(accept), "Only the person accepts proposed changes, in Quillmont's review bar. Tell them what you changed and let them decide.");
  const keepAll = await call('tool_run', { name: 'review_finish', arguments: { review_id: 1, keep: 'all' } });
  assert.equal(keepAll.isError, true);
  assert.equal(text(keepAll), text(accept));
  const withdraw = await call('review_set', { review_id: 1, change_ids: [1], accepted: false });
  assert.equal(withdraw.isError, true);
  assert.equal(text(withdraw), 'no open AI review 1');

  const decide = await call('storyboard_decide', { storyboard_id: 5, approve: true });
  assert.equal(decide.isError, true);
  assert.equal(text(decide), 'No such storyboard for the open project (review_status lists them).');

  const project = JSON.parse(text(await call('project_get', { brief: true })));
  assert.equal(JSON.stringify(project).includes('Hello'), true);
});
