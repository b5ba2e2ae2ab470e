// rive_inspect through the official MCP SDK client: a character file written here byte by byte
// is described with its artboard, state machine and inputs before and after a project is open,
// and a file that isn't a character is a tool error with the reader's text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-rive-');

// Unsigned LEB128.
function varuint(n) {
  const out = [];
  do {
    let b = n & 0x7f;
    n = Math.floor(n / 128);
    if (n) b |= 0x80;
    out.push(b);
  } while (n);
  return out;
}
const str = (key, s) => [...varuint(key), ...varuint(Buffer.byteLength(s)), ...Buffer.from(s)];
const f32 = (key, v) => {
  const b = Buffer.alloc(4);
  b.writeFloatLE(v);
  return [...varuint(key), ...b];
};

// "RIVE", major 7, minor 0, file id 1, an empty table of contents; then an artboard "Bot"
// 400 x 300, a state machine "Main" and a bool input "wave" whose value is 1.
const character = Buffer.from([
  ...Buffer.from('RIVE'),
  7,
  0,
  1,
  0,
  1,
  ...str(4, 'Bot'),
  ...f32(7, 400),
  ...f32(8, 300),
  0,
  53,
  ...str(138, 'Main'),
  0,
  59,
  ...str(138, 'wave'),
  ...varuint(141),
  1,
  0,
]);

test('rive_inspect describes a character with or without a project', async (t) => {
  const library = mkdtempSync(join(home, 'library-'));
  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-rive-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: library }),
  });
  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  assert.equal(names.indexOf('rive_inspect'), names.indexOf('reference_compare') + 1);
  assert.equal(names.indexOf('preview_range'), names.indexOf('rive_inspect') + 1);
  assert.deepEqual(tools[names.indexOf('rive_inspect')].inputSchema.required, ['path']);

  // A folder agents may read without asking.
  const pictures = join(home, 'Pictures', 'Quillmont');
  mkdirSync(pictures, { recursive: true });
  const file = join(pictures, 'bot.riv');
  writeFileSync(file, character);
  const before = await call('rive_inspect', { path: file });
  assert.notEqual(before.isError, true, text(before));
  const [head, guidance] = text(before).split('\n\n');
  assert.deepEqual(JSON.parse(head), {
    artboards: [
      {
        artboard: 'Bot',
        animations: [],
        width: 400,
        height: 300,
        state_machines: [
          { name: 'Main', inputs: [{ name: 'wave', kind: 'bool', default: true, bound: false }] },
        ],
      },
    ],
    path: file,
  });
  assert.ok(guidance.startsWith('The first artboard and its first state machine play'));

  assert.notEqual((await call('project_new', { title: 'Rive' })).isError, true);
  assert.equal(text(await call('rive_inspect', { path: file })), text(before));

  const fake = join(pictures, 'fake.riv');
  writeFileSync(fake, 'RIFF....');
  const refused = await call('rive_inspect', { path: fake });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), 'not a Rive file (.riv)');
});
