// A whole video in one call through the official MCP SDK client on the file host: the feature
// card sample built, read back with project_spec and rebuilt from it, one undo step taking the
// build away, and a failing spec that names its part and leaves the saved project as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-spec-');

const withoutIds = (spec) => ({ ...spec, layers: spec.layers.map(({ id, ...layer }) => layer) });

test('project_apply builds a sample as one undo step and project_spec reads it back', async (t) => {
  // The common tool list (no --tools) offers the build tool itself.
  const { client, call, answer } = await connect(t, { env: serverEnv(home) });
  const { tools } = await client.listTools();
  const apply = tools.find((e) => e.name === 'project_apply');
  assert.ok(apply, 'project_apply is listed');
  assert.deepEqual(apply.inputSchema.required, ['spec']);

  const created = await answer('project_new', { title: 'Spec' });
  const { examples } = await answer('project_examples');
  assert.equal(examples.length, 3);
  const card = examples[2].spec;
  const built = await answer('project_apply', { spec: card });
  assert.equal(built.ok, true);
  assert.equal(built.layers.length, 5);
  assert.equal(built.duration_us, 5000000);

  const read = await answer('project_spec');
  assert.equal(read.aspect, '1:1');
  assert.equal(read.background, '#101014');
  assert.equal(read.layers.length, 5);
  assert.ok(read.layers.every((layer) => layer.group === 'card'));
  assert.equal(read.layouts.card.direction, 'column');

  // Sent back with replace, it builds the same project.
  await answer('project_apply', { spec: { ...read, replace: true } });
  assert.deepEqual(withoutIds(await answer('project_spec')), withoutIds(read));

  // A failing part: the error names it and the saved project doesn't move. The save after an
  // edit runs in the background, so project_save settles it before the file is read, and
  // project_list (which waits for that save without writing) settles it again afterwards.
  await answer('project_save');
  const saved = readFileSync(join(created.path, 'project.json'), 'utf8');
  const failed = await call('project_apply', {
    spec: { replace: true, layers: [{ type: 'text', text: 'ok', duration: 1000000 }, { type: 'clip' }] },
  });
  assert.equal(failed.isError, true);
  assert.equal(
    text(failed),
    'layers[1] (clip): unknown type "clip" (text, shape, icon, code, recipe, ' +
      'caption, media, generator or command)',
  );
  await answer('project_list');
  assert.equal(readFileSync(join(created.path, 'project.json'), 'utf8'), saved);
  assert.deepEqual(withoutIds(await answer('project_spec')), withoutIds(read));

  // Each build was one step: two undos take both away.
  assert.notEqual((await call('history_undo')).isError, true);
  assert.equal((await answer('project_spec')).layers.length, 5);
  assert.notEqual((await call('history_undo')).isError, true);
  assert.deepEqual((await answer('project_spec')).layers, []);
});
