// Calls through the official MCP SDK client and its transport: an export cancelled while another
// export runs, or while it runs itself, stops there and then, a call whose arguments aren't an
// object is refused, a response from the client gets no answer, and a whole read of a project larger than a client
// reads in one message is refused with how to read it in parts, keeping the session; and a
// cursor's own picture is held to the shared folders like any file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, realpathSync, writeFileSync } from 'node:fs';
import { open } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { performance } from 'node:perf_hooks';

import { STDIO_DEFAULT_MAX_BUFFER_SIZE } from '@modelcontextprotocol/sdk/shared/stdio.js';

import { connect, drawingServerEnv, privateHome, serverEnv, text, transportFor } from './server.mjs';

const root = privateHome('qm-mcp-calls-');

// Every message the server sends and every request the client sends, as they pass.
function watch(transport) {
  const heard = [];
  const sent = [];
  const onmessage = transport.onmessage;
  transport.onmessage = (message, extra) => {
    heard.push({ message, at: performance.now() });
    onmessage?.(message, extra);
  };
  const send = transport.send.bind(transport);
  transport.send = (message, options) => {
    sent.push(message);
    return send(message, options);
  };
  return { heard, sent };
}

// The server's answer to request `id`, however the client took it; refused after `ms`, a bound
// far past any wait the server should make.
function answerTo(heard, id, ms) {
  return new Promise((resolve, reject) => {
    const give_up = setTimeout(() => reject(new Error(`no answer to request ${id}`)), ms);
    const look = () => {
      const found = heard.find((h) => h.message.id === id && h.message.method === undefined);
      if (!found) return setTimeout(look, 20);
      clearTimeout(give_up);
      resolve(found);
    };
    look();
  });
}

// A drawing server whose first export waits at its first frame on a pipe (QM_MCP_EXPORT_HOLD)
// until the test lets it go, with a three-second project and the folder exports go to.
async function heldExportSession(t, title) {
  const home = mkdtempSync(join(root, 'home-'));
  const hold = join(home, 'export-hold');
  execFileSync('mkfifo', [hold]);
  const s = await connect(t, {
    mode: 'all',
    name: 'qm-calls',
    keepLog: true,
    env: drawingServerEnv(home, { QM_MCP_EXPORT_HOLD: hold }),
  });
  const { heard, sent } = watch(s.transport);
  await s.answer('project_new', { title });
  await s.answer('clip_add_shape', {
    shape: 'rectangle',
    start: 0,
    duration: 3_000_000,
    fill: '#00FF00',
    rect: { x: 0, y: 0.5, width: 0.25, height: 0.5 },
  });
  const folder = join(home, 'Videos', 'Quillmont');
  mkdirSync(folder, { recursive: true });
  return { s, heard, sent, hold, folder };
}

// The first export waits at its first frame on a pipe (QM_MCP_EXPORT_HOLD) until the test lets
// it go, so the second export is cancelled while the first surely runs.
test('an export cancelled while another runs stops, tells no more progress and writes nothing', async (t) => {
  const { s, heard, sent, hold, folder } = await heldExportSession(t, 'Two exports');
  const first = join(folder, 'first.webm');
  const second = join(folder, 'second.webm');

  const exporting = s.call('export_video', { format: 'webm', width: 160, path: first });
  const release = await open(hold, 'w');
  try {
    const controller = new AbortController();
    const told = [];
    const cancelled = s.call(
      'export_video',
      { format: 'webm', width: 160, path: second },
      { signal: controller.signal, onprogress: (p) => told.push(p) },
    );
    // A call sent after it is taken once the second export has begun and let go of the calls
    // behind it: it then waits for the first export, cancellable.
    await s.answer('project_validate', {});
    const request = sent.find((m) => m.method === 'tools/call' && m.params.arguments.path === second);
    assert.ok(request, 'the second export was sent');
    const token = request.params._meta?.progressToken;
    assert.notEqual(token, undefined, 'the client asked for progress');
    const cancelledAt = performance.now();
    controller.abort('changed my mind');
    await assert.rejects(cancelled);
    const answered = await answerTo(heard, request.id, 60_000);
    t.diagnostic(
      `the cancelled export answered ${(answered.at - cancelledAt).toFixed(0)} ms after its cancel`,
    );
    assert.equal(answered.message.result?.isError, true, JSON.stringify(answered.message));
    assert.equal(answered.message.result.content[0].text, 'export cancelled');
    const later = heard.filter(
      (h) => h.message.method === 'notifications/progress' && h.message.params.progressToken === token,
    );
    assert.deepEqual(later, [], 'no progress of the cancelled export');
    assert.deepEqual(told, []);
    await release.write('go');
  } finally {
    await release.close();
  }
  const done = await exporting;
  assert.notEqual(done.isError, true, text(done));
  assert.equal(JSON.parse(text(done)).path, first);
  assert.equal(existsSync(second), false);
  assert.deepEqual(
    readdirSync(folder).filter((n) => n !== 'Stickers'),
    ['first.webm'],
  );
});

// The export is cancelled while it waits at its first frame (QM_MCP_EXPORT_HOLD), before it has
// told any progress; once let go it must stop there, tell nothing more and leave no file.
test('an export cancelled while it runs tells no progress after the cancel and writes nothing', async (t) => {
  const { s, heard, sent, hold, folder } = await heldExportSession(t, 'Held export');
  const target = join(folder, 'held.webm');

  const controller = new AbortController();
  const told = [];
  const exporting = s.call(
    'export_video',
    { format: 'webm', width: 160, path: target },
    { signal: controller.signal, onprogress: (p) => told.push(p) },
  );
  const release = await open(hold, 'w');
  let request;
  let mark;
  try {
    request = sent.find((m) => m.method === 'tools/call' && m.params.arguments.path === target);
    assert.ok(request, 'the export was sent');
    mark = heard.length;
    controller.abort('changed my mind');
    await assert.rejects(exporting);
    // The cancel went out before this ping, and the server reads its input in order: it has
    // seen the cancel by the time the ping is answered.
    assert.deepEqual(await s.client.ping(), {});
    await release.write('go');
  } finally {
    await release.close();
  }
  const answered = await answerTo(heard, request.id, 60_000);
  assert.equal(answered.message.result?.isError, true, JSON.stringify(answered.message));
  assert.equal(answered.message.result.content[0].text, 'export cancelled');
  const token = request.params._meta?.progressToken;
  assert.notEqual(token, undefined, 'the client asked for progress');
  const after = heard
    .slice(mark)
    .filter((h) => h.message.method === 'notifications/progress' && h.message.params.progressToken === token);
  assert.deepEqual(after, [], 'no progress after the cancel');
  assert.deepEqual(told, []);
  assert.equal(existsSync(target), false);
  assert.deepEqual(
    readdirSync(folder).filter((n) => n !== 'Stickers'),
    [],
  );
  // The server goes on: the next export runs to its end.
  const next = await s.call('export_video', { format: 'webm', width: 160, path: target });
  assert.notEqual(next.isError, true, text(next));
  assert.equal(existsSync(target), true);
});

test('arguments that are not an object are refused and a response is never answered', async (t) => {
  const transport = transportFor('all', serverEnv(mkdtempSync(join(root, 'home-')))).transport;
  const heard = [];
  transport.onmessage = (message) => heard.push({ message });
  await transport.start();
  t.after(() => transport.close());
  const cases = [
    ['a string', 'project_new'],
    ['a number', 5],
    ['an array', ['title']],
  ];
  let id = 1;
  for (const [what, args] of cases) {
    await transport.send({
      jsonrpc: '2.0',
      id,
      method: 'tools/call',
      params: { name: 'project_new', arguments: args },
    });
    const { message } = await answerTo(heard, id, 60_000);
    assert.equal(message.error?.code, -32602, `${what}: ${JSON.stringify(message)}`);
    assert.equal(message.result, undefined, what);
    ++id;
  }
  // No project was made by any of them.
  await transport.send({
    jsonrpc: '2.0',
    id,
    method: 'tools/call',
    params: { name: 'project_list', arguments: {} },
  });
  const listed = (await answerTo(heard, id, 60_000)).message;
  assert.doesNotMatch(listed.result.content[0].text, /Untitled/);

  // The client's answer to nothing gets no answer; the ping after it is answered first.
  await transport.send({ jsonrpc: '2.0', id: 999, result: {} });
  await transport.send({ jsonrpc: '2.0', id: 1000, method: 'ping' });
  await answerTo(heard, 1000, 60_000);
  assert.deepEqual(
    heard.filter((h) => h.message.id === 999),
    [],
  );
});

// The server's own bound is the SDK's (10 MiB, STDIO_DEFAULT_MAX_BUFFER_SIZE). Here it is
// lowered for the test (QM_MCP_TEST_ANSWER_BYTES), so that 300 clips stand for the 20,000 it
// takes to pass the real one.
test('a whole read past what a client reads is refused with how to read it in parts', async (t) => {
  assert.equal(STDIO_DEFAULT_MAX_BUFFER_SIZE, 10 * 1024 * 1024);
  const home = mkdtempSync(join(root, 'home-'));
  const s = await connect(t, {
    mode: 'all',
    name: 'qm-calls',
    keepLog: true,
    env: serverEnv(home, { QM_MCP_TEST_ANSWER_BYTES: String(64 * 1024) }),
  });
  await s.answer('project_new', { title: 'Many clips' });
  const ids = [];
  for (let first = 0; first < 300; first += 100) {
    const calls = [];
    for (let i = first; i < first + 100; ++i)
      calls.push({
        command: 'clip_add_text',
        args: { text: `Clip ${i}`, start: i * 500_000, duration: 500_000 },
      });
    ids.push(...(await s.answer('batch', { calls })).added_clip_ids);
  }
  assert.equal(ids.length, 300);

  const whole = await s.call('project_get', { full: true });
  assert.equal(whole.isError, true, text(whole).slice(0, 200));
  assert.match(
    text(whole),
    /^This read of the project comes to at least \d+\.\d MiB, more than the 0\.1 MiB a client reads in one message\. Read it in parts: `clip_ids`, `tracks` or `start_us`\/`end_us`/,
  );
  // The session goes on, and each way of reading in parts answers.
  assert.deepEqual(await s.client.ping(), {});
  const one = await s.answer('project_get', { clip_ids: [ids[7]], full: true });
  assert.match(JSON.stringify(one), /Clip 7/);
  const span = await s.answer('project_get', { start_us: 0, end_us: 10 * 500_000 });
  assert.match(JSON.stringify(span), /Clip 9\b/);
  assert.doesNotMatch(JSON.stringify(span), /Clip 299/);
  const brief = await s.call('project_get', { brief: true });
  assert.notEqual(brief.isError, true, text(brief).slice(0, 200));
  assert.match(text(brief), /Clip 299/);
  // The tool says so where agents read it (the list itself is past the lowered bound, so it is
  // read from a session at the real one).
  const plain = await connect(t, { mode: 'all', name: 'qm-calls', env: serverEnv(home) });
  const { tools } = await plain.client.listTools();
  const listing = tools.find((tool) => tool.name === 'project_get');
  assert.match(listing.description, /An answer stays under 10 MiB/);
});

// The tool server's own road of the path check: a cursor's picture is a file wherever it is
// named, placed under the project when relative, and the machine's own input is never one.
test("a cursor's picture outside the shared folders is refused with the check's own text", async (t) => {
  const home = mkdtempSync(join(root, 'home-'));
  const outside = join(home, 'outside');
  mkdirSync(outside);
  writeFileSync(join(outside, 'secret.png'), 'x');
  const s = await connect(t, { mode: 'all', name: 'qm-calls', keepLog: true, env: serverEnv(home) });
  const made = await s.answer('project_new', { title: 'Cursor' });
  const given = relative(made.path, join(outside, 'secret.png'));
  const custom = (path) => s.call('project_set_presentation', { cursor: { look: 'custom', custom: path } });
  const refused = await custom(given);
  assert.equal(refused.isError, true, text(refused));
  assert.ok(
    text(refused).startsWith(
      `${join(realpathSync(outside), 'secret.png')} isn't in a folder the person lets agents use.`,
    ),
    text(refused),
  );
  assert.match(text(refused), new RegExp(`ask the person to add ${realpathSync(outside)} `));
  for (const input of ['/dev/stdin', `${'../'.repeat(30)}dev/stdin`]) {
    const answer = await custom(input);
    assert.equal(answer.isError, true, text(answer));
    // Named where it leads once placed: ".." climbs no higher than the root.
    assert.ok(text(answer).startsWith(`Agents can't use /dev/stdin`), text(answer));
    assert.match(text(answer), /system folders can't be shared with agents/);
  }
  const read = await s.answer('project_get', { fields: ['settings'] });
  assert.doesNotMatch(JSON.stringify(read), /secret\.png|stdin/);
});
