// quillmont-mcp against the official MCP TypeScript SDK: the SDK's own client spawns the server
// through its stdio transport and checks every answer against its schemas.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';

import { STDIO_DEFAULT_MAX_BUFFER_SIZE } from '@modelcontextprotocol/sdk/shared/stdio.js';
import { CallToolResultSchema, LATEST_PROTOCOL_VERSION } from '@modelcontextprotocol/sdk/types.js';

import {
  binary,
  connect as connectClient,
  privateHome,
  serverEnv as envIn,
  transportFor as transportIn,
} from './server.mjs';

// A private library, runtime folder and data folder: the tests never reach a running desktop
// application or the person's projects.
const home = privateHome('qm-mcp-sdk-');
const serverEnv = () => envIn(home);
const transportFor = (mode, env = serverEnv()) => transportIn(mode, env).transport;

// The client, with the protocol version the SDK settled on and the errors it met.
async function connect(t, mode, env = serverEnv()) {
  let negotiated;
  const errors = [];
  const { client, transport } = await connectClient(t, {
    mode,
    env,
    name: 'qm-conformance',
    beforeConnect: (tr) => {
      tr.setProtocolVersion = (v) => {
        negotiated = v;
      };
    },
  });
  client.onerror = (e) => errors.push(e);
  return { client, transport, negotiated: () => negotiated, errors };
}

// Edit commands are tools of the same name; the command list is their one source.
function editCommandNames() {
  const file = process.env.QM_EDIT_COMMAND_LIST;
  if (!file) return new Set();
  const text = readFileSync(file, 'utf8');
  return new Set([...text.matchAll(/^\s*X\(\d+,\s*(\w+),/gm)].map((m) => m[1]));
}

// Each short list holds the tools that make, find and open a project.
const LITE = new Set([
  'project_new',
  'project_open',
  'project_list',
  'media_add',
  'transcribe',
  'history_undo',
  'scenes_build',
  'render_frame',
  'captions_auto',
  'design_review',
  'media_overview',
  'presets_choose',
  'project_template_get',
  'project_template_list',
  'project_template_build',
]);

test('initialize agrees on a protocol version both sides speak', async (t) => {
  const { client, negotiated } = await connect(t);
  // The SDK asks for its newest version (LATEST_PROTOCOL_VERSION); the server answers that one
  // only when it speaks it, else its own, which the SDK accepts.
  const expected = ['2024-11-05', '2025-03-26', '2025-06-18'].includes(LATEST_PROTOCOL_VERSION)
    ? LATEST_PROTOCOL_VERSION
    : '2025-06-18';
  assert.equal(negotiated(), expected);
  // One version: the handshake says what `--version` prints.
  const printed = execFileSync(binary, ['--version'], { encoding: 'utf8' }).trim();
  assert.match(printed, /^quillmont \d+\.\d+\.\d+$/);
  assert.deepEqual(client.getServerVersion(), { name: 'quillmont', version: printed.split(' ')[1] });
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  assert.match(client.getInstructions(), /^Quillmont is a motion-design video editor\./);
  assert.match(client.getInstructions(), /Only the common tools are listed/);
});

test('ping answers an empty result', async (t) => {
  const { client } = await connect(t);
  assert.deepEqual(await client.ping(), {});
});

for (const mode of ['all', 'lite', 'code', 'common']) {
  test(`tools/list in mode ${mode} passes the SDK's schema`, async (t) => {
    const { client } = await connect(t, mode);
    const { tools } = await client.listTools();
    const names = tools.map((tool) => tool.name);
    assert.equal(new Set(names).size, names.length, 'tool names are unique');
    for (const tool of tools) {
      assert.equal(tool.inputSchema.type, 'object', tool.name);
      for (const [key, schema] of Object.entries(tool.inputSchema.properties ?? {}))
        assert.equal(typeof schema, 'object', `${tool.name}.${key} has a schema object`);
    }
    if (mode === 'all') {
      const bytes = Buffer.byteLength(JSON.stringify({ tools }));
      t.diagnostic(`${tools.length} tools, ${bytes} bytes`);
      assert.ok(bytes < STDIO_DEFAULT_MAX_BUFFER_SIZE, 'the SDK reads the whole list as one line');
    }
    if (mode === 'lite') for (const name of names) assert.ok(LITE.has(name), name);
    if (mode === 'code' && names.length > 0)
      assert.deepEqual(names, ['run', 'tool_search', 'guide', 'project_list', 'project_new', 'project_open']);
    if (mode === 'lite' || mode === 'code')
      for (const maker of ['project_new', 'project_open'])
        assert.ok(names.includes(maker), `${mode}: ${maker}`);
    if (mode === 'all') assert.match(client.getInstructions(), /Every tool is listed\./);
    if (mode === 'code') assert.match(client.getInstructions(), /read its CODE section first/);
    if (mode === 'lite') assert.match(client.getInstructions(), /Only a few tools are listed/);
  });
}

// A tool list the server doesn't have is refused at start, naming the ones it has.
test('an unknown tool list is refused, not served as the default', () => {
  let failure;
  try {
    execFileSync(binary, ['--tools', 'no-such-mode'], { input: '', encoding: 'utf8', stdio: 'pipe' });
  } catch (e) {
    failure = e;
  }
  assert.ok(failure, 'the server started anyway');
  assert.equal(failure.status, 2);
  assert.match(String(failure.stderr), /--tools takes all, lite, code or common, not "no-such-mode"/);
});

// Where a mode lists only a few tools, its instructions send the agent to those alone: every
// tool they name bare or in backticks is in the mode's list, and in code mode a `qm.` function
// is a tool of the whole catalogue (scripts reach every tool).
test('the instructions of lite and code mode name only tools those modes reach', async (t) => {
  const { client: whole } = await connect(t, 'all');
  const catalogue = new Set((await whole.listTools()).tools.map((tool) => tool.name));
  for (const name of ['run', 'tool_search', 'tool_run']) catalogue.add(name);
  for (const mode of ['lite', 'code']) {
    const { client } = await connect(t, mode);
    const listed = new Set((await client.listTools()).tools.map((tool) => tool.name));
    const instructions = client.getInstructions();
    const named = [];
    for (const name of catalogue) {
      const bare = new RegExp(`(?<![\\w.])${name}(?!\\w)`, 'g');
      if (bare.test(instructions)) named.push(name);
    }
    for (const name of named) assert.ok(listed.has(name), `${mode}: names ${name}, not listed`);
    // A code span that is one name is a tool; `qm` is the scripts' object of tools.
    for (const [, span] of instructions.matchAll(/`([^`]+)`/g)) {
      if (/^\w+$/.test(span) && span !== 'qm')
        assert.ok(listed.has(span), `${mode}: \`${span}\` is not listed`);
      for (const [, fn] of span.matchAll(/\bqm\.(\w+)/g)) {
        assert.equal(mode, 'code', `${mode}: qm.${fn} outside script mode`);
        assert.ok(catalogue.has(fn), `code: qm.${fn} is no tool`);
      }
    }
    t.diagnostic(`${mode}: names ${named.join(', ')}`);
    assert.ok(named.length > 0, `${mode}: the instructions point at some tool`);
  }
});

test('an unknown tool answers an error result, not a protocol error', async (t) => {
  const { client } = await connect(t, 'all');
  const result = await client.callTool({ name: 'no_such_tool_xyz', arguments: {} });
  CallToolResultSchema.parse(result);
  assert.equal(result.isError, true);
  assert.equal(result.content[0].type, 'text');
  assert.ok(result.content[0].text.length > 0);
  assert.deepEqual(await client.ping(), {}, 'the server goes on');
});

test('tools/call of an edit tool answers a tool result', async (t) => {
  const { client } = await connect(t, 'all');
  const { tools } = await client.listTools();
  const edits = editCommandNames();
  const tool = tools.find((entry) => edits.has(entry.name));
  if (!tool) {
    t.skip('no edit tool is listed yet');
    return;
  }
  t.diagnostic(`calling ${tool.name}`);
  // No project is open in the private library, so the edit answers why it can't be done.
  const result = await client.callTool({ name: tool.name, arguments: {} });
  CallToolResultSchema.parse(result);
  assert.ok(result.content.length > 0);
  assert.equal(result.content[0].type, 'text');
  assert.ok(result.content[0].text.length > 0);
});

test('a call the client cancels leaves the server serving', async (t) => {
  const { client } = await connect(t, 'all');
  const controller = new AbortController();
  const call = client.callTool({ name: 'no_such_tool_xyz', arguments: {} }, undefined, {
    signal: controller.signal,
  });
  controller.abort('changed my mind');
  await assert.rejects(call);
  assert.deepEqual(await client.ping(), {});
  const after = await client.callTool({ name: 'no_such_tool_xyz', arguments: {} });
  assert.equal(after.isError, true);
});

test('a cancellation that comes first answers the call as not started, once', async (t) => {
  // The SDK's client never cancels an id it has not sent, so this speaks through its transport.
  const transport = transportFor('all');
  const answers = new Map();
  const waiting = new Map();
  transport.onmessage = (message) => {
    if (message.id === undefined) return;
    const list = answers.get(message.id) ?? [];
    list.push(message);
    answers.set(message.id, list);
    waiting.get(message.id)?.();
  };
  await transport.start();
  t.after(() => transport.close());
  const answerTo = (id, count) =>
    new Promise((resolve) => {
      const check = () => {
        if ((answers.get(id) ?? []).length >= count) resolve(answers.get(id));
      };
      waiting.set(id, check);
      check();
    });
  const call = {
    jsonrpc: '2.0',
    id: 41,
    method: 'tools/call',
    params: { name: 'no_such_tool_xyz', arguments: {} },
  };
  await transport.send({
    jsonrpc: '2.0',
    method: 'notifications/cancelled',
    params: { requestId: 41, reason: 'before' },
  });
  await transport.send(call);
  await transport.send(call);
  const [first, second] = await answerTo(41, 2);
  CallToolResultSchema.parse(first.result);
  assert.deepEqual(first.result, {
    content: [{ type: 'text', text: 'Cancelled before it started: nothing was done.' }],
    isError: true,
  });
  assert.notEqual(second.result.content[0].text, first.result.content[0].text);
});

// The text of a tool result that must have succeeded, read as JSON.
function answerOf(result, what) {
  CallToolResultSchema.parse(result);
  assert.notEqual(result.isError, true, `${what}: ${result.content?.[0]?.text}`);
  return JSON.parse(result.content[0].text);
}

test('an offline session edits a package, and a new server sees what was saved', async (t) => {
  const env = { ...serverEnv(), QM_MCP_LIBRARY: mkdtempSync(join(home, 'session-')) };
  const first = await connect(t, 'all', env);
  const call = (c, name, args = {}) => c.callTool({ name, arguments: args });

  const created = answerOf(await call(first.client, 'project_new', { title: 'Session' }), 'project_new');
  assert.ok(created.path.endsWith('.quillmont'), created.path);

  const added = answerOf(
    await call(first.client, 'clip_add_text', { text: 'Hello', start: 0 }),
    'clip_add_text',
  );
  assert.equal(added.added_clip_ids.length, 1);
  assert.equal(typeof added.revision, 'string');
  const clipId = added.added_clip_ids[0];
  const ids = async (c) =>
    answerOf(await call(c, 'project_get', { brief: true }), 'project_get').clips.map((clip) => clip.id);
  assert.deepEqual(await ids(first.client), [clipId]);

  answerOf(await call(first.client, 'history_undo'), 'history_undo');
  assert.deepEqual(await ids(first.client), []);
  answerOf(await call(first.client, 'history_redo'), 'history_redo');
  assert.deepEqual(await ids(first.client), [clipId]);
  const full = answerOf(await call(first.client, 'project_get'), 'project_get');
  answerOf(await call(first.client, 'project_save'), 'project_save');
  await first.client.close();

  const second = await connect(t, 'all', env);
  answerOf(await call(second.client, 'project_open', { path: created.path }), 'project_open');
  assert.deepEqual(answerOf(await call(second.client, 'project_get'), 'project_get').clips, full.clips);
});
