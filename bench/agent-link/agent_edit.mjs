// An agent's clip_modify through the agent link into the running window, timed until the
// preview shows it, on projects of 100 and 1,000 clips with the preview at about 640x360. The
// reference, measured in the same run: the same clip_modify made by the page itself (the
// person's own edit through the window's bridge) until the preview shows it. Not a test; run by
// hand under a virtual display:
//   QM_PROGRAM=build/apps/desktop/quillmont QM_MCP_BINARY=build/libs/qm-mcp/quillmont-mcp \
//   QM_MCP_SDK_DIR=build/libs/qm-mcp/sdk xvfb-run -a -s "-screen 0 1920x1080x24" \
//   node bench/agent-link/agent_edit.mjs [samples]
import path from "node:path";
import { pathToFileURL } from "node:url";
import { startProgram } from "../../apps/desktop/tests/webdriver/program.mjs";

const samples = Number(process.argv[2] ?? 40);
const sdkDir = process.env.QM_MCP_SDK_DIR;
if (!sdkDir || !process.env.QM_MCP_BINARY) throw new Error("QM_MCP_SDK_DIR and QM_MCP_BINARY are needed");
const sdk = (file) =>
  import(pathToFileURL(path.join(sdkDir, "node_modules/@modelcontextprotocol/sdk/dist/esm", file)).href);
const { Client } = await sdk("client/index.js");
const { StdioClientTransport } = await sdk("client/stdio.js");

const app = await startProgram("bench-agent-link", {
  settings: { "mcp.edit": "allowed", "mcp.agentEdits": "apply" },
});
const s = app.session;

const stats = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return { median: at(0.5), p99: at(0.99), n: v.length };
};
const show = (x) => `median ${x.median} ms, p99 ${x.p99} ms (${x.n} samples)`;

// Watches the preview in the page: for every new frame, when it came (Date.now) and how many
// near-white pixels it has (the big title, whose opacity the edits flip).
async function watchPreview() {
  await s.execute(`
    window.__frames = [];
    const c = document.querySelector("[data-testid=player-canvas]");
    let last = -1;
    const look = () => {
      const seq = Number(c.dataset.sequence ?? 0);
      if (seq !== last && c.width > 0) {
        last = seq;
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        let bright = 0;
        for (let i = 0; i < d.length; i += 16) if (d[i] > 200 && d[i + 1] > 200 && d[i + 2] > 200) bright += 1;
        window.__frames.push({ t: Date.now(), bright, w: c.width, h: c.height });
        if (window.__frames.length > 400) window.__frames.splice(0, 200);
      }
      requestAnimationFrame(look);
    };
    look();`);
}

// Waits for the first frame at or after t0 whose title is shown (bright) or faded; its time.
async function shownAt(t0, bright) {
  for (let i = 0; i < 2000; i++) {
    const hit = await s.execute(
      `return window.__frames.find((f) => f.t >= args[0] &&
      (args[1] ? f.bright > args[2] : f.bright < args[3])) ?? null;`,
      t0,
      bright,
      150,
      50,
    );
    if (hit) return hit;
    await new Promise((r) => setTimeout(r, 2));
  }
  const frames = await s.execute("return window.__frames.slice(-5);");
  throw new Error(`the preview never showed the edit: ${JSON.stringify(frames)} after ${t0}`);
}

async function projectWith(n) {
  await app.call("project_new", { title: `Agent bench ${n}` });
  await app.call("command_execute", {
    call: { command: "project_set_background", args: { color: "#203040" } },
  });
  await app.edit("clip_add_text", { text: "AGENT", start: 0, duration: 600_000_000 });
  for (let done = 1; done < n; done += 100) {
    const calls = [];
    for (let i = done; i < Math.min(n, done + 100); i++) {
      calls.push({
        command: "clip_add_text",
        args: { text: `Clip ${i}`, start: 10_000_000 + i * 100_000, duration: 90_000 },
      });
    }
    const r = await app.call("command_batch", { label: "Bench clips", calls });
    if (r.status !== 200) throw new Error(`command_batch: ${JSON.stringify(r.value)}`);
  }
  const saved = await app.call("project_save");
  const p = (await app.call("project_get")).value;
  const id = p.timeline.clips.find((c) => c.content?.text === "AGENT").id;
  return { path: saved.value, id, clips: p.timeline.clips.length };
}

let client;
try {
  // About 640x360 for the viewer: the window is sized until the preview's frame is.
  await s.cmd("POST", "/window/rect", { width: 1240, height: 820 });
  const transport = new StdioClientTransport({
    command: process.env.QM_MCP_BINARY,
    env: {
      ...app.home.env,
      PATH: process.env.PATH ?? "/usr/bin:/bin",
      ...(process.env.QM_GPU_CACHE_DIR ? { QM_GPU_CACHE_DIR: process.env.QM_GPU_CACHE_DIR } : {}),
    },
    stderr: "inherit",
  });
  client = new Client({ name: "Agent link bench", version: "1.0.0" });
  await client.connect(transport);

  for (const n of [100, 1000]) {
    const { path: pkg, id, clips } = await projectWith(n);
    await s.execute(`location.hash = "#/library";`);
    await s.execute(`location.hash = "#/editor";`);
    await s.waitFor(
      "the first frame",
      async () =>
        Number(
          await s.execute(
            `return document.querySelector("[data-testid=player-canvas]")?.dataset.sequence ?? 0;`,
          ),
        ) >= 1,
      240000,
    );
    await watchPreview();
    const opened = await client.callTool({ name: "project_open", arguments: { path: pkg } });
    if (opened.isError) throw new Error(opened.content[0].text);

    const agent = [];
    const page = [];
    const answered = [];
    let size = "";
    // Warm-up: the first edits after opening build what the renderer keeps.
    for (let i = 0; i < samples * 2 + 4; i++) {
      const fade = i % 2 === 0;
      const opacity = fade ? 0.05 : 1;
      const byAgent = i % 4 < 2;
      const t0 = Date.now();
      if (byAgent) {
        const r = await client.callTool({ name: "clip_modify", arguments: { clip_ids: [id], opacity } });
        if (r.isError) throw new Error(r.content[0].text);
        if (i >= 4) answered.push(Date.now() - t0);
      } else {
        await app.edit("clip_modify", { clip_ids: [id], opacity });
      }
      const frame = await shownAt(t0, !fade);
      size = `${frame.w}x${frame.h}`;
      if (i >= 4) (byAgent ? agent : page).push(frame.t - t0);
    }
    const a = stats(agent);
    const p = stats(page);
    console.log(`${clips} clips, preview ${size}:`);
    console.log(`  agent clip_modify through the link until the preview shows it: ${show(a)}`);
    console.log(`  (the agent's call answered after: ${show(stats(answered))})`);
    console.log(`  reference, the page's own clip_modify until the preview shows it: ${show(p)}`);
    console.log(
      `  ratio agent / reference: median ${(a.median / p.median).toFixed(2)}, p99 ${(a.p99 / p.p99).toFixed(2)}`,
    );
  }
} finally {
  await client?.close();
  await app.stop();
}
