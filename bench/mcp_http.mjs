// MCP over HTTP on loopback: requests per second and p50/p99 latency of
// tools/call get_settings and tools/list with 1 and 8 concurrent clients, for
// Mewrix's server (through the test harness, the same code the program runs)
// and for the official SDK's Streamable HTTP server serving an equivalent
// get_settings tool in this same process run.
//
// Run by hand after scripts/build:  node bench/mcp_http.mjs [seconds per case]
import http from 'node:http';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import fs from 'node:fs';
import path from 'node:path';

import { Server } from '@modelcontextprotocol/sdk/server/index.js';
import { CallToolRequestSchema, ListToolsRequestSchema } from '@modelcontextprotocol/sdk/types.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';


const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
process.env.MEWRIX_HARNESS ??= path.join(root, 'build/mewrix_harness');
const { startHarness, tempConfig, writeSettings } = await import('../tests/protocol/support.mjs');
const SECONDS = Number(process.argv[2] ?? 3);

const config = tempConfig();
writeSettings(config, {});
const settingsFile = path.join(config, 'mewrix-cat-pet', 'settings.json');

// The peer: a stateless SDK server with the same ten tool descriptors (taken
// from our server once) whose get_settings reads settings.json like ours does.
function startPeer(catalogue) {
  const server = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const body = JSON.parse(Buffer.concat(chunks).toString());
    const mcp = new Server({ name: 'peer', version: '1.0.0' }, { capabilities: { tools: {} } });
    mcp.setRequestHandler(ListToolsRequestSchema, async () => ({ tools: catalogue }));
    mcp.setRequestHandler(CallToolRequestSchema, async () => ({
      content: [{ type: 'text', text: JSON.stringify(JSON.parse(fs.readFileSync(settingsFile, 'utf8')), null, 2) }],
      isError: false,
    }));
    const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
    res.on('close', () => { transport.close(); mcp.close(); });
    await mcp.connect(transport);
    await transport.handleRequest(req, res, body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port })));
}

const BODIES = {
  'tools/call get_settings': JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'get_settings', arguments: {} } }),
  'tools/list': JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/list' }),
};

function once(port, body) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const req = http.request({
      host: '127.0.0.1', port, path: '/mcp', method: 'POST', agent: false,
      headers: {
        'Content-Type': 'application/json', Accept: 'application/json, text/event-stream',
        'Content-Length': Buffer.byteLength(body), 'mcp-protocol-version': '2025-06-18',
      },
    }, (res) => {
      let n = 0;
      res.on('data', (d) => { n += d.length; });
      res.on('end', () => {
        if (res.statusCode !== 200 || n === 0) reject(new Error(`status ${res.statusCode}`));
        else resolve(Number(process.hrtime.bigint() - t0) / 1e6);
      });
    });
    req.on('error', reject);
    req.end(body);
  });
}

// Each client is a worker thread of its own, so the load generator is not one
// event loop shared by every client.
function load(port, body, clients) {
  const t0 = Date.now();
  return Promise.all(Array.from({ length: clients }, () => new Promise((resolve, reject) => {
    const w = new Worker(new URL(import.meta.url), { workerData: { port, body, seconds: SECONDS } });
    w.on('message', resolve);
    w.on('error', reject);
  }))).then((parts) => {
    const secs = (Date.now() - t0) / 1000;
    const lat = parts.flat().sort((a, b) => a - b);
    const pct = (p) => lat[Math.min(lat.length - 1, Math.floor(lat.length * p))];
    return { rps: lat.length / secs, p50: pct(0.5), p99: pct(0.99) };
  });
}

if (!isMainThread) {
  const lat = [];
  const end = Date.now() + workerData.seconds * 1000;
  while (Date.now() < end) lat.push(await once(workerData.port, workerData.body));
  parentPort.postMessage(lat);
  process.exit(0);
}

const harness = await startHarness(config);
const listed = await new Promise((resolve, reject) => {
  const req = http.request({ host: '127.0.0.1', port: harness.port, path: '/mcp', method: 'POST', headers: { 'Content-Type': 'application/json' } }, (res) => {
    let t = '';
    res.on('data', (d) => { t += d; });
    res.on('end', () => resolve(JSON.parse(t).result.tools));
  });
  req.on('error', reject);
  req.end(BODIES['tools/list']);
});
const peer = await startPeer(listed);
const rows = [];
for (const [name, body] of Object.entries(BODIES)) {
  for (const clients of [1, 8]) {
    // Warm both up, then measure one after the other.
    await load(harness.port, body, clients);
    await load(peer.port, body, clients);
    const ours = await load(harness.port, body, clients);
    const theirs = await load(peer.port, body, clients);
    rows.push({ name, clients, ours, theirs });
  }
}
await harness.stop();
peer.server.close();

const f = (x) => x.toFixed(2);
console.log(`case | clients | mewrix req/s | p50 ms | p99 ms | SDK peer req/s | p50 ms | p99 ms | ratio`);
for (const r of rows) {
  console.log(`${r.name} | ${r.clients} | ${r.ours.rps.toFixed(0)} | ${f(r.ours.p50)} | ${f(r.ours.p99)} | ` +
    `${r.theirs.rps.toFixed(0)} | ${f(r.theirs.p50)} | ${f(r.theirs.p99)} | ${(r.ours.rps / r.theirs.rps).toFixed(1)}x`);
}
