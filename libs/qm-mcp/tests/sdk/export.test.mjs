// Frames and exports through the official MCP SDK client: the see-through WebM with progress
// notices (checked with ffprobe and ffmpeg's libvpx VP9 decoder), MP4s with their sound from
// export_video and export_variants (VP9 where no hardware H.264 encoder is), paths that end in
// another format's extension, render_frame's picture sizes and past-the-end text, and an export
// cancelled half way that leaves an earlier file at its path as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { open } from 'node:fs/promises';
import { release as osRelease } from 'node:os';
import { join } from 'node:path';

import { connect, privateHome, serverEnv } from './server.mjs';

const root = privateHome('qm-mcp-export-');

// A private home and library per test, on the software GPU; `more` adds variables made from
// the home.
async function session(t, more = () => ({})) {
  const home = mkdtempSync(join(root, 'home-'));
  const {
    client,
    transport,
    call,
    answer: json,
  } = await connect(t, {
    mode: 'all',
    name: 'qm-export',
    keepLog: true,
    env: serverEnv(home, {
      VK_ICD_FILENAMES: process.env.VK_ICD_FILENAMES ?? '/usr/share/vulkan/icd.d/lvp_icd.x86_64.json',
      // A sanitized build's runtime options, without its leak check: the program unloads the GPU
      // driver at exit, so the driver's one-time allocations can't be named for the suppression
      // list (the unit tests keep the driver loaded and check the same code for leaks).
      ...(process.env.ASAN_OPTIONS !== undefined
        ? { ASAN_OPTIONS: `${process.env.ASAN_OPTIONS}:detect_leaks=0` }
        : {}),
      ...(process.env.UBSAN_OPTIONS !== undefined ? { UBSAN_OPTIONS: process.env.UBSAN_OPTIONS } : {}),
      ...more(home),
    }),
  });
  const ok = async (name, args) => {
    const result = await call(name, args);
    assert.notEqual(result.isError, true, `${name}: ${result.content?.[0]?.text}`);
    return result;
  };
  return { home, client, call, ok, json, pid: transport.pid, exports: join(home, 'library', 'Exports') };
}

// A value of each of a process's threads, by the thread's name: `read` is given the thread's
// folder under /proc/PID/task (a thread that ended meanwhile is left out).
function byThread(pid, read) {
  const out = new Map();
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const folder = `/proc/${pid}/task/${task}`;
    let name, value;
    try {
      name = readFileSync(`${folder}/comm`, 'utf8').trimEnd();
      value = read(folder);
    } catch {
      continue;
    }
    out.set(name, [...(out.get(name) ?? []), value]);
  }
  return out;
}

// The nice value of each thread: after the name in "stat", the state (field 3) and on; nice is
// field 19.
const niceByThread = (pid) =>
  byThread(pid, (folder) => {
    const stat = readFileSync(`${folder}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[16]);
  });

// The slice of processor time each thread asks for, in nanoseconds ("se.slice" in "sched").
const sliceOf = (folder) => {
  const found = /^se\.slice\s*:\s*(\d+)/m.exec(readFileSync(`${folder}/sched`, 'utf8'));
  return found ? Number(found[1]) : undefined;
};

// A title over a green box in the lower left, on a canvas whose background is left out.
async function titleAndShape(s, seconds = 3) {
  await s.json('project_new', { title: 'Launch' });
  const duration = seconds * 1_000_000;
  await s.json('clip_add_shape', {
    shape: 'rectangle',
    start: 0,
    duration,
    fill: '#00FF00',
    rect: { x: 0, y: 0.5, width: 0.25, height: 0.5 },
  });
  await s.json('clip_add_text', {
    text: 'TITLE',
    start: 0,
    duration,
    size: 200,
    rect: { x: 0.3, y: 0.1, width: 0.6, height: 0.35 },
  });
}

function probe(file) {
  return JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_streams', file], {
      encoding: 'utf8',
    }),
  );
}

// One frame as RGBA, decoded by libvpx's own VP9 decoder (which reads the alpha plane).
function rgbaFrame(file, index) {
  return execFileSync(
    'ffmpeg',
    [
      '-v',
      'error',
      '-c:v',
      'libvpx-vp9',
      '-i',
      file,
      '-vf',
      `select=eq(n\\,${index})`,
      '-frames:v',
      '1',
      '-f',
      'rawvideo',
      '-pix_fmt',
      'rgba',
      '-',
    ],
    { maxBuffer: 64 << 20 },
  );
}

test('export_video format webm writes a see-through VP9 file and reports progress', async (t) => {
  const s = await session(t);
  await titleAndShape(s);
  const heard = [];
  const result = await s.call(
    'export_video',
    { format: 'webm', width: 320 },
    { onprogress: (p) => heard.push(p) },
  );
  assert.notEqual(result.isError, true, result.content[0].text);
  const answer = JSON.parse(result.content[0].text);
  assert.equal(answer.path, join(s.exports, 'Launch.webm'));
  assert.equal(answer.frames, 90);

  assert.ok(heard.length >= 2, `progress notices: ${JSON.stringify(heard)}`);
  for (const p of heard) assert.equal(p.total, 90);
  assert.deepEqual(heard.at(-1), { progress: 90, total: 90 });
  for (let i = 1; i < heard.length; ++i) assert.ok(heard[i].progress > heard[i - 1].progress);

  const [video, ...others] = probe(answer.path).streams;
  assert.equal(others.length, 0, 'no sound');
  assert.equal(video.codec_name, 'vp9');
  assert.equal(video.width, 320);
  assert.equal(video.height, 180);
  assert.equal(video.tags.ALPHA_MODE, '1');

  const frame = rgbaFrame(answer.path, 30);
  assert.equal(frame.length, 320 * 180 * 4);
  const at = (x, y) => [...frame.subarray((y * 320 + x) * 4, (y * 320 + x) * 4 + 4)];
  const alphaIn = (x0, y0, x1, y1) => {
    const values = [];
    for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) values.push(at(x, y)[3]);
    return values;
  };
  // The left-out background: every corner outside the title and the box is clear.
  for (const [x, y] of [
    [0, 0],
    [319, 0],
    [319, 179],
    [200, 170],
  ])
    assert.equal(at(x, y)[3], 0, `${x},${y}`);
  assert.ok(alphaIn(100, 0, 320, 80).filter((a) => a === 0).length > 5000, 'clear around the title');
  // The title's letters are opaque.
  assert.ok(alphaIn(90, 18, 290, 81).filter((a) => a === 255).length > 200, 'opaque title pixels');
  // The box is opaque green.
  const [r, g, b, a] = at(40, 135);
  assert.equal(a, 255);
  assert.ok(g > 200 && r < 60 && b < 60, `green: ${[r, g, b]}`);
});

// A second of a 440 Hz tone placed under the title, so the MP4 has sound to carry.
async function withTone(s) {
  mkdirSync(join(s.home, 'library'), { recursive: true });
  const tone = join(s.home, 'library', 'tone.wav');
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'sine=frequency=440:sample_rate=48000:duration=1',
    '-ac',
    '2',
    '-y',
    tone,
  ]);
  await s.json('media_add', { path: tone, start: 0 });
}

// The streams of an MP4 against the codecs its answer names: H.264 where a hardware encoder
// takes it, else VP9 (this computer), with AAC sound either way.
function assertMp4(file, codec) {
  const { streams, format } = JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_streams', '-show_format', file], {
      encoding: 'utf8',
    }),
  );
  assert.match(format.format_name, /mp4/);
  const video = streams.filter((st) => st.codec_type === 'video');
  const audio = streams.filter((st) => st.codec_type === 'audio');
  assert.equal(video.length, 1, file);
  assert.equal(audio.length, 1, file);
  assert.ok(['h264', 'vp9'].includes(codec.video), JSON.stringify(codec));
  assert.equal(video[0].codec_name, codec.video);
  assert.equal(codec.sound, 'aac');
  assert.equal(audio[0].codec_name, 'aac');
  return video[0];
}

test('export_video mp4 writes video and sound on every computer and names its codecs', async (t) => {
  const s = await session(t);
  await titleAndShape(s, 1);
  await withTone(s);
  for (const args of [{ width: 320 }, { format: 'mp4', width: 320, path: 'x.mp4', web_copy: true }]) {
    const answer = await s.json('export_video', args);
    const video = assertMp4(answer.path, answer.codec);
    assert.deepEqual([video.width, video.height], [320, 180]);
    assert.equal(answer.frames, 30);
    if (args.path) {
      // Named as asked, not x.mp4 with another ending.
      assert.equal(answer.path, join(s.exports, 'x.mp4'));
      assert.ok(answer.web_copy, JSON.stringify(answer));
      if (answer.web_copy.path) assertMp4(answer.web_copy.path, answer.codec);
      else assert.equal(typeof answer.web_copy.skipped, 'string', JSON.stringify(answer.web_copy));
    } else {
      assert.equal(answer.path, join(s.exports, 'Launch.mp4'));
    }
  }
  // A file without sound says so.
  const quiet = await session(t);
  await titleAndShape(quiet, 1);
  const silent = await quiet.json('export_video', { width: 320 });
  assert.equal(silent.codec.sound, null);
});

test('export_variants writes each shape as an MP4 with its sound and names the codecs', async (t) => {
  const s = await session(t);
  await titleAndShape(s, 1);
  await withTone(s);
  const { files } = await s.json('export_variants', { aspects: ['9:16', '1:1'], fps: 10 });
  assert.deepEqual(
    files.map((f) => f.aspect),
    ['9:16', '1:1'],
  );
  for (const f of files) {
    const video = assertMp4(f.path, f.codec);
    assert.equal(video.width, 1080, f.aspect);
    assert.equal(video.height, f.aspect === '9:16' ? 1920 : 1080);
  }
});

test('a path ending in another format is refused, not given a second ending', async (t) => {
  const s = await session(t);
  await titleAndShape(s, 1);
  const refused = await s.call('export_video', { format: 'webm', width: 320, path: 'x.mp4' });
  assert.equal(refused.isError, true);
  assert.equal(
    refused.content[0].text,
    `can't export to ${join(s.exports, 'x.mp4')}: it ends in .mp4, but format ` +
      '"webm" writes a .webm file. Give a path ending in .webm, or format "mp4".',
  );
  // An ending of another kind stays, with the format's after it, and the answer says so.
  const kept = await s.json('export_video', { format: 'webm', width: 320, path: 'Launch v1.2' });
  assert.equal(kept.path, join(s.exports, 'Launch v1.2.webm'));
  assert.deepEqual(kept.notes, ['Written as Launch v1.2.webm: a webm file ends in .webm.']);
  assert.ok(!existsSync(join(s.exports, 'x.mp4.webm')));
});

test('render_frame answers a JPEG of the asked width and refuses times past the end', async (t) => {
  const s = await session(t);
  await titleAndShape(s);
  const cases = [
    [100, 160, 90],
    [-5, 960, 540],
    [800.5, 960, 540],
    [5000, 3840, 2160],
    [641, 641, 360],
  ];
  for (const [width, w, h] of cases) {
    const result = await s.ok('render_frame', { time: 1, width });
    const [image, caption] = result.content;
    assert.equal(image.type, 'image');
    assert.equal(image.mimeType, 'image/jpeg');
    // A width not drawn as given is said, with the width used.
    const said =
      width === w
        ? ''
        : ` (width ${width} isn't a whole number of pixels from 160 to 3840, so ${w} px was used)`;
    assert.equal(caption.text, `Frame at 1.00 s, ${w} px wide.${said}`);
    const file = join(s.home, `frame-${width}.jpg`);
    writeFileSync(file, Buffer.from(image.data, 'base64'));
    const [stream] = probe(file).streams;
    assert.equal(stream.codec_name, 'mjpeg');
    // Odd widths are drawn one pixel narrower: frames have even sides.
    assert.deepEqual([stream.width, stream.height], [w & ~1, h], `width ${width}`);
  }
  const late = await s.call('render_frame', { time: 12.5 });
  assert.equal(late.isError, true);
  assert.equal(
    late.content[0].text,
    '12.5 s is past the end: the video is 3.0 s long. `time` here is in seconds.',
  );
});

test('a cancelled export leaves the earlier file at its path byte for byte', async (t) => {
  const s = await session(t);
  await titleAndShape(s, 20);
  const folder = join(s.home, 'Videos', 'Quillmont');
  mkdirSync(folder, { recursive: true });
  const target = join(folder, 'keep.webm');
  writeFileSync(target, 'an earlier export');

  const controller = new AbortController();
  const heard = [];
  const call = s.call(
    'export_video',
    { format: 'webm', width: 320, path: target },
    {
      signal: controller.signal,
      onprogress: (p) => {
        heard.push(p);
        if (p.progress >= 10) controller.abort('changed my mind');
      },
    },
  );
  await assert.rejects(call);
  // Other calls run beside an export, but a second export waits for it: this one comes back
  // once the cancelled export has stopped.
  assert.deepEqual(await s.client.ping(), {});
  await s.ok('export_video', { format: 'webm', width: 64, start: 0, end: 100_000 });
  assert.ok(heard.length > 0 && heard.at(-1).progress < heard.at(-1).total, JSON.stringify(heard));
  assert.equal(readFileSync(target, 'utf8'), 'an earlier export');
  // Nothing else beside it.
  assert.deepEqual(
    readdirSync(folder).filter((n) => n !== 'Stickers'),
    ['keep.webm'],
  );
});

// Edits and reads sent while an export runs are answered before it ends, and the export draws
// the project as it stood when it began. The export waits at its start on a pipe
// (QM_MCP_EXPORT_HOLD): opening the pipe's other end comes back once the export has reached it,
// and the export goes on once a byte is written.
test('edits and reads answer during an export, which draws the project as it began', async (t) => {
  const s = await session(t, (home) => ({ QM_MCP_EXPORT_HOLD: join(home, 'export-hold') }));
  const hold = join(s.home, 'export-hold');
  execFileSync('mkfifo', [hold]);
  await s.json('project_new', { title: 'Held' });
  const box = (
    await s.json('clip_add_shape', {
      shape: 'rectangle',
      start: 0,
      duration: 1_000_000,
      fill: '#00FF00',
      rect: { x: 0, y: 0.5, width: 0.25, height: 0.5 },
    })
  ).added_clip_ids[0];

  let exportDone = false;
  const exporting = s.call('export_video', { format: 'webm', width: 320 });
  exporting.then(
    () => {
      exportDone = true;
    },
    () => {
      exportDone = true;
    },
  );
  const release = await open(hold, 'w');
  try {
    const edited = await s.call('clip_modify', { clip_ids: [box], opacity: 0 });
    assert.notEqual(edited.isError, true, edited.content[0].text);
    const read = await s.json('project_get', { clip_ids: [box] });
    assert.match(JSON.stringify(read), /"opacity":0[,}]/);
    assert.equal(exportDone, false, 'the export answered before its hold was let go');
    // The export's drawing runs four nice values below the threads that answer meanwhile.
    const nice = niceByThread(s.pid);
    const own = nice.get('quillmont-mcp')?.[0] ?? 0;
    assert.deepEqual(nice.get('qm-export-loop'), [Math.min(19, own + 4)], JSON.stringify([...nice]));
    for (const name of ['mcp-call', 'mcp-stdin'])
      for (const n of nice.get(name) ?? []) assert.equal(n, own, `${name} runs at nice ${n}`);
    assert.ok(nice.get('mcp-call')?.length > 0, JSON.stringify([...nice]));
    // The threads that answer ask for short slices of processor time, so that a message wakes
    // them ahead of the export's threads; the export's drawing and the save keep the system's
    // default, this test's own. Linux keeps a thread's own slice from 6.12 on.
    const [major, minor] = osRelease().split('.').map(Number);
    if (major > 6 || (major === 6 && minor >= 12)) {
      const slices = byThread(s.pid, sliceOf);
      const shown = JSON.stringify([...slices]);
      for (const name of ['mcp-call', 'mcp-stdin'])
        for (const n of slices.get(name) ?? []) assert.equal(n, 300_000, `${name}: ${shown}`);
      // The loop, beside the process's first thread (which only waits for it), of the same name.
      assert.ok(slices.get('quillmont-mcp')?.includes(300_000), shown);
      const usual = sliceOf(`/proc/self/task/${process.pid}`);
      for (const name of ['qm-export-loop', 'qm-save'])
        assert.deepEqual(slices.get(name), [usual], `${name}: ${shown}`);
    }
    await release.write('go');
  } finally {
    await release.close();
  }
  const result = await exporting;
  assert.notEqual(result.isError, true, result.content[0].text);
  const frame = rgbaFrame(JSON.parse(result.content[0].text).path, 10);
  const at = (x, y) => [...frame.subarray((y * 320 + x) * 4, (y * 320 + x) * 4 + 4)];
  const [r, g, b, a] = at(40, 135);
  assert.equal(a, 255, 'the box as it was when the export began');
  assert.ok(g > 200 && r < 60 && b < 60, `green: ${[r, g, b]}`);
});
