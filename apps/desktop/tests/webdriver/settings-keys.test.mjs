// Settings › AI & Transcription › Providers, where the assistant's "add your key" sends people:
// a key typed there goes to the Secret Service (read back with secret-tool) and is never shown
// again, in the page or in the program's log. And the export folder the export dialog names:
// its real path, the default one as the desktop's user folders give it, then a chosen one.
// Runs inside a D-Bus session of its own with a keyring daemon.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startProgram } from "./program.mjs";
import { Keys } from "./webdriver.mjs";

const KEY = "sk-ant-test-4f1c9e2b7d3a6058";
let app;
let s;

before(async () => {
  app = await startProgram("settings-keys", {
    beforeStart: (home) => {
      // The desktop's videos folder, where exports go by default.
      fs.mkdirSync(path.join(home.env.XDG_CONFIG_HOME), { recursive: true });
      fs.writeFileSync(
        path.join(home.env.XDG_CONFIG_HOME, "user-dirs.dirs"),
        'XDG_VIDEOS_DIR="$HOME/Films"\n',
      );
    },
  });
  s = app.session;
});

after(async () => {
  await app?.stop();
});

const secretTool = (...args) =>
  spawnSync(process.env.QM_SECRET_TOOL || "secret-tool", args, { encoding: "utf8" });
const stored = (provider) =>
  secretTool("lookup", "service", "Quillmont", "username", provider, "target", "default");
const row = (id) => `[data-testid=provider][data-provider=${id}]`;

test("a provider key is entered in Settings › AI & Transcription › Providers, kept in the keyring, never shown", async () => {
  await (await s.find("[data-testid=nav-settings]")).click();
  await s.waitForElement("[data-testid=settings-providers]");
  // The path the assistant's message names, heading by heading.
  assert.equal(
    await s.execute("return document.querySelector('[data-testid=settings-ai] h2').textContent;"),
    "AI & Transcription",
  );
  assert.equal(
    await s.execute("return document.querySelector('[data-testid=settings-providers]').textContent;"),
    "Providers",
  );
  await s.execute("document.querySelector('[data-testid=settings-providers]').scrollIntoView();");
  await s.waitFor(
    "the status",
    async () => (await s.text(`${row("anthropic")} [data-testid=provider-status]`)) === "No key",
  );
  assert.equal(stored("anthropic").status, 1, "a key in the keyring before any was entered");

  const field = await s.find(`${row("anthropic")} [data-testid=provider-key]`);
  assert.equal(
    await s.execute(
      `return document.querySelector(args[0]).type;`,
      `${row("anthropic")} [data-testid=provider-key]`,
    ),
    "password",
  );
  await field.type(`${KEY}${Keys.ENTER}`);
  await s.waitFor(
    "the saved key",
    async () => (await s.text(`${row("anthropic")} [data-testid=provider-status]`)) === "Key set",
  );
  assert.equal(stored("anthropic").stdout.trim(), KEY);
  // Gone from the field and from the whole page; the other providers still have none.
  assert.equal(
    await s.execute(
      `return document.querySelector(args[0]).value;`,
      `${row("anthropic")} [data-testid=provider-key]`,
    ),
    "",
  );
  assert.equal(await s.execute("return document.documentElement.outerHTML.includes(args[0]);", KEY), false);
  assert.equal(await s.text(`${row("openai")} [data-testid=provider-status]`), "No key");
  await app.screenshot("settings-providers-key-set");

  // A key too short to be one is refused with the program's reason, and nothing is stored.
  await (await s.find(`${row("groq")} [data-testid=provider-key]`)).type(`short${Keys.ENTER}`);
  await s.waitFor("the refusal", async () =>
    (await s.texts("[data-testid=error]")).some((t) => /doesn't look like an API key/.test(t)),
  );
  assert.equal(stored("groq").status, 1);
  for (const b of await s.findAll("[data-testid=error] button")) await b.click();

  await (await s.find(`${row("anthropic")} [data-testid=provider-remove]`)).click();
  await s.waitFor(
    "the removed key",
    async () => (await s.text(`${row("anthropic")} [data-testid=provider-status]`)) === "No key",
  );
  assert.equal(stored("anthropic").status, 1);
  // Not in the program's log either.
  assert.equal(fs.readFileSync(path.join(app.out, "driver.log"), "utf8").includes(KEY), false);
});

test("the export folder entry and the export dialog show the real folder", async () => {
  const films = execFileSync("xdg-user-dir", ["VIDEOS"], {
    env: { ...process.env, HOME: app.home.root, XDG_CONFIG_HOME: app.home.env.XDG_CONFIG_HOME },
    encoding: "utf8",
  }).trim();
  assert.equal(films, path.join(app.home.root, "Films"));
  const expected = path.join(films, "Quillmont", "Exports");
  const entry = "[data-testid=setting][data-key='export.folder']";
  await s.execute(`document.querySelector(args[0]).scrollIntoView();`, entry);
  await s.waitFor(
    "the default folder",
    async () => (await s.text(`${entry} [data-testid=setting-path]`)) === `Now: ${expected} (the default)`,
  );
  await app.screenshot("settings-export-folder-default");

  assert.equal((await app.call("project_new", { title: "Keys" })).status, 200);
  await s.execute(`location.hash = "#/editor";`);
  await (await s.waitForElement("[data-testid=open-export]")).click();
  await s.waitFor("the dialog's folder", async () =>
    (await s.text("[data-testid=export-folder]")).startsWith(`${expected} `),
  );
  await app.screenshot("export-dialog-folder");
  await s.execute(`document.querySelector("[data-testid=export-dialog]").dispatchEvent(
    new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);

  // A folder chosen in Settings is the one the dialog names from then on.
  const chosen = path.join(app.home.root, "Deliveries");
  await s.execute(`location.hash = "#/settings";`);
  const input = await s.waitForElement(`${entry} input`);
  await input.type(`${chosen}${Keys.ENTER}`);
  await s.waitFor(
    "the stored folder",
    async () => (await app.call("settings_get")).value["export.folder"] === chosen,
  );
  assert.equal(await s.text(`${entry} [data-testid=setting-path]`), `Now: ${chosen}`);
  await s.execute(`location.hash = "#/editor";`);
  await (await s.waitForElement("[data-testid=open-export]")).click();
  await s.waitFor("the chosen folder", async () =>
    (await s.text("[data-testid=export-folder]")).startsWith(`${chosen} `),
  );
});
