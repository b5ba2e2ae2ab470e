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

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-generate-');
const key = 'rw-SDK-between-SECRET-81';

// An authority of the test's own and a certificate it signed for 127.0.0.1.
function authority() {
  const run = (args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const f = (name) => join(home, name);
  run(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', f('ca.key'), '-out', f('ca.pem'), '-days', '2',
    '-subj', '/CN=qm test authority']);
  run(['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', f('site.key'), '-out', f('site.csr'), '-subj', '/CN=127.0.0.1']);
  writeFileSync(f('site.ext'), 'subjectAltName=IP:127.0.0.1\n');
  run(['x509', '-req', '-in', f('site.csr'), '-CA', f('ca.pem'), '-CAkey', f('ca.key'), '-CAcreateserial',
    '-out', f('site.pem'), '-days', '2', '-extfile', f('site.ext')]);
  return { ca: f('ca.pem'), key: readFileSync(f('site.key')), cert: readFileSync(f('site.pem')) };
}

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

test('a clip between two pictures is placed as one undo step', async (t) => {
  // The pictures sit in the library folder, which agents may read.
  const videos = join(home, 'videos');
  const library = mkdtempSync(join(home, 'library-'));
  const frame = (colour) => {
    const file = join(library, `${colour}.png`);
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `color=c=${colour}:s=320x180`, '-frames:v', '1', '-y', file]);
    return file;
  };
  const first = frame('red');
  const last = frame('blue');
  const clip = join(home, 'made.mp4');
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=s=160x90:r=24:d=2', '-c:v', 'libx264',
    '-pix_fmt', 'yuv420p', '-y', clip]);

  const tls = authority();
  const files = createTlsServer({ key: tls.key, cert: tls.cert }, (req, res) => {
    res.writeHead(200, { 'content-type': 'video/mp4' });
    res.end(readFileSync(clip));
  });
  await listen(files);
  t.after(() => files.close());
  const asked = [];
  const runway = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      asked.push({ method: req.method, url: req.url, auth: req.headers.authorization, body });
      res.writeHead(200, { 'content-type': 'application/json' });
      if (req.url === '/v1/image_to_video') return res.end(JSON.stringify({ id: 'job-sdk' }));
      res.end(JSON.stringify({ status: 'SUCCEEDED', output: [`https://127.0.0.1:${files.address().port}/made.mp4`] }));
    });
  });
  await listen(runway);
  t.after(() => runway.close());

  const { call, log } = await connect(t, {
    mode: 'all',
    name: 'qm-generate-test',
    keepLog: true,
    env: serverEnv(home, {
      QM_MCP_LIBRARY: library,
      XDG_VIDEOS_DIR: videos,
      RUNWAYML_API_SECRET: key,
      QM_NO_KEYCHAIN: '1',
      QM_RUNWAY_API_URL: `http://127.0.0.1:${runway.address().port}`,
      QM_TLS_CA_FILE: tls.ca,
    }),
  });
  assert.notEqual((await call('project_new', { title: 'Between' })).isError, true);

  const heard = [];
  const made = await call('clip_animate_between', { first: { file: first }, last: { file: last }, start: -4 },
    { onprogress: (p) => heard.push(p) });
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
  assert.deepEqual(body.promptImage.map((p) => p.position), ['first', 'last']);
  for (const [i, p] of body.promptImage.entries()) {
    const prefix = 'data:image/jpeg;base64,';
    assert.ok(p.uri.startsWith(prefix));
    const sent = join(home, `sent-${i}.jpg`);
    writeFileSync(sent, Buffer.from(p.uri.slice(prefix.length), 'base64'));
    const probed = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name,width,height',
      '-of', 'csv=p=0', sent]).toString().trim();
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

  const refused = await call('clip_animate_between', { first: { file: first }, last: { file: last }, model: 'gen4_turbo' });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), "gen4_turbo can't end on a chosen frame: use kling3.0_pro, hailuo3 or wan3");
  assert.equal(log.join('').includes(key), false);
});
