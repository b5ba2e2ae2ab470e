// The sound effect and slow motion tools through the official MCP SDK client, in "all" mode: a
// built-in sound goes on as one undo step, a designed one carries its layers, refusals are tool
// errors, and the slow motion check answers for a project without Smooth clips.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-sound-');

test('sound effects and the slow motion check answer agents', async (t) => {
  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-sound-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')) }),
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = (name) => names.indexOf(name);
  assert.ok(at('sfx_generate') > 0 && at('sfx_compose') === at('sfx_generate') + 1);
  assert.equal(at('slow_motion_status'), at('version_go_back') + 1);
  assert.deepEqual(tools[at('sfx_compose')].inputSchema.required, ['layers']);

  assert.notEqual((await call('project_new', { title: 'Sound' })).isError, true);
  const added = await call('sfx_generate', { preset: 'mouse_click', start: 1000000, volume: 3 });
  assert.notEqual(added.isError, true, text(added));
  const clipId = JSON.parse(text(added)).added_clip_ids[0];
  const designed = await call('sfx_compose', {
    layers: [{ sound: 'tick' }, { sound: 'heavy_click', at: 0.05, gain: -4 }], name: 'Hit' });
  assert.notEqual(designed.isError, true, text(designed));

  const project = JSON.parse(text(await call('project_get')));
  const clip = project.clips.find((c) => c.id === clipId);
  assert.equal(clip.track, 'sound_effects');
  assert.equal(clip.start_us, 1000000);
  const paths = project.media.map((m) => m.path).sort();
  assert.equal(paths[0].startsWith('qm:mix/'), true);
  assert.equal(paths[1], 'qm:sfx/click?ms=60&p=100&s=0');

  const unknown = await call('sfx_generate', { preset: 'banana' });
  assert.equal(unknown.isError, true);
  assert.equal(text(unknown), 'unknown sound banana; see the guide for the 105 built-in presets');
  const empty = await call('sfx_compose', {});
  assert.equal(empty.isError, true);
  assert.equal(text(empty), 'give at least one layer');

  // Undoing the designed sound takes its clip and its entry away together.
  assert.notEqual((await call('history_undo')).isError, true);
  const after = JSON.parse(text(await call('project_get')));
  assert.equal(after.clips.length, 1);
  assert.equal(after.media.length, 1);

  assert.deepEqual(JSON.parse(text(await call('slow_motion_status'))), { ready: true, clips: [] });
  const extra = await call('slow_motion_status', { clip: 'x' });
  assert.equal(extra.isError, true);
  assert.match(text(extra), /^arguments: /);
});
