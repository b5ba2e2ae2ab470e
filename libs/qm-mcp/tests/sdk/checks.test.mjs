// The check tools through the official MCP SDK client, in "all" mode: their catalogue places, a
// faint title found by layout_check and export_check, loop_check's refusal, and design_review's
// fixes applied as one step that history_undo takes back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-checks-');

test('the check tools answer agents', async (t) => {
  const { client, call, answer } = await connect(t, {
    mode: 'all',
    name: 'qm-checks-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')) }),
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = (name) => names.indexOf(name);
  assert.equal(at('export_check'), at('project_get') + 1);
  assert.deepEqual(names.slice(at('sfx_compose') + 1, at('sfx_compose') + 4), [
    'design_review',
    'loop_check',
    'layout_check',
  ]);
  for (const name of ['export_check', 'layout_check', 'loop_check', 'design_review'])
    assert.equal(tools[at(name)].inputSchema.required, undefined, name);

  assert.notEqual((await call('project_new', { title: 'Checks' })).isError, true);
  const added = await answer('clip_add_text', {
    text: 'Hard to read',
    start: 0,
    duration: 3000000,
    color: '#111111',
  });
  const id = added.added_clip_ids[0];

  const layout = await answer('layout_check');
  assert.equal(layout.clean, false);
  assert.deepEqual(
    layout.issues.map((i) => [i.kind, i.clip_id, i.text]),
    [['contrast', id, 'Hard to read']],
  );
  const full = await answer('export_check');
  assert.equal(full.count, 1);
  assert.equal(full.issues[0].kind, 'contrast');
  assert.deepEqual(await answer('export_check', { quick: true }), { count: 0, issues: [] });

  const refused = await call('loop_check', { from: 5000000, to: 5000000 });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), 'loop_check: `to` must be after `from`');

  const review = await answer('design_review', { remember: false });
  assert.ok(review.defects.some((d) => d.rule === 'contrast' && d.clip_ids[0] === id));
  const before = await answer('project_get');
  // Faint words are fixed by lifting their own colour on the drawn frames, in the fixes' one step.
  const fix = await answer('design_review', { fix: true });
  assert.deepEqual(fix.faint_words, [id]);
  assert.deepEqual(await answer('design_review', { fix: true, apply: true }), {
    applied: fix.would_change,
    lifted: 1,
  });
  assert.notDeepEqual(await answer('project_get'), before);
  assert.deepEqual((await answer('layout_check')).issues, []);
  assert.notEqual((await call('history_undo')).isError, true);
  const after = await answer('project_get');
  delete before.revision;
  delete after.revision;
  assert.deepEqual(after, before);
});
