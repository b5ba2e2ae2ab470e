// The voice-over tool through the official MCP SDK client: a script read by a local stand-in
// for ElevenLabs lands on the microphone track as one undo step, refusals are tool errors, and
// the key shows up nowhere but in the request's own header.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-voiceover-');
const key = 'el-voiceover-SECRET-7731';

test('voice-overs go on the microphone track as one undo step', async (t) => {
  const made = join(home, 'speech.wav');
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=f=220:d=1.5', '-ac', '1', '-y', made]);
  const asked = [];
  const service = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => {
      body += chunk;
    });
    req.on('end', () => {
      asked.push({ url: req.url, key: req.headers['xi-api-key'], accept: req.headers.accept, body });
      res.writeHead(200, { 'content-type': 'audio/mpeg' });
      res.end(readFileSync(made));
    });
  });
  await new Promise((resolve) => service.listen(0, '127.0.0.1', resolve));
  t.after(() => service.close());
  const videos = join(home, 'videos');
  const library = mkdtempSync(join(home, 'library-'));

  const { client, call, log } = await connect(t, {
    mode: 'all',
    name: 'qm-voiceover-test',
    keepLog: true,
    env: serverEnv(home, {
      QM_MCP_LIBRARY: library,
      XDG_VIDEOS_DIR: videos,
      ELEVENLABS_API_KEY: key,
      QM_NO_KEYCHAIN: '1',
      QM_ELEVENLABS_API_URL: `http://127.0.0.1:${service.address().port}`,
    }),
  });

  const { tools } = await client.listTools();
  const entry = tools.find((e) => e.name === 'voiceover_generate');
  assert.deepEqual(entry.inputSchema.required, ['text']);
  assert.deepEqual(entry.inputSchema.properties.engine.enum, ['system', 'elevenlabs']);

  assert.notEqual((await call('project_new', { title: 'Voice' })).isError, true);
  const added = await call('voiceover_generate', {
    text: 'Welcome to the tour.',
    engine: 'elevenlabs',
    start: 1500000,
  });
  assert.notEqual(added.isError, true, text(added));
  const answer = JSON.parse(text(added));
  assert.equal(
    // Beside the rest of the library the session was given, not in the person's videos.
    answer.file.startsWith(join(library, 'Sounds', 'voiceover-welcome-to-the-tour-')),
    true,
    answer.file,
  );
  assert.equal(answer.file.endsWith('.mp3'), true);
  assert.equal(existsSync(answer.file), true);
  assert.equal(asked.length, 1);
  assert.equal(asked[0].url, '/v1/text-to-speech/pNInz6obpgDQGcFmaJgB');
  assert.equal(asked[0].key, key);
  assert.equal(asked[0].accept, 'audio/mpeg');
  assert.deepEqual(JSON.parse(asked[0].body), {
    model_id: 'eleven_multilingual_v2',
    text: 'Welcome to the tour.',
  });

  const project = JSON.parse(text(await call('project_get')));
  const clip = project.clips.find((c) => c.id === answer.added_clip_ids[0]);
  assert.equal(clip.track, 'microphone');
  assert.equal(clip.start_us, 1500000);
  assert.equal(
    project.media.some((m) => m.path === answer.file),
    true,
  );

  // A negative start is 0.
  const early = JSON.parse(
    text(await call('voiceover_generate', { text: 'Hi', engine: 'elevenlabs', start: -5 })),
  );
  const again = JSON.parse(text(await call('project_get')));
  assert.equal(again.clips.find((c) => c.id === early.added_clip_ids[0]).start_us, 0);

  // One undo takes the clip and its media entry away together.
  assert.notEqual((await call('history_undo')).isError, true);
  const undone = JSON.parse(text(await call('project_get')));
  assert.equal(undone.clips.length, 1);
  assert.equal(undone.media.length, 1);

  const refusals = [
    [{ text: 'x', engine: 'robot' }, 'engine must be system or elevenlabs'],
    [{ engine: 'elevenlabs' }, 'give the `text` to read'],
    [{ text: '   ', engine: 'elevenlabs' }, 'sound generation failed: the script is empty'],
  ];
  for (const [args, want] of refusals) {
    const refused = await call('voiceover_generate', args);
    assert.equal(refused.isError, true);
    assert.equal(text(refused), want);
  }
  assert.equal(asked.length, 2);

  // Without an engine the system's own voice reads it, into a WAV file ffprobe reads; the cloud
  // service isn't asked.
  const spoken = await call('voiceover_generate', { text: 'Testing one two.' });
  assert.notEqual(spoken.isError, true, text(spoken));
  const local = JSON.parse(text(spoken));
  assert.equal(local.file.endsWith('.wav'), true, local.file);
  const probed = execFileSync('ffprobe', [
    '-v',
    'error',
    '-show_entries',
    'stream=codec_name',
    '-of',
    'csv=p=0',
    local.file,
  ])
    .toString()
    .trim();
  assert.equal(probed, 'pcm_s16le');
  assert.equal(asked.length, 2);
  const spokenClip = JSON.parse(text(await call('project_get'))).clips.find(
    (c) => c.id === local.added_clip_ids[0],
  );
  assert.equal(spokenClip.track, 'microphone');

  // The key stands in no answer and no line of the server's log.
  assert.equal(log.join('').includes(key), false);
  assert.equal(JSON.stringify(undone).includes(key), false);
});
