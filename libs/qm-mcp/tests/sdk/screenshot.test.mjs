// The screenshot tools through the official MCP SDK client, in "all" mode: their eleven entries
// last in the list, then a picture made by ffmpeg marked up, its marks file read back from disk,
// the edit undone, and the export refused by the offline server while the edits stay saved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-screenshot-');

test('agents mark up a screenshot beside the picture', async (t) => {
  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-screenshot-test',
    env: serverEnv(home),
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  assert.deepEqual(names.slice(-11), [
    'screenshot_get',
    'screenshot_undo',
    'screenshot_redo',
    'screenshot_export',
    'screenshot_mark_add',
    'screenshot_mark_modify',
    'screenshot_mark_remove',
    'screenshot_set_backdrop',
    'screenshot_set_device',
    'screenshot_set_crop',
    'screenshot_set_export',
  ]);
  const add = tools.find((e) => e.name === 'screenshot_mark_add');
  assert.deepEqual(add.inputSchema.required, ['path', 'kind', 'x1', 'y1']);

  const folder = join(home, 'Pictures', 'Quillmont');
  mkdirSync(folder, { recursive: true });
  const picture = join(folder, 'login.png');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=size=640x360',
    '-frames:v',
    '1',
    picture,
  ]);
  const probed = JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_streams', picture]).toString(),
  ).streams[0];

  const got = await call('screenshot_get', { path: picture });
  assert.notEqual(got.isError, true, text(got));
  const state = JSON.parse(text(got));
  assert.deepEqual(state.picture, { width: probed.width, height: probed.height });
  assert.deepEqual(state.doc.marks, []);

  const marked = await call('screenshot_mark_add', {
    path: picture,
    kind: 'redact',
    id: 'pw',
    x1: 100,
    y1: 40,
    x2: 300,
    y2: 70,
  });
  assert.notEqual(marked.isError, true, text(marked));
  assert.deepEqual(JSON.parse(text(marked)).changed, {
    added: ['pw'],
    changed: [],
    removed: [],
    settings: false,
  });
  const marks = readFileSync(`${picture}.marks.json`, 'utf8');
  assert.equal(JSON.parse(marks).marks[0].color, '#111111');
  assert.ok(!/\s/.test(marks), marks);

  const undone = JSON.parse(text(await call('screenshot_undo', { path: picture })));
  assert.equal(undone.undid_or_redid, 'Add mark');
  assert.deepEqual(JSON.parse(readFileSync(`${picture}.marks.json`, 'utf8')).marks, []);
  await call('screenshot_redo', { path: picture });

  const exported = await call('screenshot_export', { path: picture });
  assert.equal(exported.isError, true);
  assert.match(text(exported), /^screenshot_export needs Quillmont open/);
  assert.equal(JSON.parse(readFileSync(`${picture}.marks.json`, 'utf8')).marks.length, 1);
  assert.ok(!existsSync(join(folder, 'login edited.png')));
});
