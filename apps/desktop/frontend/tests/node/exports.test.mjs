import assert from "node:assert/strict";
import { test } from "node:test";
import {
  applyJobEvent,
  buildBatchRequest,
  buildRequest,
  FORMATS,
  fraction,
  frameSize,
  jobLine,
  shortsOf,
} from "../model/exports.js";

test("frame sizes follow the project's shape at the short side, both sides even", () => {
  const rows = [
    ["16:9", 1080, 1920, 1080],
    ["16:9", 180, 320, 180],
    ["9:16", 1080, 1080, 1920],
    ["1:1", 720, 720, 720],
    ["4:5", 1080, 1080, 1350],
    ["21:9", 1081, 2524, 1082],
    ["odd", 360, 640, 360],
  ];
  for (const [aspect, short, width, height] of rows)
    assert.deepEqual(frameSize(aspect, short), { width, height }, `${aspect} at ${short}`);
});

test("a request is built only for a format this build writes, with a name and an absolute folder", () => {
  const form = {
    formatId: "webm-alpha",
    short: 180,
    fps: 24,
    range: "all",
    quality: "web",
    name: " Teaser ",
    folder: null,
  };
  assert.deepEqual(buildRequest(form, "16:9"), {
    request: {
      name: "Teaser",
      width: 320,
      height: 180,
      fps: 24,
      quality: "web",
      codec: "vp9",
      format: "webm",
      play_area_only: false,
    },
  });
  assert.equal(
    buildRequest({ ...form, folder: "/home/me/Out/" }, "16:9").request.path,
    "/home/me/Out/Teaser.webm",
  );
  assert.equal(buildRequest({ ...form, range: "play_area" }, "16:9").request.play_area_only, true);
  // A web copy is asked for an MP4 only.
  assert.equal(buildRequest({ ...form, formatId: "mp4-vp9", webCopy: true }, "16:9").request.web_copy, true);
  assert.equal("web_copy" in buildRequest({ ...form, webCopy: true }, "16:9").request, false);
  assert.equal("web_copy" in buildRequest({ ...form, formatId: "mp4-vp9" }, "16:9").request, false);
  const refused = [
    [{ formatId: "mp4-h264" }, /can't be written here: needs a hardware H\.264 encoder/],
    [{ formatId: "nope" }, /Pick a format/],
    [{ name: "  " }, /needs a file name/],
    [{ name: "a/b" }, /can't hold a slash/],
    [{ folder: "relative/out" }, /Pick a folder/],
  ];
  for (const [patch, message] of refused)
    assert.match(buildRequest({ ...form, ...patch }, "16:9").error, message);
  // What this build writes, and the file each gets in a chosen folder.
  const writable = FORMATS.filter((f) => !f.reason).map((f) => {
    const { request } = buildRequest({ ...form, formatId: f.id, folder: "/out" }, "16:9");
    return [f.id, request.format, request.codec, request.path];
  });
  assert.deepEqual(writable, [
    ["mp4-vp9", "mp4", "vp9", "/out/Teaser.mp4"],
    ["webm-alpha", "webm", "vp9", "/out/Teaser.webm"],
    ["gif", "gif", "", "/out/Teaser.gif"],
    ["webp", "webp", "", "/out/Teaser.webp"],
    ["wav", "wav", "", "/out/Teaser.wav"],
    ["svg", "svg", "", "/out/Teaser.svg"],
    ["lottie", "lottie", "", "/out/Teaser.json"],
  ]);
});

test("job events fold into the queue in order; a finished export stays finished", () => {
  const ev = (id, state, extra = {}) => ({
    id,
    state,
    path: `/x/${id}.mp4`,
    done: 0,
    total: 0,
    fps: 0,
    eta_s: 0,
    bytes: 0,
    frames: 0,
    seconds: 0,
    notes: [],
    ...extra,
  });
  let jobs = [];
  for (const e of [
    ev(1, "queued"),
    ev(2, "queued"),
    ev(1, "running", { done: 0, total: 72 }),
    ev(1, "running", { done: 36, total: 72, eta_s: 1.2 }),
    ev(1, "done", { done: 72, total: 72, bytes: 5000 }),
    ev(1, "running", { done: 10, total: 72 }),
    ev(2, "running", { done: 5, total: 72 }),
    ev(2, "failed", { error: "no encoder" }),
    { id: 3, state: "bogus", path: "/x" },
    null,
    ev(4, "cancelled"),
  ])
    jobs = applyJobEvent(jobs, e);
  assert.deepEqual(
    jobs.map((j) => [j.id, j.state, j.reports]),
    [
      [1, "done", 2],
      [2, "failed", 1],
      [4, "cancelled", 0],
    ],
  );
  assert.equal(fraction(jobs[0]), 1);
  assert.equal(jobLine(jobs[0]), "Done · 5 kB");
  assert.equal(jobLine(jobs[1]), "Failed: no encoder");
  const running = applyJobEvent([], ev(9, "running", { done: 36, total: 72, eta_s: 1.2 }))[0];
  assert.equal(fraction(running), 0.5);
  assert.equal(jobLine(running), "36 / 72 frames · 2 s left");
  // Fetching fonts comes before the frames, and the frames' reports follow it.
  const fonts = applyJobEvent([], ev(10, "running", { done: 500000, total: 2000000, phase: "fonts" }));
  assert.equal(jobLine(fonts[0]), "Getting fonts · 500 kB of 2.0 MB");
  assert.equal(jobLine(applyJobEvent(fonts, ev(10, "running", { done: 3, total: 60 }))[0]), "3 / 60 frames");
});

test("the project's shorts are offered by title and go out as one batch request", () => {
  const project = {
    timeline: { shorts: [{ id: "s-1", title: " Teaser " }, { id: "s-2", title: "" }, { title: "no id" }, 7] },
  };
  assert.deepEqual(shortsOf(project), [
    { id: "s-1", title: "Teaser" },
    { id: "s-2", title: "Short 2" },
  ]);
  assert.deepEqual(shortsOf({ timeline: {} }), []);
  assert.deepEqual(shortsOf(null), []);
  const form = {
    formatId: "mp4-vp9",
    short: 720,
    fps: 25,
    range: "all",
    quality: "high",
    name: " Launch ",
    folder: null,
  };
  const shorts = shortsOf(project);
  assert.deepEqual(buildBatchRequest(form, shorts), {
    request: {
      items: [
        { short_id: "s-1", name: "Teaser" },
        { short_id: "s-2", name: "Short 2" },
      ],
      short_side: 720,
      fps: 25,
      quality: "high",
      codec: "vp9",
      folder: null,
      folder_name: "Launch shorts",
    },
  });
  assert.equal(
    buildBatchRequest({ ...form, folder: "/home/a/Out/" }, shorts).request.folder,
    "/home/a/Out/Launch shorts",
  );
  const refusals = [
    [form, [], "Pick at least one short to export."],
    [{ ...form, name: "  " }, shorts, "The export needs a file name."],
    [{ ...form, folder: "relative" }, shorts, "Pick a folder for the export."],
  ];
  for (const [f, list, error] of refusals) assert.deepEqual(buildBatchRequest(f, list), { error });
});

test("another shape is asked for only when it differs from the project's, and sizes the frame", () => {
  const form = {
    formatId: "mp4-vp9",
    short: 1080,
    fps: 30,
    range: "all",
    quality: "web",
    name: "Reel",
    folder: null,
  };
  for (const [project, shape, want] of [
    ["16:9", undefined, { width: 1920, height: 1080 }],
    [
      "16:9",
      { aspect: "9:16", reframe: "fill" },
      { width: 1080, height: 1920, aspect: "9:16", reframe: "fill" },
    ],
    ["16:9", { aspect: "1:1", reframe: "fit" }, { width: 1080, height: 1080, aspect: "1:1", reframe: "fit" }],
    [
      "9:16",
      { aspect: "4:5", reframe: "follow_cursor" },
      { width: 1080, height: 1350, aspect: "4:5", reframe: "follow_cursor" },
    ],
    // The project's own shape chosen again is no reframing at all.
    ["9:16", { aspect: "9:16", reframe: "fill" }, { width: 1080, height: 1920 }],
  ]) {
    const { request } = buildRequest({ ...form, shape }, project);
    const got = { width: request.width, height: request.height };
    if ("aspect" in request) Object.assign(got, { aspect: request.aspect, reframe: request.reframe });
    assert.deepEqual(got, want, `${project} to ${JSON.stringify(shape)}`);
  }
});
