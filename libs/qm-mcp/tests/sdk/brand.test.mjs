// The brand kit tools through the official MCP SDK client: their entries, the kit's LUT put on
// the open project from the kits folder as one undo step, and the refusals an agent meets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-brand-');

test('the brand tools bring the kit into the project', async (t) => {
  const library = mkdtempSync(join(home, 'library-'));
  let cube = 'LUT_3D_SIZE 2\n';
  for (let i = 0; i < 8; i++) cube += `${i & 1} ${(i >> 1) & 1} ${i >> 2}\n`;
  writeFileSync(join(home, 'warm.cube'), cube);
  mkdirSync(join(library, 'Brands', 'acme'), { recursive: true });
  const kit = {
    name: 'Acme',
    primary: '#E7226C',
    accent: '#FFD400',
    background: '#101010',
    text: '#FFFFFF',
    luts: [
      { name: 'Warm', path: join(home, 'warm.cube'), size: 2, bytes: cube.length, log: false, default: true },
    ],
    characters: [
      { name: 'Mascot', path: join(home, 'gone.riv'), artboards: 1, inputs: 0, bytes: 4, default: true },
    ],
  };
  writeFileSync(join(library, 'Brands', 'acme', 'brand.json'), JSON.stringify(kit, null, 2));

  const { client, call, answer } = await connect(t, {
    mode: 'all',
    name: 'qm-brand-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: library, QM_BRAND_KITS_DIR: join(library, 'Brands') }),
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const lut = tools[names.indexOf('brand_lut_apply')];
  const character = tools[names.indexOf('brand_character_add')];
  assert.equal(names.indexOf('brand_character_add'), names.indexOf('brand_lut_apply') + 1);
  assert.deepEqual(Object.keys(lut.inputSchema.properties), ['clip_ids', 'intensity', 'name']);
  assert.equal(lut.inputSchema.properties.intensity.type, 'number');
  assert.equal(character.inputSchema.properties.start.type, 'integer');
  assert.equal(lut.inputSchema.required, undefined);

  assert.notEqual((await call('project_new', { title: 'Brand' })).isError, true);
  const none = await call('brand_lut_apply');
  assert.equal(none.isError, true);
  assert.equal(text(none), 'this project has no brand kit: apply one with project_set_brand first');

  // The project keeps only the kit's name and colours; the tools read the rest from the folder.
  const { luts, characters, ...colours } = kit;
  await answer('project_set_brand', { brand: { ...colours, name: 'ACME' } });
  const layer = await answer('brand_lut_apply', { intensity: 40 });
  assert.equal(layer.undo, 'Add color layer');
  assert.equal(layer.added_clip_ids.length, 1);
  const shown = JSON.stringify(await answer('project_get'));
  assert.ok(shown.includes(layer.added_clip_ids[0]), shown);
  assert.notEqual((await call('history_undo')).isError, true);
  assert.equal(JSON.stringify(await answer('project_get')).includes(layer.added_clip_ids[0]), false);

  const wrong = await call('brand_lut_apply', { name: 'Cold' });
  assert.equal(text(wrong), 'the Acme kit has no such LUT');
  const missing = await call('brand_character_add', { start: 1000000 });
  assert.equal(missing.isError, true);
  assert.match(text(missing), /No such file|no such file/);
});
