// A motion designer's first walk through the window, step by step: the export queue that closes
// and leaves the inspector free, Add text and plain shapes that come selected, one way of writing
// times everywhere, keyframes and groups on the timeline's clips, recording started from the
// window (here with no session bus, which it says in words), and the smaller things: a quiet
// failed background update check, a build without language packs, headed storage lists, a video
// clip's inspector header, the help's playback keys and a second L playing faster.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { choose, startProgram } from "./program.mjs";

const S = 1_000_000;
let app;
let s;

before(async () => {
  // The test run has no session bus, as in a bare X session: recording must say so in words.
  app = await startProgram("walk", {
    // Two cache files from earlier runs: one past the 30 days pruning keeps, one of today.
    beforeStart: (home) => {
      const cache = path.join(home.env.XDG_CACHE_HOME, "app.quillmont");
      for (const [rel, days] of [
        ["proxies/stale.mp4", 40],
        ["thumbs/fresh.jpg", 0],
      ]) {
        const file = path.join(cache, rel);
        fs.mkdirSync(path.dirname(file), { recursive: true });
        fs.writeFileSync(file, Buffer.alloc(3000, 1));
        const when = new Date(Date.now() - days * 86_400_000);
        fs.utimesSync(file, when, when);
      }
    },
  });
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const project = async () => (await app.call("project_get")).value;
const clips = async () => (await project()).timeline.clips;
const selection = () => s.execute("return window.quillmontPage.timeline.selection();");
// An edit through the page's own road, so the page's mirror has it at once.
const edit = async (command, args) => {
  const reply = await s.execute(
    `return await window.quillmontPage.edit("command_execute",
    { call: { command: args[0], args: args[1] }, merge: null });`,
    command,
    args,
  );
  assert.ok(reply, `${command} was refused: ${(await s.texts("[data-testid=error]")).join("; ")}`);
  return reply;
};
const rect = (css) =>
  s.execute(
    `const e = document.querySelector(args[0]); if (!e) return null;
  const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`,
    css,
  );
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const shown = async (css) => (await s.findAll(css)).length > 0;
const press = async (...keys) => {
  await s.cmd("POST", "/actions", {
    actions: [
      {
        type: "key",
        id: "keyboard",
        actions: keys.flatMap((k) => [
          { type: "keyDown", value: k },
          { type: "keyUp", value: k },
        ]),
      },
    ],
  });
  await s.cmd("DELETE", "/actions");
};
const ESC = "\uE00C";

// Waits until `read()` answers what `ok` accepts; a timeout names what was read last.
async function until(what, read, ok, timeoutMs = 10000) {
  let last;
  try {
    await s.waitFor(what, async () => ok((last = await read())), timeoutMs);
  } catch (e) {
    throw new Error(`${e.message}; last read: ${JSON.stringify(last)}`);
  }
  return last;
}

// Minutes, seconds and hundredths, as the editor writes a time.
const clock = (us) => {
  const cs = Math.round(us / 10_000);
  return `${Math.floor(cs / 6000)}:${String(Math.floor(cs / 100) % 60).padStart(2, "0")}.${String(cs % 100).padStart(2, "0")}`;
};

test("start-up prunes the cache entries older than the 30 days of the age rule, and only those", async () => {
  const cache = path.join(app.home.env.XDG_CACHE_HOME, "app.quillmont");
  await s.waitFor(
    "the stale proxy pruned",
    async () => !fs.existsSync(path.join(cache, "proxies", "stale.mp4")),
  );
  assert.ok(fs.existsSync(path.join(cache, "thumbs", "fresh.jpg")));
});

test("Add text and the Add panel's plain shapes come selected, in the inspector", async () => {
  assert.equal((await app.call("project_new", { title: "Walk" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Walk");
  await (await s.find("[data-testid=add-text]")).click();
  await s.waitFor("the title", async () => (await clips()).length === 1);
  const [title] = await clips();
  await until("the title selected", selection, (sel) => JSON.stringify(sel) === JSON.stringify([title.id]));
  await s.waitFor(
    "the inspector on it",
    async () =>
      (await s.execute("return document.querySelector('[data-testid=inspector]').dataset.clipId;")) ===
      title.id,
  );
  assert.equal(await s.text("[data-testid=inspector-title]"), "Title");

  await (await s.find("[data-testid=add-tab-graphics]")).click();
  for (const shape of ["rectangle", "ellipse"]) {
    const before = new Set((await clips()).map((c) => c.id));
    await (await s.waitForElement(`[data-testid=add-shape][data-shape=${shape}]`)).click();
    await s.waitFor(`the ${shape}`, async () => (await clips()).length === before.size + 1);
    const made = (await clips()).find((c) => !before.has(c.id));
    assert.equal(made.content.type, "shape");
    assert.equal(made.content.shape, shape);
    // Square in the picture: a third of the 16:9 frame's height across.
    assert.ok(
      Math.abs((made.transform.width * 16) / 9 - made.transform.height) < 1e-6,
      JSON.stringify(made.transform),
    );
    await s.waitFor(
      `the ${shape} selected`,
      async () => JSON.stringify(await selection()) === JSON.stringify([made.id]),
    );
    await s.waitForElement("[data-testid=insp-fill]");
  }
  await app.screenshot("shapes-added");
});

test("the export queue closes by its button, Esc and a click elsewhere, clear of the inspector's X and Y", async () => {
  // A selected clip, so the inspector shows its placement fields.
  const [title] = await clips();
  await s.execute("window.quillmontPage.timeline.select([args[0]]);", title.id);
  await s.waitForElement("[data-testid=insp-x]");
  await (await s.find("[data-testid=open-export]")).click();
  await s.waitForElement("[data-testid=export-dialog]");
  await choose(s, "[data-testid=export-size]", "180");
  await choose(s, "[data-testid=export-fps]", "24");
  await (await s.find("[data-testid=export-queue-add]")).click();
  await s.waitForElement("[data-testid=export-queue]");
  const job = await s.execute("return document.querySelector('[data-testid=export-job]').dataset.jobId;");
  const queue = await rect("[data-testid=export-queue]");
  for (const field of ["insp-x", "insp-y"]) {
    assert.ok(!overlaps(queue, await rect(`[data-testid=${field}]`)), `the queue covers ${field}`);
  }
  await app.screenshot("export-queue-open");

  await press(ESC);
  await s.waitFor("the queue closed by Esc", async () => !(await shown("[data-testid=export-queue]")));
  // Esc closed the queue only: the selection stays.
  assert.deepEqual(await selection(), [title.id]);
  await (await s.find("[data-testid=export-queue-toggle]")).click();
  await s.waitForElement("[data-testid=export-queue]");
  await (await s.find("[data-testid=export-queue-close]")).click();
  await s.waitFor("the queue closed by its button", async () => !(await shown("[data-testid=export-queue]")));
  await (await s.find("[data-testid=export-queue-toggle]")).click();
  await s.waitForElement("[data-testid=export-queue]");
  await (await s.find("[data-testid=history-labels]")).click();
  await s.waitFor(
    "the queue closed by a click elsewhere",
    async () => !(await shown("[data-testid=export-queue]")),
  );
  await app.screenshot("export-queue-closed");
  // The export isn't what this test is about: called off.
  assert.equal((await app.call("export_cancel", { id: Number(job) })).status, 200);
});

test("times read one way everywhere, keyframes on the project's clock and on the timeline's clips", async () => {
  // A title from 2 s to 7 s with a key 1 s into it: at 3 s in the project.
  const late = (await edit("clip_add_text", { text: "Late", start: 2 * S, duration: 5 * S })).change.clips[0];
  await edit("keyframe_add", { clip_id: late, property: "opacity", time: 1 * S, value: 0.5 });
  await s.execute(
    "window.quillmontPage.timeline.select([args[0]]); window.quillmontPage.timeline.setPlayhead(args[1]);",
    late,
    3 * S,
  );
  const end = Math.max(...(await clips()).map((c) => c.start + c.duration));
  // Seconds with hundredths, never a frame count that reads like minutes.
  await until(
    "the player's time",
    () => s.text("[data-testid=player-time]"),
    (t) => t === `0:03.00 / ${clock(end)}`,
  );
  assert.equal(await s.text("[data-testid=playhead-time]"), "0:03.00");
  await s.waitForElement("[data-testid=kf-time-0]");
  await choose(s, "[data-testid=kf-property]", "opacity");
  await s.waitFor(
    "the key's time",
    async () => (await s.execute("return document.querySelector('[data-testid=kf-time-0]').value;")) === "3",
  );
  assert.match(await s.text("[data-testid=kf-add]"), /Add at 0:03\.00$/);

  // The key is drawn on the clip where it falls in the project's time, and listed with it.
  const at = await s.execute(
    `const c = document.querySelector("[data-testid=timeline-base]");
    const r = c.getBoundingClientRect();
    const lane = window.quillmontPage.timeline.clipPoint(args[0]);
    const p = window.quillmontPage.timeline.timePoint(args[1], 0);
    return { x: p.x - r.left, laneMid: lane.y - r.top, dpr: devicePixelRatio };`,
    late,
    3 * S,
  );
  const colourAt = (dx, dy) =>
    s.execute(
      `const c = document.querySelector("[data-testid=timeline-base]");
    const d = c.getContext("2d").getImageData(Math.round(args[0] * args[2]), Math.round(args[1] * args[2]), 1, 1).data;
    return [d[0], d[1], d[2]];`,
      at.x + dx,
      at.laneMid + dy,
      at.dpr,
    );
  // Below the clip's middle, where the diamonds sit: the key's yellow at 3 s, the clip's own colour
  // half a second later.
  let found = null;
  for (let dy = 4; dy <= 16 && !found; dy++) {
    const c = await colourAt(0, dy);
    if (c[0] > 230 && c[1] > 190 && c[1] < 230 && c[2] < 110) found = dy;
  }
  assert.ok(found !== null, "no keyframe drawn at 3 s on the clip");
  const later = await s.execute(
    "return window.quillmontPage.timeline.timePoint(args[0], 0).x - window.quillmontPage.timeline.timePoint(args[1], 0).x;",
    3.5 * S,
    3 * S,
  );
  const plain = await colourAt(later, found);
  assert.ok(!(plain[0] > 230 && plain[1] > 190 && plain[2] < 110), `yellow without a key: ${plain}`);
  assert.match(
    await s.execute(
      `return document.querySelector('[data-testid=clip][data-clip-id="${late}"]').textContent;`,
    ),
    /keyframes at 0:03\.00/,
  );
  await app.screenshot("keyframes-on-timeline");
});

test("a preset's layers are one group on the timeline: a double click selects them all", async () => {
  const made = (await edit("preset_apply", { preset_id: "text.product.tab_lower_third", start: 8 * S }))
    .change.clips;
  assert.ok(made.length >= 2, `the preset made ${made.length} clip(s)`);
  const groupOf = new Map((await clips()).map((c) => [c.id, c.group?.id]));
  assert.ok(made.every((id) => groupOf.get(id) !== undefined && groupOf.get(id) === groupOf.get(made[0])));
  await s.execute("window.quillmontPage.timeline.select([]);");
  const at = await s.execute("return window.quillmontPage.timeline.clipPoint(args[0]);", made[0]);
  await s.clickAt(at);
  await until(
    "the one layer selected",
    selection,
    (sel) => JSON.stringify(sel) === JSON.stringify([made[0]]),
  );
  const press = [
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ];
  await s.cmd("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [{ type: "pointerMove", origin: "viewport", x: at.x, y: at.y }, ...press, ...press],
      },
    ],
  });
  await s.cmd("DELETE", "/actions");
  await s.waitFor(
    "the whole group selected",
    async () => JSON.stringify((await selection()).sort()) === JSON.stringify([...made].sort()),
  );
  await app.screenshot("group-selected");
});

test("recording starts from a control in the window, and with no session bus says so in words", async () => {
  await (await s.find("[data-testid=nav-record]")).click();
  await s.waitForElement("[data-testid=record-dialog]");
  await s.waitFor(
    "the sources or the reason",
    async () =>
      (await s.execute(`return document.querySelectorAll("[data-testid=record-source] option").length;`)) >
        0 || (await shown("[data-testid=record-failure]")),
  );
  if (!(await shown("[data-testid=record-failure]"))) {
    await (await s.find("[data-testid=record-start]")).click();
    await s.waitForElement("[data-testid=record-countdown]");
    await press(" ");
    await s.waitForElement("[data-testid=record-failure]", 30000);
  }
  const said = await s.execute(
    `return document.querySelector("[data-testid=record-failure] > p").textContent;`,
  );
  assert.match(said, /session bus/);
  assert.doesNotMatch(said, /GDBus|GLib|org\.freedesktop|DBUS_SESSION_BUS_ADDRESS|unix:path/);
  assert.equal((await s.findAll("[data-testid=error]")).length, 0);
  assert.deepEqual((await app.call("capture_status")).value, {
    recording: false,
    paused: false,
    elapsed_us: 0,
  });
  await app.screenshot("record-no-session-bus");
  await press(ESC);
  await s.waitFor("the panel closed", async () => !(await shown("[data-testid=record-dialog]")));
});

test("the help lists the playback keys, and a second L plays faster", async () => {
  await s.execute(`location.hash = "#/editor";`);
  await s.waitForElement("[data-testid=player]");
  await s.execute("document.activeElement?.blur(); window.quillmontPage.timeline.setPlayhead(0);");
  await press("?");
  await s.waitForElement("[data-testid=help]");
  const help = await s.text("[data-testid=help]");
  for (const key of ["I", "O", "Shift+L", "J", "K", "L", "Space"]) {
    assert.ok(help.split(/\s|\//).includes(key), `the help doesn't list ${key}`);
  }
  await app.screenshot("help");
  await press(ESC);
  await s.waitFor("the help closed", async () => !(await shown("[data-testid=help]")));
  await press("l");
  await s.waitFor("playing", async () => (await s.text("[data-testid=player-play]")) === "❚❚");
  assert.equal(await shown("[data-testid=player-speed]"), false);
  await press("l");
  await s.waitFor(
    "2×",
    async () =>
      (await shown("[data-testid=player-speed]")) && (await s.text("[data-testid=player-speed]")) === "2×",
  );
  await press("l");
  await s.waitFor("4×", async () => (await s.text("[data-testid=player-speed]")) === "4×");
  const t0 = await s.execute("return window.quillmontPage.timeline.playhead();");
  await s.waitFor(
    "the playhead moving on",
    async () => (await s.execute("return window.quillmontPage.timeline.playhead();")) > t0,
  );
  await press("k");
  await s.waitFor(
    "paused at 1×",
    async () =>
      !(await shown("[data-testid=player-speed]")) && (await s.text("[data-testid=player-play]")) === "▶",
  );
});

test("a video clip's inspector names its file and says what it is", async () => {
  const clip = path.join(app.home.root, "street.mp4");
  execFileSync("ffmpeg", [
    "-nostdin",
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=320x180:rate=25:duration=2",
    "-pix_fmt",
    "yuv420p",
    clip,
  ]);
  assert.equal(
    await s.execute("return await window.quillmontPage.media.importPaths(args[0]);", [clip]),
    null,
  );
  const media = (await project()).media.find((m) => m.path.endsWith("street.mp4"));
  const id = (await edit("clip_add_from_media", { media_id: media.id, track: "broll", start: 12 * S })).change
    .clips[0];
  await s.execute("window.quillmontPage.timeline.select([args[0]]);", id);
  await until(
    "the inspector on the clip",
    () =>
      s.execute("return [document.querySelector('[data-testid=inspector]')?.dataset.clipId, location.hash];"),
    ([shown]) => shown === id,
  );
  assert.equal(await s.text("[data-testid=inspector-title]"), "street.mp4");
  // Words, not the stored name of its kind.
  const kind = await s.text("[data-testid=inspector-kind]");
  assert.match(kind, /^B-roll video · /);
  assert.doesNotMatch(kind, /broll|_/);
  await app.screenshot("inspector-video");
});

test("settings: a failed background update check is quiet, a build without packs says so, storage lists are headed", async () => {
  const cache = path.join(app.home.env.XDG_CACHE_HOME, "app.quillmont");
  fs.mkdirSync(path.join(cache, "proxies"), { recursive: true });
  fs.writeFileSync(path.join(cache, "proxies", "a.mp4"), Buffer.alloc(20000, 1));
  await (await s.find("[data-testid=nav-settings]")).click();
  await s.waitForElement("[data-testid=about-updates]");
  // A check the program ran by itself, offline.
  await s.execute(`window.dispatchEvent(new CustomEvent("qm-event", { detail: { name: "update:status",
    payload: { state: "failed", message: "Could not resolve host: quillmont.app" } } }));`);
  await s.waitFor(
    "the quiet status",
    async () =>
      (await s.text("[data-testid=update-status]")) ===
      "Offline: the last check for updates didn't reach the server.",
  );
  assert.equal((await s.findAll("[data-testid=error]")).length, 0);
  await s.waitFor(
    "the languages note",
    async () => (await s.texts("[data-testid=languages-note]")).length > 0,
  );
  assert.equal(await s.text("[data-testid=languages-note]"), "This build doesn't offer language packs.");
  await s.execute(`document.querySelector("[data-testid=languages]").scrollIntoView();`);
  await app.screenshot("settings-updates-languages");
  await s.waitForElement("[data-testid=storage-kinds-head]");
  assert.equal(await s.text("[data-testid=storage-kinds-head]"), "What the cache holds");
  assert.match(
    await s.text("[data-testid=storage-kinds] [data-kind=proxies]"),
    /^Proxies of large footage\s+20 kB\s*$/,
  );
  await s.execute(`document.querySelector("[data-testid=storage]").scrollIntoView();`);
  await app.screenshot("settings-storage");
});
