// What every SDK test needs to talk to quillmont-mcp: a private home that is removed at exit,
// the server's environment inside it (offline, its own library, runtime, data, config and cache
// folders, so a test never reaches a running desktop program or the person's projects), and the
// official SDK client connected over stdio with small helpers for tool calls.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';

export const binary = process.env.QM_MCP_BINARY;
assert.ok(binary, 'QM_MCP_BINARY names the quillmont-mcp to test');

// A fresh folder under the system's temporary folder, removed when the test process ends.
export function privateHome(prefix) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  process.on('exit', () => rmSync(home, { recursive: true, force: true }));
  return home;
}

// An authority of the test's own (openssl) and a certificate it signed for 127.0.0.1, made in
// `home`: the server trusts the authority through QM_TLS_CA_FILE.
export function testAuthority(home) {
  const run = (args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const f = (name) => join(home, name);
  run([
    'req',
    '-x509',
    '-newkey',
    'rsa:2048',
    '-nodes',
    '-keyout',
    f('ca.key'),
    '-out',
    f('ca.pem'),
    '-days',
    '2',
    '-subj',
    '/CN=qm test authority',
  ]);
  run([
    'req',
    '-newkey',
    'rsa:2048',
    '-nodes',
    '-keyout',
    f('site.key'),
    '-out',
    f('site.csr'),
    '-subj',
    '/CN=127.0.0.1',
  ]);
  writeFileSync(f('site.ext'), 'subjectAltName=IP:127.0.0.1\n');
  run([
    'x509',
    '-req',
    '-in',
    f('site.csr'),
    '-CA',
    f('ca.pem'),
    '-CAkey',
    f('ca.key'),
    '-CAcreateserial',
    '-out',
    f('site.pem'),
    '-days',
    '2',
    '-extfile',
    f('site.ext'),
  ]);
  return { ca: f('ca.pem'), key: readFileSync(f('site.key')), cert: readFileSync(f('site.pem')) };
}

// The server's environment in `home`; `extra` adds or replaces variables.
export function serverEnv(home, extra = {}) {
  return {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: home,
    XDG_RUNTIME_DIR: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    QM_MCP_LIBRARY: join(home, 'library'),
    QM_MCP_OFFLINE: '1',
    // The test run's shared folder of compiled shaders, the GPU driver's own cache beside ours
    // (under the private home it would start empty for every server).
    ...(process.env.QM_GPU_CACHE_DIR
      ? {
          QM_GPU_CACHE_DIR: process.env.QM_GPU_CACHE_DIR,
          MESA_SHADER_CACHE_DIR:
            process.env.MESA_SHADER_CACHE_DIR ?? join(process.env.QM_GPU_CACHE_DIR, 'mesa'),
        }
      : {}),
    ...extra,
  };
}

// serverEnv for a server that draws, on the software GPU, with a sanitized build's runtime
// options less its leak check: the program unloads the GPU driver at exit, so the driver's
// one-time allocations can't be named for the suppression list (the unit tests keep the driver
// loaded and check the same code for leaks).
export function drawingServerEnv(home, extra = {}) {
  return serverEnv(home, {
    VK_ICD_FILENAMES: process.env.VK_ICD_FILENAMES ?? '/usr/share/vulkan/icd.d/lvp_icd.x86_64.json',
    ...(process.env.ASAN_OPTIONS !== undefined
      ? { ASAN_OPTIONS: `${process.env.ASAN_OPTIONS}:detect_leaks=0` }
      : {}),
    ...(process.env.UBSAN_OPTIONS !== undefined ? { UBSAN_OPTIONS: process.env.UBSAN_OPTIONS } : {}),
    ...extra,
  });
}

// The stdio transport that starts the server in `mode` (none: no --tools argument). Its
// diagnostics are read so that a full pipe never stalls it: echoed at once, or with
// `keepLog` gathered into `log` for the test to show when it fails.
export function transportFor(mode, env, { keepLog = false } = {}) {
  const transport = new StdioClientTransport({
    command: binary,
    args: mode === undefined ? [] : ['--tools', mode],
    env,
    stderr: 'pipe',
  });
  const log = [];
  transport.stderr?.on('data', (chunk) => {
    if (keepLog) log.push(String(chunk));
    else process.stderr.write(chunk);
  });
  return { transport, log };
}

export const text = (result) => result.content[0].text;

// The SDK client connected to a new server, closed when the test `t` ends.
//   mode, env:   as for transportFor (env defaults to serverEnv(home))
//   name:        the client's name in the handshake
//   timeout:     each tool call's time limit in ms (the SDK's default when absent)
//   keepLog:     the server's diagnostics are shown only when the test fails
//   beforeConnect(transport): a look at the transport before the handshake
// `call` checks each result against the SDK's schema; `answer` also asks that the call
// succeeded and reads its first text as JSON.
export async function connect(
  t,
  { mode, env, home, name = 'qm-sdk-test', timeout, keepLog = false, beforeConnect } = {},
) {
  const { transport, log } = transportFor(mode, env ?? serverEnv(home), { keepLog });
  beforeConnect?.(transport);
  const client = new Client({ name, version: '1.0.0' });
  await client.connect(transport);
  t.after(async () => {
    await client.close();
    if (keepLog && t.passed === false) process.stderr.write(log.join(''));
  });
  const call = async (tool, args = {}, options) => {
    const result = await client.callTool(
      { name: tool, arguments: args },
      undefined,
      timeout === undefined ? options : { timeout, ...options },
    );
    CallToolResultSchema.parse(result);
    return result;
  };
  const answer = async (tool, args = {}, options) => {
    const result = await call(tool, args, options);
    assert.notEqual(result.isError, true, `${tool}: ${text(result)}`);
    return JSON.parse(text(result));
  };
  return { client, transport, call, answer, log };
}
