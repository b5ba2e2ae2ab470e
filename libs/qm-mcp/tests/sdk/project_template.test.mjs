// The project template tools through the official MCP SDK client, in "all" mode: their seven
// entries after project_spec, the draft templates and one template's blanks, and a new project
// without media: media_overview says so and the check asks for the person's video first,
// changing nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-template-');

test('agents read templates and are told to add the take first', async (t) => {
  const library = mkdtempSync(join(home, 'library-'));
  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-template-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: library }),
    timeout: 300000,
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('project_spec');
  assert.deepEqual(names.slice(at + 1, at + 8), [
    'project_template_list',
    'project_template_get',
    'media_overview',
    'project_template_build',
    'project_template_scene_set',
    'project_template_draft',
    'project_template_scene_options',
  ]);
  assert.deepEqual(tools[at + 4].inputSchema.required, ['id', 'fill', 'mode']);

  const listed = JSON.parse(text(await call('project_template_list', { drafts: true })));
  assert.ok(listed.templates.some((e) => e.id === 'ugc-talking-head' && e.source === 'take'));
  assert.equal(listed.next, 'Pick one, then project_template_get.');
  const got = JSON.parse(text(await call('project_template_get', { id: 'ugc-talking-head' })));
  assert.equal(got.scenes[0].scene, 'hook');
  assert.equal(got.next, 'media_overview, then project_template_build with mode check.');

  assert.notEqual((await call('project_new', { title: 'Template' })).isError, true);
  const overview = JSON.parse(text(await call('media_overview')));
  assert.equal(overview.count, 0);
  assert.equal(overview.place, "The project's Media is empty.");

  const before = text(await call('project_get'));
  const checked = JSON.parse(
    text(
      await call('project_template_build', {
        id: 'ugc-talking-head',
        mode: 'check',
        fill: { scenes: { hook: { lines: [1] } } },
      }),
    ),
  );
  assert.deepEqual(checked, {
    ok: false,
    fix: [
      {
        slot: 'take',
        problem: 'no_transcribed_video',
        do: "Add the person's video first with media_add, then transcribe it.",
      },
    ],
  });
  assert.equal(text(await call('project_get')), before);
});
