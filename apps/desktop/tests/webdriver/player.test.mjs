// The editor's player in the real window: frames arrive and are drawn, Space plays past 2 s
// with rising sequence numbers and frame times, pausing and dragging the playhead to
// 2.5 s brings that frame, and an edit changes the picture (the background's colour is read off
// the canvas). Screenshots show each step.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;

before(async () => {
  app = await startProgram("player");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

// What the canvas shows now: its frame's sequence and time, and the colour of a corner patch.
function shown() {
  return s.execute(`
    const c = document.querySelector("[data-testid=player-canvas]");
    let corner = null;
    if (c && c.width > 0) {
      const d = c.getContext("2d").getImageData(2, 2, 8, 8).data;
      const sum = [0, 0, 0];
      for (let i = 0; i < d.length; i += 4) { sum[0] += d[i]; sum[1] += d[i + 1]; sum[2] += d[i + 2]; }
      corner = sum.map((v) => Math.round(v / (d.length / 4)));
    }
    return { sequence: Number(c?.dataset.sequence ?? 0), time: Number(c?.dataset.frameTime ?? -1),
             width: c?.width ?? 0, corner, clock: document.querySelector("[data-testid=player-time]")?.textContent };`);
}

function near(colour, expected, tolerance = 12) {
  return colour && colour.every((v, i) => Math.abs(v - expected[i]) <= tolerance);
}

test("the player shows, plays, scrubs and follows edits", async () => {
  await app.call("project_new", { title: "Player" });
  await app.edit("project_set_background", { color: "#203040" });
  for (const [i, text] of ["One", "Two", "Three", "Four"].entries()) {
    await app.edit("clip_add_text", { text, start: i * 1_000_000 });
  }
  await s.execute(`location.hash = "#/editor";`);
  // The first frames build the GPU's pipelines (lavapipe): seconds, and far longer on a loaded
  // machine under the sanitizers. The wait ends as soon as the frame is drawn.
  await s.waitFor("the first frame", async () => (await shown()).sequence >= 1, 180000);
  let now = await shown();
  assert.ok(now.width > 0 && now.width <= 1280, `frame width ${now.width}`);
  assert.equal(now.time, 0);
  assert.ok(near(now.corner, [32, 48, 64]), `background ${JSON.stringify(now.corner)}`);
  await app.screenshot("player-first-frame");

  // Space plays: the frames keep coming, later ones for later times, until the picture passes
  // 2 s. The test follows what the canvas shows; a loaded machine only drops more frames.
  await s.chord([], " ");
  const samples = [await shown()];
  await s.waitFor(
    "the playing frames to pass 2 s",
    async () => {
      const x = await shown();
      if (x.sequence !== samples.at(-1).sequence) samples.push(x);
      return x.time >= 2_000_000;
    },
    120000,
  );
  await app.screenshot("player-playing");
  await s.chord([], " ");
  const seqs = samples.map((x) => x.sequence);
  const times = samples.map((x) => x.time);
  for (let i = 1; i < samples.length; i++) {
    assert.ok(seqs[i] > seqs[i - 1], `sequence fell: ${seqs}`);
    assert.ok(times[i] >= times[i - 1], `time fell: ${times}`);
  }
  // A loaded machine shows fewer of the frames drawn, but drawn they are: the sequence rises.
  assert.ok(
    samples.length >= 3 && seqs.at(-1) - seqs[0] >= 3,
    `only ${samples.length} frames shown while playing: ${seqs}`,
  );

  // Drag the playhead to 2.5 s: the frame of that moment comes.
  const clips = (await app.call("project_get")).value.timeline.clips;
  const duration = Math.max(...clips.map((c) => c.start + c.duration));
  const bar = await s.find("[data-testid=player-bar]");
  const rect =
    await s.execute(`const r = document.querySelector("[data-testid=player-bar]").getBoundingClientRect();
                                return { width: r.width };`);
  const x = (f) => Math.round(rect.width * f - rect.width / 2);
  await s.cmd("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": bar.id }, x: x(0.1), y: 0 },
          { type: "pointerDown", button: 0 },
          {
            type: "pointerMove",
            duration: 300,
            origin: { "element-6066-11e4-a52e-4f735466cecf": bar.id },
            x: x(0.4),
            y: 0,
          },
          {
            type: "pointerMove",
            duration: 300,
            origin: { "element-6066-11e4-a52e-4f735466cecf": bar.id },
            x: x(2_500_000 / duration),
            y: 0,
          },
          { type: "pointerUp", button: 0 },
        ],
      },
    ],
  });
  await s.cmd("DELETE", "/actions");
  // After a pause the player may still draw the last playing frame; the scrub's frame follows.
  await s.waitFor(
    "the frame at 2.5 s",
    async () => Math.abs((await shown()).time - 2_500_000) <= 100_000,
    60000,
  );
  now = await shown();
  assert.match(now.clock, /^0:02\.(4[7-9]|5\d) \/ 0:06\.00$/);
  await app.screenshot("player-scrubbed");

  // An edit in the page changes the next frame.
  const before = now.sequence;
  await s.execute(`await window.quillmontPage.edit("command_execute",
    { call: { command: "project_set_background", args: { color: "#e0c020" } } });`);
  await s.waitFor(
    "the edited frame",
    async () => {
      const x = await shown();
      return x.sequence > before && near(x.corner, [224, 192, 32]);
    },
    60000,
  );
  await app.screenshot("player-after-edit");
});
