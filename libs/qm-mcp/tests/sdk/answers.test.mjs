// What an agent is told, through the official MCP SDK client: a brand keeps the colours it was
// given, every template's example fills that template, values that can't be used are refused
// with their range (or the answer says what was used), refusals name their real cause, keys and
// media a tool doesn't take are warned about, and the preset list fits an agent's context.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, text } from './server.mjs';

const home = privateHome('qm-mcp-answers-');
const library = join(home, 'library');

// The texts of a result, in order.
const texts = (result) => result.content.filter((c) => c.type === 'text').map((c) => c.text);

async function withProject(t, title) {
  const session = await connect(t, { mode: 'all', home });
  const made = await session.answer('project_new', { title });
  return { ...session, folder: made.path };
}

test('a brand applied to the timeline keeps the colours the clips were given', async (t) => {
  const { answer, call } = await withProject(t, 'Brand apply');
  const plain = await answer('clip_add_text', { text: 'Default white', start: 0, duration: 2_000_000 });
  const chosen = await answer('clip_add_text', {
    text: 'Launch',
    color: '#FF3B30',
    start: 0,
    duration: 2_000_000,
  });
  const applied = await call('project_set_brand', {
    brand: { name: 'Acme', primary: '#2255FF', accent: '#FFD400', background: '#101010', text: '#EEEEEE' },
    apply: true,
  });
  assert.notEqual(applied.isError, true, text(applied));
  const { clips } = await answer('project_get');
  const colour = (id) => clips.find((c) => c.id === id).content.color;
  assert.equal(colour(chosen.added_clip_ids[0]), '#FF3B30');
  assert.equal(colour(plain.added_clip_ids[0]), '#EEEEEE');
});

test('every template example fills its own template', async (t) => {
  const { answer } = await connect(t, { mode: 'all', home });
  const { templates } = await answer('project_template_list', { drafts: true });
  assert.ok(templates.length >= 3);
  for (const { id } of templates) {
    const template = await answer('project_template_get', { id, form: true });
    const filled = template.example_fill.scenes;
    const scenes = new Map(template.scenes.map((s) => [s.scene, s]));
    for (const [scene, answers] of Object.entries(filled)) {
      assert.ok(scenes.has(scene), `${id}: the example fills "${scene}", which isn't a scene`);
      for (const [slot, value] of Object.entries(answers)) {
        const form = scenes.get(scene).slots[slot];
        assert.ok(form, `${id}: scene "${scene}" has no blank "${slot}"`);
        const where = `${id}: ${scene}.${slot} = ${JSON.stringify(value)}`;
        const within = (n) => n >= (form.min ?? 1) && n <= (form.max ?? 9);
        if (form.kind === 'words') assert.ok(within(value.trim().split(/\s+/).length), where);
        if (form.kind === 'list') assert.ok(Array.isArray(value) && within(value.length), where);
        if (form.kind === 'transcript_lines')
          assert.ok(Array.isArray(value) && value.length <= (form.max ?? 1), where);
        if (form.kind === 'footage') assert.equal(typeof value, 'string', where);
      }
    }
    for (const s of template.scenes) {
      if (!s.required) continue;
      assert.ok(s.scene in filled, `${id}: the example leaves out the scene "${s.scene}"`);
      for (const [slot, form] of Object.entries(s.slots))
        if (form.required)
          assert.ok(slot in filled[s.scene], `${id}: the example leaves "${s.scene}.${slot}" blank`);
    }
  }
});

test('values that cannot be used are refused with their range, or the answer says what was used', async (t) => {
  const { call, answer } = await withProject(t, 'Values');
  const long = await call('clip_add_text', {
    text: 'word '.repeat(3999) + 'words',
    start: 0,
    duration: 2_000_000,
  });
  assert.equal(long.isError, true);
  assert.equal(text(long), 'text is too long: 2000 characters at most (this one has 20000)');
  const big = await call('clip_add_text', { text: 'Big', size: 1e9, start: 0, duration: 2_000_000 });
  assert.equal(big.isError, true);
  assert.equal(text(big), 'size must be at most 2000 (got 1000000000)');
  const {
    added_clip_ids: [title],
  } = await answer('clip_add_text', { text: 'Hi', start: 0, duration: 2_000_000 });
  const restyled = await call('clip_modify', { clip_ids: [title], style: { size: 5000 } });
  assert.equal(restyled.isError, true);
  assert.equal(text(restyled), 'size must be at most 2000 (got 5000)');

  const early = await call('render_frame', { time: -1 });
  assert.equal(early.isError, true);
  assert.equal(
    text(early),
    '-1 s is before the start: the video runs from 0 to 2.0 s. `time` ' + 'here is in seconds.',
  );
  const narrow = await call('render_frame', { time: 0, width: 0 });
  assert.notEqual(narrow.isError, true);
  assert.deepEqual(texts(narrow), [
    "Frame at 0.00 s, 160 px wide. (width 0 isn't a whole " +
      'number of pixels from 160 to 3840, so 160 px was used)',
  ]);
  const plain = await call('render_frame', { time: 0, width: 320 });
  assert.deepEqual(texts(plain), ['Frame at 0.00 s, 320 px wide.']);
});

test('refusals name their real cause', async (t) => {
  const { call, folder } = await withProject(t, 'Causes');
  const outside = join(home, 'outside');
  mkdirSync(outside, { recursive: true });
  const video = join(outside, 'clip.mp4');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=size=320x180:rate=30:duration=1',
    '-pix_fmt',
    'yuv420p',
    video,
  ]);
  const link = join(library, 'clip-link.mp4');
  symlinkSync(video, link);
  const target = realpathSync(video);
  const linked = await call('media_add', { path: link });
  assert.equal(linked.isError, true);
  assert.equal(
    text(linked),
    `${link} is a link to ${target}, which isn't in a folder the person ` +
      `lets agents use. Use a copy of the file itself in the library folder (${library}), or ask ` +
      `the person to add ${realpathSync(outside)} to the folders agents may use (` +
      `${join(home, 'data', 'app.quillmont', 'agent-folders.json')}).`,
  );

  const empty = await call('media_add', { path: '' });
  assert.equal(empty.isError, true);
  assert.equal(
    text(empty),
    'path is empty: give the path of the picture, video or sound file to ' + 'add (or a link)',
  );

  const inLibrary = join(library, 'take.mp4');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', video, '-c', 'copy', inLibrary]);
  const opened = await call('project_open', { path: inLibrary });
  assert.equal(opened.isError, true);
  assert.equal(
    text(opened),
    `${inLibrary} is a file, not a project: project_open opens a ` +
      "project's folder (a .quillmont package; project_list lists them). To put a video, picture " +
      'or sound into a project, open or make the project, then media_add the file.',
  );
  assert.ok(folder.endsWith('.quillmont'));
});

test('keys and media a tool does not take are warned about', async (t) => {
  const { call, answer } = await withProject(t, 'Warnings');
  const listed = await call('clip_effects_list', { query: 'blur' });
  assert.notEqual(listed.isError, true);
  assert.equal(
    texts(listed).at(-1),
    'Warning: clip_effects_list doesn\'t take the argument "query", so it was ignored.',
  );

  const picture = join(library, 'card.png');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'color=c=0x3366CC:s=320x180',
    '-frames:v',
    '1',
    picture,
  ]);
  const added = await answer('media_add', { path: picture, start: 0, duration: 2_000_000 });
  const { media } = await answer('project_get');
  assert.equal(media.length, 1, JSON.stringify(added));
  const wall = await call('recipe_add', {
    recipe: 'gallery_wall',
    start: 0,
    duration: 3_000_000,
    media: [media[0].id, 'nope.png'],
  });
  assert.notEqual(wall.isError, true, text(wall));
  assert.equal(
    texts(wall).at(-1),
    'Warning: recipe_add\'s media "nope.png" is ' +
      "no media id or file of the project's Media, so it was left out and a plain card shows in " +
      'its place. Add the file with media_add first, or pass its media id from project_get.',
  );
  const pictures = await call('recipe_add', {
    recipe: 'gallery_wall',
    start: 0,
    duration: 3_000_000,
    options: { pictures: ['gone.png', 'lost.png'] },
  });
  assert.equal(
    texts(pictures).at(-1),
    'Warning: recipe_add\'s options.pictures "gone.png", ' +
      '"lost.png" are no media id or file of the project\'s Media, so they were left out and a ' +
      'plain card shows in their place. Add the files with media_add first, or pass their media ' +
      'ids from project_get.',
  );
  const known = await call('recipe_add', {
    recipe: 'gallery_wall',
    start: 0,
    duration: 3_000_000,
    media: [media[0].id],
  });
  assert.equal(texts(known).length, 1, texts(known).join('\n'));
});

test("the preset list fits an agent's context unless the full list is asked for", async (t) => {
  const { call } = await connect(t, { mode: 'all', home });
  const first = await call('presets_list', {});
  assert.ok(text(first).length < 40_000, `${text(first).length} bytes`);
  const page = JSON.parse(text(first));
  assert.equal(page.saved, "preset_list has the person's saved presets");
  assert.equal(page.next_offset, page.presets.length);
  for (const row of page.presets)
    for (const key of ['id', 'name', 'section', 'tab', 'use_when', 'seconds']) assert.ok(key in row, key);
  const all = JSON.parse(text(await call('presets_list', { brief: false })));
  assert.equal(all.presets.length, page.total);
  assert.ok('values' in all.presets[0]);
});
