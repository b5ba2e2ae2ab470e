// The review tools through the official MCP SDK client: the file host has no person to review
// agent edits, so nothing waits; accepting is refused for agents, and storyboards that don't
// exist are named as such, while the project stays as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-review-');

test('review tools answer agents and change nothing they may not', async (t) => {
  const { call } = await connect(t, {
    name: 'qm-review-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')) }),
  });

  // Deferred in the default mode, found by the search like any other tool.
  const found = JSON.parse(
    text(await call('tool_search', { names: ['review_status', 'storyboard_decide'] })),
  );
  assert.deepEqual(
    found.tools.map((e) => e.name),
    ['review_status', 'storyboard_decide'],
  );

  assert.equal((await call('project_new', { title: 'Review' })).isError, undefined);
  const added = await call('clip_add_text', { text: 'Hello', start: 0, duration: 1000000 });
  assert.notEqual(added.isError, true, text(added));

  const status = JSON.parse(text(await call('review_status')));
  assert.deepEqual(status, { ended: null, reviews: [], storyboards: [] });

  const accept = await call('review_set', { review_id: 1, change_ids: [1], accepted: true });
  assert.equal(accept.isError, true);
  assert.equal(
    text(accept),
    "Only the person accepts proposed changes, in Quillmont's review bar. Tell them what you changed and let them decide.",
  );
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
