// An agent in the window: the real program under WebKitWebDriver, and quillmont-mcp started by
// the official MCP SDK's client in the same home. The tool server finds the program through the
// agent link, opens the project the window shows, and its clip_add_text lands on the window's
// timeline and in its preview; the person's undo button takes it back.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startProgram } from "../webdriver/program.mjs";
import { connectAgent } from "./agent_client.mjs";

let app;
let s;
let agent;

before(async () => {
  // Edits are allowed in the settings: the question's own dialog is the window system's, which
  // WebDriver can't answer (and the page mustn't).
  app = await startProgram("agent-link", { settings: { "mcp.edit": "allowed" } });
  s = app.session;
});

after(async () => {
  await agent?.client.close();
  await app?.stop();
});

const project = async () => (await app.call("project_get")).value;

// The player's canvas: its frame's sequence, and how many pixels are near white (the title).
function shown() {
  return s.execute(`
    const c = document.querySelector("[data-testid=player-canvas]");
    if (!c || c.width === 0) return { sequence: 0, bright: 0 };
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let bright = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i + 1] > 200 && d[i + 2] > 200) bright += 1;
    return { sequence: Number(c.dataset.sequence ?? 0), bright };`);
}

test("an agent's clip_add_text through the link shows in the window, and the person's undo takes it back", async () => {
  assert.equal((await app.call("project_new", { title: "Agent board" })).status, 200);
  await app.edit("project_set_background", { color: "#203040" });
  const saved = await app.call("project_save");
  assert.equal(saved.status, 200, JSON.stringify(saved.value));
  const packagePath = saved.value;
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Agent board");
  await s.waitFor("the first frame", async () => (await shown()).sequence >= 1, 180000);
  const before = await shown();
  assert.ok(before.bright < 20, `a plain background to start with (${before.bright} bright pixels)`);
  await (await s.find("[data-testid=side-agents]")).click();
  await s.waitForElement("[data-testid=agents-panel]");

  agent = await connectAgent(app, "Window link test");
  const call = agent.call;

  const opened = await call("project_open", { path: packagePath });
  assert.equal(opened.in_window, true, JSON.stringify(opened));
  const added = await call("clip_add_text", { text: "FROM THE AGENT", start: 0, duration: 4_000_000 });
  assert.equal(added.added_clip_ids.length, 1);
  const id = added.added_clip_ids[0];

  // The program's project, the page's mirror, the timeline and the preview all have it.
  assert.ok((await project()).timeline.clips.some((c) => c.id === id));
  await s.waitFor(
    "the clip on the timeline",
    async () => (await s.execute("return window.quillmontPage.timeline.clipPoint(args[0]);", id)) !== null,
    30000,
  );
  assert.ok(
    (await s.execute("return window.quillmontPage.mirror();")).timeline.clips.some((c) => c.id === id),
  );
  await s.waitFor(
    "the title in the preview",
    async () => {
      const x = await shown();
      return x.sequence > before.sequence && x.bright > 50;
    },
    60000,
  );
  await s.waitFor("the change counted and the step in the feed", async () =>
    s.execute(`
    const n = Number(document.querySelector("[data-testid=agent-external]").dataset.count);
    const row = document.querySelector("[data-testid=agent-row][data-tool=clip_add_text]");
    return n >= 1 && row?.dataset.state === "done";`),
  );
  await app.screenshot("agent-edit-in-window");

  // The person's undo in the window.
  await (await s.find("[data-testid=undo]")).click();
  await s.waitFor(
    "the clip gone",
    async () => !(await project()).timeline.clips.some((c) => c.id === id),
    30000,
  );
  await s.waitFor(
    "gone from the timeline",
    async () => (await s.execute("return window.quillmontPage.timeline.clipPoint(args[0]);", id)) === null,
    30000,
  );
  await s.waitFor("gone from the preview", async () => (await shown()).bright < 20, 60000);
  await app.screenshot("agent-edit-undone");
});
