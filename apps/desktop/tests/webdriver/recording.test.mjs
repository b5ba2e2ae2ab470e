// The recording windows in the real window, each page opened at its own address as the program
// opens it: the scripted capture's steps window and bar following "capture:script" (sent here
// as the program sends it, so no screen, camera or microphone is needed), their Done and Stop
// reaching the program, and the recorder's countdown called off with Escape.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";
import { APP_URL } from "./webdriver.mjs";

let app;
let s;

before(async () => {
  app = await startProgram("recording");
  s = app.session;
});

after(async () => {
  await app?.stop();
});

async function openWindow(label, size) {
  await s.navigate(`${APP_URL}?window=${label}#/${label}`);
  await s.waitForElement(`[data-testid=${label === "recorder" ? "recorder" : label}]`, 15000);
  // The size the program gives the window; a shell that won't resize keeps its own.
  await s.cmd("POST", "/window/rect", size).catch(() => undefined);
}

function sendStatus(status) {
  return s.execute(
    `window.dispatchEvent(new CustomEvent("qm-event", { detail: { name: "capture:script", payload: args[0] } }));`,
    status,
  );
}

const status = (over = {}) => ({
  agent: "Claude",
  mode: "app",
  current: 1,
  startedMs: Date.now() - 65_000,
  waiting: true,
  login: null,
  steps: [
    { kind: "wait", target: "300 ms" },
    { kind: "click", target: "Save" },
    { kind: "prompt", target: "Open the menu" },
  ],
  ...over,
});

test("the steps window follows the script and its Done reaches the program", async () => {
  await openWindow("capture-steps", { width: 320, height: 190 });
  assert.equal(await s.text("[data-testid=capture-steps]"), "No script is running.");
  await sendStatus(status());
  await s.waitForElement("[data-testid=capture-steps-list]");
  const rows = await s.execute(`return [...document.querySelectorAll("[data-testid=capture-steps-list] li")]
    .map((li) => [li.dataset.state, li.innerText.replace(/\\s+/g, " ").trim()]);`);
  assert.deepEqual(rows, [
    ["done", "✓ wait 300 ms"],
    ["now", "▸ click Save"],
    ["later", "· prompt Open the menu"],
  ]);
  assert.match(await s.text("[data-testid=capture-steps] header"), /Recording for Claude\s*Step 2 of 3/);
  await app.screenshot("capture-steps-asking");
  await (await s.find("[data-testid=capture-steps-next]")).click();
  // The program took the answer (no refusal shown); a web page's run asks nothing.
  assert.deepEqual(await app.call("capture_script_state"), { status: 200, value: null });
  assert.equal((await s.findAll("[data-testid=error]")).length, 0);
  await sendStatus(status({ mode: "web", waiting: false, current: 3 }));
  await s.waitFor("the finished steps", async () =>
    (await s.text("[data-testid=capture-steps] header")).includes("Finishing"),
  );
  assert.equal((await s.findAll("[data-testid=capture-steps-next]")).length, 0);
  await sendStatus(null);
  await s.waitFor(
    "no script",
    async () => (await s.text("[data-testid=capture-steps]")) === "No script is running.",
  );
});

test("the bar names the agent, counts the time and stops the script", async () => {
  await openWindow("capture-bar", { width: 560, height: 52 });
  // The page's clock is held here and moved by hand (its once-a-second tick reads it), so what
  // the bar shows is known however late its ticks come.
  const held = await s.execute(`
    window.__qmRealDateNow = Date.now;
    window.__qmNow = Date.now();
    Date.now = () => window.__qmNow;
    return window.__qmNow;`);
  try {
    const running = status({ startedMs: held - 65_000 });
    await sendStatus(running);
    await s.waitFor(
      "the agent's name",
      async () => (await s.text("[data-testid=capture-bar-who]")) === "Recording for Claude",
    );
    // The clock counts from the script's start by the page's clock: 1:05 at the start's 65 s,
    // 2:06 once the clock has moved on 61 s.
    await s.waitFor(
      "the clock at 1:05",
      async () => (await s.text("[data-testid=capture-bar-clock]")) === "1:05",
    );
    await s.execute("window.__qmNow += 61_000;");
    await s.waitFor(
      "the clock at 2:06",
      async () => (await s.text("[data-testid=capture-bar-clock]")) === "2:06",
    );
  } finally {
    await s.execute("Date.now = window.__qmRealDateNow;");
  }
  // A clipped label reads through its text content.
  assert.equal(
    await s.execute(`return document.querySelector("[data-testid=capture-bar-step]").textContent;`),
    "Step 2 of 3",
  );
  await app.screenshot("capture-bar");
  await (await s.find("[data-testid=capture-bar-stop]")).click();
  assert.equal((await s.findAll("[data-testid=error]")).length, 0);
});

test("the recorder lists the screens and Escape calls its countdown off", async () => {
  await openWindow("recorder", { width: 520, height: 140 });
  await s.waitFor(
    "the sources",
    async () =>
      (await s.execute(`return document.querySelectorAll("[data-testid=recorder-source] option").length;`)) >
      0,
  );
  await app.screenshot("recorder");
  // The countdown's second ticks are held here and given by hand, so the count is known
  // however slowly the machine runs; the page's other timers run as they do.
  await s.execute(`
    const real = window.setInterval;
    window.__qmHeldTicks = [];
    window.__qmRealSetInterval = real;
    window.setInterval = (fn, ms, ...rest) =>
      ms === 1000 ? (window.__qmHeldTicks.push(fn), 0) : real(fn, ms, ...rest);`);
  try {
    await (await s.find("[data-testid=recorder-start]")).click();
    assert.equal(await s.waitFor("the countdown", () => s.text("[data-testid=recorder-count]")), "3");
    await s.execute("window.__qmHeldTicks.at(-1)();");
    await s.waitFor("a second counted", async () => (await s.text("[data-testid=recorder-count]")) === "2");
  } finally {
    await s.execute("window.setInterval = window.__qmRealSetInterval;");
  }
  await app.screenshot("recorder-countdown");
  await s.cmd("POST", "/actions", {
    actions: [
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: "\uE00C" },
          { type: "keyUp", value: "\uE00C" },
        ],
      },
    ],
  });
  await s.cmd("DELETE", "/actions");
  await s.waitFor(
    "the cancelled countdown",
    async () => (await s.texts("[data-testid=recorder-note]"))[0] === "Cancelled.",
  );
  assert.equal((await s.findAll("[data-testid=recorder-countdown]")).length, 0);
  assert.deepEqual((await app.call("capture_status")).value, {
    recording: false,
    paused: false,
    elapsed_us: 0,
  });
});

test("the camera bubble shows the camera, or says there is none", async () => {
  await openWindow("camera-bubble", { width: 220, height: 220 });
  await s.waitFor(
    "the camera or its note",
    async () =>
      await s.execute(`const v = document.querySelector("[data-testid=camera-bubble] video");
      const n = document.querySelector("[data-testid=camera-note]");
      return (v && !v.classList.contains("off")) || (n && n.textContent.startsWith("No camera"));`),
    15000,
  );
  await app.screenshot("camera-bubble");
  // Asked to record with no camera, the page reports the failure instead of hanging; with one, it
  // reports the recording's start. Either answer ends the wait.
  const failed = await s.execute(`
    const calls = [];
    const real = window.fetch;
    let answered;
    const answer = new Promise((r) => (answered = r));
    window.fetch = (url, init) => {
      calls.push(String(url));
      if (/\\/camera_bubble_(failed|started)$/.test(String(url))) answered();
      return real(url, init);
    };
    window.dispatchEvent(new CustomEvent("qm-event", { detail: { name: "camera:record", payload: "/nowhere/media/camera.safety.mp4" } }));
    await answer;
    window.fetch = real;
    return calls;`);
  const noted = await s.execute(
    `return document.querySelector("[data-testid=camera-note]")?.textContent ?? "";`,
  );
  if (noted.startsWith("No camera"))
    assert.ok(
      failed.some((u) => u.endsWith("/camera_bubble_failed")),
      JSON.stringify(failed),
    );
  assert.equal((await s.findAll("[data-testid=error]")).length, 0);
});
