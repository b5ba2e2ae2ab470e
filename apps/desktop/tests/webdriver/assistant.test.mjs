// The assistant tab of the editor in the real window, against a model server of the test's own
// on this computer: two turns whose tool calls edit the project, the last turn taken back, a
// reviewed turn whose changes are kept and dropped in the review list, a storyboard built from
// the window as one undo step, and a turn stopped while the model answers; then the pass card
// dialog: the card drawn, its palette changed and its video made (read back by ffprobe).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";

let app;
let s;
let server;
const queue = [];
let held = null;
const seen = [];

const chat = (words, calls = []) => ({
  choices: [
    {
      index: 0,
      finish_reason: calls.length ? "tool_calls" : "stop",
      message: {
        role: "assistant",
        content: words,
        ...(calls.length
          ? {
              tool_calls: calls.map(([name, args], i) => ({
                id: `call_${seen.length}_${i}`,
                type: "function",
                function: { name, arguments: JSON.stringify(args) },
              })),
            }
          : {}),
      },
    },
  ],
  usage: { prompt_tokens: 50, completion_tokens: 5 },
});

before(async () => {
  server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      seen.push(JSON.parse(body || "{}"));
      const answer = queue.shift() ?? chat("Done.");
      const reply = () => {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.end(JSON.stringify(answer));
      };
      if (answer.hold) held = reply;
      else reply();
    });
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const base = `http://127.0.0.1:${server.address().port}/v1`;
  app = await startProgram("assistant", { settings: { "ai.compatibleBase": base } });
  s = app.session;
});

after(async () => {
  await app?.stop();
  server?.close();
});

const texts = async () => {
  const p = (await app.call("project_get")).value;
  return p.timeline.clips
    .filter((c) => c.content?.type === "text")
    .map((c) => c.content.text)
    .sort();
};

async function say(words) {
  const input = await s.find("[data-testid=assistant-input]");
  await input.click();
  await input.type(words);
  await (await s.find("[data-testid=assistant-send]")).click();
}

const replies = () => s.texts("[data-testid=assistant-assistant] p");

async function waitReply(count) {
  await s.waitFor(`assistant reply ${count}`, async () => (await replies()).length >= count, 60000);
  return (await replies())[count - 1];
}

test("chat turns edit the project, are taken back, reviewed, build a storyboard and stop", async () => {
  assert.equal((await app.call("project_new", { title: "Assistant road" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await s.waitFor(
    "the editor",
    async () => (await s.text("[data-testid=project-title]")) === "Assistant road",
  );
  await (await s.find("[data-testid=side-assistant]")).click();
  await s.waitForElement("[data-testid=assistant-panel]");
  await s.execute(`const p = document.querySelector("[data-testid=assistant-provider]");
    p.value = "compatible"; p.dispatchEvent(new Event("change", { bubbles: true }));`);
  await s.execute(`const m = document.querySelector("[data-testid=assistant-model]");
    m.value = "test-model"; m.dispatchEvent(new Event("input", { bubbles: true }));`);
  await app.screenshot("empty-chat");

  // Two turns, each one edit of the project.
  queue.push(
    chat("", [["tool_search", { query: "add text title" }]]),
    chat("", [["clip_add_text", { text: "Hello", start: 0 }]]),
    chat("Added a title saying Hello."),
  );
  await say("add a title saying Hello");
  assert.equal(await waitReply(1), "Added a title saying Hello.");
  assert.deepEqual(await texts(), ["Hello"]);
  queue.push(chat("", [["clip_add_text", { text: "World", start: 2000000 }]]), chat("Added World after it."));
  await say("and World after it");
  assert.equal(await waitReply(2), "Added World after it.");
  assert.deepEqual(await texts(), ["Hello", "World"]);
  // The second turn's request carried the first.
  assert.ok(JSON.stringify(seen.at(-2).messages).includes("add a title saying Hello"));
  await app.screenshot("two-turns");

  // Undo last turn takes back the second turn only.
  await (await s.find("[data-testid=assistant-undo-last]")).click();
  await s.waitFor("the last turn taken back", async () => (await texts()).length === 1);
  assert.deepEqual(await texts(), ["Hello"]);

  // A reviewed turn: both changes show at once and wait in the review list.
  await (await s.find("[data-testid=assistant-review]")).click();
  queue.push(
    chat("", [
      ["clip_add_text", { text: "Keep", start: 4000000 }],
      ["clip_add_text", { text: "Drop", start: 6000000 }],
    ]),
    chat("Two titles for you to check."),
  );
  await say("two more titles");
  assert.equal(await waitReply(3), "Two titles for you to check.");
  await s.waitFor(
    "the review list",
    async () => (await s.findAll("[data-testid=review-change]")).length === 2,
  );
  assert.deepEqual(await texts(), ["Drop", "Hello", "Keep"]);
  await app.screenshot("review-waiting");
  const boxes = await s.findAll("[data-testid=review-change]");
  await boxes[1].click();
  await s.waitFor("the dropped change off the timeline", async () => (await texts()).length === 2);
  assert.deepEqual(await texts(), ["Hello", "Keep"]);
  await app.screenshot("review-one-dropped");
  await (await s.find("[data-testid=review-keep]")).click();
  await s.waitFor("the review finished", async () => (await s.findAll("[data-testid=review]")).length === 0);
  assert.deepEqual((await app.call("review_status")).value.reviews, []);
  assert.deepEqual(await texts(), ["Hello", "Keep"]);

  // A storyboard the reviewed assistant prepared is built from the window as one undo step.
  queue.push(
    chat("", [["tool_search", { query: "storyboard script scenes" }]]),
    chat("", [["storyboard", { script: "We open on the problem.\n\nThen the fix.\n\nFinally the result." }]]),
    chat("Here is a storyboard of three scenes."),
  );
  await say("storyboard a short script");
  assert.equal(await waitReply(4), "Here is a storyboard of three scenes.");
  await s.waitForElement("[data-testid=storyboard]", 20000);
  assert.deepEqual(await texts(), ["Hello", "Keep"]);
  await app.screenshot("storyboard-waiting");
  await (await s.find("[data-testid=storyboard-approve]")).click();
  await s.waitFor("the storyboard built", async () => (await texts()).length === 5, 20000);
  await s.waitFor(
    "the storyboard gone from the list",
    async () => (await s.findAll("[data-testid=storyboard]")).length === 0,
  );
  await app.screenshot("storyboard-built");
  // One press of the window's Undo takes the whole storyboard back.
  await (await s.find("[data-testid=undo]")).click();
  await s.waitFor("the storyboard undone", async () => (await texts()).length === 2);
  assert.deepEqual(await texts(), ["Hello", "Keep"]);

  // Stop while the model is answering: nothing of that answer runs.
  await (await s.find("[data-testid=assistant-review]")).click();
  queue.push({ ...chat("", [["clip_add_text", { text: "Never", start: 8000000 }]]), hold: true });
  await say("one more");
  await s.waitForElement("[data-testid=assistant-stop]");
  await s.waitFor("the request at the server", async () => held !== null, 20000);
  await (await s.find("[data-testid=assistant-stop]")).click();
  held();
  assert.equal(await waitReply(5), "Stopped. The changes so far are kept (Undo all takes them back).");
  assert.deepEqual(await texts(), ["Hello", "Keep"]);
  await app.screenshot("stopped");
});

test("the pass card dialog draws the card, changes its look and makes its video", async () => {
  await (await s.find("[data-testid=nav-pass]")).click();
  await s.waitForElement("[data-testid=pass-dialog]");
  const loaded = () =>
    s.execute(`const i = document.querySelector("[data-testid=pass-still]");
    return i && i.complete && i.naturalWidth > 0 ? [i.naturalWidth, i.naturalHeight, i.getAttribute("src")] : null;`);
  const [w, h, first] = await s.waitFor("the wide card drawn", loaded, 60000);
  assert.deepEqual([w, h], [1200, 630]);
  await app.screenshot("pass-wide");

  await (await s.find("[data-testid=pass-palette-ink_flow]")).click();
  await s.waitFor(
    "the ink card drawn",
    async () => {
      const l = await loaded();
      return l && l[2] !== first ? l : null;
    },
    60000,
  );
  assert.equal((await app.call("kiv_pass_info")).value.look.palette, "ink_flow");
  await app.screenshot("pass-ink-flow");

  await (await s.find("[data-testid=pass-video]")).click();
  // The button counts the frames written: some share between none and all shows before the end.
  const share = await s.waitFor(
    "the video's progress",
    async () => {
      const [label] = await s.texts("[data-testid=pass-video-cancel]");
      const got = /Making video (\d+)%/.exec(label ?? "");
      return got && Number(got[1]) > 0 && Number(got[1]) < 100 ? Number(got[1]) : null;
    },
    240000,
  );
  assert.ok(share > 0 && share < 100, String(share));
  await app.screenshot("pass-video-progress");
  await s.waitForElement("[data-testid=pass-video-save]", 240000);
  await app.screenshot("pass-video-made");
  const folder = path.join(app.home.env.XDG_CACHE_HOME, "app.quillmont", "kiv-pass");
  const made = fs
    .readdirSync(folder)
    .filter((n) => n.startsWith("video-tilt-wide-") && n.endsWith(".mp4") && !n.includes(".part"));
  assert.equal(made.length, 1);
  const probed = JSON.parse(
    execFileSync("ffprobe", [
      "-v",
      "error",
      "-print_format",
      "json",
      "-show_streams",
      "-show_format",
      path.join(folder, made[0]),
    ]).toString(),
  );
  const stream = probed.streams.find((st) => st.codec_type === "video");
  assert.equal(stream.width, 1200);
  assert.equal(stream.height, 630);
  assert.equal(stream.r_frame_rate, "30/1");
  assert.ok(Math.abs(Number(probed.format.duration) - 6) < 0.05, probed.format.duration);

  // A two-layer shape: its backdrop, with the card picture laid on it where the geometry says.
  await (await s.find("[data-testid=pass-format-panel]")).click();
  const layers = await s.waitFor(
    "the panel's backdrop and card",
    () =>
      s.execute(`
    const back = document.querySelector("[data-testid=pass-layers] [data-testid=pass-still]");
    const card = document.querySelector("[data-testid=pass-card-layer]");
    if (!back || !card || !back.complete || !card.complete || !back.naturalWidth || !card.naturalWidth) return null;
    const b = back.getBoundingClientRect(), c = card.getBoundingClientRect();
    return { back: [back.naturalWidth, back.naturalHeight], card: [card.naturalWidth, card.naturalHeight],
             centre: [(c.left + c.width / 2 - b.left) / b.width, (c.top + c.height / 2 - b.top) / b.height] };`),
    60000,
  );
  assert.deepEqual(layers.back, [726, 230]);
  assert.deepEqual(layers.card, [1040, 478]);
  // The card's centre at (363, 115) of 726 × 230: the middle (its turn keeps the centre).
  assert.ok(
    Math.abs(layers.centre[0] - 0.5) < 0.02 && Math.abs(layers.centre[1] - 0.5) < 0.02,
    JSON.stringify(layers),
  );
  await app.screenshot("pass-panel");
  await (await s.find("[data-testid=pass-format-mini]")).click();
  const mini = await s.waitFor(
    "the mini badge",
    async () => {
      const l = await loaded();
      return l && l[0] === 240 ? l : null;
    },
    60000,
  );
  assert.deepEqual(mini.slice(0, 2), [240, 60]);
  await app.screenshot("pass-mini");
});
