// The editor's timeline on a 1,000-clip project, in the real window:
//   - first paint: a fresh page opening the project, to the first drawn frame with its clips
//     (ms from the page's navigation start, the page's own clock);
//   - dragging: ms between animation frames while a clip is dragged across the canvas for three
//     seconds, and the canvas's own drawing time a frame. A frame is one requestAnimationFrame
//     time stamp (every callback of a frame gets the same one). The drag is driven two ways:
//     by pointer events dispatched inside the page from an animation-frame loop, which reach the
//     timeline's own handlers as a mouse's do (what the person sees), and by WebDriver's pointer
//     actions (which add the driver's own pacing);
//   - inspector edit to pixel: a committed opacity field to the next drawn frame after its reply;
//   - the preview's frames shown a second while playing, with a clip dragged meanwhile.
// Each is quoted beside its reference measured in the same run: first paint and the inspector
// against the same page on a one-clip project, dragging against the same pointer path over the
// lane names where nothing is drawn (each way of driving it) and against one element moved a
// pixel each frame (what any change costs the window), the preview's frames against the same
// seconds of playing left alone.
// Run it on a plain -O2 build, under the same virtual X server as the window tests:
//   QM_PROGRAM=build/apps/desktop/quillmont QM_WEBDRIVER=$(command -v WebKitWebDriver) \
//     scripts/with-xvfb.sh node bench/desktop/timeline_drag.mjs
// QM_BENCH_ROUNDS (2) repeats the drag runs; QM_BENCH_ONLY=drag measures the drag alone.
import { startProgram } from "../../apps/desktop/tests/webdriver/program.mjs";

const CLIPS = Number(process.env.QM_BENCH_CLIPS || 1000);
const LANES = 10;
const DRAG_ONLY = process.env.QM_BENCH_ONLY === "drag";
const S = 1_000_000;

const quantile = (xs, q) => {
  const a = [...xs].sort((x, y) => x - y);
  return a[Math.min(a.length - 1, Math.floor(q * (a.length - 1) + 0.5))];
};
const fmt = (x) => x.toFixed(1);

const app = await startProgram("bench-timeline");
const s = app.session;
const summary = (xs) => ({
  median: quantile(xs, 0.5),
  text: `median ${fmt(quantile(xs, 0.5))}, p95 ${fmt(quantile(xs, 0.95))}, min ${fmt(Math.min(...xs))}, max ${fmt(Math.max(...xs))}`,
});

// A fresh page straight on the editor, five times after one load to warm up: ms from navigation
// start to the first frame drawn with its clips.
async function firstPaint() {
  const firsts = [];
  for (let run = 0; run < 6; run++) {
    await s.execute(`location.hash = "#/editor"; location.reload();`).catch(() => undefined);
    const t = await s.waitFor(
      "the first frame with clips",
      () => s.execute("return window.quillmontPage?.timeline?.stats().firstClipsPaint ?? null;"),
      30000,
    );
    if (run > 0) firsts.push(t);
  }
  await s.waitFor(
    "the page's project",
    () => s.execute("return window.quillmontPage.mirror()?.timeline ? true : null;"),
    30000,
  );
  return summary(firsts);
}

// Selects a clip, commits an opacity 20 times: ms to the next frame drawn after the reply.
async function inspectorLatency(clipId) {
  await s.execute("window.quillmontPage.timeline.select([args[0]]);", clipId);
  await s.waitForElement("[data-testid=insp-opacity]");
  const lat = [];
  for (let i = 0; i < 20; i++) {
    const v = i % 2 ? 50 : 75;
    const t = await s.execute(
      `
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
      return performance.now() - t0;`,
      v,
      clipId,
    );
    lat.push(t);
  }
  return summary(lat);
}
try {
  // The reference: the same page on a project of one clip.
  let onePaint = null,
    oneEdit = null;
  if (!DRAG_ONLY) {
    await app.call("project_new", { title: "One clip" });
    await app.call("command_execute", {
      call: { command: "clip_add_text", args: { text: "Clip 1", start: 0, duration: 0.9 * S } },
    });
    await s.execute(`location.hash = "#/editor";`);
    onePaint = await firstPaint();
    console.log(`reference, first paint of 1 clip (ms from navigation start, 5 loads): ${onePaint.text}`);
    oneEdit = await inspectorLatency((await app.call("project_get")).value.timeline.clips[0].id);
    console.log(`reference, inspector edit to drawn frame on 1 clip (20 edits): ${oneEdit.text}`);
  }

  await app.call("project_new", { title: "Thousand clips" });
  // Clips of 0.9 s one after another, then each hundred moved onto a lane of its own.
  const calls = [];
  for (let i = 0; i < CLIPS; i++) {
    calls.push({
      command: "clip_add_text",
      args: { text: `Clip ${i + 1}`, start: i * S, duration: 0.9 * S },
    });
  }
  const made = await app.call("command_batch", { label: "Bench clips", calls });
  if (made.status !== 200)
    throw new Error(`couldn't make the clips: ${JSON.stringify(made.value).slice(0, 300)}`);
  let all = (await app.call("project_get")).value.timeline.clips.sort((a, b) => a.start - b.start);
  const per = Math.ceil(CLIPS / LANES);
  const moves = [];
  for (let k = 1; k < LANES; k++) {
    const ids = all.slice(k * per, (k + 1) * per).map((c) => c.id);
    if (ids.length) moves.push({ command: "clip_move", args: { clip_ids: ids, to: 0, lane_index: k } });
  }
  const moved = await app.call("command_batch", { label: "Bench lanes", calls: moves });
  if (moved.status !== 200)
    throw new Error(`couldn't spread the clips: ${JSON.stringify(moved.value).slice(0, 300)}`);
  all = (await app.call("project_get")).value.timeline.clips;
  console.log(`project: ${all.length} clips on ${new Set(all.map((c) => c.lane_index)).size} lanes`);

  if (DRAG_ONLY) await s.execute(`location.hash = "#/editor";`);
  else {
    const paint = await firstPaint();
    console.log(
      `first paint of ${all.length} clips (ms from navigation start, 5 loads): ${paint.text}; ` +
        `${fmt(paint.median / onePaint.median)}× the one-clip project's`,
    );
  }

  // Dragging a clip of the middle lane for three seconds.
  await s.waitFor(
    "the page's clips",
    () =>
      s.execute(
        "return (window.quillmontPage.mirror()?.timeline?.clips?.length ?? 0) >= args[0] || null;",
        all.length,
      ),
    30000,
  );
  const target = (await app.call("project_get")).value.timeline.clips
    .filter((c) => c.lane_index === 4)
    .sort((a, b) => a.start - b.start)[5];
  const from = await s.execute("return window.quillmontPage.timeline.clipPoint(args[0], 'body');", target.id);
  // One pointer path for every run: out 400 pixels and back over three seconds, a lane down and
  // up again every half second, ending where it began (so a drag along it moves nothing and
  // leaves the project as it was).
  const N = 180;
  const pathPoint = (at, f) => ({
    x: at.x + 400 * Math.sin(f * Math.PI),
    y: at.y + (Math.floor(f * N) % 60 < 30 ? 0 : 40),
  });
  const pathFrom = (at) => {
    const out = [];
    for (let i = 1; i <= N; i++) {
      const p = pathPoint(at, i / N);
      out.push({
        type: "pointerMove",
        origin: "viewport",
        duration: 16,
        x: Math.round(p.x),
        y: Math.round(p.y),
      });
    }
    return out;
  };
  // The animation frames the page gets while `run` goes on. Each frame is one time stamp handed
  // to the frame's callbacks: the loop keeps its own state, so a loop left over from an earlier
  // measure can never add callbacks to this one.
  const frames = async (run) => {
    await s.execute(`
      const st = window.quillmontPage.timeline.stats();
      const m = { stamps: [], callbacks: 0, on: true, moves: 0, t0: performance.now(), draws0: st.draws, ms0: st.drawMs };
      m.onMove = () => { m.moves += 1; };
      window.addEventListener("pointermove", m.onMove, true);
      const tick = (ts) => {
        if (!m.on) return;
        m.callbacks += 1;
        if (m.stamps[m.stamps.length - 1] !== ts) m.stamps.push(ts);
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      window.__benchFrames = m;`);
    const extra = await run();
    const r = await s.execute(`
      const m = window.__benchFrames;
      m.on = false;
      window.removeEventListener("pointermove", m.onMove, true);
      const st = window.quillmontPage.timeline.stats();
      return { stamps: m.stamps, callbacks: m.callbacks, draws: st.draws - m.draws0, ms: st.drawMs - m.ms0,
               moves: m.moves, wall: performance.now() - m.t0 };`);
    const gaps = r.stamps.slice(1).map((t, i) => t - r.stamps[i]);
    return { ...r, gaps, extra };
  };
  const say = (what, r) =>
    console.log(
      `${what}: ${r.stamps.length} animation frames (${r.callbacks} callbacks) in ` +
        `${fmt(r.wall)} ms, ms between frames median ${fmt(quantile(r.gaps, 0.5))}, p95 ${fmt(quantile(r.gaps, 0.95))}, ` +
        `max ${fmt(Math.max(...r.gaps))}, ${fmt((r.stamps.length / r.wall) * 1000)} frames a second, ` +
        `${((r.gaps.filter((g) => g <= 1000 / 60 + 1.5).length / Math.max(1, r.gaps.length)) * 100).toFixed(0)}% within a 60 Hz frame; ` +
        `${r.draws} canvas draws, ${fmt(r.ms / Math.max(1, r.draws))} ms a draw; ${r.moves} pointer moves` +
        (r.extra
          ? `, ${fmt(r.extra.handlerMs / Math.max(1, r.extra.events))} ms in the page's handlers a move`
          : ""),
    );
  // The path through WebDriver's pointer actions.
  const pointer = async (at, press) => {
    await s.cmd("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", origin: "viewport", x: at.x, y: at.y },
            ...(press ? [{ type: "pointerDown", button: 0 }] : []),
            ...pathFrom(at),
            ...(press ? [{ type: "pointerUp", button: 0 }] : []),
          ],
        },
      ],
    });
    await s.cmd("DELETE", "/actions");
  };
  // The same path driven inside the page: pointer events dispatched from an animation-frame loop,
  // `perFrame` moves a frame (a mouse reporting faster than the screen), to the element under the
  // pointer, or while pressed to the element the button went down on (as pointer capture does).
  // They reach the timeline's own handlers, as a mouse's do.
  const pagePointer = (at, press, perFrame = 1) =>
    s.execute(
      `
    const [at, press, perFrame, n] = args;
    const point = (f) => ({ x: at.x + 400 * Math.sin(f * Math.PI), y: at.y + (Math.floor(f * n) % 60 < 30 ? 0 : 40) });
    let handlerMs = 0, events = 0;
    const fire = (el, type, p, buttons) => {
      const e = new PointerEvent(type, { bubbles: true, cancelable: true, composed: true, pointerId: 1,
        pointerType: "mouse", isPrimary: true, clientX: p.x, clientY: p.y, button: type === "pointermove" ? -1 : 0, buttons });
      const t = performance.now();
      el.dispatchEvent(e);
      handlerMs += performance.now() - t;
      events += 1;
    };
    const down = document.elementFromPoint(at.x, at.y);
    fire(down, "pointermove", at, 0);
    if (press) fire(down, "pointerdown", at, 1);
    let last = at;
    await new Promise((done) => {
      let i = 0;
      const step = () => {
        i += 1;
        for (let k = 1; k <= perFrame; k++) {
          last = point((i - 1 + k / perFrame) / n);
          fire(press ? down : document.elementFromPoint(last.x, last.y), "pointermove", last, press ? 1 : 0);
        }
        if (i < n) requestAnimationFrame(step); else done();
      };
      requestAnimationFrame(step);
    });
    if (press) fire(down, "pointerup", last, 0);
    return { handlerMs, events };`,
      at,
      press,
      perFrame,
      N,
    );
  // Measured once the editor has settled: right after it opens, the program is still drawing the
  // preview's first frame and the Add panel's posters, and the page's frames wait on it.
  const settled = async () => {
    const t0 = Date.now();
    let last = -1,
      same = 0;
    while (Date.now() - t0 < 60000 && same < 3) {
      const seq = await s.execute(
        `return Number(document.querySelector("[data-testid=player-canvas]").dataset.sequence || 0);`,
      );
      same = seq > 0 && seq === last ? same + 1 : 0;
      last = seq;
      await new Promise((r) => setTimeout(r, 1000));
    }
  };
  await settled();
  const heads =
    await s.execute(`const r = document.querySelector("[data-testid=lane]").getBoundingClientRect();
    return { x: Math.round(r.left + 10), y: Math.round(r.top + r.height / 2) };`);
  const placeOf = async () =>
    JSON.stringify(
      (await app.call("project_get")).value.timeline.clips
        .filter((c) => c.id === target.id)
        .map((c) => [c.start, c.lane_index, c.track]),
    );
  const placed = await placeOf();
  // A drop where the drag began may still snap the clip to its neighbour's edge: that one step
  // is undone through the page's own edit road, so every run starts from the same project.
  const putBack = async () => {
    await new Promise((r) => setTimeout(r, 300));
    if ((await placeOf()) !== placed) await s.execute("await window.quillmontPage.edit('history_undo');");
    if ((await placeOf()) !== placed) throw new Error("the dragged clip could not be put back");
  };
  const idle = await frames(() => new Promise((r) => setTimeout(r, 3000)));
  say("reference, idle page, 3 s", idle);
  // What any change costs this window a frame: the clip count's text nudged a pixel each frame,
  // with nothing else drawn.
  const nudged = await frames(() =>
    s.execute(`
    const el = document.querySelector("[data-testid=timeline-summary]");
    const t0 = performance.now();
    await new Promise((done) => { let i = 0; const tick = () => {
      el.style.transform = "translateX(" + (++i % 2) + "px)";
      if (performance.now() - t0 < 3000) requestAnimationFrame(tick); else done(); }; requestAnimationFrame(tick); });
    el.style.transform = "";`),
  );
  say("reference, one element moved a pixel each frame (nothing drawn)", nudged);
  // Rounds of the same four runs, so each pair is measured at the same load.
  const ROUNDS = Number(process.env.QM_BENCH_ROUNDS || 2);
  const runs = { driverStill: [], driverDrag: [], pageStill: [], pageDrag: [], pageDrag4: [] };
  for (let round = 0; round < ROUNDS; round++) {
    runs.driverStill.push(await frames(() => pointer(heads, false)));
    runs.driverDrag.push(await frames(() => pointer(from, true)));
    await putBack();
    runs.pageStill.push(await frames(() => pagePointer(heads, false)));
    runs.pageDrag.push(await frames(() => pagePointer(from, true)));
    await putBack();
    runs.pageDrag4.push(await frames(() => pagePointer(from, true, 4)));
    await putBack();
  }
  const merged = (rs) => ({
    stamps: rs.flatMap((r) => r.stamps),
    gaps: rs.flatMap((r) => r.gaps),
    callbacks: rs.reduce((n, r) => n + r.callbacks, 0),
    draws: rs.reduce((n, r) => n + r.draws, 0),
    ms: rs.reduce((n, r) => n + r.ms, 0),
    moves: rs.reduce((n, r) => n + r.moves, 0),
    wall: rs.reduce((n, r) => n + r.wall, 0),
    extra: rs[0].extra
      ? {
          handlerMs: rs.reduce((n, r) => n + r.extra.handlerMs, 0),
          events: rs.reduce((n, r) => n + r.extra.events, 0),
        }
      : null,
  });
  const m = Object.fromEntries(Object.entries(runs).map(([k, rs]) => [k, merged(rs)]));
  say(
    `reference, WebDriver's pointer path over the lane names (nothing drawn), ${ROUNDS} runs`,
    m.driverStill,
  );
  say(
    `dragging a clip over ${all.length} clips by WebDriver's pointer actions, ${ROUNDS} runs`,
    m.driverDrag,
  );
  say(
    `reference, the page's own pointer path over the lane names (nothing drawn), ${ROUNDS} runs`,
    m.pageStill,
  );
  say(
    `dragging a clip over ${all.length} clips by pointer events in the page, one a frame, ${ROUNDS} runs`,
    m.pageDrag,
  );
  say(
    `dragging a clip over ${all.length} clips by pointer events in the page, four a frame, ${ROUNDS} runs`,
    m.pageDrag4,
  );
  const p95 = (r) => quantile(r.gaps, 0.95);
  console.log(
    `dragging in the page: p95 frame gap ${fmt(p95(m.pageDrag))} ms against ${fmt(p95(m.pageStill))} ms with nothing ` +
      `drawn; ${fmt((m.pageDrag.stamps.length / m.pageDrag.wall) * 1000)} frames a second; drawing ` +
      `${(m.pageDrag.ms / Math.max(1, m.pageDrag.draws) / (1000 / 60)).toFixed(2)}× a 60 Hz frame's time`,
  );

  if (!DRAG_ONLY) {
    // The preview playing meanwhile: its frames shown in three seconds left alone, against the
    // same three seconds with a clip dragged on the timeline (the drag must not starve them).
    const shownFrames = async (run) => {
      const before = await s.execute(
        `return Number(document.querySelector("[data-testid=player-canvas]").dataset.sequence || 0);`,
      );
      const t0 = Date.now();
      await run();
      const after = await s.execute(
        `return Number(document.querySelector("[data-testid=player-canvas]").dataset.sequence || 0);`,
      );
      return { frames: after - before, seconds: (Date.now() - t0) / 1000 };
    };
    await s.waitFor(
      "the preview's first frame",
      () =>
        s.execute(
          `return Number(document.querySelector("[data-testid=player-canvas]").dataset.sequence || 0) > 0 || null;`,
        ),
      180000,
    );
    await (await s.find("[data-testid=player-play]")).click();
    await new Promise((r) => setTimeout(r, 1000));
    const playIdle = await shownFrames(() => new Promise((r) => setTimeout(r, 3000)));
    const playDrag = await shownFrames(() => pagePointer(from, true));
    await (await s.find("[data-testid=player-play]")).click();
    await putBack();
    const rate = (r) => r.frames / r.seconds;
    console.log(
      `reference, preview frames while playing, left alone: ${playIdle.frames} in ${fmt(playIdle.seconds)} s ` +
        `(${fmt(rate(playIdle))} a second)`,
    );
    console.log(
      `preview frames while playing and dragging a clip: ${playDrag.frames} in ${fmt(playDrag.seconds)} s ` +
        `(${fmt(rate(playDrag))} a second); ${(rate(playDrag) / Math.max(1e-9, rate(playIdle))).toFixed(2)}× the rate left alone`,
    );

    const edit = await inspectorLatency(target.id);
    console.log(
      `inspector edit to drawn frame on ${all.length} clips (20 edits): ${edit.text}; ` +
        `${fmt(edit.median / oneEdit.median)}× the one-clip project's`,
    );
  }
} finally {
  await app.stop();
}
