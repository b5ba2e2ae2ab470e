// The editor's timeline on a 1,000-clip project, in the real window:
//   - first paint: a fresh page opening the project, to the first drawn frame with its clips
//     (ms from the page's navigation start, the page's own clock);
//   - dragging: ms between animation frames (requestAnimationFrame timestamps) while a clip is
//     dragged across the canvas for three seconds, and the canvas's own drawing time a frame;
//   - inspector edit to pixel: a committed opacity field to the next drawn frame after its reply;
//   - the preview's frames shown a second while playing, with a clip dragged meanwhile.
// Each is quoted beside its reference measured in the same run: first paint and the inspector
// against the same page on a one-clip project, dragging against the same pointer path where
// nothing is drawn (the driver's and the compositor's own cost) and against one element moved a
// pixel each frame (what any change costs the window), the preview's frames against the same
// seconds of playing left alone.
// Run it on a plain -O2 build:
//   QM_PROGRAM=build/apps/desktop/quillmont QM_WEBDRIVER=$(command -v WebKitWebDriver) \
//     xvfb-run -a node bench/desktop/timeline_drag.mjs
import { startProgram } from "../../apps/desktop/tests/webdriver/program.mjs";
import { Keys } from "../../apps/desktop/tests/webdriver/webdriver.mjs";

const CLIPS = Number(process.env.QM_BENCH_CLIPS || 1000);
const LANES = 10;
const S = 1_000_000;

const quantile = (xs, q) => {
  const a = [...xs].sort((x, y) => x - y);
  return a[Math.min(a.length - 1, Math.floor(q * (a.length - 1) + 0.5))];
};
const fmt = (x) => x.toFixed(1);

const app = await startProgram("bench-timeline");
const s = app.session;
const summary = (xs) => ({ median: quantile(xs, 0.5),
  text: `median ${fmt(quantile(xs, 0.5))}, p95 ${fmt(quantile(xs, 0.95))}, min ${fmt(Math.min(...xs))}, max ${fmt(Math.max(...xs))}` });

// A fresh page straight on the editor, five times after one load to warm up: ms from navigation
// start to the first frame drawn with its clips.
async function firstPaint() {
  const firsts = [];
  for (let run = 0; run < 6; run++) {
    await s.execute(`location.hash = "#/editor"; location.reload();`).catch(() => undefined);
    const t = await s.waitFor("the first frame with clips", () =>
      s.execute("return window.quillmontPage?.timeline?.stats().firstClipsPaint ?? null;"), 30000);
    if (run > 0) firsts.push(t);
  }
  await s.waitFor("the page's project", () => s.execute("return window.quillmontPage.mirror()?.timeline ? true : null;"), 30000);
  return summary(firsts);
}

// Selects a clip, commits an opacity 20 times: ms to the next frame drawn after the reply.
async function inspectorLatency(clipId) {
  await s.execute("window.quillmontPage.timeline.select([args[0]]);", clipId);
  await s.waitForElement("[data-testid=insp-opacity]");
  const lat = [];
  for (let i = 0; i < 20; i++) {
    const v = i % 2 ? 50 : 75;
    const t = await s.execute(`
      const el = document.querySelector("[data-testid=insp-opacity]");
      el.focus(); el.value = String(args[0]); el.dispatchEvent(new Event("input", { bubbles: true }));
      const t0 = performance.now();
      const want = args[0] / 100;
      el.blur();
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        const c = window.quillmontPage.mirror().timeline.clips.find((c) => c.id === args[1]);
        if (Math.abs(c.transform.opacity - want) < 1e-6) break;
      }
      await new Promise((r) => requestAnimationFrame(r));
      return performance.now() - t0;`, v, clipId);
    lat.push(t);
  }
  return summary(lat);
}
try {
  // The reference: the same page on a project of one clip.
  await app.call("project_new", { title: "One clip" });
  await app.call("command_execute", { call: { command: "clip_add_text", args: { text: "Clip 1", start: 0, duration: 0.9 * S } } });
  await s.execute(`location.hash = "#/editor";`);
  const onePaint = await firstPaint();
  console.log(`reference, first paint of 1 clip (ms from navigation start, 5 loads): ${onePaint.text}`);
  const oneEdit = await inspectorLatency((await app.call("project_get")).value.timeline.clips[0].id);
  console.log(`reference, inspector edit to drawn frame on 1 clip (20 edits): ${oneEdit.text}`);

  await app.call("project_new", { title: "Thousand clips" });
  // Clips of 0.9 s one after another, then each hundred moved onto a lane of its own.
  const calls = [];
  for (let i = 0; i < CLIPS; i++) {
    calls.push({ command: "clip_add_text", args: { text: `Clip ${i + 1}`, start: i * S, duration: 0.9 * S } });
  }
  const made = await app.call("command_batch", { label: "Bench clips", calls });
  if (made.status !== 200) throw new Error(`couldn't make the clips: ${JSON.stringify(made.value).slice(0, 300)}`);
  let all = (await app.call("project_get")).value.timeline.clips.sort((a, b) => a.start - b.start);
  const per = Math.ceil(CLIPS / LANES);
  const moves = [];
  for (let k = 1; k < LANES; k++) {
    const ids = all.slice(k * per, (k + 1) * per).map((c) => c.id);
    if (ids.length) moves.push({ command: "clip_move", args: { clip_ids: ids, to: 0, lane_index: k } });
  }
  const moved = await app.call("command_batch", { label: "Bench lanes", calls: moves });
  if (moved.status !== 200) throw new Error(`couldn't spread the clips: ${JSON.stringify(moved.value).slice(0, 300)}`);
  all = (await app.call("project_get")).value.timeline.clips;
  console.log(`project: ${all.length} clips on ${new Set(all.map((c) => c.lane_index)).size} lanes`);

  const paint = await firstPaint();
  console.log(`first paint of ${all.length} clips (ms from navigation start, 5 loads): ${paint.text}; ` +
              `${fmt(paint.median / onePaint.median)}× the one-clip project's`);

  // Dragging a clip of the middle lane for three seconds.
  await s.waitFor("the page's clips", () => s.execute(
    "return (window.quillmontPage.mirror()?.timeline?.clips?.length ?? 0) >= args[0] || null;", all.length), 30000);
  const target = (await app.call("project_get")).value.timeline.clips
    .filter((c) => c.lane_index === 4).sort((a, b) => a.start - b.start)[5];
  const from = await s.execute("return window.quillmontPage.timeline.clipPoint(args[0], 'body');", target.id);
  // The same pointer path three ways: over the lane names (the driver's and the compositor's
  // own cost: nothing is drawn), idle (no pointer at all), and dragging the clip.
  const N = 180;
  const pathFrom = (at) => {
    const out = [];
    for (let i = 1; i <= N; i++) {
      out.push({ type: "pointerMove", origin: "viewport", duration: 16,
                 x: Math.round(at.x + 400 * Math.sin((i / N) * Math.PI)), y: Math.round(at.y + (i % 60 < 30 ? 0 : 40)) });
    }
    return out;
  };
  const frames = async (run) => {
    await s.execute(`
      const st = window.quillmontPage.timeline.stats();
      window.__bench = { frames: [], draws0: st.draws, ms0: st.drawMs, on: true, moves: 0, t0: performance.now() };
      window.__benchMove ??= () => { window.__bench.moves += 1; };
      window.addEventListener("pointermove", window.__benchMove, true);
      // The page's clock when each frame's callbacks run (WebKit may hand several callbacks of
      // one burst the same time stamp while input is injected).
      const tick = () => { if (!window.__bench.on) return; window.__bench.frames.push(performance.now()); requestAnimationFrame(tick); };
      requestAnimationFrame(tick);`);
    await run();
    const r = await s.execute(`
      window.__bench.on = false;
      window.removeEventListener("pointermove", window.__benchMove, true);
      const st = window.quillmontPage.timeline.stats();
      return { frames: window.__bench.frames, draws: st.draws - window.__bench.draws0, ms: st.drawMs - window.__bench.ms0,
               moves: window.__bench.moves, wall: performance.now() - window.__bench.t0 };`);
    const gaps = r.frames.slice(1).map((t, i) => t - r.frames[i]);
    return { gaps, draws: r.draws, ms: r.ms, moves: r.moves, wall: r.wall };
  };
  const say = (what, r) => console.log(`${what}: ${r.gaps.length} animation frames, ms between frames median ` +
    `${fmt(quantile(r.gaps, 0.5))}, p95 ${fmt(quantile(r.gaps, 0.95))}, max ${fmt(Math.max(...r.gaps))}; ` +
    `${r.draws} canvas draws, ${fmt(r.ms / Math.max(1, r.draws))} ms drawing a frame on average; ` +
    `${r.moves} pointer moves in ${fmt(r.wall)} ms`);
  const pointer = async (at, press) => {
    await s.cmd("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: "viewport", x: at.x, y: at.y },
                ...(press ? [{ type: "pointerDown", button: 0 }] : []), ...pathFrom(at),
                ...(press ? [{ type: "pointerUp", button: 0 }] : [])] }] });
    await s.cmd("DELETE", "/actions");
  };
  // Measured once the editor has settled: right after it opens, the program is still drawing the
  // preview's first frame and the Add panel's posters, and the page's frames wait on it.
  const settled = async () => {
    const t0 = Date.now();
    let last = -1, same = 0;
    while (Date.now() - t0 < 60000 && same < 3) {
      const seq = await s.execute(`return Number(document.querySelector("[data-testid=player-canvas]").dataset.sequence || 0);`);
      same = seq > 0 && seq === last ? same + 1 : 0;
      last = seq;
      await new Promise((r) => setTimeout(r, 1000));
    }
  };
  await settled();
  const heads = await s.execute(`const r = document.querySelector("[data-testid=lane]").getBoundingClientRect();
    return { x: Math.round(r.left + 10), y: Math.round(r.top + r.height / 2) };`);
  const idle = await frames(() => new Promise((r) => setTimeout(r, 3000)));
  say("reference, idle page, 3 s", idle);
  const still = await frames(() => pointer(heads, false));
  say("reference, the same pointer path over the lane names (nothing drawn)", still);
  // What any change costs this window a frame: the clip count's text nudged a pixel each frame,
  // with nothing else drawn.
  const nudged = await frames(() => s.execute(`
    const el = document.querySelector("[data-testid=timeline-summary]");
    const t0 = performance.now();
    await new Promise((done) => { let i = 0; const tick = () => {
      el.style.transform = "translateX(" + (++i % 2) + "px)";
      if (performance.now() - t0 < 3000) requestAnimationFrame(tick); else done(); }; requestAnimationFrame(tick); });
    el.style.transform = "";`));
  say("reference, one element moved a pixel each frame (nothing drawn)", nudged);
  const drag = await frames(() => pointer(from, true));
  say(`dragging a clip over ${all.length} clips`, drag);
  console.log(`dragging: p95 frame gap ${fmt(quantile(drag.gaps, 0.95) / quantile(still.gaps, 0.95))}× the same path over ` +
              `the lane names; timeline frames drawn a second ${fmt(drag.draws / drag.wall * 1000)}, ` +
              `${(drag.draws / drag.wall / Math.max(1e-9, nudged.gaps.length / nudged.wall)).toFixed(2)}× the frames a second of ` +
              `one element moved a pixel; drawing ${fmt(drag.ms / Math.max(1, drag.draws) / (1000 / 60))}× a 60 Hz frame's time`);
  // Put it back so the next measure starts from the same project.
  await s.chord([Keys.CONTROL], "z");

  // The preview playing meanwhile: its frames shown in three seconds left alone, against the
  // same three seconds with a clip dragged on the timeline (the drag must not starve them).
  const shownFrames = async (run) => {
    const before = await s.execute(`return Number(document.querySelector("[data-testid=player-canvas]").dataset.sequence || 0);`);
    const t0 = Date.now();
    await run();
    const after = await s.execute(`return Number(document.querySelector("[data-testid=player-canvas]").dataset.sequence || 0);`);
    return { frames: after - before, seconds: (Date.now() - t0) / 1000 };
  };
  await s.waitFor("the preview's first frame", () =>
    s.execute(`return Number(document.querySelector("[data-testid=player-canvas]").dataset.sequence || 0) > 0 || null;`), 180000);
  const placeOf = async () => JSON.stringify((await app.call("project_get")).value.timeline.clips
    .filter((c) => c.id === target.id).map((c) => [c.start, c.lane_index, c.track]));
  const placed = await placeOf();
  await (await s.find("[data-testid=player-play]")).click();
  await new Promise((r) => setTimeout(r, 1000));
  const playIdle = await shownFrames(() => new Promise((r) => setTimeout(r, 3000)));
  const playDrag = await shownFrames(() => pointer(from, true));
  await (await s.find("[data-testid=player-play]")).click();
  if ((await placeOf()) !== placed) await s.chord([Keys.CONTROL], "z");
  const rate = (r) => r.frames / r.seconds;
  console.log(`reference, preview frames while playing, left alone: ${playIdle.frames} in ${fmt(playIdle.seconds)} s ` +
              `(${fmt(rate(playIdle))} a second)`);
  console.log(`preview frames while playing and dragging a clip: ${playDrag.frames} in ${fmt(playDrag.seconds)} s ` +
              `(${fmt(rate(playDrag))} a second); ${(rate(playDrag) / Math.max(1e-9, rate(playIdle))).toFixed(2)}× the rate left alone`);

  const edit = await inspectorLatency(target.id);
  console.log(`inspector edit to drawn frame on ${all.length} clips (20 edits): ${edit.text}; ` +
              `${fmt(edit.median / oneEdit.median)}× the one-clip project's`);
} finally {
  await app.stop();
}
