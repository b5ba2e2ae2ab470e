// The choose tools through the official MCP SDK client, in "all" mode: their four entries after
// the project templates' and before the fonts', and presets_choose suggesting items for a
// scene's job on a new project without changing it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-choose-');

test('agents choose catalogue items for a scene job', async (t) => {
  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-choose-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')) }),
    timeout: 120000,
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('presets_choose');
  assert.deepEqual(names.slice(at, at + 4), [
    'presets_choose',
    'scenes_build',
    'captions_auto',
    'music_auto',
  ]);
  assert.equal(names[at + 4], 'fonts_search');
  assert.deepEqual(tools[at].inputSchema.required, ['role']);
  assert.equal(tools[at].inputSchema.properties.role.enum.length, 15);

  const refused = await call('presets_choose', { role: 'intro' });
  assert.equal(refused.isError, true);
  assert.match(text(refused), /^role is one of: hook, problem, /);

  assert.notEqual((await call('project_new', { title: 'Choose' })).isError, true);
  const before = text(await call('project_get'));
  const chosen = await call('presets_choose', { role: 'proof', count: 3, mood: 'Warm', aspect: '9:16' });
  assert.notEqual(chosen.isError, true, text(chosen));
  const answer = JSON.parse(text(chosen));
  assert.equal(answer.look, 'warm-film');
  assert.equal(answer.aspect, '9:16');
  assert.ok(answer.choices.length >= 1 && answer.choices.length <= 3, text(chosen));
  for (const c of answer.choices) {
    assert.equal(typeof c.id, 'string');
    assert.ok(Array.isArray(c.fill));
  }
  assert.ok(answer.extra_ideas.length <= 3);
  assert.equal(text(await call('project_get')), before);
});
