// The two loopback servers under attack by a local program: peers that send a
// request a byte at a time and never finish, a full house of event streams, and
// small batches that ask for huge replies. Throughout, a fresh client must be
// served within a second, and the server's memory stays near what it was idle.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { exchange, freePort, parseAnswer, request, startHarness, tempConfig } from './support.mjs';

const HOSTILE = 64;
const SERVED_WITHIN_MS = 1000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resident and peak memory of a process, in bytes.
function memory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'))[1]) * 1024;
  return { rss: kb('VmRSS'), peak: kb('VmHWM') };
}

// Keeps `count` connections open that each send `opening` and then one more
// byte of `drip` now and then, never finishing the request. A connection the
// server closes is opened again at once, as a persistent attacker would.
function slowPeers(port, count, opening, drip) {
  const socks = new Set();
  let on = true;
  const open = () => {
    if (!on) return;
    const sock = net.connect(port, '127.0.0.1', () => sock.write(opening));
    socks.add(sock);
    sock.on('error', () => {});
    sock.on('close', () => { socks.delete(sock); setTimeout(open, 20); });
    let i = 0;
    const timer = setInterval(() => { if (!sock.destroyed) sock.write(drip[i++ % drip.length]); }, 400);
    sock.on('close', () => clearInterval(timer));
  };
  for (let i = 0; i < count; i++) open();
  return { socks, stop: () => { on = false; for (const s of socks) s.destroy(); } };
}

// Opens a stream and resolves once its head arrived; the socket stays open.
function openStream(port) {
  return new Promise((resolve) => {
    const sock = net.connect(port, '127.0.0.1', () => sock.write(request(port, 'GET', '/obs/events', { body: null })));
    let text = '';
    sock.on('error', () => {});
    sock.on('data', (d) => {
      text += d;
      if (text.includes('\r\n\r\n')) resolve({ sock, status: text.split('\r\n')[0] });
    });
    sock.on('close', () => resolve({ sock, status: text.split('\r\n')[0] || 'closed' }));
  });
}

// A fresh client asks `target` again and again for `rounds` rounds; every answer
// must be a 200 that arrives within the service bound.
async function freshClientsServed(port, target, rounds = 8) {
  for (let i = 0; i < rounds; i++) {
    const text = await exchange(port, request(port, 'GET', target, { body: null }), { timeout: SERVED_WITHIN_MS })
      .catch(() => `no answer within ${SERVED_WITHIN_MS} ms`);
    assert.match(text, /^HTTP\/1\.1 200 OK/, `round ${i}: ${text.slice(0, 80)}`);
    await sleep(150);
  }
}

async function waitUntil(what, fn, ms = 5000) {
  const end = Date.now() + ms;
  while (!(await fn())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

describe('loopback servers under attack', () => {
  let h;
  let port;
  let obsPort;
  before(async () => {
    h = await startHarness(tempConfig());
    port = h.port;
    obsPort = await freePort();
    await h.send(`obs-sync 1 ${obsPort}`);
  });
  after(async () => { await h.stop(); });

  const clients = async () => {
    await h.send('clients');
    return Number(h.lines.filter((l) => l.startsWith('clients ')).at(-1).split(' ')[1]);
  };

  // Each server with a request that a slow peer never finishes.
  const slowCases = [
    { name: 'MCP: slow request bodies', port: () => port, target: '/health', drip: [' '],
      opening: (p) => `POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:${p}\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n[` },
    { name: 'OBS: slow request heads', port: () => obsPort, target: '/obs/state', drip: ['X', '-', 'a', ':', 'b', '\r\n'],
      opening: (p) => `GET /obs/state HTTP/1.1\r\nHost: 127.0.0.1:${p}\r\n` },
  ];
  for (const c of slowCases) {
    test(`${c.name} on every connection do not lock out a fresh client`, async () => {
      const attack = slowPeers(c.port(), HOSTILE, c.opening(c.port()), c.drip);
      try {
        await waitUntil('the hostile connections', () => attack.socks.size >= HOSTILE);
        await sleep(300);
        await freshClientsServed(c.port(), c.target);
      } finally {
        attack.stop();
      }
    });
  }

  test('OBS: a full house of event streams leaves the page and the state served; a closed stream is noticed at once', async () => {
    const idle = memory(h.proc.pid);
    const streams = await Promise.all(Array.from({ length: HOSTILE }, () => openStream(obsPort)));
    try {
      const open = streams.filter((s) => s.status === 'HTTP/1.1 200 OK');
      assert.ok(open.length > 0, 'some streams are served');
      assert.ok(open.length < HOSTILE, 'streams have a bounded share of the connections');
      // The rest are refused: with 503 once the streams' share is taken, or closed
      // when the server was full and gave up the connection before reading it.
      for (const s of streams.filter((x) => x.status !== 'HTTP/1.1 200 OK')) assert.match(s.status, /^HTTP\/1\.1 503 |^closed$/);
      assert.equal(await clients(), open.length);
      await freshClientsServed(obsPort, '/obs/state', 4);
      await freshClientsServed(obsPort, '/obs', 4);
      // Frames for every stream do not pile up in the server.
      await h.send('fill 300 2000');
      assert.ok(memory(h.proc.pid).rss - idle.rss < 48 << 20, 'memory near idle');
    } finally {
      for (const s of streams) s.sock.destroy();
    }
    // The server notices the closed streams by itself, long before a keep-alive
    // write would find them gone, and their slots are free again.
    await waitUntil('the closed streams to be noticed', async () => (await clients()) === 0, 3000);
    const again = await Promise.all(Array.from({ length: 4 }, () => openStream(obsPort)));
    assert.deepEqual(again.map((s) => s.status), Array(4).fill('HTTP/1.1 200 OK'));
    for (const s of again) s.sock.destroy();
    await waitUntil('the last streams to be noticed', async () => (await clients()) === 0, 3000);
  });

  test('MCP: batches are bounded in length and in the size of their reply', async () => {
    const post = (body) => exchange(port, request(port, 'POST', '/mcp', { body, headers: ['Content-Type: application/json'] }));
    const idle = memory(h.proc.pid);
    // 10,000 calls for the tool list in 300 KB: refused whole, with one error.
    const many = JSON.stringify(Array.from({ length: 10000 }, (_, i) => ({ jsonrpc: '2.0', id: i, method: 'tools/list' })));
    const attackers = Array.from({ length: 8 }, () => post(many));
    await freshClientsServed(port, '/health', 3);
    for (const a of await Promise.all(attackers)) {
      const answer = parseAnswer(a);
      assert.equal(answer.status, 'HTTP/1.1 200 OK');
      const reply = JSON.parse(answer.body);
      assert.equal(reply.error.code, -32600);
      assert.equal(reply.id, null);
      assert.match(reply.error.message, /^Invalid Request: a batch holds at most \d+ messages$/);
    }
    assert.ok(memory(h.proc.pid).peak - idle.peak < 64 << 20, 'peak memory near idle');

    // A batch within the bound is answered in full.
    const some = JSON.stringify(Array.from({ length: 8 }, (_, i) => ({ jsonrpc: '2.0', id: i, method: 'tools/list' })));
    const replies = JSON.parse(parseAnswer(await post(some)).body);
    assert.deepEqual(replies.map((r) => r.result.tools.length), Array(8).fill(10));

    // Replies past the size bound are not made: those requests get an error.
    const big = 'x'.repeat(400 * 1024);
    const heavy = JSON.stringify([0, 1, 2, 3].map((i) => ({ jsonrpc: '2.0', id: `${i}${big}`, method: 'ping' })));
    const bounded = JSON.parse(parseAnswer(await post(heavy)).body);
    assert.deepEqual(bounded.map((r) => r.result ? 'result' : r.error.code), ['result', 'result', 'result', -32000]);
    assert.equal(bounded[3].id, `3${big}`);
  });
});
