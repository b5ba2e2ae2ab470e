// The design review judges an agent's promo by what is in it: footage, a colour emoji, a caption
// and an end card made through the official SDK client. The emoji is no pasted-on square, no taste
// suggestion holds the export back, and export_video writes the file without accept_review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { connect, drawingServerEnv, privateHome, text } from './server.mjs';

const root = privateHome('qm-mcp-promo-review-');

test("an agent's promo exports without accept_review", { timeout: 280_000 }, async (t) => {
  const home = mkdtempSync(join(root, 'home-'));
  const library = join(home, 'library');
  mkdirSync(library, { recursive: true });
  const footage = join(library, 'footage.mp4');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'testsrc2=s=640x360:r=30:d=8',
    '-c:v',
    'mpeg4',
    '-q:v',
    '3',
    '-pix_fmt',
    'yuv420p',
    footage,
  ]);
  const { call, answer } = await connect(t, {
    mode: 'all',
    name: 'qm-promo-review',
    keepLog: true,
    env: drawingServerEnv(home),
  });
  const s = (seconds) => Math.round(seconds * 1_000_000);

  await answer('project_new', { title: 'Tasklight promo' });
  await answer('media_add', { path: footage, start: 0, duration: s(8) });
  const emoji = await answer('clip_add_emoji', {
    emoji: 'rocket',
    look: 'color',
    start: s(1),
    duration: s(4),
    rect: { x: 0.78, y: 0.08, width: 0.14, height: 0.25 },
  });
  const [emojiClip] = emoji.added_clip_ids;
  await answer('caption_add', { text: 'Plan less, ship more', start: s(1), duration: s(3) });
  await answer('preset_apply', {
    preset_id: 'graphic.cta.download_button',
    start: s(8),
    duration: s(2),
    values: { heading: 'Tasklight', subheading: 'Plan less, ship more', button: 'Get it free' },
  });

  const review = await answer('design_review', { remember: false });
  const named = [...review.defects, ...review.suggestions].filter((f) =>
    (f.clip_ids ?? []).includes(emojiClip),
  );
  assert.deepEqual(
    named.map((f) => f.rule),
    [],
    JSON.stringify(named),
  );
  assert.deepEqual(
    review.defects.filter((f) => f.severity === 'high'),
    [],
    JSON.stringify(review.defects),
  );

  const exported = await call('export_video', { format: 'webm', width: 320, fps: 10 });
  assert.notEqual(exported.isError, true, text(exported));
  const { path } = JSON.parse(text(exported));
  const probe = JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams', path], {
      encoding: 'utf8',
    }),
  );
  assert.equal(probe.streams[0].codec_name, 'vp9');
  assert.ok(Math.abs(Number(probe.format.duration) - 10) < 0.2, JSON.stringify(probe.format));
});
