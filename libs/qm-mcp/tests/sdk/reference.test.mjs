// The reference tools through the official MCP SDK client, in "all" mode: their two entries,
// a reference made by ffmpeg with cuts at known times studied (cuts, shots, frame rate and size
// as ffprobe reads them, key frames as pictures ffmpeg decodes), the project scored against it
// before and after the reference itself is on the timeline, and the refusals, which leave the
// project as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { AjvJsonSchemaValidator } from '@modelcontextprotocol/sdk/validation/ajv';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-reference-');

function probe(file) {
  return JSON.parse(
    execFileSync('ffprobe', [
      '-v',
      'error',
      '-print_format',
      'json',
      '-show_streams',
      '-show_format',
      file,
    ]).toString(),
  );
}

// The pictures of a result, each written to a file and read back by ffprobe.
function pictures(result, name) {
  return result.content
    .filter((b) => b.type === 'image')
    .map((b, i) => {
      assert.equal(b.mimeType, 'image/jpeg');
      const file = join(home, `${name}-${i}.jpg`);
      writeFileSync(file, Buffer.from(b.data, 'base64'));
      return probe(file).streams[0];
    });
}

test('agents study a reference video and score their project against it', async (t) => {
  // Three shots of a second each at 30 frames a second: cuts at 1 s and 2 s.
  const videos = join(home, 'Videos', 'Quillmont');
  mkdirSync(videos, { recursive: true });
  const reference = join(videos, 'reference.mp4');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=s=320x180:r=30:d=1',
    '-f',
    'lavfi',
    '-i',
    'smptehdbars=s=320x180:r=30:d=1',
    '-f',
    'lavfi',
    '-i',
    'mandelbrot=s=320x180:r=30,trim=duration=1',
    '-filter_complex',
    '[0:v][1:v][2:v]concat=n=3:v=1:a=0,format=yuv420p[v]',
    '-map',
    '[v]',
    '-c:v',
    'libvpx-vp9',
    '-b:v',
    '1M',
    '-deadline',
    'realtime',
    '-y',
    reference,
  ]);
  const probed = probe(reference);
  const stream = probed.streams[0];
  const [num, den] = stream.avg_frame_rate.split('/').map(Number);

  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-reference-test',
    env: serverEnv(home),
    timeout: 300000,
    keepLog: true,
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('reference_study');
  assert.deepEqual(names.slice(at, at + 2), ['reference_study', 'reference_compare']);
  for (const tool of tools.slice(at, at + 2)) {
    assert.deepEqual(tool.inputSchema.required, ['source']);
    assert.equal(tool.inputSchema.properties.source.type, 'string');
  }
  assert.equal(tools[at].inputSchema.properties.frames.type, 'integer');
  assert.equal(tools[at + 1].inputSchema.properties.times.items.type, 'number');
  const validator = new AjvJsonSchemaValidator();
  const studyArgs = validator.getValidator(tools[at].inputSchema);
  assert.equal(studyArgs({ source: 'a.mp4', from: 1.5, frames: 8, shot_frames: true }).valid, true);
  assert.equal(studyArgs({ source: 'a.mp4', frames: 8.5 }).valid, false);
  assert.equal(validator.getValidator(tools[at + 1].inputSchema)({ times: [1] }).valid, false);

  const studied = await call('reference_study', { source: reference, frames: 6 });
  assert.notEqual(studied.isError, true, text(studied));
  const last = studied.content.at(-1).text;
  const study = JSON.parse(last.slice(0, last.indexOf('\n\nHOW TO USE IT.')));
  assert.equal(study.kind, 'video');
  assert.deepEqual(study.size, [stream.width, stream.height]);
  assert.equal(study.fps, Math.round(num / den));
  assert.equal(study.canvas, '16:9');
  assert.equal(study.more_after, false);
  assert.equal(study.source, reference);
  // Samples are 1/15 s apart: each cut is found at most one sample late.
  assert.equal(study.cuts.length, 2, JSON.stringify(study.cuts));
  study.cuts.forEach((cut, i) => assert.ok(cut >= i + 1 - 0.01 && cut <= i + 1 + 0.07, `cut ${cut}`));
  assert.deepEqual(study.transitions, []);
  assert.equal(study.shots.length, 3);
  assert.ok(
    Math.abs(study.studied_s[1] - Number(probed.format.duration)) < 0.05,
    JSON.stringify(study.studied_s),
  );
  // Each key frame is a caption then a picture ffmpeg decodes, at most 512 wide.
  assert.equal(study.frames.length, 6);
  const captions = studied.content
    .filter((b) => b.type === 'text')
    .slice(0, -1)
    .map((b) => b.text);
  assert.equal(captions.length, 6);
  for (const caption of captions) assert.match(caption, /^Reference at \d+\.\d\d s \(.+\):$/);
  const keyFrames = pictures(studied, 'study');
  assert.equal(keyFrames.length, 6);
  for (const picture of keyFrames) assert.deepEqual([picture.width, picture.height], [320, 180]);

  // Refusals, before and after a project is open.
  assert.notEqual((await call('project_new', { title: 'Reference' })).isError, true);
  assert.notEqual(
    (await call('clip_add_text', { text: 'Hello', start: 0, duration: 3000000 })).isError,
    true,
  );
  const before = text(await call('project_get'));
  const refusals = [
    ['reference_study', {}, 'source is required: a file path, an https link or a media id'],
    ['reference_study', { source: 'http://example.com/a.mp4' }, 'only https links can be fetched'],
    [
      'reference_study',
      { source: join(videos, 'gone.mp4') },
      `no file, https link or project media called "${join(videos, 'gone.mp4')}"`,
    ],
    ['reference_compare', {}, 'source is required: the reference you studied'],
    [
      'reference_compare',
      { source: 7 },
      'reference_compare: source: invalid type: integer `7`, expected a string',
    ],
  ];
  for (const [tool, args, expected] of refusals) {
    const refused = await call(tool, args);
    assert.equal(refused.isError, true, tool);
    assert.equal(text(refused), expected, tool);
  }
  assert.equal(text(await call('project_get')), before);

  // A title card over black is far from the reference; the reference itself is close to it.
  const compare = async () => {
    const result = await call('reference_compare', {
      source: reference,
      samples: 6,
      times: [1.5],
      width: 160,
    });
    assert.notEqual(result.isError, true, text(result));
    return { result, report: JSON.parse(text(result)) };
  };
  const far = await compare();
  assert.equal(text(await call('project_get')), before, 'comparing changes nothing');
  const added = await call('media_add', { path: reference, track: 'screen', start: 0 });
  assert.notEqual(added.isError, true, text(added));
  const near = await compare();
  assert.equal(near.report.moments.length, 7);
  assert.ok(near.report.likeness > 0.85, JSON.stringify(near.report));
  assert.ok(
    near.report.likeness > far.report.likeness + 0.5,
    `${near.report.likeness} against ${far.report.likeness}`,
  );
  assert.equal(near.report.worst.areas.length, 2);
  // The worst moment and 1.5 s, each the reference's frame then ours, both 160 wide.
  const shown = near.result.content
    .filter((b) => b.type === 'text')
    .slice(1)
    .map((b) => b.text);
  assert.equal(shown.length, 4);
  assert.ok(shown.includes('At 1.50 s \u2014 the reference (its 1.50 s):'), JSON.stringify(shown));
  for (const picture of pictures(near.result, 'compare')) assert.equal(picture.width, 160);
});
