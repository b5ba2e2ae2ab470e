// An agent working the person's window through the link: the real program under
// WebKitWebDriver, and quillmont-mcp started by the official MCP SDK's client in the same home.
// The agent exports the window's project, lists, switches and closes the window's open
// projects, moves the playhead the page shows, shows a project of its own in the window (with its
// undo history), and saves a brand kit that the window's Brands page lists.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { after, before, test } from "node:test";
import { startProgram } from "../webdriver/program.mjs";
import { connectAgent } from "./agent_client.mjs";

let app;
let s;
let agent;

before(async () => {
  // The permission question is the window system's own dialog, which WebDriver can't answer.
  app = await startProgram("agent-tools", { settings: { "mcp.edit": "allowed", "mcp.export": "allowed" } });
  s = app.session;
  agent = await connectAgent(app, "Window tools test");
});

after(async () => {
  await agent?.client.close();
  await app?.stop();
});

const title = () => s.text("[data-testid=project-title]");
const showsTitle = (want) =>
  s.waitFor(`the window showing “${want}”`, async () => (await title()) === want, 30000);

// How many of the player canvas's pixels are near white (a title).
const brightPixels = () =>
  s.execute(`
  const c = document.querySelector("[data-testid=player-canvas]");
  if (!c || c.width === 0) return -1;
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let bright = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i + 1] > 200 && d[i + 2] > 200) bright += 1;
  return bright;`);

// A project made in the window, with a title clip, saved to its package: its path.
async function windowProject(name) {
  assert.equal((await app.call("project_new", { title: name })).status, 200);
  const saved = await app.call("project_save");
  assert.equal(saved.status, 200, JSON.stringify(saved.value));
  // The page's editor of that package: the page reads the project the window now shows.
  await s.execute("location.hash = args[0];", `#/editor/${encodeURIComponent(saved.value)}`);
  await showsTitle(name);
  return saved.value;
}

test("the agent exports the window's project, and ffprobe reads the file", async () => {
  await windowProject("Export board");
  await agent.call("clip_add_text", { text: "EXPORTED BY THE AGENT", start: 0, duration: 2_000_000 });
  const exported = await agent.call("export_video", { format: "webm", width: 320, height: 180, fps: 10 });
  assert.ok(fs.existsSync(exported.path), `the export's file is there: ${JSON.stringify(exported)}`);
  assert.ok(exported.frames >= 19, `two seconds at 10 fps (${exported.frames} frames)`);
  const probe = JSON.parse(
    execFileSync(
      "ffprobe",
      [
        "-v",
        "error",
        "-show_entries",
        "stream=codec_type,codec_name,width,height:format=duration",
        "-of",
        "json",
        exported.path,
      ],
      { encoding: "utf8" },
    ),
  );
  const video = probe.streams.find((st) => st.codec_type === "video");
  assert.deepEqual([video.codec_name, video.width, video.height], ["vp9", 320, 180]);
  assert.ok(
    Math.abs(Number(probe.format.duration) - 2) < 0.25,
    `about two seconds long (${probe.format.duration})`,
  );
});

test("the agent lists, switches and closes the window's open projects", async () => {
  const first = await windowProject("First open");
  const second = await windowProject("Second open");
  const listed = await agent.call("open_projects_list");
  const entry = (list, path) => list.find((e) => e.path === path);
  assert.equal(entry(listed, second)?.shown, true, JSON.stringify(listed));
  assert.equal(entry(listed, first)?.shown, false, JSON.stringify(listed));

  const switched = await agent.call("open_project_switch", { path: first });
  assert.deepEqual([switched.title, switched.path, switched.shown], ["First open", first, true]);
  await showsTitle("First open");

  const closed = await agent.call("open_project_close", { path: second });
  assert.equal(closed.closed, second);
  assert.deepEqual(closed.shown, { title: "First open", path: first });
  assert.equal(entry(await agent.call("open_projects_list"), second), undefined);
  await app.screenshot("agent-switched-and-closed");
});

test("playhead_set moves the playhead the page shows", async () => {
  // The agent lets go of the project it edited before: when the person's window moved on, that
  // project stayed the agent's, off screen. Its next call works on the project the window shows.
  await agent.call("agent_done");
  await windowProject("Playhead board");
  await agent.call("clip_add_text", { text: "FIVE SECONDS", start: 0, duration: 5_000_000 });
  const head = () =>
    s.execute(`return document.querySelector("[data-testid=player-head]")?.style.left ?? "";`);
  await s.waitFor("the player's head", async () => (await head()) !== "", 30000);
  const before = await head();
  const moved = await agent.call("playhead_set", { time: 2 });
  assert.equal(moved.playhead_us, 2_000_000);
  await s.waitFor(
    "the page's playhead at 2 s",
    async () => (await s.execute("return window.quillmontPage.timeline.playhead();")) === 2_000_000,
    30000,
  );
  await s.waitFor("the player's head moved", async () => (await head()) !== before, 30000);
  await app.screenshot("agent-playhead");
});

test("project_show shows the agent's own project in the window, and then its playhead moves", async () => {
  await windowProject("The person's board");
  await agent.call("clip_add_text", { text: "THE PERSON'S", start: 0, duration: 5_000_000 });
  await s.waitFor("the person's title in the preview", async () => (await brightPixels()) > 50, 60000);
  const made = await agent.call("project_new", { title: "Agent's own" });
  assert.ok(made.path, JSON.stringify(made));
  assert.equal(await title(), "The person's board", "a project of the agent's own isn't shown by itself");
  assert.equal(
    await agent.refusal("playhead_set", { time: 1 }),
    "This session's project isn't in the person's window, so there's no playhead to move. project_show shows it, if the person wants to watch.",
  );

  const shown = await agent.call("project_show");
  assert.equal(shown.shown, true, JSON.stringify(shown));
  assert.equal(fs.realpathSync(shown.path), fs.realpathSync(made.path));
  await showsTitle("Agent's own");
  await s.waitFor(
    "the agent's empty project in the preview",
    async () => {
      const bright = await brightPixels();
      return bright >= 0 && bright < 20;
    },
    60000,
  );
  assert.equal((await agent.call("playhead_set", { time: 1 })).playhead_us, 1_000_000);
  await app.screenshot("agent-project-shown");
});

test("project_show brings a project the agent opened into the window, its edits and undo with it", async () => {
  const made = await agent.call("project_new", { title: "Agent's opened" });
  await agent.call("clip_add_text", { text: "BEFORE", start: 0, duration: 5_000_000 });
  await agent.call("agent_done");
  await windowProject("The person's other board");
  const opened = await agent.call("project_open", { path: made.path });
  assert.equal(fs.realpathSync(opened.path), fs.realpathSync(made.path), JSON.stringify(opened));
  await agent.call("clip_add_text", { text: "OPENED BY THE AGENT", start: 0, duration: 5_000_000 });
  assert.equal(await title(), "The person's other board");

  const shown = await agent.call("project_show");
  assert.equal(shown.shown, true, JSON.stringify(shown));
  await showsTitle("Agent's opened");
  await s.waitFor("the agent's titles in the preview", async () => (await brightPixels()) > 50, 60000);
  const clips = async () => (await app.call("project_get")).value.timeline.clips.length;
  assert.equal(await clips(), 2);
  await agent.call("clip_add_text", { text: "WATCHED", start: 0, duration: 5_000_000 });
  assert.equal(await clips(), 3, "an edit after the show lands in the window's document");
  // The person's undo reaches past the show: the agent's edit before it is in the history.
  for (const want of [2, 1]) {
    assert.equal((await app.call("history_undo")).status, 200);
    assert.equal(await clips(), want);
  }
  await app.screenshot("agent-opened-project-shown");
});

test("a brand kit the agent saves is on the window's Brands page", async () => {
  const saved = await agent.call("brand_kit_save", {
    name: "Agent Rockets",
    primary: "#E4572E",
    accent: "#17BEBB",
    background: "#FFFFFF",
    text: "#1A1A2E",
  });
  assert.ok(JSON.stringify(saved).includes("Agent Rockets"), JSON.stringify(saved));
  await s.execute(`location.hash = "#/brands";`);
  await s.waitFor(
    "the agent's kit in the list",
    async () =>
      s.execute(`
    return [...document.querySelectorAll("[data-testid=brand-kit] .brand-name")]
      .some((n) => n.textContent === "Agent Rockets");`),
    30000,
  );
  await app.screenshot("agent-brand-kit");
});
