// The sound effect and slow motion tools through the official MCP SDK client, in "all" mode: a
// built-in sound goes on as one undo step, a designed one carries its layers, a sound from a
// prompt is fetched from a local stand-in for ElevenLabs and saved in the videos folder, refusals
// are tool errors, and the slow motion check answers for a project without Smooth clips.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-sound-');

test('sound effects and the slow motion check answer agents', async (t) => {
  // The stand-in answers every sound request with a WAV file that ffmpeg made.
  const made = join(home, 'made.wav');
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=f=440:d=0.75', '-ac', '2', '-y', made]);
  const asked = [];
  const service = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => {
      body += chunk;
    });
    req.on('end', () => {
      asked.push({ url: req.url, key: req.headers['xi-api-key'], body });
      res.writeHead(200, { 'content-type': 'audio/mpeg' });
      res.end(readFileSync(made));
    });
  });
  await new Promise((resolve) => service.listen(0, '127.0.0.1', resolve));
  t.after(() => service.close());
  const videos = join(home, 'videos');
  const library = mkdtempSync(join(home, 'library-'));

  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-sound-test',
    env: serverEnv(home, {
      QM_MCP_LIBRARY: library,
      XDG_VIDEOS_DIR: videos,
      ELEVENLABS_API_KEY: 'el-sdk-key',
      QM_ELEVENLABS_API_URL: `http://127.0.0.1:${service.address().port}`,
    }),
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = (name) => names.indexOf(name);
  assert.ok(at('sfx_generate') > 0 && at('sfx_compose') === at('sfx_generate') + 1);
  assert.equal(at('slow_motion_status'), at('version_go_back') + 1);
  assert.deepEqual(tools[at('sfx_compose')].inputSchema.required, ['layers']);

  assert.notEqual((await call('project_new', { title: 'Sound' })).isError, true);
  const loud = await call('sfx_generate', { preset: 'mouse_click', start: 1000000, volume: 3 });
  assert.equal(loud.isError, true);
  assert.match(text(loud), /volume must be a number from 0 to 2 \(got 3\)/);
  const added = await call('sfx_generate', { preset: 'mouse_click', start: 1000000, volume: 2 });
  assert.notEqual(added.isError, true, text(added));
  const clipId = JSON.parse(text(added)).added_clip_ids[0];
  const designed = await call('sfx_compose', {
    layers: [{ sound: 'tick' }, { sound: 'heavy_click', at: 0.05, gain: -4 }],
    name: 'Hit',
  });
  assert.notEqual(designed.isError, true, text(designed));

  const project = JSON.parse(text(await call('project_get')));
  const clip = project.clips.find((c) => c.id === clipId);
  assert.equal(clip.track, 'sound_effects');
  assert.equal(clip.start_us, 1000000);
  const paths = project.media.map((m) => m.path).sort();
  assert.equal(paths[0].startsWith('qm:mix/'), true);
  assert.equal(paths[1], 'qm:sfx/click?ms=60&p=100&s=0');

  // A prompt: the sound is asked for, saved in the library's Sounds and added.
  const generated = await call('sfx_generate', { prompt: 'glass tap', start: 2000000 });
  assert.notEqual(generated.isError, true, text(generated));
  const answer = JSON.parse(text(generated));
  assert.equal(answer.file.startsWith(join(library, 'Sounds', 'glass-tap-')), true, answer.file);
  assert.equal(existsSync(answer.file), true);
  assert.deepEqual(
    asked.map((a) => [a.url, a.key]),
    [['/v1/sound-generation', 'el-sdk-key']],
  );
  assert.equal(JSON.parse(asked[0].body).text, 'glass tap');
  const withFile = JSON.parse(text(await call('project_get')));
  assert.equal(
    withFile.media.some((m) => m.path === answer.file),
    true,
  );
  assert.notEqual((await call('history_undo')).isError, true);
  // Stable Audio asked for, but only an ElevenLabs key saved: its missing-key text.
  const noKey = await call('sfx_generate', { prompt: 'glass tap', engine: 'stable_audio' });
  assert.equal(noKey.isError, true);
  assert.equal(text(noKey), 'add your API key in Settings › AI & Transcription › Providers');

  const unknown = await call('sfx_generate', { preset: 'banana' });
  assert.equal(unknown.isError, true);
  assert.equal(text(unknown), 'unknown sound banana; see the guide for the 105 built-in presets');
  const empty = await call('sfx_compose', { layers: [] });
  assert.equal(empty.isError, true);
  assert.equal(text(empty), 'give at least one layer');
  const none = await call('sfx_compose', {});
  assert.equal(none.isError, true);
  assert.match(text(none), /^sfx_compose: ./);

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
