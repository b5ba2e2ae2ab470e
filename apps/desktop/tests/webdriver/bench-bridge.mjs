// Bridge round trips from the page, timed in the page (not a test; run by hand):
//   QM_PROGRAM=build/apps/desktop/quillmont xvfb-run -a node apps/desktop/tests/webdriver/bench-bridge.mjs
// The page's clock is coarsened to 1 ms, so small calls are timed in groups of ten.
import { startProgram } from "./program.mjs";

const t0 = Date.now();
const app = await startProgram("bench");
const coldStart = Date.now() - t0;
const s = app.session;

const stats = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return `median ${at(0.5).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms (${v.length} samples)`;
};

// Times `rounds` groups of `group` calls of one command from the page; answers per-call times.
async function time(name, args, rounds, group) {
  return s.execute(
    `
    const [name, body, rounds, group] = args;
    const call = async () => {
      const r = await fetch("ipc://localhost/" + name, { method: "POST",
        headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
      if (r.status !== 200) throw new Error(name + ": " + r.status + " " + (await r.text()));
      return r.json();
    };
    await call();
    const out = [];
    for (let i = 0; i < rounds; i++) {
      const t = performance.now();
      for (let j = 0; j < group; j++) await call();
      out.push((performance.now() - t) / group);
    }
    return out;`,
    name,
    args,
    rounds,
    group,
  );
}

async function projectWith(clips) {
  await app.call("project_new", { title: `Bench ${clips}` });
  for (let done = 0; done < clips; done += 100) {
    const calls = [];
    for (let i = done; i < Math.min(clips, done + 100); i++) {
      calls.push({ command: "clip_add_text", args: { text: `Clip ${i}`, start: i * 100000 } });
    }
    const r = await app.call("command_batch", { label: "Bench clips", calls });
    if (r.status !== 200) throw new Error(`command_batch: ${JSON.stringify(r.value)}`);
  }
  const p = (await app.call("project_get")).value;
  return p.timeline.clips;
}

try {
  console.log(
    `cold start to the library painted (driver session, program start, navigation): ${coldStart} ms`,
  );
  for (const n of [100, 1000]) {
    const clips = await projectWith(n);
    console.log(
      `project_get, ${clips.length} clips: ${stats(await time("project_get", {}, 50, n > 100 ? 1 : 10))}`,
    );
    if (n === 1000) {
      const args = { call: { command: "clip_modify", args: { clip_ids: [clips[0].id], opacity: 0.5 } } };
      console.log(
        `command_execute clip_modify, ${clips.length} clips: ${stats(await time("command_execute", args, 50, 10))}`,
      );
    }
  }
} finally {
  await app.stop();
}
