// Saved caption styles through the official MCP SDK client: a style saved into the data
// folder, listed, used by name on caption_add, starred by the person in their settings, and
// the texts an agent meets for a name that isn't saved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, text } from './server.mjs';

const home = privateHome('qm-mcp-caption-styles-');

test('a saved caption style is kept, listed and used on captions', async (t) => {
  const { client, call, answer } = await connect(t, { mode: 'all', home, name: 'qm-caption-styles-test' });
  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  assert.deepEqual(names.slice(names.indexOf('caption_styles'), names.indexOf('caption_styles') + 3), [
    'caption_styles',
    'caption_style_save',
    'caption_style_delete',
  ]);

  assert.notEqual((await call('project_new', { title: 'Styles' })).isError, true);
  const missing = await call('caption_add', { text: 'hello there', saved: 'Bold' });
  assert.equal(missing.isError, true);
  assert.equal(text(missing), 'no saved caption style called "Bold" (none saved yet)');

  const saved = await answer('caption_style_save', {
    name: ' Bold ',
    style: 'neon',
    accent: '#112233',
    overrides: { stroke: '#000000' },
  });
  assert.equal(saved.saved.style, 'neon');
  const folder = join(home, 'data', 'app.quillmont', 'caption-styles');
  assert.deepEqual(readdirSync(folder), ['bold.json']);
  assert.equal(JSON.parse(readFileSync(join(folder, 'bold.json'), 'utf8')).name, 'Bold');
  assert.deepEqual(
    (await answer('caption_styles')).styles.map((s) => [s.name, s.in_brand]),
    [['Bold', false]],
  );

  const wrong = await call('caption_add', { text: 'hello there', saved: 'Loud' });
  assert.equal(text(wrong), 'no saved caption style called "Loud"; saved: Bold');

  // By name, by hand and by the person's star the caption comes out the same.
  const look = async (args) => {
    const added = await answer('caption_add', { text: 'hello there', start: 0, ...args });
    const project = await answer('project_get', { fields: ['clips'], full: true });
    const found = (project.clips ?? []).find((c) => c.id === added.added_clip_ids[0]);
    assert.ok(found?.content, `the caption is in the project: ${JSON.stringify(project)}`);
    return JSON.stringify(found.content);
  };
  const byName = await look({ saved: 'bold' });
  const byHand = await look({ style: 'neon', accent: '#112233', overrides: { stroke: '#000000' } });
  const plain = await look({ style: 'pop' });
  assert.equal(byName, byHand);
  assert.notEqual(plain, byHand);

  mkdirSync(join(home, 'config', 'app.quillmont'), { recursive: true });
  writeFileSync(
    join(home, 'config', 'app.quillmont', 'settings.json'),
    JSON.stringify({ 'presets.favourites': ['saved-caption:Bold'] }),
  );
  assert.equal(await look({ style: 'pop' }), byHand);
  assert.equal(await look({ style: 'pop', ignore_brand: true }), plain);

  assert.deepEqual(await answer('caption_style_delete', { name: 'bold' }), { deleted: 'bold' });
  assert.deepEqual(readdirSync(folder), []);
  const gone = await call('caption_style_delete', { name: 'bold' });
  assert.equal(text(gone), 'no saved caption style called "bold"');
});
