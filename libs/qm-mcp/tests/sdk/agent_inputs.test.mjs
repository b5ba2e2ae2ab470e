// What an agent hands the tools is used, named or refused, through the official SDK client: a
// round logo with see-through corners added by media_add is no square logo while an opaque
// square one is; recipes show the words they are given or name the ones they leave out; and
// values of the wrong kind are refused by the field's name instead of being read as 0.
// Pictures are made by ffmpeg.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const root = privateHome('qm-mcp-inputs-');
const us = (seconds) => Math.round(seconds * 1_000_000);

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', ...args]);
}

// A new server on a private home with an empty library folder.
async function server(t) {
  const home = mkdtempSync(join(root, 'home-'));
  const library = join(home, 'library');
  mkdirSync(library, { recursive: true });
  const session = await connect(t, { mode: 'all', name: 'qm-inputs', env: serverEnv(home) });
  return { ...session, library };
}

const addedId = (answer) => answer.added_clip_ids?.[0] ?? answer.clip_id;

// Every text the project's clips show, lower-case letters only, in clip order.
async function shownLetters(answer, ids) {
  const project = await answer('project_get', {});
  return project.clips
    .filter((c) => ids.includes(c.id) && typeof c.content?.text === 'string')
    .map((c) => c.content.text.toLowerCase().replace(/[^a-z]/g, ''))
    .join('|');
}

test('a logo with see-through corners is no square logo; an opaque square one is', async (t) => {
  const { call, answer, library } = await server(t);
  const round = join(library, 'round.png');
  const square = join(library, 'square.png');
  // A disc on a see-through square (an RGBA PNG), and the same size filled edge to edge (RGB).
  ffmpeg([
    '-f',
    'lavfi',
    '-i',
    'color=c=black@0:s=256x256,format=rgba',
    '-vf',
    "geq=r=40:g=120:b=230:a='if(lt(hypot(X-128,Y-128),124),255,0)'",
    '-frames:v',
    '1',
    round,
  ]);
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=0x2878e6:s=256x256', '-frames:v', '1', square]);

  await answer('project_new', { title: 'Tasklight' });
  // Both as an agent adds a logo: media_add with a box square in pixels on the 16:9 canvas.
  const rect = (x) => ({ x, y: 0.1, width: 0.1, height: 0.1777778 });
  const roundId = addedId(
    await answer('media_add', { path: round, start: 0, duration: us(3), rect: rect(0.1) }),
  );
  const squareId = addedId(
    await answer('media_add', { path: square, start: 0, duration: us(3), rect: rect(0.7) }),
  );
  assert.ok(roundId && squareId);
  // The road under judgement: pictures from media_add are picture layers.
  const kinds = (await answer('project_get', {})).clips.map((c) => [c.id, c.kind]);
  assert.deepEqual(
    kinds.filter(([id]) => id === roundId || id === squareId).sort(),
    [
      [roundId, 'image'],
      [squareId, 'image'],
    ].sort(),
  );

  const review = await call('design_review', { remember: false });
  assert.notEqual(review.isError, true, text(review));
  const found = JSON.parse(text(review));
  const flagged = [...(found.defects ?? []), ...(found.suggestions ?? [])]
    .filter((d) => d.rule === 'square_logo')
    .flatMap((d) => d.clip_ids ?? []);
  assert.deepEqual(flagged, [squareId], JSON.stringify(found));
});

test('recipes show the words they are given or name the ones they leave out', async (t) => {
  const { call, answer } = await server(t);
  await answer('project_new', { title: 'Tasklight' });
  const words = { text: 'Tasklight', subtitle: 'Plan less' };
  const rows = [
    // The end card exactly as an agent first asked for it: its store badges have no place for
    // either value, so both are named.
    { name: 'end card', args: { recipe: 'end_cta', ...words }, shown: [], left: ['text', 'subtitle'] },
    {
      name: 'end card with a heading',
      args: { recipe: 'end_cta', ...words, options: { style: 'thanks_watching' } },
      shown: ['tasklight', 'planless'],
      unshown: ['downloadon', 'yourstore', 'getiton', 'secondstore'],
      left: [],
    },
    {
      name: 'checklist with a title',
      args: {
        recipe: 'checklist',
        words: ['Sign up', 'Invite the team'],
        options: { style: 'progress', title: 'Onboard' },
      },
      shown: ['onboard', 'signup', 'invitetheteam'],
      left: [],
    },
    {
      name: 'checklist with its title as text',
      args: { recipe: 'checklist', text: 'Onboard', options: { style: 'side_panel' } },
      shown: ['onboard'],
      left: [],
    },
  ];
  let at = 0;
  for (const row of rows) {
    const result = await call('recipe_add', { start: us(at), duration: us(4), ...row.args });
    at += 4;
    assert.notEqual(result.isError, true, `${row.name}: ${text(result)}`);
    const made = JSON.parse(text(result));
    const letters = await shownLetters(answer, made.added_clip_ids);
    for (const w of row.shown) assert.ok(letters.includes(w), `${row.name}: ${w} in ${letters}`);
    for (const w of row.unshown ?? [])
      assert.ok(!letters.includes(w), `${row.name}: sample words ${w} in ${letters}`);
    const warning = result.content
      .slice(1)
      .map((c) => c.text)
      .find((s) => s.startsWith('Warning: recipe_add'));
    if (row.left.length === 0) {
      assert.equal(warning, undefined, row.name);
      continue;
    }
    assert.ok(warning, `${row.name}: no warning in ${JSON.stringify(result.content)}`);
    for (const name of row.left) assert.ok(warning.includes(`\`${name}\``), `${row.name}: ${warning}`);
  }
});

test('values of the wrong kind are refused by name and change nothing', async (t) => {
  const { call, answer } = await server(t);
  await answer('project_new', { title: 'Tasklight' });
  await answer('clip_add_text', { text: 'Plan less', start: 0, duration: us(3) });
  const before = await answer('project_get', {});
  const rows = [
    { tool: 'render_frame', args: { time: 'abc' }, field: 'time' },
    { tool: 'render_frame', args: { time: [1] }, field: 'time' },
    { tool: 'design_review', args: { fix: 'yes' }, field: 'fix' },
    { tool: 'design_review', args: { fix: true, apply: 'yes' }, field: 'apply' },
  ];
  for (const row of rows) {
    const result = await call(row.tool, row.args);
    const what = `${row.tool} ${JSON.stringify(row.args)}`;
    assert.equal(result.isError, true, `${what}: ${JSON.stringify(result.content).slice(0, 300)}`);
    assert.match(text(result), new RegExp(`\\b${row.field}\\b`), what);
  }
  assert.deepEqual(await answer('project_get', {}), before);
});
