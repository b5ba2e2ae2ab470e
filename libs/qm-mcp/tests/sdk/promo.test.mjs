// A promo made the way an agent makes one, through the official SDK client: a moving background,
// headline, checklist and logo recipes, footage from the library folder with an entrance preset,
// an emoji and a caption. Frames at five times are kept in the test output to be looked at; the
// design review's answer and the server's resident memory after five exports are printed. Reads
// are answered while an export runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';

import { connect, privateHome, serverEnv, text } from './server.mjs';

const root = privateHome('qm-mcp-promo-');
const output = join(process.cwd(), 'test-output', 'promo');

function residentMiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
  return Math.round(kib / 1024);
}

test('a promo from recipes, presets, footage, an emoji and a caption', { timeout: 840_000 }, async (t) => {
  const home = mkdtempSync(join(root, 'home-'));
  const library = join(home, 'library');
  mkdirSync(library, { recursive: true });
  mkdirSync(output, { recursive: true });
  // The pipe the server's first export waits on (QM_MCP_EXPORT_HOLD).
  const hold = join(home, 'export-hold');
  execFileSync('mkfifo', [hold]);
  // Footage with a frame counter, put in the library folder itself as a person would.
  const footage = join(library, 'counter.mp4');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=s=640x360:r=30:d=6',
    '-c:v',
    'mpeg4',
    '-q:v',
    '3',
    '-pix_fmt',
    'yuv420p',
    footage,
  ]);

  const { transport, call, answer } = await connect(t, {
    mode: 'all',
    name: 'qm-promo',
    keepLog: true,
    timeout: 600_000,
    env: serverEnv(home, {
      QM_MCP_EXPORT_HOLD: hold,
      VK_ICD_FILENAMES: process.env.VK_ICD_FILENAMES ?? '/usr/share/vulkan/icd.d/lvp_icd.x86_64.json',
      ...(process.env.ASAN_OPTIONS !== undefined
        ? { ASAN_OPTIONS: `${process.env.ASAN_OPTIONS}:detect_leaks=0` }
        : {}),
      ...(process.env.UBSAN_OPTIONS !== undefined ? { UBSAN_OPTIONS: process.env.UBSAN_OPTIONS } : {}),
    }),
  });
  const s = (seconds) => Math.round(seconds * 1_000_000);

  await answer('project_new', { title: 'Tasklight promo' });
  await answer('recipe_add', { recipe: 'aurora', start: 0, duration: s(12) });
  await answer('recipe_add', {
    recipe: 'kicker_headline',
    start: 0,
    duration: s(3),
    text: 'Tasklight',
    subtitle: 'PLAN LESS. SHIP MORE.',
  });
  const list = await answer('recipe_add', {
    recipe: 'checklist',
    start: s(3),
    duration: s(3),
    words: ['Plan the week', 'Share with the team', 'Ship on Friday'],
  });
  assert.ok(list.added_clip_ids.length > 0);

  // Footage from the library folder's root, with an entrance preset on it.
  const added = await call('media_add', {
    path: footage,
    start: s(6),
    duration: s(3),
    rect: { x: 0.2, y: 0.2, width: 0.6, height: 0.6 },
  });
  assert.notEqual(added.isError, true, text(added));
  const clip = JSON.parse(text(added)).added_clip_ids?.[0] ?? JSON.parse(text(added)).clip_id;
  assert.ok(clip, text(added));
  const entrance = await call('preset_apply', {
    preset_id: 'animate.entrance.slide_up',
    target: clip,
    start: s(6),
    duration: s(3),
  });
  assert.notEqual(entrance.isError, true, text(entrance));

  const emoji = await call('clip_add_emoji', {
    emoji: 'rocket',
    look: 'color',
    start: s(6),
    duration: s(3),
    rect: { x: 0.78, y: 0.08, width: 0.14, height: 0.25 },
  });
  assert.notEqual(emoji.isError, true, text(emoji));
  await answer('recipe_add', {
    recipe: 'logo_reveal',
    start: s(9),
    duration: s(3),
    text: 'TASKLIGHT',
    subtitle: 'Out now',
  });
  const caption = await answer('caption_add', { text: 'Plan less, ship more', start: s(6), duration: s(3) });
  assert.ok(caption.added_clip_ids.length >= 1);

  // Frames at five times, kept to be looked at.
  const times = [1.5, 4.5, 6.2, 7.5, 10.5];
  for (const at of times) {
    const frame = await call('render_frame', { time: at, width: 640 });
    assert.notEqual(frame.isError, true, JSON.stringify(frame.content?.[0]).slice(0, 200));
    const picture = frame.content.find((c) => c.type === 'image');
    assert.ok(picture, 'render_frame answers a picture');
    const jpeg = join(output, `promo-${at.toFixed(1)}s.jpg`);
    writeFileSync(jpeg, Buffer.from(picture.data, 'base64'));
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', jpeg, jpeg.replace(/\.jpg$/, '.png')]);
  }

  const review = await call('design_review', {});
  writeFileSync(join(output, 'design-review.txt'), review.content.map((c) => c.text ?? '').join('\n'));
  console.log(`[promo] design review: ${text(review).slice(0, 2000)}`);

  // While an export runs, project reads are answered. The export waits at its start on the
  // hold pipe until the read has come back, so the read surely met it running; a read that
  // waited for the export would never come back, and the test would time out.
  const exporting = call('export_video', {
    format: 'webm',
    width: 640,
    accept_review: true,
    allow_samples: true,
    path: join(library, 'Exports', 'promo-0.webm'),
  });
  let exportDone = false;
  exporting.then(
    () => {
      exportDone = true;
    },
    () => {
      exportDone = true;
    },
  );
  const read = await call('project_get', {});
  assert.notEqual(read.isError, true, text(read));
  assert.equal(exportDone, false, 'the export answered before its hold was let go');
  // Opened for reading and writing, the pipe never blocks here: the byte waits in it for the
  // export, which goes on once it reads it.
  const release = openSync(hold, 'r+');
  writeSync(release, 'go');
  const first = await exporting;
  closeSync(release);
  assert.notEqual(first.isError, true, text(first));

  // The memory after repeated exports is what the next four show: they are drawn small.
  for (let i = 1; i < 5; i += 1) {
    const out = await call('export_video', {
      format: 'webm',
      width: 320,
      fps: 10,
      accept_review: true,
      allow_samples: true,
      path: join(library, 'Exports', `promo-${i}.webm`),
    });
    assert.notEqual(out.isError, true, text(out));
  }
  const rss = residentMiB(transport.pid);
  writeFileSync(join(output, 'resident-memory.txt'), `${rss} MiB after five exports\n`);
  console.log(`[promo] resident memory after five exports: ${rss} MiB`);
  const probe = JSON.parse(
    execFileSync(
      'ffprobe',
      ['-v', 'error', '-print_format', 'json', '-show_format', join(library, 'Exports', 'promo-4.webm')],
      { encoding: 'utf8' },
    ),
  );
  assert.ok(Number(probe.format.duration) > 11, JSON.stringify(probe.format));
});
