// The footage tools through the official MCP SDK client, in "all" mode: their three entries after
// the watch tools, a clip made by ffmpeg imported, described (and cached in the cache folder),
// looked through as a contact sheet and found by a search, all without changing the project.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-footage-');

test('agents read what footage shows without changing the project', async (t) => {
  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-footage-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')) }),
    timeout: 600000,
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('audio_analyze');
  assert.deepEqual(names.slice(at + 1, at + 4), ['media_contact_sheet', 'media_describe', 'media_search']);
  assert.deepEqual(tools[at + 1].inputSchema.required, ['media_id']);
  assert.equal(tools[at + 2].inputSchema.required, undefined);
  assert.deepEqual(tools[at + 3].inputSchema.required, ['query']);

  const folder = join(home, 'clips');
  mkdirSync(folder, { recursive: true });
  const clip = join(folder, 'bars-then-pattern.mp4');
  execFileSync('ffmpeg', ['-v', 'error', '-filter_complex',
    'smptebars=s=320x180:r=24:d=3[a];testsrc2=s=320x180:r=24:d=3[b];[a][b]concat=n=2:v=1:a=0,format=yuv420p',
    '-c:v', 'libx264', '-y', clip]);

  assert.notEqual((await call('project_new', { title: 'Footage' })).isError, true);
  const imported = await call('media_import_folder', { path: folder });
  assert.notEqual(imported.isError, true, text(imported));
  const project = JSON.parse(text(await call('project_get')));
  assert.equal(project.media.length, 1);
  const id = project.media[0].id;
  const before = text(await call('project_get'));

  const described = await call('media_describe', { media_id: id });
  assert.notEqual(described.isError, true, text(described));
  const d = JSON.parse(text(described));
  assert.equal(d.file, 'bars-then-pattern.mp4');
  assert.equal(d.shots.length, 2, text(described));
  assert.ok(d.shots[1].start_us >= 3000000 && d.shots[1].start_us < 3500000, text(described));
  assert.equal(readdirSync(join(home, 'cache', 'app.quillmont', 'media-describe')).length, 1);

  const sheet = await call('media_contact_sheet', { media_id: id, frames: 4 });
  assert.notEqual(sheet.isError, true, text(sheet));
  assert.equal(sheet.content[0].type, 'image');
  assert.equal(sheet.content[0].mimeType, 'image/jpeg');
  assert.equal(Buffer.from(sheet.content[0].data, 'base64').readUInt16BE(0), 0xffd8);
  const frames = JSON.parse(sheet.content[1].text).frames;
  assert.deepEqual(frames.map((f) => f.source_us), [750000, 2250000, 3750000, 5250000]);

  const found = JSON.parse(text(await call('media_search', { query: 'pattern' })));
  assert.equal(found.query, 'pattern');
  assert.ok(found.found.length >= 1);
  assert.equal(found.found[0].media_id, id);
  assert.deepEqual(found.found[0].why, ['pattern']);

  assert.equal(text(await call('project_get')), before);
  const refused = await call('media_search', {});
  assert.equal(refused.isError, true);
  assert.equal(text(refused), 'query is required');
});
