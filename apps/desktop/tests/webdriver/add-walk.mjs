// The walk over the Add panel: every enabled entry of the named tabs is clicked in the real
// page, and what the click added is compared with what a direct preset_apply call adds. Each
// window test walks some of the tabs in a program of its own, so no one run holds the page for
// minutes.
import assert from "node:assert/strict";
import { startProgram } from "./program.mjs";

function sortKeys(v) {
  if (Array.isArray(v)) return v.map(sortKeys);
  if (v && typeof v === "object")
    return Object.fromEntries(
      Object.keys(v)
        .sort()
        .map((k) => [k, sortKeys(v[k])]),
    );
  return v;
}

// Fresh ids aside, what a click on a tile adds is what the preset_apply call itself adds.
function withoutIds(clips) {
  const ids = new Map();
  const rename = (v) => {
    if (typeof v === "string" && /^[0-9a-f]{8}-[0-9a-f]{4}-/.test(v)) {
      if (!ids.has(v)) ids.set(v, `#${ids.size}`);
      return ids.get(v);
    }
    if (Array.isArray(v)) return v.map(rename);
    if (v && typeof v === "object")
      return Object.fromEntries(
        Object.keys(v)
          .sort()
          .map((k) => [k, rename(v[k])]),
      );
    return v;
  };
  return rename(
    [...clips].sort(
      (a, b) => a.track.localeCompare(b.track) || a.lane_index - b.lane_index || a.start - b.start,
    ),
  );
}

// What both scripts begin with: the enabled tiles of the open tab, and, with a clip to work on
// (selected again first: the last click selected what it made), only the items that work on the
// person in it.
const preamble = (target) => `
  const TARGET = ${JSON.stringify(target)};
  const TILES = "[data-testid=add-item][data-enabled=true]${target ? "[data-needs]" : ""}";
  if (TARGET) {
    window.quillmontPage.timeline.select([TARGET]);
    await new Promise((r) => requestAnimationFrame(r));
  }`;

// The page's half of one batch: entries [from, to) of the open tab's enabled tiles, each clicked,
// undone, applied directly and undone again. The comparison runs in the page: a tab's clips are
// megabytes, and only the entries that differ come back.
const BATCH = `
  const [tab, from, to] = args;
  const target = TARGET;
  const withoutIds = ${withoutIds.toString()};
  const page = window.quillmontPage;
  const call = async (name, a) => {
    const r = await fetch("ipc://localhost/" + name, { method: "POST",
      headers: { "Content-Type": "application/json" }, body: JSON.stringify(a) });
    return { status: r.status, value: JSON.parse((await r.text()) || "null") };
  };
  const clipsNow = async () => (await call("project_get", {})).value.timeline.clips;
  const tabButton = document.querySelector("[data-testid=add-tab-" + tab + "]");
  if (!tabButton.classList.contains("on")) {
    tabButton.click();
    await new Promise((r) => requestAnimationFrame(r));
  }
  const tiles = [...document.querySelectorAll(TILES)];
  const out = [];
  for (const b of tiles.slice(from, to)) {
    const id = b.dataset.presetId;
    // An item on the selected clip: the clip is selected again (the last click selected what it
    // made), and the direct call names it as the click does.
    const onClip = target && b.dataset.onClip === "true";
    if (target) {
      page.timeline.select([target]);
      await new Promise((r) => requestAnimationFrame(r));
    }
    const before = new Set((await clipsNow()).map((c) => c.id));
    // The click queues its edit at once: what it made is there once the page's edits settle,
    // however long the program takes to answer.
    b.click();
    await page.editsSettled();
    const added = (await clipsNow()).filter((c) => !before.has(c.id));
    if (added.length) await page.edit("history_undo");
    const direct = await call("command_execute", { call: { command: "preset_apply",
      args: { preset_id: id, start: page.timeline.playhead(), ...(onClip ? { target } : {}) } } });
    const direct_added = (await clipsNow()).filter((c) => !before.has(c.id));
    if (direct.status === 200) await call("history_undo", {});
    const same = JSON.stringify(withoutIds(added)) === JSON.stringify(withoutIds(direct_added));
    out.push({ id, same, page: same ? null : added, direct: same ? null : direct_added,
               status: direct.status, error: direct.status === 200 ? null : direct.value });
  }
  for (const e of document.querySelectorAll("[data-testid=error] button")) e.click();
  return { total: tiles.length, out };`;

const COUNT = `
  const tab = document.querySelector("[data-testid=add-tab-" + args[0] + "]");
  if (!tab.classList.contains("on")) {
    tab.click();
    await new Promise((r) => requestAnimationFrame(r));
  }
  return document.querySelectorAll(TILES).length;`;

// A run of the program on a new project, in the editor with nothing selected and the playhead
// at 2 s. `ends` collects the program's word that its page's process ended.
async function openWalk(name, ends, prepare) {
  const app = await startProgram(name);
  const watch = (d) => {
    for (const m of String(d).matchAll(/\[window\] the page's process ended \(([^)]*)\)/g)) ends.push(m[1]);
  };
  app.driver.child.stdout.on("data", watch);
  app.driver.child.stderr.on("data", watch);
  try {
    const s = app.session;
    await s.execute(`location.hash = "#/library";`);
    assert.equal((await app.call("project_new", { title: "Add panel walk" })).status, 200);
    await s.execute(`location.hash = "#/editor";`);
    await s.waitFor(
      "the editor",
      async () => (await s.text("[data-testid=project-title]")) === "Add panel walk",
    );
    await s.waitForElement("[data-testid=add-panel]");
    await s.execute(
      "window.quillmontPage.timeline.select([]); window.quillmontPage.timeline.setPlayhead(2000000);",
    );
    app.target = prepare ? await prepare(app) : null;
    return app;
  } catch (e) {
    await app.stop();
    throw e;
  }
}

// Walks the entries of each of `parts` ([tab, k, n]: the k-th of n equal runs of the tab's enabled
// entries) in batches of a few entries: each batch is one short script.
// `prepare` (given the program) may put a clip on the timeline and answer its id: the walk then
// keeps it selected and walks only the items that work on the person in it.
export async function walkAddPanel(name, parts, { batch = 12, prepare = null } = {}) {
  // The web engine's compositor thread can die on a software GL driver under load (a release
  // assertion in the engine, never a fault of the page). The program loads its page again, but
  // the driver drops its session with the page, so the walk goes on from the batch that was cut
  // short in a new run of the program; a second end fails the test.
  const ends = [];
  let app = await openWalk(name, ends, prepare);
  const scripts = (script) => preamble(app.target) + script;
  try {
    let s = app.session;
    let opened = (await app.call("project_get")).value;
    const results = {};
    let walkedAgain = 0;
    for (const [tab, k, n] of parts) {
      const key = n > 1 ? `${tab} ${k + 1}/${n}` : tab;
      results[key] = [];
      const total = await s.execute(scripts(COUNT), tab);
      const [first, last] = [Math.floor((total * k) / n), Math.floor((total * (k + 1)) / n)];
      for (let from = first; from < last;) {
        const to = Math.min(from + batch, last);
        const seen = ends.length;
        let answer;
        try {
          answer = await s.execute(scripts(BATCH), tab, from, to);
        } catch (e) {
          // The driver answers a script whose page went away with an error, and every script after
          // it, its session being gone; the program's line saying so may come a while later. A page
          // that still runs a script had an error of its own.
          const answers = await s.execute("return true;").then(
            () => true,
            () => false,
          );
          if (answers && ends.length === seen) throw e;
          const giveUp = Date.now() + 30000;
          while (ends.length === seen && Date.now() < giveUp) await new Promise((r) => setTimeout(r, 50));
          if (ends.length === seen) throw e;
        }
        if (ends.length !== seen) {
          assert.ok(
            walkedAgain < 1,
            `the page's process ended again (${ends.join(", ")}), at ${key} ${from}–${to}`,
          );
          walkedAgain += 1;
          console.log(
            `the page's process ended (${ends.at(-1)}) at ${key} entries ${from}–${to}: walked again in a new run`,
          );
          await app.stop();
          app = await openWalk(`${name}-again`, ends, prepare);
          s = app.session;
          opened = (await app.call("project_get")).value;
          continue;
        }
        assert.equal(answer.total, total, `${key}: the tab's entries stay the same`);
        results[key].push(...answer.out);
        from = to;
      }
      await app.screenshot(`walked-${key.replace(/[ /]/g, "-")}`);
    }
    const all = Object.values(results).flat();
    for (const r of all.filter((r) => !r.same))
      assert.deepEqual(withoutIds(r.page), withoutIds(r.direct), r.id);
    const refused = all.filter((r) => r.status !== 200);
    console.log(
      `${Object.entries(results)
        .map(([k, v]) => `${k}: ${v.length}`)
        .join(", ")} entries added through the page; ` + `${refused.length} refused by the program alike:`,
      refused
        .map((r) => `${r.id}: ${r.error?.message ?? JSON.stringify(r.error)}`)
        .slice(0, 20)
        .join(" | "),
    );
    // Nothing stays behind: the page's mirror and the project are the opened project.
    const [mirror, real] = [
      await s.execute("return window.quillmontPage.mirror();"),
      (await app.call("project_get")).value,
    ];
    assert.deepEqual(sortKeys(mirror), sortKeys(real));
    assert.deepEqual(sortKeys(real.timeline), sortKeys(opened.timeline));
    return results;
  } finally {
    await app.stop();
  }
}
