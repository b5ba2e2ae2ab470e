// The effect-lab and pass card tools through the official MCP SDK client, in "all" mode: their
// entries, a transition from a lab file played on a cut between two clips of ffmpeg-made footage
// with its picture copied into the project and history_undo restoring the project, a clip effect
// put on a clip, the refusals leaving the project as it was, and the pass read, changed and
// drawn as a picture that ffprobe reads at its format's size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { AjvJsonSchemaValidator } from '@modelcontextprotocol/sdk/validation/ajv';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-effects-');

test('agents play effects from the lab on a cut and on a clip, and undo them', async (t) => {
  const videos = join(home, 'Videos', 'Quillmont');
  mkdirSync(videos, { recursive: true });
  const footage = join(videos, 'shot.mp4');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=s=320x180:r=25:d=2',
    '-c:v',
    'libvpx-vp9',
    '-deadline',
    'realtime',
    '-pix_fmt',
    'yuv420p',
    '-y',
    footage,
  ]);
  // Effect files as the lab writes them: a transition with a picture beside it, a clip effect.
  const lab = join(videos, 'lab');
  mkdirSync(lab, { recursive: true });
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'color=c=orange:s=64x36',
    '-frames:v',
    '1',
    '-y',
    join(lab, 'burn.png'),
  ]);
  const burn = {
    format: 2,
    id: randomUUID(),
    name: 'Lab Burn',
    duration: 600000,
    assets: [{ id: 'pic', kind: 'image', file: 'burn.png' }],
    stack: [{ id: 'in', name: 'Incoming', type: 'clip', clip: 'incoming' }],
  };
  writeFileSync(join(lab, 'burn.qmtransition'), JSON.stringify(burn));
  const glow = {
    format: 3,
    id: randomUUID(),
    name: 'Lab Glow',
    duration: 1000000,
    kind: 'clip',
    stack: [{ id: 'self', name: 'Picture', type: 'clip', clip: 'this' }],
  };
  writeFileSync(join(lab, 'glow.qmeffect'), JSON.stringify(glow));

  const { client, call, answer } = await connect(t, {
    mode: 'all',
    name: 'qm-effects-test',
    env: serverEnv(home),
    timeout: 120000,
    keepLog: true,
  });
  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('transition_effects_list');
  assert.deepEqual(names.slice(at, at + 4), [
    'transition_effects_list',
    'transition_effect_use',
    'clip_effects_list',
    'clip_effect_use',
  ]);
  assert.deepEqual(tools[at].inputSchema, { type: 'object', properties: {} });
  assert.deepEqual(tools[at + 2].inputSchema, { type: 'object', properties: {} });
  assert.deepEqual(tools[at + 1].inputSchema.required, ['clip_id']);
  assert.deepEqual(tools[at + 3].inputSchema.required, ['clip_id']);
  assert.deepEqual(tools[at + 3].inputSchema.properties.target.enum, ['clip', 'below']);
  assert.equal(tools[at + 3].inputSchema.properties.variant.minimum, 0);
  const validator = new AjvJsonSchemaValidator();
  const use = validator.getValidator(tools[at + 3].inputSchema);
  assert.equal(use({ clip_id: 'c', variant: 1, target: 'below' }).valid, true);
  assert.equal(use({ clip_id: 'c', variant: -1 }).valid, false);
  assert.equal(use({ name: 'x' }).valid, false);

  // The lists need an open project, the built-in half included.
  const closed = await call('transition_effects_list');
  assert.equal(closed.isError, true);
  assert.match(text(closed), /^No project is open\./);

  assert.notEqual((await call('project_new', { title: 'Effects' })).isError, true);
  const first = (await answer('media_add', { path: footage, track: 'screen', start: 0 })).added_clip_ids[0];
  const second = (await answer('media_add', { path: footage, track: 'screen', start: 2000000 }))
    .added_clip_ids[0];
  for (const tool of ['transition_effects_list', 'clip_effects_list']) {
    const listed = await answer(tool);
    assert.ok(Array.isArray(listed.built_in), tool);
    assert.deepEqual(listed.project, [], tool);
  }
  const before = text(await call('project_get'));

  const refusals = [
    ['transition_effect_use', {}, 'give the clip_id of the clip after the cut'],
    [
      'clip_effect_use',
      { clip_id: 7 },
      'clip_effect_use: clip_id: invalid type: integer `7`, expected a string',
    ],
    ['transition_effect_use', { clip_id: second }, 'name the effect: `name`, `path` or `effect_id`'],
    [
      'transition_effect_use',
      { clip_id: second, effect_id: 3 },
      'transition_effect_use: effect_id: invalid type: integer `3`, expected a string',
    ],
    [
      'transition_effect_use',
      { clip_id: second, name: 'No Such Thing' },
      'no built-in effect named No Such Thing; transition_effects_list has them',
    ],
    [
      'clip_effect_use',
      { clip_id: first, name: 'Lab Glow' },
      'no built-in clip effect named Lab Glow; clip_effects_list has them',
    ],
    [
      'clip_effect_use',
      { clip_id: first, path: join(lab, 'burn.qmtransition') },
      'that file is a transition: use transition_effect_use',
    ],
  ];
  for (const [tool, args, expected] of refusals) {
    const refused = await call(tool, args);
    assert.equal(refused.isError, true, `${tool} ${JSON.stringify(args)}`);
    assert.equal(text(refused), expected, `${tool} ${JSON.stringify(args)}`);
  }
  for (const [tool, args, pattern] of [
    ['transition_effect_use', { clip_id: 'not-a-uuid', name: 'x' }, /^clip_id: UUID parsing failed: ./],
    ['clip_effect_use', { clip_id: second, effect_id: 'nope' }, /^effect_id: UUID parsing failed: ./],
    [
      'transition_effect_use',
      { clip_id: second, path: join(lab, 'gone.qmtransition') },
      /gone\.qmtransition: No such file/,
    ],
    // These fail in the edit or in its reader, after the file was read: nothing is added.
    ['transition_effect_use', { clip_id: randomUUID(), path: join(lab, 'burn.qmtransition') }, /./],
    ['clip_effect_use', { clip_id: first, path: join(lab, 'glow.qmeffect'), span: 'middle' }, /middle/],
  ]) {
    const refused = await call(tool, args);
    assert.equal(refused.isError, true, `${tool} ${JSON.stringify(args)}`);
    assert.match(text(refused), pattern);
  }
  assert.equal(text(await call('project_get')), before);

  // The transition into the second clip: the effect and its picture come into the project
  // and the cut plays it, one undo step.
  const used = await answer('transition_effect_use', {
    clip_id: second,
    path: join(lab, 'burn.qmtransition'),
  });
  assert.deepEqual([used.clip_id, used.effect_id], [second, burn.id]);
  assert.equal(used.result.ok, true);
  assert.equal(used.result.undo, 'Transition');
  assert.deepEqual(used.result.changed_clip_ids, [second]);
  const listed = await answer('transition_effects_list');
  assert.deepEqual(listed.project, [
    { duration_us: 600000, effect_id: burn.id, footage: true, name: 'Lab Burn' },
  ]);
  // The picture is copied into the project package's own folder for the effect.
  const copies = readdirSync(join(home, 'library'), { recursive: true }).filter((f) =>
    f.endsWith(join('effects', burn.id, 'assets', 'burn.png')),
  );
  assert.equal(copies.length, 1, JSON.stringify(copies));
  const copied = join(home, 'library', copies[0]);
  assert.deepEqual(readFileSync(copied), readFileSync(join(lab, 'burn.png')));
  // Once in the project it is used by its id.
  const again = await answer('transition_effect_use', { clip_id: second, effect_id: burn.id });
  assert.equal(again.effect_id, burn.id);
  // The same effect on the same cut again changes nothing, so it takes no undo step.
  assert.equal(again.result.unchanged, true, JSON.stringify(again.result));
  assert.notEqual((await call('history_undo')).isError, true);
  assert.equal(text(await call('project_get')), before);
  assert.deepEqual((await answer('transition_effects_list')).project, []);
  assert.ok(existsSync(copied), 'undo leaves the copied footage');

  // A clip effect that needs no person lives on the clip and leaves its background alone.
  const put = await answer('clip_effect_use', {
    clip_id: first,
    path: join(lab, 'glow.qmeffect'),
    target: 'below',
  });
  assert.equal(put.effect_id, glow.id);
  assert.equal(put.remove_background, null);
  assert.equal(put.result.undo, 'Effect');
  assert.deepEqual(put.result.changed_clip_ids, [first]);
  const effects = await answer('clip_effects_list');
  assert.deepEqual(effects.project, [
    {
      class: 'heavy',
      controls: [],
      duration_us: 1000000,
      effect_id: glow.id,
      name: 'Lab Glow',
      needs: 'none',
      span: 'whole',
      variants: ['Default'],
    },
  ]);
  assert.notEqual((await call('history_undo')).isError, true);
  assert.equal(text(await call('project_get')), before);
});

test('the pass is read, changed and drawn without a project', async (t) => {
  const { client, call, answer } = await connect(t, {
    mode: 'all',
    name: 'qm-pass-test',
    env: serverEnv(home),
    timeout: 300000,
    keepLog: true,
  });
  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('kiv_pass_get');
  assert.deepEqual(names.slice(at, at + 3), ['kiv_pass_get', 'kiv_pass_set', 'kiv_pass_render']);
  const validator = new AjvJsonSchemaValidator();
  const set = validator.getValidator(tools[at + 1].inputSchema);
  assert.equal(set({ palette: 'dusk_drift', shuffle: true }).valid, true);
  assert.equal(set({ palette: 'Dusk_Drift' }).valid, false);
  const render = validator.getValidator(tools[at + 2].inputSchema);
  assert.equal(render({ format: 'story', kind: 'video' }).valid, true);
  assert.equal(render({ kind: 'image' }).valid, false);

  const stored = join(home, 'data', 'app.quillmont', 'kiv-pass.json');
  const pass = await answer('kiv_pass_get');
  assert.ok(Number.isInteger(pass.edition) && pass.edition >= 1 && pass.edition <= 99999);
  assert.deepEqual(pass.formats, { square: [1080, 1080], wide: [1200, 630], story: [1080, 1920] });
  assert.equal(pass.name, null);
  assert.ok(existsSync(stored));
  assert.deepEqual(await answer('kiv_pass_get'), pass);

  const changed = await answer('kiv_pass_set', {
    palette: 'ink_flow',
    name: '  Ada \t Lovelace ',
    shuffle: false,
  });
  assert.equal(changed.look.palette, 'ink_flow');
  assert.equal(changed.look.seed, pass.look.seed, 'only true shuffles');
  const notAFlag = await call('kiv_pass_set', { shuffle: 'yes' });
  assert.equal(notAFlag.isError, true);
  assert.equal(text(notAFlag), 'kiv_pass_set: shuffle: invalid type: string "yes", expected a boolean');
  assert.equal(changed.name, 'Ada Lovelace');
  assert.equal(changed.edition, pass.edition);
  const file = readFileSync(stored, 'utf8');
  const refused = await call('kiv_pass_set', { palette: 'Ink_Flow', name: 'Someone else' });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), 'unknown palette "Ink_Flow"');
  assert.equal(readFileSync(stored, 'utf8'), file);
  for (const args of [{}, { format: 'Square' }]) {
    const wrong = await call('kiv_pass_render', args);
    assert.equal(wrong.isError, true);
    assert.equal(text(wrong), 'format must be square, wide or story');
  }
  const notText = await call('kiv_pass_render', { format: 2 });
  assert.equal(notText.isError, true);
  assert.equal(text(notText), 'kiv_pass_render: format: invalid type: integer `2`, expected a string');
  const misnamed = await call('kiv_pass_render', { format: 'wide', path: 'card.mp4' });
  assert.equal(misnamed.isError, true);
  assert.match(text(misnamed), /^can't write to .*the file must end in \.png$/);

  // "VIDEO" is no video: a picture under the pass's name in the pictures folder.
  const drawn = await answer('kiv_pass_render', { format: 'wide', kind: 'VIDEO' });
  assert.equal(drawn.kind, 'image');
  assert.equal(drawn.format, 'wide');
  assert.equal(drawn.path, join(home, 'Pictures', 'Quillmont', `Quillmont Kiv Pass ${pass.edition}.png`));
  const probed = JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_streams', drawn.path]).toString(),
  );
  assert.equal(probed.streams[0].codec_name, 'png');
  assert.deepEqual([probed.streams[0].width, probed.streams[0].height], [1200, 630]);
  assert.equal(readFileSync(stored, 'utf8'), file, 'drawing leaves the pass as it was');
});
