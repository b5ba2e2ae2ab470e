// A Runway tool through the official MCP SDK client: clip_animate_between from two picture
// files, against a local stand-in for Runway that hands back a clip on an https server trusted
// through the test's own authority. The two frames go out as JPEGs (ffprobe reads them), the
// clip is placed as one undo step, progress reaches the client, and the key
// never shows in the server's log. Runway's own five-second poll pause makes this take a
// little over five seconds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, testAuthority, text } from './server.mjs';

const home = privateHome('qm-mcp-generate-');
const key = 'rw-SDK-between-SECRET-81';

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

// A stand-in for Runway on 127.0.0.1 that answers every job with `clip`, served over https under
// an authority of the test's own (made in `folder`); `asked` holds each request it received.
async function runwayStandIn(t, clip, folder) {
  const tls = testAuthority(folder);
  const files = createTlsServer({ key: tls.key, cert: tls.cert }, (req, res) => {
    res.writeHead(200, { 'content-type': 'video/mp4' });
    res.end(readFileSync(clip));
  });
  await listen(files);
  t.after(() => files.close());
  const asked = [];
  const runway = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => {
      body += chunk;
    });
    req.on('end', () => {
      asked.push({ method: req.method, url: req.url, auth: req.headers.authorization, body });
      res.writeHead(200, { 'content-type': 'application/json' });
      if (req.url === '/v1/image_to_video') return res.end(JSON.stringify({ id: `job-${asked.length}` }));
      res.end(
        JSON.stringify({
          status: 'SUCCEEDED',
          output: [`https://127.0.0.1:${files.address().port}/made.mp4`],
        }),
      );
    });
  });
  await listen(runway);
  t.after(() => runway.close());
  return { asked, ca: tls.ca, url: `http://127.0.0.1:${runway.address().port}` };
}

test('a clip between two pictures is placed as one undo step', async (t) => {
  // The pictures sit in the library folder, which agents may read.
  const videos = join(home, 'videos');
  const library = mkdtempSync(join(home, 'library-'));
  const frame = (colour) => {
    const file = join(library, `${colour}.png`);
    execFileSync('ffmpeg', [
      '-v',
      'error',
      '-f',
      'lavfi',
      '-i',
      `color=c=${colour}:s=320x180`,
      '-frames:v',
      '1',
      '-y',
      file,
    ]);
    return file;
  };
  const first = frame('red');
  const last = frame('blue');
  const clip = join(home, 'made.mp4');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=s=160x90:r=24:d=2',
    '-c:v',
    'libx264',
    '-pix_fmt',
    'yuv420p',
    '-y',
    clip,
  ]);

  const { asked, ca, url } = await runwayStandIn(t, clip, home);

  const { call, log } = await connect(t, {
    mode: 'all',
    name: 'qm-generate-test',
    keepLog: true,
    env: serverEnv(home, {
      QM_MCP_LIBRARY: library,
      XDG_VIDEOS_DIR: videos,
      RUNWAYML_API_SECRET: key,
      QM_NO_KEYCHAIN: '1',
      QM_RUNWAY_API_URL: url,
      QM_TLS_CA_FILE: ca,
    }),
  });
  assert.notEqual((await call('project_new', { title: 'Between' })).isError, true);

  const heard = [];
  const made = await call(
    'clip_animate_between',
    { first: { file: first }, last: { file: last }, start: -4 },
    { onprogress: (p) => heard.push(p) },
  );
  assert.notEqual(made.isError, true, text(made));
  assert.deepEqual(heard[0], { progress: 100, total: 1000 });
  const answer = JSON.parse(text(made));
  assert.equal(answer.model, 'kling3.0_pro');
  assert.equal(answer.credits, 60);
  assert.equal(answer.file, join(videos, 'Quillmont', 'Generated', 'between-frames.mp4'));
  assert.deepEqual(readFileSync(answer.file), readFileSync(clip));

  // What Runway was sent: both frames as JPEGs of their own size, first then last.
  const submit = asked.find((a) => a.url === '/v1/image_to_video');
  assert.equal(submit.method, 'POST');
  assert.equal(submit.auth, `Bearer ${key}`);
  const body = JSON.parse(submit.body);
  assert.equal(body.model, 'kling3.0_pro');
  assert.deepEqual(
    body.promptImage.map((p) => p.position),
    ['first', 'last'],
  );
  for (const [i, p] of body.promptImage.entries()) {
    const prefix = 'data:image/jpeg;base64,';
    assert.ok(p.uri.startsWith(prefix));
    const sent = join(home, `sent-${i}.jpg`);
    writeFileSync(sent, Buffer.from(p.uri.slice(prefix.length), 'base64'));
    const probed = execFileSync('ffprobe', [
      '-v',
      'error',
      '-show_entries',
      'stream=codec_name,width,height',
      '-of',
      'csv=p=0',
      sent,
    ])
      .toString()
      .trim();
    assert.equal(probed, 'mjpeg,320,180');
  }

  const project = JSON.parse(text(await call('project_get')));
  const placed = project.clips.find((c) => c.id === answer.added_clip_ids[0]);
  // Asked for on the B-roll track, a project's first video takes the empty main track (the
  // placing command's own rule).
  assert.equal(placed.track, 'screen');
  assert.equal(placed.start_us, 0);
  assert.equal(placed.duration_us, 2000000);
  assert.notEqual((await call('history_undo')).isError, true);
  const undone = JSON.parse(text(await call('project_get')));
  assert.equal(undone.clips.length, 0);
  assert.equal(undone.media.length, 0);

  const refused = await call('clip_animate_between', {
    first: { file: first },
    last: { file: last },
    model: 'gen4_turbo',
  });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), "gen4_turbo can't end on a chosen frame: use kling3.0_pro, hailuo3 or wan3");
  assert.equal(log.join('').includes(key), false);
});

test('a wider background is painted behind a clip as one undo step', async (t) => {
  const library = mkdtempSync(join(home, 'library-'));
  const videos = join(home, 'videos-extend');
  const talk = join(library, 'talk.mp4');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'color=c=red:s=160x90:r=24:d=1',
    '-c:v',
    'libx264',
    '-pix_fmt',
    'yuv420p',
    '-y',
    talk,
  ]);
  const painted = join(home, 'painted.png');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'color=c=green:s=320x180',
    '-frames:v',
    '1',
    '-y',
    painted,
  ]);
  const stabilityKey = 'sk-stability-SDK-SECRET-23';
  const asked = [];
  const stability = createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      asked.push({
        method: req.method,
        url: req.url,
        auth: req.headers.authorization,
        type: req.headers['content-type'],
        body: Buffer.concat(chunks),
      });
      if (req.url !== '/v2beta/stable-image/edit/outpaint') {
        res.writeHead(404, { 'content-type': 'application/json' });
        return res.end('{}');
      }
      res.writeHead(200, { 'content-type': 'image/png' });
      res.end(readFileSync(painted));
    });
  });
  await listen(stability);
  t.after(() => stability.close());

  const { call, log } = await connect(t, {
    mode: 'all',
    name: 'qm-extend-test',
    keepLog: true,
    env: serverEnv(home, {
      QM_MCP_LIBRARY: library,
      XDG_VIDEOS_DIR: videos,
      STABILITY_API_KEY: stabilityKey,
      QM_NO_KEYCHAIN: '1',
      QM_STABILITY_API_URL: `http://127.0.0.1:${stability.address().port}`,
    }),
  });
  assert.notEqual((await call('project_new', { title: 'Extend' })).isError, true);
  const placed = JSON.parse(text(await call('media_add', { path: talk })));
  const id = placed.added_clip_ids[0];
  assert.notEqual(
    (
      await call('clip_modify', {
        clip_ids: [id],
        x: 0.25,
        y: 0.25,
        width: 0.5,
        height: 0.5,
        label: 'Talking head',
      })
    ).isError,
    true,
  );

  const heard = [];
  const made = await call(
    'clip_extend_frame',
    { clip_id: id, prompt: 'an office' },
    { onprogress: (p) => heard.push(p) },
  );
  assert.notEqual(made.isError, true, text(made));
  assert.ok(heard.length > 0);
  assert.equal(heard[0].total, 1000);
  const answer = JSON.parse(text(made));
  assert.equal(answer.provider, 'stability');
  assert.equal(answer.file, join(videos, 'Quillmont', 'Generated', 'extended-talking-head.png'));
  assert.deepEqual(readFileSync(answer.file), readFileSync(painted));

  // One multipart request with the key in its header, the clip's frame and the four sides.
  assert.equal(asked.length, 1);
  assert.equal(asked[0].method, 'POST');
  assert.equal(asked[0].auth, `Bearer ${stabilityKey}`);
  assert.ok(asked[0].type.startsWith('multipart/form-data'), asked[0].type);
  const form = asked[0].body.toString('latin1');
  for (const side of ['left', 'right', 'up', 'down']) assert.ok(form.includes(`name="${side}"`), side);
  assert.ok(form.includes('an office'));

  const project = JSON.parse(text(await call('project_get')));
  assert.equal(project.clips.length, 2);
  const back = project.clips.find((c) => c.id === answer.added_clip_ids[0]);
  assert.equal(back.track, 'images');
  assert.notEqual((await call('history_undo')).isError, true);
  assert.equal(JSON.parse(text(await call('project_get'))).clips.length, 1);
  assert.equal(log.join('').includes(stabilityKey), false);
});

test('a picture is animated in its place and a clip carried on, each as one undo step', async (t) => {
  const library = mkdtempSync(join(home, 'library-'));
  const videos = join(home, 'videos-animate');
  const picture = join(library, 'still.png');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'color=c=yellow:s=320x180',
    '-frames:v',
    '1',
    '-y',
    picture,
  ]);
  const clip = join(home, 'moving.mp4');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=s=160x90:r=24:d=2',
    '-c:v',
    'libx264',
    '-pix_fmt',
    'yuv420p',
    '-y',
    clip,
  ]);
  const { asked, ca, url } = await runwayStandIn(t, clip, mkdtempSync(join(home, 'authority-')));
  const submitted = () =>
    asked
      .filter((a) => a.url === '/v1/image_to_video')
      .map((a) => ({ auth: a.auth, body: JSON.parse(a.body) }));

  const { call, log } = await connect(t, {
    mode: 'all',
    name: 'qm-animate-test',
    keepLog: true,
    env: serverEnv(home, {
      QM_MCP_LIBRARY: library,
      XDG_VIDEOS_DIR: videos,
      RUNWAYML_API_SECRET: key,
      QM_NO_KEYCHAIN: '1',
      QM_RUNWAY_API_URL: url,
      QM_TLS_CA_FILE: ca,
    }),
  });
  assert.notEqual((await call('project_new', { title: 'Animate' })).isError, true);
  const still = JSON.parse(text(await call('media_add', { path: picture, duration: 2000000 })))
    .added_clip_ids[0];

  const heard = [];
  const animated = await call(
    'clip_animate_picture',
    { clip_id: still },
    { onprogress: (p) => heard.push(p) },
  );
  assert.notEqual(animated.isError, true, text(animated));
  assert.ok(heard.length > 0);
  const made = JSON.parse(text(animated));
  assert.equal(made.model, 'gen4_turbo');
  assert.deepEqual(readFileSync(made.file), readFileSync(clip));
  assert.equal(submitted()[0].auth, `Bearer ${key}`);
  assert.ok(submitted()[0].body.promptImage.startsWith('data:image/jpeg;base64,'));
  let project = JSON.parse(text(await call('project_get')));
  assert.equal(project.clips.length, 1); // the picture gave way to its moving clip
  const moving = project.clips[0];
  assert.notEqual(moving.id, still);

  const carried = await call('clip_extend_video', { clip_id: moving.id });
  assert.notEqual(carried.isError, true, text(carried));
  assert.equal(submitted().length, 2);
  project = JSON.parse(text(await call('project_get')));
  assert.equal(project.clips.length, 2);
  const after = project.clips.find((c) => c.id !== moving.id);
  assert.equal(after.start_us, moving.start_us + moving.duration_us);

  // Each tool was one step: two undos bring the picture back.
  assert.notEqual((await call('history_undo')).isError, true);
  assert.equal(JSON.parse(text(await call('project_get'))).clips.length, 1);
  assert.notEqual((await call('history_undo')).isError, true);
  project = JSON.parse(text(await call('project_get')));
  assert.deepEqual(
    project.clips.map((c) => c.id),
    [still],
  );
  assert.equal(log.join('').includes(key), false);
});
