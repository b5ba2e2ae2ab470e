// The colour tools through the official MCP SDK client, in "all" mode: their nine entries with
// schemas the SDK's own validator compiles, automatic colour on a dull picture made by ffmpeg,
// its grade written as a .cube that ffmpeg's lut3d reads and that widens the picture's range as
// the scopes of the rendered frame say, a look saved and put back, one undo restoring the
// project, and the refusals an agent meets leaving the project as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { AjvJsonSchemaValidator } from '@modelcontextprotocol/sdk/validation/ajv';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-colour-');

// ffmpeg's signalstats of the first frame of `file` through `filter`, as full-range luma.
function lumaStats(file, filter) {
  const out = execFileSync(
    'ffmpeg',
    [
      '-v',
      'error',
      '-i',
      file,
      '-frames:v',
      '1',
      '-vf',
      `${filter}scale=out_color_matrix=bt709:out_range=pc,format=yuv444p,signalstats,metadata=mode=print:file=-`,
      '-f',
      'null',
      '-',
    ],
    { encoding: 'utf8' },
  );
  const value = (key) => Number(out.match(new RegExp(`lavfi\\.signalstats\\.${key}=([0-9.]+)`))[1]);
  return { min: value('YMIN'), max: value('YMAX'), mean: value('YAVG') };
}

test('agents grade a clip, export its look as a .cube and take it back', async (t) => {
  // A still of testsrc2 squeezed into the middle of the range: 2 s, BT.709 limited range.
  const videos = join(home, 'Videos', 'Quillmont');
  mkdirSync(videos, { recursive: true });
  const dull = join(videos, 'dull.mkv');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=s=320x180:r=25',
    '-t',
    '2',
    '-vf',
    'trim=end_frame=1,loop=loop=50:size=1:start=0,setpts=N/25/TB,' +
      'colorlevels=romax=0.6:gomax=0.6:bomax=0.6:romin=0.15:gomin=0.15:bomin=0.15,' +
      'scale=out_color_matrix=bt709:out_range=tv,format=yuv420p',
    '-c:v',
    'ffv1',
    '-colorspace',
    'bt709',
    '-color_primaries',
    'bt709',
    '-color_trc',
    'bt709',
    '-y',
    dull,
  ]);

  const { client, call, answer } = await connect(t, {
    mode: 'all',
    name: 'qm-colour-test',
    env: serverEnv(home, { QM_LOOKS: join(home, 'looks') }),
    timeout: 300000,
    keepLog: true,
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('color_auto');
  assert.deepEqual(names.slice(at, at + 9), [
    'color_auto',
    'color_white_balance',
    'color_key_pick',
    'color_key_view',
    'color_match',
    'grade_apply',
    'grade_export_lut',
    'scope_read',
    'looks',
  ]);
  const validator = new AjvJsonSchemaValidator();
  for (const tool of tools.slice(at, at + 9)) {
    assert.equal(tool.inputSchema.type, 'object', tool.name);
    for (const key of tool.inputSchema.required ?? [])
      assert.ok(key in tool.inputSchema.properties, `${tool.name} requires ${key}, which it lists`);
    assert.doesNotThrow(() => validator.getValidator(tool.inputSchema), tool.name);
  }
  const point = validator.getValidator(tools[at + 1].inputSchema);
  assert.equal(point({ clip_id: 'c', x: 0.5, y: 0.5, time_us: 1000000 }).valid, true);
  assert.equal(point({ clip_id: 'c', x: 0.5, y: 0.5, time_us: 1.5 }).valid, false);
  assert.equal(validator.getValidator(tools[at + 8].inputSchema)({ action: 'List' }).valid, false);

  assert.notEqual((await call('project_new', { title: 'Colour' })).isError, true);
  const added = await answer('media_add', { path: dull, track: 'screen', start: 0 });
  const [clip] = added.added_clip_ids;
  const untouched = text(await call('project_get'));

  // The refusals change nothing.
  const refusals = [
    ['color_auto', { clip_ids: ['not-a-clip'] }, 'none of those clips are in the project'],
    ['color_white_balance', { clip_id: clip, y: 0.5, time_us: 0 }, 'x is required'],
    ['color_key_view', { clip_id: clip }, 'clip_id must be a color layer'],
    ['grade_apply', { from_clip_id: clip, scope: 'Lane' }, 'scope is "media" or "lane", not "Lane"'],
    ['grade_apply', { from_clip_id: clip, clip_ids: [clip] }, 'there are no other clips to put the grade on'],
    [
      'scope_read',
      { times: [60] },
      '60.00 s is outside the video, which is 2.0 s long. `times` is in ' +
        'seconds, `times_us` in microseconds.',
    ],
    ['looks', { action: 'List' }, 'action is "list", "save", "apply" or "delete"'],
    ['looks', { action: 'apply', name: 'Nothing', clip_ids: [clip] }, 'no saved look called "Nothing"'],
  ];
  for (const [tool, args, expected] of refusals) {
    const refused = await call(tool, args);
    assert.equal(refused.isError, true, tool);
    assert.equal(text(refused), expected, tool);
  }
  const badPath = await call('grade_export_lut', { clip_id: clip, path: 'look.png' });
  assert.equal(badPath.isError, true);
  assert.match(text(badPath), /^can't write to .*the file must end in \.cube$/);
  assert.equal(text(await call('project_get')), untouched);

  // A dry run answers what it would set and sets nothing.
  const planned = await answer('color_auto', { clip_ids: [clip], dry_run: true });
  assert.equal(text(await call('project_get')), untouched);
  const graded = await answer('color_auto', { clip_ids: [clip] });
  assert.deepEqual(graded, planned);
  assert.deepEqual(graded.skipped, []);
  assert.equal(graded.clips[0].clip_id, clip);
  assert.ok(graded.clips[0].exposure > 10, JSON.stringify(graded));
  assert.ok(graded.clips[0].blacks < 0, JSON.stringify(graded));

  // ffmpeg reads the exported table; through it the picture spans more of the range.
  const lut = await answer('grade_export_lut', { clip_id: clip });
  assert.equal(lut.size, 33);
  assert.ok(lut.path.startsWith(join(videos, 'Exports') + '/'), lut.path);
  assert.ok(lut.path.endsWith('.cube'), lut.path);
  const lines = readFileSync(lut.path, 'utf8').trimEnd().split('\n');
  assert.match(lines[0], /^TITLE ".*"$/);
  assert.equal(lines[1], 'LUT_3D_SIZE 33');
  assert.equal(lines.length, 2 + 33 ** 3);
  assert.match(lines[2], /^-?\d+\.\d{6} -?\d+\.\d{6} -?\d+\.\d{6}$/);
  const before = lumaStats(dull, '');
  const after = lumaStats(
    dull,
    `scale=in_color_matrix=bt709:in_range=tv,format=rgb24,lut3d=file=${lut.path}:interp=trilinear,`,
  );
  assert.ok(after.max - after.min > before.max - before.min + 40, JSON.stringify({ before, after }));

  // The scopes of the rendered frame agree with ffmpeg's picture through the table.
  const scopes = await answer('scope_read', { clip_id: clip });
  assert.equal(scopes.frames.length, 3);
  for (const frame of scopes.frames)
    assert.ok(
      Math.abs(frame.mean - (after.mean / 255) * 100) < 3,
      `${frame.mean} against ffmpeg's ${(after.mean / 255) * 100}`,
    );

  // A saved look goes back on the clip after one undo of the grade.
  const saved = await answer('looks', { action: 'save', name: '  Lifted  ', clip_id: clip });
  assert.deepEqual(
    saved.looks.map((l) => l.name),
    ['Lifted'],
  );
  assert.equal(saved.looks[0].grade.exposure, graded.clips[0].exposure);
  assert.notEqual((await call('history_undo')).isError, true);
  assert.equal(text(await call('project_get')), untouched);
  const put = await answer('looks', { action: 'apply', name: 'LIFTED', clip_ids: [clip] });
  assert.deepEqual(put, { clips: 1, look: 'Lifted' });
  assert.notEqual(text(await call('project_get')), untouched);
  assert.notEqual((await call('history_undo')).isError, true);
  assert.equal(text(await call('project_get')), untouched);
});
