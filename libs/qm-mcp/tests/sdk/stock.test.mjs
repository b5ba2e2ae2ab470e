// The stock tools through the official MCP SDK client: stock_search asks a local stand-in for
// Pexels with the person's key and answers the page; stock_add downloads the chosen photo from an
// https server trusted through the test's own authority, saves it with its credit and places it
// as one undo step; refusals are tool errors, and the key never shows in an answer or the log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, testAuthority, text } from './server.mjs';

const home = privateHome('qm-mcp-stock-');
const key = 'px-SDK-stock-SECRET-17';
const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

test('a stock photo is found, saved with its credit and placed as one undo step', async (t) => {
  const photo = join(home, 'rocks.jpg');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'color=c=brown:s=96x64',
    '-frames:v',
    '1',
    '-y',
    photo,
  ]);
  const tls = testAuthority(home);
  const files = createTlsServer({ key: tls.key, cert: tls.cert }, (req, res) => {
    res.writeHead(200, { 'content-type': 'image/jpeg' });
    res.end(readFileSync(photo));
  });
  await listen(files);
  t.after(() => files.close());
  const link = `https://127.0.0.1:${files.address().port}/original/rocks.jpg`;
  const item = {
    id: 2014422,
    width: 96,
    height: 64,
    url: 'https://www.pexels.com/photo/brown-rocks-2014422/',
    photographer: 'Joey Farina',
    photographer_url: 'https://www.pexels.com/@joey',
    alt: 'Brown rocks',
    src: { original: link, large2x: link, medium: 'https://images.pexels.com/m.jpeg' },
  };
  const asked = [];
  const pexels = createServer((req, res) => {
    asked.push({ url: req.url, auth: req.headers.authorization });
    const answer = (status, body) => {
      res.writeHead(status, { 'content-type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    if (req.url.startsWith('/v1/search'))
      return answer(200, { page: 1, per_page: 1, total_results: 3, photos: [item] });
    if (req.url === '/v1/photos/2014422') return answer(200, item);
    answer(404, { error: 'Not Found' });
  });
  await listen(pexels);
  t.after(() => pexels.close());
  const videos = join(home, 'videos');

  const { call, log } = await connect(t, {
    mode: 'all',
    name: 'qm-stock-test',
    keepLog: true,
    env: serverEnv(home, {
      QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')),
      XDG_VIDEOS_DIR: videos,
      PEXELS_API_KEY: key,
      QM_NO_KEYCHAIN: '1',
      QM_PEXELS_API_URL: `http://127.0.0.1:${pexels.address().port}`,
      QM_TLS_CA_FILE: tls.ca,
    }),
  });
  assert.notEqual((await call('project_new', { title: 'Stock' })).isError, true);

  const found = await call('stock_search', { query: 'brown rocks', per_page: 1 });
  assert.notEqual(found.isError, true, text(found));
  const page = JSON.parse(text(found));
  assert.equal(page.total, 3);
  assert.equal(page.items[0].id, 2014422);
  assert.equal(page.items[0].by, 'Joey Farina');
  assert.equal(asked[0].url, '/v1/search?query=brown%20rocks&page=1&per_page=1');
  assert.equal(asked[0].auth, key);

  const added = await call('stock_add', { id: 2014422, start: 500000 });
  assert.notEqual(added.isError, true, text(added));
  const answer = JSON.parse(text(added));
  assert.equal(answer.file, join(videos, 'Quillmont', 'Stock', 'pexels-joey-farina-2014422.jpg'));
  assert.deepEqual(readFileSync(answer.file), readFileSync(photo));
  assert.equal(answer.credit.by, 'Joey Farina');
  assert.equal(answer.credit.source, 'Pexels');
  const probed = execFileSync('ffprobe', [
    '-v',
    'error',
    '-show_entries',
    'stream=width,height',
    '-of',
    'csv=p=0',
    answer.file,
  ])
    .toString()
    .trim();
  assert.equal(probed, '96,64');

  const project = JSON.parse(text(await call('project_get')));
  assert.equal(project.clips.length, 1);
  assert.equal(project.clips[0].start_us, 500000);
  assert.notEqual((await call('history_undo')).isError, true);
  const undone = JSON.parse(text(await call('project_get')));
  assert.equal(undone.clips.length, 0);
  assert.equal(undone.media.length, 0);

  const refused = await call('stock_add', { id: 77 });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), 'Not Found (404)');
  for (const r of [found, added, refused]) assert.equal(JSON.stringify(r).includes(key), false);
  assert.equal(log.join('').includes(key), false);
});
