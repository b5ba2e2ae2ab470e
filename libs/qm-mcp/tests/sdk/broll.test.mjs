// The B-roll tool through the official MCP SDK client: a picture made by a local stand-in for
// OpenAI's image service fills the frame on the images track as one undo step, with a slow
// push-in after it; the provider is the first with a key; refusals are tool errors. The call's
// progress reaches a client that asks for it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-broll-');
const key = 'sk-openai-broll-SECRET-55';

test('generated pictures go on the timeline as one undo step', async (t) => {
  const picture = join(home, 'shot.png');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'color=c=teal:s=64x36',
    '-frames:v',
    '1',
    '-y',
    picture,
  ]);
  const asked = [];
  const service = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => {
      body += chunk;
    });
    req.on('end', () => {
      asked.push({ url: req.url, auth: req.headers.authorization, body });
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ data: [{ b64_json: readFileSync(picture).toString('base64') }] }));
    });
  });
  await new Promise((resolve) => service.listen(0, '127.0.0.1', resolve));
  t.after(() => service.close());
  const videos = join(home, 'videos');

  const { call, log } = await connect(t, {
    mode: 'all',
    name: 'qm-broll-test',
    keepLog: true,
    env: serverEnv(home, {
      QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')),
      XDG_VIDEOS_DIR: videos,
      OPENAI_API_KEY: key,
      QM_NO_KEYCHAIN: '1',
      QM_OPENAI_API_URL: `http://127.0.0.1:${service.address().port}`,
    }),
  });

  assert.notEqual((await call('project_new', { title: 'B-roll' })).isError, true);
  // The SDK hands a notice to `onprogress` only when it carries the progress token it sent.
  const heard = [];
  const made = await call(
    'broll_generate',
    { prompt: 'close-up of hands typing', start: 2000000, duration: 100000 },
    { onprogress: (p) => heard.push(p) },
  );
  assert.notEqual(made.isError, true, text(made));
  // The first notice is always sent. A notice written just before the answer may be dropped by
  // the client itself (it handles notices a turn later than answers), so the last isn't checked.
  assert.deepEqual(heard[0], { progress: 50, total: 1000 });
  for (let i = 1; i < heard.length; ++i)
    assert.ok(heard[i].progress > heard[i - 1].progress, JSON.stringify(heard));
  for (const p of heard) assert.equal(p.total, 1000);
  const answer = JSON.parse(text(made));
  assert.equal(answer.provider, 'openai');
  assert.equal(
    answer.file.startsWith(join(videos, 'Quillmont', 'Generated', 'broll-close-up-of-hands-typing-')),
    true,
    answer.file,
  );
  assert.equal(existsSync(answer.file), true);
  // What ffprobe reads of the saved picture is the stand-in's picture.
  const probed = execFileSync('ffprobe', [
    '-v',
    'error',
    '-show_entries',
    'stream=codec_name,width,height',
    '-of',
    'csv=p=0',
    answer.file,
  ])
    .toString()
    .trim();
  assert.equal(probed, 'png,64,36');
  assert.equal(asked.length, 1);
  assert.equal(asked[0].url, '/v1/images/generations');
  assert.equal(asked[0].auth, `Bearer ${key}`);
  assert.deepEqual(JSON.parse(asked[0].body), {
    model: 'gpt-image-1',
    prompt: 'close-up of hands typing',
    size: '1536x1024',
    n: 1,
  });

  const project = JSON.parse(text(await call('project_get')));
  const clip = project.clips.find((c) => c.id === answer.added_clip_ids[0]);
  assert.equal(clip.track, 'images');
  assert.equal(clip.start_us, 2000000);
  assert.equal(clip.duration_us, 500000);
  assert.ok(JSON.stringify(clip).includes('1.08'), JSON.stringify(clip));

  // Two undo steps: the push-in, then the clip and its media entry together.
  assert.notEqual((await call('history_undo')).isError, true);
  assert.notEqual((await call('history_undo')).isError, true);
  const undone = JSON.parse(text(await call('project_get')));
  assert.equal(undone.clips.length, 0);
  assert.equal(undone.media.length, 0);

  const refusals = [
    [{}, 'prompt is required'],
    [{ prompt: '  ' }, 'prompt is required'],
    [{ prompt: 'x', provider: 'OpenAI' }, 'unknown provider OpenAI'],
    [{ prompt: 'x', provider: 'gemini' }, 'add your Gemini key in Settings › AI & Transcription › Providers'],
  ];
  for (const [args, want] of refusals) {
    const refused = await call('broll_generate', args);
    assert.equal(refused.isError, true);
    assert.equal(text(refused), want);
  }
  assert.equal(asked.length, 1);
  assert.equal(log.join('').includes(key), false);
});
