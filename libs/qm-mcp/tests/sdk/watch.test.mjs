// The watch tools through the official MCP SDK client, in "all" mode: their four entries after
// rive_inspect, a sound auditioned into a WAV file in the cache folder without a project, and a
// project's mix measured and a stretch of it previewed as a picture block and an MP4.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-watch-');

test('agents watch and listen without changing the project', async (t) => {
  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-watch-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')) }),
    timeout: 600000,
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('rive_inspect');
  assert.deepEqual(names.slice(at + 1, at + 5), [
    'preview_range',
    'media_preview',
    'audio_audition',
    'audio_analyze',
  ]);
  assert.deepEqual(tools[at + 2].inputSchema.required, ['media_id']);
  assert.equal(tools[at + 1].inputSchema.required, undefined);

  // A preset needs no project; the WAV lands in the cache folder's previews.
  const heard = await call('audio_audition', { sound: 'mouse_click' });
  assert.notEqual(heard.isError, true, text(heard));
  const audition = JSON.parse(text(heard));
  assert.equal(
    audition.audio,
    join(
      home,
      'cache',
      'app.quillmont',
      'agent-previews',
      `audition-mouse_click-0-${audition.length_us}.wav`,
    ),
  );
  const wav = readFileSync(audition.audio);
  assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
  assert.equal(wav.readUInt32LE(24), 48000);
  assert.equal(wav.readUInt32LE(40), wav.length - 44);
  assert.deepEqual(audition.add_with, { tool: 'sfx_generate', preset: 'mouse_click' });

  assert.notEqual((await call('project_new', { title: 'Watch' })).isError, true);
  assert.notEqual((await call('sfx_generate', { preset: 'mouse_click', start: 100000 })).isError, true);
  const before = text(await call('project_get'));

  const mix = await call('audio_analyze');
  assert.notEqual(mix.isError, true, text(mix));
  const measured = JSON.parse(text(mix));
  assert.equal(measured.start_us, 0);
  assert.equal(measured.envelope_step_us, 100000);
  assert.ok(measured.sample_peak_db > -40, text(mix));
  assert.ok(Array.isArray(measured.problems));

  const preview = await call('preview_range', { frames: 4 });
  assert.notEqual(preview.isError, true, text(preview));
  assert.equal(preview.content[0].type, 'image');
  assert.equal(preview.content[0].mimeType, 'image/jpeg');
  const report = JSON.parse(preview.content[1].text);
  assert.deepEqual(report.size, [854, 480]);
  assert.ok(existsSync(report.video));
  const probed = JSON.parse(
    execFileSync('ffprobe', [
      '-v',
      'error',
      '-print_format',
      'json',
      '-show_streams',
      report.video,
    ]).toString(),
  );
  const video = probed.streams.find((s) => s.codec_type === 'video');
  assert.equal(video.width, 854);
  assert.equal(video.height, 480);
  assert.ok(probed.streams.some((s) => s.codec_type === 'audio'));

  // Read-only: the project is as it was.
  assert.equal(text(await call('project_get')), before);
  const refused = await call('media_preview', {});
  assert.equal(refused.isError, true);
  assert.equal(text(refused), 'media_id is required');
});
