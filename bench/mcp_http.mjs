// MCP over HTTP on loopback: requests per second and p50/p99 latency of
// tools/call get_settings and tools/list with 1 and 8 concurrent clients, for
// Mewrix's server (through the test harness: the same code the program runs)
// and, in the same run, for the official SDK's Streamable HTTP server (Node,
// stateless, JSON answers) serving the same ten tool descriptors and an
// equivalent get_settings that reads settings.json.
//
// Run by hand after scripts/build:  node bench/mcp_http.mjs [seconds per case]
// The load generator is bench/mcp_load.cpp (native threads, one fresh
// connection per request), built on first use into the temporary folder.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import readline from 'node:readline';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');

// Peer mode: node bench/mcp_http.mjs --peer <settings file> <catalogue file>
if (process.argv[2] === '--peer') {
  const { Server } = await import('@modelcontextprotocol/sdk/server/index.js');
  const { StreamableHTTPServerTransport } = await import('@modelcontextprotocol/sdk/server/streamableHttp.js');
  const { CallToolRequestSchema, ListToolsRequestSchema } = await import('@modelcontextprotocol/sdk/types.js');
  const [settingsFile, catalogueFile] = process.argv.slice(3);
  const catalogue = JSON.parse(fs.readFileSync(catalogueFile, 'utf8'));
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
  server.listen(0, '127.0.0.1', () => console.log(`ready ${server.address().port}`));
} else {
  process.env.MEWRIX_HARNESS ??= path.join(root, 'build/mewrix_harness');
  const { startHarness, tempConfig, writeSettings } = await import('../tests/protocol/support.mjs');
  const SECONDS = Number(process.argv[2] ?? 3);
  const { helperFolder } = await import('./support.mjs');
  const tools = helperFolder();
  process.on('exit', tools.remove);
  const loader = tools.build('mcp_load', ['-lpthread']);
  const load = (port, body, clients) => {
    const [rps, p50, p99, errors] = execFileSync(loader, [String(port), String(clients), String(SECONDS), body])
      .toString().trim().split(' ').map(Number);
    if (errors > 0) console.error(`${errors} failed requests on port ${port}`);
    return { rps, p50, p99 };
  };

  const config = tempConfig();
  writeSettings(config, {});
  const BODIES = {
    'tools/call get_settings': JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'get_settings', arguments: {} } }),
    'tools/list': JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/list' }),
  };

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
  const catalogueFile = path.join(config, 'catalogue.json');
  fs.writeFileSync(catalogueFile, JSON.stringify(listed));
  const peer = spawn(process.execPath, [new URL(import.meta.url).pathname, '--peer', path.join(config, 'mewrix-cat-pet', 'settings.json'), catalogueFile], { stdio: ['ignore', 'pipe', 'inherit'] });
  const peerPort = await new Promise((resolve) => {
    readline.createInterface({ input: peer.stdout }).on('line', (l) => { if (l.startsWith('ready ')) resolve(Number(l.split(' ')[1])); });
  });

  const rows = [];
  for (const [name, body] of Object.entries(BODIES)) {
    for (const clients of [1, 8]) {
      load(harness.port, body, clients);  // warm-up
      load(peerPort, body, clients);
      rows.push({ name, clients, ours: load(harness.port, body, clients), theirs: load(peerPort, body, clients) });
    }
  }
  peer.kill();
  await harness.stop();

  const f = (x) => x.toFixed(2);
  console.log('case | clients | mewrix req/s | p50 ms | p99 ms | SDK peer req/s | p50 ms | p99 ms | ratio');
  for (const r of rows) {
    console.log(`${r.name} | ${r.clients} | ${r.ours.rps.toFixed(0)} | ${f(r.ours.p50)} | ${f(r.ours.p99)} | ` +
      `${r.theirs.rps.toFixed(0)} | ${f(r.theirs.p50)} | ${f(r.theirs.p99)} | ${(r.ours.rps / r.theirs.rps).toFixed(1)}x`);
  }
}
