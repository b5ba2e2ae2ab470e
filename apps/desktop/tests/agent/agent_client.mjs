// An agent for the window tests: quillmont-mcp started by the official MCP SDK's client in the
// program's home, so its link finds the running window.
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";

const sdkDir = process.env.QM_MCP_SDK_DIR;
assert.ok(sdkDir, "QM_MCP_SDK_DIR names the folder the MCP SDK is installed in");
assert.ok(process.env.QM_MCP_BINARY, "QM_MCP_BINARY names quillmont-mcp");
const sdk = (file) =>
  import(pathToFileURL(path.join(sdkDir, "node_modules/@modelcontextprotocol/sdk/dist/esm", file)).href);
const { Client } = await sdk("client/index.js");
const { StdioClientTransport } = await sdk("client/stdio.js");

// The connected client, with `call` (a tool that must succeed, its text answer parsed) and
// `refusal` (a tool that must fail, its text).
export async function connectAgent(app, name) {
  const transport = new StdioClientTransport({
    command: process.env.QM_MCP_BINARY,
    env: {
      ...app.home.env,
      PATH: process.env.PATH ?? "/usr/bin:/bin",
      ...(process.env.QM_GPU_CACHE_DIR ? { QM_GPU_CACHE_DIR: process.env.QM_GPU_CACHE_DIR } : {}),
    },
    stderr: "inherit",
  });
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(transport);
  const raw = (tool, args) =>
    client.callTool({ name: tool, arguments: args }, undefined, { timeout: 240000 });
  return {
    client,
    async call(tool, args = {}) {
      const r = await raw(tool, args);
      assert.notEqual(r.isError, true, `${tool}: ${r.content?.[0]?.text}`);
      const text = r.content[0].text;
      try {
        return JSON.parse(text);
      } catch {
        return text;
      }
    },
    async refusal(tool, args = {}) {
      const r = await raw(tool, args);
      assert.equal(r.isError, true, `${tool} was expected to fail: ${r.content?.[0]?.text}`);
      return r.content[0].text;
    },
  };
}
