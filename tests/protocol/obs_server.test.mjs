// The OBS server: routes byte for byte, the loopback guard, and the event
// stream as a real EventSource client sees it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { EventSource } from 'eventsource';

import { exchange, freePort, parseAnswer, request, startHarness, tempConfig } from './support.mjs';

function answer(status, type, cache, body) {
  return `HTTP/1.1 ${status}\r\nContent-Type: ${type}\r\nContent-Length: ${Buffer.byteLength(body)}\r\n` +
    `Cache-Control: ${cache}\r\nConnection: close\r\n\r\n${body}`;
}

// Collects named events of one EventSource in arrival order.
function openStream(port) {
  const es = new EventSource(`http://127.0.0.1:${port}/obs/events`);
  const got = [];
  const waiters = [];
  for (const name of ['state', 'settings', 'cats', 'privacy', 'gameActive', 'input', 'agentEvent']) {
    es.addEventListener(name, (e) => {
      got.push({ name, data: e.data });
      for (const w of [...waiters]) if (got.length >= w.n) { waiters.splice(waiters.indexOf(w), 1); w.resolve(); }
    });
  }
  let errored;
  const errorSeen = new Promise((r) => { errored = r; });
  es.onerror = () => errored();
  const waitCount = (n) => (got.length >= n ? Promise.resolve() : new Promise((resolve) => waiters.push({ n, resolve })));
  return { es, got, waitCount, errorSeen };
}

describe('OBS server', () => {
  let h;
  let port;
  before(async () => {
    h = await startHarness(tempConfig());
    port = await freePort();
    await h.send(`obs-sync 1 ${port}`);
  });
  after(async () => { await h.stop(); });

  test('exact answers of the routes', async () => {
    const state = parseAnswer(await exchange(port, request(port, 'GET', '/obs/state?x=1', { body: null })));
    assert.equal(state.status, 'HTTP/1.1 200 OK');
    assert.deepEqual(state.headers, ['Content-Type: application/json; charset=utf-8', `Content-Length: ${Buffer.byteLength(state.body)}`,
      'Cache-Control: no-store', 'Connection: close']);
    assert.deepEqual(Object.keys(JSON.parse(state.body)), ['cats', 'gameActive', 'privacy', 'settings']);

    assert.equal(await exchange(port, request(port, 'HEAD', '/obs/state', { body: null })),
      answer('200 OK', 'application/json; charset=utf-8', 'no-store', '').replace('Content-Length: 0', 'Content-Length: 0'));
    assert.equal(await exchange(port, request(port, 'OPTIONS', '/whatever', { body: null })),
      'HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n');
    const notAllowed = answer('405 Method Not Allowed', 'text/plain; charset=utf-8', 'no-store', 'Method Not Allowed');
    assert.equal(await exchange(port, request(port, 'POST', '/obs/state', { body: '' })), notAllowed);
    assert.equal(await exchange(port, request(port, 'get', '/obs/state', { body: null })), notAllowed);
    const invalid = answer('400 Bad Request', 'text/plain; charset=utf-8', 'no-store', 'Invalid path');
    for (const target of ['/obs/../x', '/a\\b', '/assets/%2e%2e/..'])
      assert.equal(await exchange(port, request(port, 'GET', target, { body: null })), invalid, target);

    for (const target of ['/obs', '/', '/obs/', '/obs?layout=108', '/no-such-page']) {
      const a = parseAnswer(await exchange(port, request(port, 'GET', target, { body: null })));
      assert.equal(a.status, 'HTTP/1.1 200 OK', target);
      assert.ok(a.headers.includes('Cache-Control: no-store'), target);
      assert.match(a.headers[0], /^Content-Type: text\/html/, target);
      assert.match(a.body, /<html/i, target);
    }
    const script = parseAnswer(await exchange(port, request(port, 'GET', '/assets/catEngine.js', { body: null })));
    assert.ok(script.headers.includes('Cache-Control: public, max-age=3600'));
    assert.match(script.headers[0], /javascript/);
    const all = await exchange(port, request(port, 'GET', '/obs/state', { body: null }));
    assert.doesNotMatch(all, /Access-Control-Allow/i);
  });

  test('loopback guard', async () => {
    const forbidden = answer('403 Forbidden', 'text/plain; charset=utf-8', 'no-store', 'Forbidden');
    assert.equal(await exchange(port, request(port, 'GET', '/obs/events', { body: null, host: `attacker.example:${port}` })), forbidden);
    assert.equal(await exchange(port, request(port, 'GET', '/obs/state', { body: null, headers: ['Origin: http://attacker.example'] })), forbidden);
    const ok = await exchange(port, request(port, 'GET', '/obs/state', { body: null, headers: [`Origin: http://127.0.0.1:${port}`] }));
    assert.match(ok, /^HTTP\/1\.1 200 OK/);
  });

  test('a head that ends where the client half-closes is answered', async () => {
    const page = await exchange(port, request(port, 'GET', '/obs', { body: null }));
    assert.match(page, /^HTTP\/1\.1 200 OK/);
    for (const head of [`GET /obs HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`, `GET /obs HTTP/1.1\r\nHost: 127.0.0.1:${port}`]) {
      assert.equal(await exchange(port, head, { endInput: true }), page, JSON.stringify(head));
    }
  });

  test('a request with more than 64 header lines is answered after the 64th; over-long lines get 431 and 414', async () => {
    const req = `GET /obs/state HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` + 'X-A: b\r\n'.repeat(99) + '\r\n';
    assert.match(await exchange(port, req), /^HTTP\/1\.1 200 OK/);
    const long = `GET /obs/state HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Long: ${'a'.repeat(9000)}\r\n\r\n`;
    assert.equal(await exchange(port, long),
      answer('431 Request Header Fields Too Large', 'text/plain; charset=utf-8', 'no-store', 'Request Header Fields Too Large'));
    assert.equal(await exchange(port, `GET /obs/${'a'.repeat(9000)} HTTP/1.1\r\n\r\n`),
      answer('414 URI Too Long', 'text/plain; charset=utf-8', 'no-store', 'URI Too Long'));
  });

  test('state first, relayed events follow, stopping ends the stream', async () => {
    const s = openStream(port);
    await s.waitCount(1);
    assert.equal(s.got[0].name, 'state');
    assert.deepEqual(Object.keys(JSON.parse(s.got[0].data)), ['cats', 'gameActive', 'privacy', 'settings']);
    await h.send('clients');
    assert.ok(h.lines.includes('clients 1'));

    await h.send('relay privacy  true ');
    await h.send('relay game {"active":true,"gameName":"x","needsAdmin":false}');
    await h.send('relay settings {"scale":1}');
    await h.send('broadcast input {"kind":"keyDown","vk":65}');
    await h.send('broadcast agentEvent {"kind":"bubble","ts":1}');
    await s.waitCount(6);
    assert.deepEqual(s.got.slice(1).map((e) => [e.name, e.data]), [
      ['privacy', 'true'],
      ['gameActive', '{"active":true,"gameName":"x","needsAdmin":false}'],
      ['settings', '{"scale":1}'],
      ['input', '{"kind":"keyDown","vk":65}'],
      ['agentEvent', '{"kind":"bubble","ts":1}'],
    ]);
    const state = JSON.parse(parseAnswer(await exchange(port, request(port, 'GET', '/obs/state', { body: null }))).body);
    assert.deepEqual([state.privacy, state.gameActive], [true, true]);

    await h.send('obs-stop');
    await s.errorSeen;  // the server closed the stream
    s.es.close();
    await h.send('clients');
    assert.equal(h.lines.filter((l) => l.startsWith('clients ')).at(-1), 'clients 0');
    await assert.rejects(exchange(port, request(port, 'GET', '/obs/state', { body: null }), { timeout: 1000 }).then((t) => {
      if (t === '') throw new Error('refused');
    }));
  });
});
