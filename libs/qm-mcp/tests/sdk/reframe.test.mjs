// A 16:9 video laid out again as 9:16, through the official SDK client, the way an agent makes
// one: a round logo in the middle, a second round picture near the right edge, an emoji and two
// footage clips (one the canvas's shape, one 4:3). The frames of the 9:16 export and of the
// project set to 9:16 are held against the 16:9 frame: the discs keep their round shape and stay
// whole inside the frame, the emoji's box keeps its shape in pixels, and both footage clips are
// framed one way. Pictures and footage are made by ffmpeg; frames are read back by ffmpeg.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { connect, drawingServerEnv, privateHome } from './server.mjs';

const root = privateHome('qm-mcp-reframe-');
const us = (seconds) => Math.round(seconds * 1_000_000);

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', ...args]);
}

// A disc of one colour on a see-through square, `side` pixels.
function disc(file, colour, side = 256) {
  const r = side / 2;
  ffmpeg([
    '-f',
    'lavfi',
    '-i',
    `color=c=black@0:s=${side}x${side},format=rgba`,
    '-vf',
    `geq=r=${colour[0]}:g=${colour[1]}:b=${colour[2]}:a='if(lt(hypot(X-${r}+0.5,Y-${r}+0.5),${r - 4}),255,0)'`,
    '-frames:v',
    '1',
    file,
  ]);
}

// A picture file's pixels as packed RGB, with its size.
function rgbOf(file) {
  const [w, h] = execFileSync(
    'ffprobe',
    ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', file],
    { encoding: 'utf8' },
  )
    .trim()
    .split(',')
    .map(Number);
  const data = execFileSync(
    'ffmpeg',
    ['-v', 'error', '-i', file, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
    {
      maxBuffer: 64 << 20,
    },
  );
  return { w, h, data };
}

// One frame of a video at `seconds`, as packed RGB.
function videoFrame(file, seconds, dir) {
  const still = join(dir, `still-${seconds}.png`);
  ffmpeg(['-ss', String(seconds), '-i', file, '-frames:v', '1', still]);
  return rgbOf(still);
}

// The box of the pixels near a colour: left, top, right, bottom (inclusive), or null.
function boxOf({ w, h, data }, [r, g, b]) {
  let box = null;
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const i = 3 * (y * w + x);
      if (Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) > 120) continue;
      if (!box) box = { left: x, top: y, right: x, bottom: y };
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
    }
  return box;
}

// The mean colour of a band of rows, from `top` to `bottom` (fractions of the height).
function bandColour({ w, h, data }, top, bottom) {
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = Math.floor(top * h); y < Math.floor(bottom * h); ++y)
    for (let x = 0; x < w; ++x, ++n) for (let c = 0; c < 3; ++c) sum[c] += data[3 * (y * w + x) + c];
  return sum.map((s) => s / n);
}

const magenta = [255, 0, 255];
const green = [0, 255, 0];

// Both discs drawn round and whole: as wide as tall (within the JPEG's and the scaler's
// blur), clear of every edge, and as large as they were drawn on the wide frame or smaller.
function assertDiscs(frame, wide, where) {
  for (const [name, colour] of [
    ['logo', magenta],
    ['edge disc', green],
  ]) {
    const box = boxOf(frame, colour);
    assert.ok(box, `${where}: the ${name} shows`);
    const width = box.right - box.left + 1;
    const height = box.bottom - box.top + 1;
    assert.ok(Math.abs(width / height - 1) < 0.12, `${where}: the ${name} is ${width}×${height} px`);
    assert.ok(
      box.left > 0 && box.top > 0 && box.right < frame.w - 1 && box.bottom < frame.h - 1,
      `${where}: the ${name} is whole (${JSON.stringify(box)} in ${frame.w}×${frame.h})`,
    );
    const before = boxOf(wide, colour);
    // Both frames are drawn 1080 on the short side, so sizes compare after scaling by it. The
    // colour's edge moves a pixel or two with the encoders' halved colour planes (magenta is
    // nearly all colour), so a tenth more is no growth; a stretched picture is far past it.
    const scale = Math.min(frame.w, frame.h) / Math.min(wide.w, wide.h);
    const drawn = (before.right - before.left + 1) * scale;
    assert.ok(width <= drawn * 1.1 + 2, `${where}: the ${name} grew (${width} px, ${drawn} before)`);
  }
}

test(
  'a 9:16 cut keeps round pictures round and whole, and frames all footage one way',
  { timeout: 600_000 },
  async (t) => {
    const home = mkdtempSync(join(root, 'home-'));
    const library = join(home, 'library');
    mkdirSync(library, { recursive: true });
    const logo = join(library, 'logo.png');
    const edge = join(library, 'edge.png');
    disc(logo, magenta);
    disc(edge, green);
    // Footage of the canvas's shape and 4:3 footage, both grey so the discs' colours stand out.
    const wide = join(library, 'wide.mp4');
    const square = join(library, 'four-three.mp4');
    for (const [file, size] of [
      [wide, '640x360'],
      [square, '480x360'],
    ])
      ffmpeg([
        '-f',
        'lavfi',
        '-i',
        `color=c=0x808080:s=${size}:r=10:d=2`,
        '-c:v',
        'mpeg4',
        '-pix_fmt',
        'yuv420p',
        file,
      ]);

    const { call, answer } = await connect(t, {
      mode: 'all',
      name: 'qm-reframe',
      keepLog: true,
      timeout: 300_000,
      env: drawingServerEnv(home),
    });
    await answer('project_new', { title: 'Tasklight' });
    await answer('project_set_background', { color: '#101010' });
    await answer('media_add', {
      path: logo,
      start: 0,
      duration: us(1),
      rect: { x: 0.45, y: 0.4, width: 0.1, height: 0.1777778 },
    });
    await answer('media_add', {
      path: edge,
      start: 0,
      duration: us(1),
      rect: { x: 0.87, y: 0.1, width: 0.1, height: 0.1777778 },
    });
    const emoji = await answer('clip_add_emoji', {
      emoji: 'rocket',
      look: 'color',
      start: 0,
      duration: us(1),
      rect: { x: 0.78, y: 0.6, width: 0.14, height: 0.25 },
    });
    const emojiId = emoji.added_clip_ids?.[0] ?? emoji.clip_id;
    assert.ok(emojiId, JSON.stringify(emoji));
    await answer('media_add', { path: wide, start: us(1), duration: us(1) });
    await answer('media_add', { path: square, start: us(2), duration: us(1) });

    const dir = mkdtempSync(join(home, 'frames-'));
    const rendered = async (seconds, name, width = 640) => {
      const result = await call('render_frame', { time: seconds, width });
      assert.notEqual(result.isError, true, result.content?.[0]?.text);
      const file = join(dir, name);
      writeFileSync(file, Buffer.from(result.content[0].data, 'base64'));
      return rgbOf(file);
    };
    const emojiBox = async () => {
      const project = await answer('project_get', {});
      const clip = project.clips.find((c) => c.id === emojiId);
      assert.ok(clip, JSON.stringify(project.clips.map((c) => c.id)));
      return clip.transform ?? clip;
    };

    const wideFrame = await rendered(0.5, 'wide.jpg');
    assert.deepEqual([wideFrame.w, wideFrame.h], [640, 360]);
    const wideEmoji = await emojiBox();

    // The export in another shape leaves the project as it is.
    const exported = await answer('export_video', {
      aspect: '9:16',
      format: 'webm',
      width: 360,
      fps: 10,
      accept_review: true,
      allow_samples: true,
    });
    const cut = videoFrame(exported.path, 0.5, dir);
    assert.deepEqual([cut.w, cut.h], [360, 640]);
    assertDiscs(cut, wideFrame, 'the 9:16 export');
    // Footage of either shape is framed the same way: shown whole on the background, the
    // bands above and below it the background's colour.
    for (const seconds of [1.5, 2.5]) {
      const frame = videoFrame(exported.path, seconds, dir);
      const top = bandColour(frame, 0.02, 0.12);
      const middle = bandColour(frame, 0.45, 0.55);
      assert.ok(
        top.every((c) => c < 40),
        `at ${seconds} s the band above is ${top}`,
      );
      assert.ok(
        middle.every((c) => c > 100 && c < 160),
        `at ${seconds} s the middle is ${middle}`,
      );
    }

    // The project itself set to 9:16.
    await answer('project_set_aspect', { aspect: '9:16' });
    const tall = await rendered(0.5, 'tall.jpg', 360);
    assert.deepEqual([tall.w, tall.h], [360, 640]);
    assertDiscs(tall, wideFrame, 'the project at 9:16');
    // The emoji's box keeps its shape in pixels (1920 × 1080 before, 1080 × 1920 after) and stays
    // on the canvas.
    const now = await emojiBox();
    const ratio = (b, w, h) => (b.width * w) / (b.height * h);
    assert.ok(Math.abs(ratio(now, 1080, 1920) - ratio(wideEmoji, 1920, 1080)) < 0.01, JSON.stringify(now));
    assert.ok(
      now.x >= 0 && now.y >= 0 && now.x + now.width <= 1.0001 && now.y + now.height <= 1.0001,
      JSON.stringify(now),
    );
  },
);
