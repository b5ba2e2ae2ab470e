// The storyboard tool through the official MCP SDK client, in "all" mode: its entry between
// follow_track and review_status, a script laid out as timed scenes with a title each in one
// undo step (the file host has no person reviewing agent edits, so nothing waits for approval;
// the chapter markers are checked by the C++ tests, project_get doesn't list them), and
// history_undo taking the whole layout back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-storyboard-');

test('a script becomes timed scenes in one undo step', async (t) => {
  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-storyboard-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')) }),
    timeout: 300000,
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('storyboard');
  assert.deepEqual(names.slice(at - 1, at + 2), ['follow_track', 'storyboard', 'review_status']);
  assert.deepEqual(tools[at].inputSchema.required, ['script']);
  assert.ok(tools[at].description.startsWith('Turns a script into timed scenes on the timeline: '));

  assert.notEqual((await call('project_new', { title: 'Story' })).isError, true);
  const before = text(await call('project_get'));

  // Two words last 1.8 s; nine words 0.38 × 9 + 0.6 = 4.02 s, truncated to whole µs.
  const laid = await call('storyboard', {
    script: 'Hello world.\n\nOne two three four five six seven eight nine.',
    start: 500000,
  });
  assert.notEqual(laid.isError, true, text(laid));
  const { scenes } = JSON.parse(text(laid));
  assert.deepEqual(
    scenes.map((s) => [s.scene, s.start_us, s.end_us, s.text]),
    [
      [1, 500000, 2300000, 'Hello world.'],
      [2, 2300000, 6319999, 'One two three four five six seven eight nine.'],
    ],
  );
  for (const s of scenes) assert.equal(typeof s.title_clip_id, 'string');

  const project = JSON.parse(text(await call('project_get')));
  const shown = JSON.stringify(project);
  for (const s of scenes) assert.ok(shown.includes(s.title_clip_id), s.title_clip_id);
  assert.ok(shown.includes('One two three four five six seven eight nine.'));

  // Nothing waits for approval here.
  assert.deepEqual(JSON.parse(text(await call('review_status'))).storyboards, []);

  // One undo step takes every marker and title back.
  assert.notEqual((await call('history_undo')).isError, true);
  assert.equal(text(await call('project_get')), before);

  const empty = await call('storyboard', { script: ' \n\n ' });
  assert.equal(empty.isError, true);
  assert.equal(text(empty), 'the script is empty');
  const missing = await call('storyboard', {});
  assert.equal(missing.isError, true);
  assert.equal(text(missing), 'script is required');
});
