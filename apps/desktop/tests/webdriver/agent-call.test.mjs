// An agent on the link of the real window, as quillmont-mcp speaks to it: with agents' edits on
// "Ask", a call whose arguments don't read (a time of 4.5 µs) is refused at once with its reason,
// no question put to the person (one would hold the answer back until answered), and the
// Agents feed lists it once, as refused. A good call once edits are allowed is listed once, done.
import assert from "node:assert/strict";
import net from "node:net";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;
let link;

before(async () => {
  app = await startProgram("agent-call", { settings: { "mcp.edit": "ask", "mcp.agentEdits": "apply" } });
  s = app.session;
});

after(async () => {
  link?.destroy();
  await app?.stop();
});

// The tool server's end of the link: one JSON line out, one back.
function connect(file) {
  return new Promise((resolve, reject) => {
    const sock = net.createConnection(file);
    let buffer = "";
    const waiting = [];
    sock.on("data", (d) => {
      buffer += d;
      for (let i; (i = buffer.indexOf("\n")) >= 0;) {
        const line = buffer.slice(0, i);
        buffer = buffer.slice(i + 1);
        waiting.shift()?.(JSON.parse(line));
      }
    });
    sock.once("error", reject);
    sock.once("connect", () =>
      resolve({
        call(tool, args = {}) {
          return new Promise((r) => {
            waiting.push(r);
            sock.write(`${JSON.stringify({ tool, args })}\n`);
          });
        },
        destroy: () => sock.destroy(),
      }),
    );
  });
}

const rows = () =>
  s.execute(`return [...document.querySelectorAll("[data-testid=agent-row]")].map((e) =>
    ({ tool: e.dataset.tool, state: e.dataset.state, text: e.innerText }));`);

test("an agent's call with a wrong argument is refused without a question, and listed once", async () => {
  assert.equal((await app.call("project_new", { title: "Agent post" })).status, 200);
  assert.equal((await app.call("project_save", {})).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor("the editor", async () => (await s.text("[data-testid=project-title]")) === "Agent post");
  await (await s.find("[data-testid=side-agents]")).click();
  await s.waitForElement("[data-testid=agent-feed]");

  const socket = path.join(app.home.env.XDG_RUNTIME_DIR, "quillmont", "quillmont-mcp.sock");
  link = await s.waitFor("the agent link", () => connect(socket).catch(() => null), 30000);
  await link.call("bridge_hello", { client: "Claude Code" });
  // With "Ask" a call that reads would wait on the person's answer; this one comes back at once.
  const refused = await link.call("clip_add_text", { text: "Link in bio", start: 4.5 });
  assert.equal(refused.isError, true, JSON.stringify(refused));
  // The reader's own words: the command and the value that doesn't read.
  assert.match(refused.content[0].text, /^clip_add_text: .*4\.5/);
  await s.waitFor("the refused row", async () => (await rows()).some((r) => r.state === "refused"));
  const listed = await rows();
  assert.equal(listed.length, 1, JSON.stringify(listed));
  assert.equal(listed[0].tool, "clip_add_text");
  assert.match(listed[0].text, /refused/);
  assert.equal((await app.call("project_get")).value.timeline.clips.length, 0);
  await app.screenshot("agent-call-refused");

  // Allowed from the panel, a good call edits the project and is listed once, done.
  await (await s.find("[data-testid=perm-edit-allowed]")).click();
  await s.waitFor(
    "the setting",
    async () => (await app.call("settings_get")).value["mcp.edit"] === "allowed",
  );
  const added = await link.call("clip_add_text", { text: "Link in bio", start: 4_500_000 });
  assert.notEqual(added.isError, true, JSON.stringify(added));
  await s.waitFor("the done row", async () => (await rows()).some((r) => r.state === "done"));
  const after = await rows();
  assert.deepEqual(
    after.map((r) => [r.tool, r.state]),
    [
      ["clip_add_text", "done"],
      ["clip_add_text", "refused"],
    ],
  );
  const clips = (await app.call("project_get")).value.timeline.clips;
  assert.deepEqual(
    clips.map((c) => c.start),
    [4_500_000],
  );
  await app.screenshot("agent-call-done");
});
