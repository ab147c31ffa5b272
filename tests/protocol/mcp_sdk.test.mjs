// The official MCP TypeScript SDK client against both transports.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import { BIN, startHarness, tempConfig } from './support.mjs';

const TOOL_NAMES = ['list_cats', 'get_cat_schema', 'upsert_cat', 'patch_cat', 'switch_cat', 'delete_cat',
  'get_settings', 'update_settings', 'set_agent_status', 'trigger_action'];

const text = (r) => r.content[0].text;
const value = (r) => JSON.parse(text(r));

// Every tool with valid and invalid arguments; the same expectations on both transports.
async function exercise(client) {
  assert.equal(client.getServerVersion().name, 'mewrix');
  assert.match(client.getInstructions(), /get_cat_schema/);
  await client.ping();

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), TOOL_NAMES);

  const call = (name, args) => client.callTool({ name, arguments: args });
  const ok = async (name, args) => {
    const r = await call(name, args);
    assert.equal(r.isError, false, `${name}: ${text(r)}`);
    return value(r);
  };
  const fails = async (name, args, message) => {
    const r = await call(name, args);
    assert.equal(r.isError, true);
    if (message instanceof RegExp) assert.match(text(r), message);
    else assert.equal(text(r), message);
  };

  assert.equal((await ok('list_cats', {})).count, 7);
  assert.ok((await ok('get_cat_schema', {})));
  const saved = await ok('upsert_cat', { cat: { id: 'sdk-cat', name: 'SDK', furColor: '#112233' } });
  assert.equal(saved.cat.id, 'sdk-cat');
  assert.equal(saved.activated, true);
  await fails('upsert_cat', {}, "Missing required 'cat' object argument.");
  await fails('upsert_cat', { cat: { id: 'x' } }, /^Failed to save custom cat: Invalid cat skin JSON: /);
  assert.equal((await ok('patch_cat', { id: 'sdk-cat', patch: { eyeScale: 1.2 }, activate: false })).activated, false);
  await fails('patch_cat', { id: 'sdk-cat' }, "Missing required 'patch' object argument.");
  assert.equal((await ok('switch_cat', { id: 'Ragdoll' })).activeCatId, 'ragdoll');
  await fails('switch_cat', { id: 'no-such' }, /^Cat 'no-such' not found\. Available IDs: \["black", /);
  assert.equal((await ok('delete_cat', { id: 'sdk-cat' })).status, 'deleted');
  await fails('delete_cat', { id: 'black' }, "No custom cat entry found for 'black'.");
  assert.equal((await ok('get_settings', {})).catBreed, 'ragdoll');
  const updated = await ok('update_settings', { scale: 0.5, fpsCap: 45, opacity: 50 });
  assert.deepEqual([updated.scale, updated.fpsCap, updated.opacity], [0.5, 0, 0.5]);
  await fails('update_settings', { catBreed: 'ghost' }, "Unknown catBreed 'ghost'.");
  const status = await ok('set_agent_status', { status: 'working', text: 'Testing' });
  assert.equal(status.event.source, 'MCP');
  assert.equal(status.event.autoType, true);
  await fails('set_agent_status', { status: 'dancing' },
    "Invalid 'status'. Expected one of: working, thinking, waiting, done, error, idle.");
  assert.equal((await ok('trigger_action', { action: 'happy', source: 'Claude' })).event.source, 'Claude');
  await fails('trigger_action', { action: 'dance' },
    "Invalid 'action'. Expected one of: happy, pet, angry, curious, sleep, wake, tail_pat.");
  await fails('no_such_tool', {}, 'Unknown tool: no_such_tool');
}

describe('stdio transport', () => {
  test('initialize, list, call every tool, ping', async () => {
    // The stdio server posts the companion events it is given to the running
    // pet at the settings' port: the default one would reach whatever pet runs
    // on this machine (a person's own). Nothing listens on port 9.
    const config = tempConfig({ mcpPort: 9 });
    const transport = new StdioClientTransport({ command: BIN, args: ['--mcp'], env: { ...process.env, XDG_CONFIG_HOME: config }, stderr: 'inherit' });
    const client = new Client({ name: 'proto-test', version: '1.0.0' });
    await client.connect(transport);
    try {
      await exercise(client);
    } finally {
      await client.close();
    }
  });
});

describe('Streamable HTTP transport', () => {
  let harness;
  before(async () => { harness = await startHarness(tempConfig()); });
  after(async () => { await harness.stop(); });

  test('initialize, list, call every tool, ping', async () => {
    const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${harness.port}/mcp`));
    const client = new Client({ name: 'proto-test', version: '1.0.0' });
    await client.connect(transport);
    try {
      await exercise(client);
    } finally {
      await client.close();
    }
    // The running copy was told about every change and emitted the companion events.
    assert.ok(harness.lines.includes('settings-changed'));
    const events = harness.events('mewrix-agent-event').map((e) => JSON.parse(e));
    assert.deepEqual(events.map((e) => e.status ?? e.action), ['working', 'happy']);
  });
});
