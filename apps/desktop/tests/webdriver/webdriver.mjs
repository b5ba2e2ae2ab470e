// A small W3C WebDriver client for WebKitWebDriver, and the program it drives: each test gets
// its own driver, its own home folder and a fresh start of the real program.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export const Keys = {
  CONTROL: "\uE009",
  SHIFT: "\uE008",
  ENTER: "\uE007",
  ESCAPE: "\uE00C",
  BACKSPACE: "\uE003",
  DELETE: "\uE017",
};

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.unref();
    s.on("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class WebDriverError extends Error {
  constructor(method, route, status, value) {
    super(`${method} ${route}: ${status} ${value?.error ?? ""}: ${value?.message ?? JSON.stringify(value)}`);
    this.error = value?.error;
  }
}

export class Driver {
  static async start({ driver = process.env.QM_WEBDRIVER || "WebKitWebDriver", env = {}, log } = {}) {
    const port = await freePort();
    const child = spawn(driver, [`--port=${port}`, "--host=127.0.0.1"], {
      env: { ...process.env, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const out = log ? fs.createWriteStream(log) : null;
    // The program says when its page's web process crashed (WebKit's web process or the GL
    // driver under it, never the page's own doing). The test's output says so too: a test that
    // failed with it is the one kind the test command runs again, alone.
    const take = (d) => {
      out?.write(d);
      if (/\[window\] the page's process ended \(it crashed\)/.test(String(d)))
        console.log("[window test] WebKit's web process crashed");
    };
    child.stdout.on("data", take);
    child.stderr.on("data", take);
    const d = new Driver(`http://127.0.0.1:${port}`, child, out);
    for (let i = 0; i < 100; i++) {
      try {
        const r = await fetch(`${d.base}/status`);
        if (r.ok) return d;
      } catch {
        // not listening yet
      }
      if (child.exitCode !== null) break;
      await sleep(50);
    }
    child.kill();
    throw new Error(`${driver} did not start (exit ${child.exitCode})`);
  }

  constructor(base, child, out) {
    this.base = base;
    this.child = child;
    this.out = out;
  }

  async request(method, route, body) {
    const r = await fetch(this.base + route, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await r.text();
    const parsed = text ? JSON.parse(text) : {};
    if (!r.ok) throw new WebDriverError(method, route, r.status, parsed.value);
    return parsed.value;
  }

  async session(binary, args = ["--automation"]) {
    const v = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new Session(this, v.sessionId, v.capabilities);
  }

  async stop() {
    this.child.kill("SIGTERM");
    // A driver already ended by a signal has no exit code, only the signal.
    const ended = () => this.child.exitCode !== null || this.child.signalCode !== null;
    await new Promise((r) => (ended() ? r() : this.child.once("exit", r)));
    this.out?.end();
  }
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
  }

  cmd(method, route, body) {
    return this.driver.request(method, `/session/${this.id}${route}`, body);
  }

  navigate(url) {
    return this.cmd("POST", "/url", { url });
  }

  url() {
    return this.cmd("GET", "/url");
  }

  // Scripts run as async functions: `return await ...` works, and arguments come as `args`.
  execute(body, ...args) {
    return this.cmd("POST", "/execute/async", {
      script: `const done = arguments[arguments.length - 1]; const args = [...arguments].slice(0, -1);
               (async () => { ${body} })().then((v) => done({ ok: v === undefined ? null : v }),
                                                (e) => done({ err: String(e) + (e && e.stack ? "\\n" + e.stack : "") }));`,
      args,
    }).then((r) => {
      if (r && "err" in r) throw new Error(`page script failed: ${r.err}`);
      return r?.ok;
    });
  }

  async find(css) {
    const v = await this.cmd("POST", "/element", { using: "css selector", value: css });
    return new Element(this, v[ELEMENT]);
  }

  async findAll(css) {
    const v = await this.cmd("POST", "/elements", { using: "css selector", value: css });
    return v.map((e) => new Element(this, e[ELEMENT]));
  }

  // Polls until `check` answers a value that is not false, null or undefined.
  async waitFor(what, check, timeoutMs = 10000) {
    const end = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await check();
        if (last !== false && last !== null && last !== undefined) return last;
      } catch (e) {
        last = e;
      }
      if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
      await sleep(60);
    }
  }

  // Loads the page again and returns once the new one runs: until then the old page is still
  // there and would answer the caller's next check.
  async reload(timeoutMs = 20000) {
    await this.execute(`window.qmOldPage = true; location.reload();`);
    await this.waitFor(
      "the page loaded again",
      () => this.execute(`return document.readyState !== "loading" && !window.qmOldPage;`),
      timeoutMs,
    );
  }

  waitForElement(css, timeoutMs) {
    return this.waitFor(css, () => this.find(css), timeoutMs);
  }

  // The rendered text of every match. WebKit's element-text command answers "" for a box that
  // clips its overflow (an ellipsis label), so the page's own innerText is read instead.
  texts(css) {
    return this.execute("return [...document.querySelectorAll(args[0])].map((e) => e.innerText);", css);
  }

  async text(css) {
    const all = await this.texts(css);
    if (!all.length) throw new Error(`no element matches ${css}`);
    return all[0];
  }

  // One gesture of the mouse: the actions in turn, then every button and key let go.
  async pointer(actions) {
    await this.cmd("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }],
    });
    await this.cmd("DELETE", "/actions");
  }

  // Holds the modifiers down while the keys are typed, as a person's chord.
  async chord(modifiers, key) {
    const down = [...modifiers, key].map((value) => ({ type: "keyDown", value }));
    const up = [key, ...modifiers.slice().reverse()].map((value) => ({ type: "keyUp", value }));
    await this.cmd("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }],
    });
    await this.cmd("DELETE", "/actions");
  }

  async doubleClick(element) {
    const press = [
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await this.pointer([
      { type: "pointerMove", origin: { [ELEMENT]: element.id }, x: 0, y: 0 },
      ...press,
      ...press,
    ]);
  }

  // A click at a point of the viewport (a canvas has no elements to click).
  async clickAt({ x, y }) {
    await this.pointer([
      { type: "pointerMove", origin: "viewport", x, y },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ]);
  }

  // A drag of the pointer between two points of the viewport, in `steps` moves of `stepMs`
  // each, as a hand drags; `holdMs` waits with the button down before the first move.
  async drag(from, to, { steps = 10, stepMs = 30, holdMs = 0 } = {}) {
    const moves = [];
    for (let i = 1; i <= steps; i++) {
      moves.push({
        type: "pointerMove",
        origin: "viewport",
        duration: stepMs,
        x: Math.round(from.x + ((to.x - from.x) * i) / steps),
        y: Math.round(from.y + ((to.y - from.y) * i) / steps),
      });
    }
    const hold = holdMs > 0 ? [{ type: "pause", duration: holdMs }] : [];
    await this.pointer([
      { type: "pointerMove", origin: "viewport", x: from.x, y: from.y },
      { type: "pointerDown", button: 0 },
      ...hold,
      ...moves,
      { type: "pointerUp", button: 0 },
    ]);
  }

  async screenshot(file) {
    // The picture is what the window last put on screen, a frame or more behind the page: let
    // the page paint and the compositor catch up first, for a few frames the page has drawn.
    //
    // WebKit answers a screenshot only after the page has drawn a frame since the request. A
    // window drawn without compositing (the program's choice on a machine without a GPU) draws
    // only what changed, so a page showing the same thing frame after frame would never answer:
    // until the picture is taken, a mark of one pixel in the corner changes every frame, by a
    // shade too faint to see.
    await this.execute(`
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      window.__qmScreenshotTick?.stop();
      const mark = document.createElement("div");
      mark.setAttribute("aria-hidden", "true");
      mark.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
      document.documentElement.appendChild(mark);
      let shade = 0;
      let frame = 0;
      const until = performance.now() + 60000;
      const stop = () => {
        cancelAnimationFrame(frame);
        mark.remove();
        if (window.__qmScreenshotTick?.stop === stop) delete window.__qmScreenshotTick;
      };
      const tick = () => {
        ticking.frames += 1;
        shade ^= 1;
        mark.style.backgroundColor = shade ? "rgba(128, 128, 128, 0.01)" : "rgba(128, 128, 128, 0.02)";
        if (performance.now() < until) frame = requestAnimationFrame(tick);
        else stop();
      };
      const ticking = { stop, frames: 0 };
      window.__qmScreenshotTick = ticking;
      tick();`);
    // (None left: the page went, or its minute is over.)
    await this.waitFor("the page to draw the frames before a screenshot", () =>
      this.execute("const t = window.__qmScreenshotTick; return !t || t.frames >= 4;"),
    );
    let b64;
    try {
      b64 = await this.cmd("GET", "/screenshot");
    } finally {
      await this.execute("window.__qmScreenshotTick?.stop();").catch(() => undefined);
    }
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(b64, "base64"));
    return file;
  }

  async windowRect() {
    return this.cmd("GET", "/window/rect");
  }

  async close() {
    try {
      await this.cmd("DELETE", "");
    } catch {
      // the program may already be gone
    }
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  cmd(method, route, body) {
    return this.session.cmd(method, `/element/${this.id}${route}`, body);
  }

  click() {
    return this.cmd("POST", "/click", {});
  }

  type(text) {
    return this.cmd("POST", "/value", { text });
  }

  // WebDriver's clear empties the field and fires only "change"; a person's delete also fires
  // "input", which is what the page's fields listen to. Without it the next render puts the old
  // text back before the typing that follows.
  async clear() {
    await this.cmd("POST", "/clear", {});
    await this.session.execute("args[0].dispatchEvent(new Event('input', { bubbles: true }));", {
      [ELEMENT]: this.id,
    });
  }

  text() {
    return this.cmd("GET", "/text");
  }

  attribute(name) {
    return this.cmd("GET", `/attribute/${name}`);
  }

  async find(css) {
    const v = await this.cmd("POST", "/element", { using: "css selector", value: css });
    return new Element(this.session, v[ELEMENT]);
  }
}

// A home of its own for one run of the program, so nothing touches the person's folders.
export function scratchHome(name) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `qm-${name}-`));
  const env = {
    HOME: root,
    XDG_CONFIG_HOME: path.join(root, ".config"),
    XDG_DATA_HOME: path.join(root, ".local/share"),
    XDG_CACHE_HOME: path.join(root, ".cache"),
    XDG_RUNTIME_DIR: path.join(root, "run"),
  };
  for (const d of [env.XDG_CONFIG_HOME, env.XDG_DATA_HOME, env.XDG_CACHE_HOME])
    fs.mkdirSync(d, { recursive: true });
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  return { root, env };
}

export function writeSettings(home, settings) {
  const dir = path.join(home.env.XDG_CONFIG_HOME, "app.quillmont");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "settings.json"), JSON.stringify(settings, null, 2));
  return path.join(dir, "settings.json");
}

export const APP_URL = "quillmont://app/index.html";

// Where screenshots and logs go: the build tree's test output folder.
export function outputDir(name) {
  const dir = path.join(process.env.QM_TEST_OUTPUT || path.join(os.tmpdir(), "qm-webdriver"), name);
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}
