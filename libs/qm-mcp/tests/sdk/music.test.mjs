// The music tools through the official MCP SDK client, in "all" mode: their eight entries ahead
// of the mixing tools, a built-in track of the program's catalogue placed on a project's music
// track and recorded as used, a click track made by ffmpeg placed from its file, its beat found
// at the tempo it was made with, and the edit lined up with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-music-');

test('agents put music on the timeline and line the edit up with its beat', async (t) => {
  // 120 bpm: a 15 ms click every half second for 8 s.
  // In the app's videos folder, which agents may use.
  mkdirSync(join(home, 'Videos', 'Quillmont'), { recursive: true });
  const clicks = join(home, 'Videos', 'Quillmont', 'clicks.wav');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'aevalsrc=lt(mod(t\\,0.5)\\,0.015)*0.6*sin(2*PI*1000*t):s=48000:d=8',
    '-ac',
    '2',
    '-y',
    clicks,
  ]);

  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-music-test',
    env: serverEnv(home),
    timeout: 300000,
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('music_list');
  assert.deepEqual(names.slice(at, at + 9), [
    'music_list',
    'music_add',
    'sfx_list',
    'background_list',
    'beats_detect',
    'edit_to_beats',
    'music_beats',
    'music_generate',
    'clips_match_loudness',
  ]);
  assert.deepEqual(tools[at + 6].inputSchema.required, ['clip_id']);

  const listed = JSON.parse(text(await call('music_list', { mood: 'launch' })));
  assert.deepEqual(
    listed.music.map((m) => m.id),
    ['track-01-punchy-launch'],
  );
  assert.equal(listed.generate, false);

  assert.notEqual((await call('project_new', { title: 'Music' })).isError, true);
  const built = await call('music_add', { id: 'track-01-punchy-launch', duration: 8900000 });
  assert.notEqual(built.isError, true, text(built));
  const placed = JSON.parse(text(built));
  // On the bar line nearest 8.9 s: four bars of 2 s from the first beat at 46.667 ms.
  assert.equal(placed.end_s, 8.046667);
  assert.equal(placed.bpm, 120);
  const used = JSON.parse(readFileSync(join(home, 'data', 'app.quillmont', 'music-used.json'), 'utf8'));
  assert.ok(used['track-01-punchy-launch'] > 0);

  const own = await call('music_add', { path: clicks, start: 1000000 });
  assert.notEqual(own.isError, true, text(own));
  const clip = JSON.parse(text(own));
  // A short piece's beat grid is found when it is added; beats_detect finds the same.
  assert.ok(Math.abs(clip.bpm - 120) < 0.2, text(own));
  const found = await call('beats_detect', { clip_id: clip.clip_id });
  assert.notEqual(found.isError, true, text(found));
  const beats = JSON.parse(text(found));
  assert.ok(Math.abs(beats.bpm - 120) < 0.2, text(found));
  assert.ok(Math.abs(beats.beats[1] - 1.5) <= 0.011, text(found));

  const lined = await call('edit_to_beats');
  assert.notEqual(lined.isError, true, text(lined));
  assert.equal(JSON.parse(text(lined)).cuts, 0);
});
