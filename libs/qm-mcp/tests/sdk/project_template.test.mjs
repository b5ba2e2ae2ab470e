// The project template tools through the official MCP SDK client, in "all" mode: their seven
// entries after project_spec, the draft templates and one template's blanks, and a project
// whose only video is not transcribed yet: media_overview lists it for the timeline and the
// check asks for a transcript first, changing nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const home = privateHome('qm-mcp-template-');

test('agents read templates and are told to transcribe the take first', async (t) => {
  const { client, call } = await connect(t, {
    mode: 'all',
    name: 'qm-template-test',
    env: serverEnv(home, { QM_MCP_LIBRARY: mkdtempSync(join(home, 'library-')) }),
    timeout: 300000,
  });

  const { tools } = await client.listTools();
  const names = tools.map((e) => e.name);
  const at = names.indexOf('project_spec');
  assert.deepEqual(names.slice(at + 1, at + 8), ['project_template_list', 'project_template_get',
    'media_overview', 'project_template_build', 'project_template_scene_set',
    'project_template_draft', 'project_template_scene_options']);
  assert.deepEqual(tools[at + 4].inputSchema.required, ['id', 'fill', 'mode']);

  const listed = JSON.parse(text(await call('project_template_list', { drafts: true })));
  assert.ok(listed.templates.some((e) => e.id === 'ugc-talking-head' && e.source === 'take'));
  assert.equal(listed.next, 'Pick one, then project_template_get.');
  const got = JSON.parse(text(await call('project_template_get', { id: 'ugc-talking-head' })));
  assert.equal(got.scenes[0].scene, 'hook');
  assert.equal(got.next, 'media_overview, then project_template_build with mode check.');

  assert.notEqual((await call('project_new', { title: 'Template' })).isError, true);
  const clip = join(home, 'talk.mp4');
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=s=180x320:r=30:d=2',
    '-f', 'lavfi', '-i', 'sine=f=440:d=2', '-pix_fmt', 'yuv420p', '-shortest', '-y', clip]);
  const added = await call('media_add', { path: clip });
  assert.notEqual(added.isError, true, text(added));

  const overview = JSON.parse(text(await call('media_overview')));
  assert.equal(overview.count, 1);
  assert.equal(overview.media[0].file, 'talk.mp4');
  assert.equal(overview.media[0].track, 'broll');
  assert.equal(overview.media[0].start, 0);
  assert.equal(overview.media[0].transcribed, false);
  const probed = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json',
    '-show_format', clip]).toString());
  assert.ok(Math.abs(overview.media[0].seconds - Number(probed.format.duration)) <= 0.05,
    `${overview.media[0].seconds} against ${probed.format.duration}`);

  const before = text(await call('project_get'));
  const checked = JSON.parse(text(await call('project_template_build', {
    id: 'ugc-talking-head', mode: 'check', fill: { scenes: { hook: { lines: [1] } } },
  })));
  assert.deepEqual(checked, { ok: false, fix: [{ slot: 'take', problem: 'no_transcribed_video',
    do: 'Transcribe the video first with transcribe, then media_overview.' }] });
  assert.equal(text(await call('project_get')), before);
});
