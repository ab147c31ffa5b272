// The MCP HTTP server byte for byte: routes, limits, the loopback guard and the
// hook routes, over raw sockets and curl.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { deepArray, exchange, parseAnswer, request, startHarness, tempConfig } from './support.mjs';

const JSON_TYPE = 'application/json; charset=utf-8';

function answer(status, type, body, extra = []) {
  return `HTTP/1.1 ${status}\r\nContent-Type: ${type}\r\nContent-Length: ${Buffer.byteLength(body)}\r\n` +
    extra.map((l) => l + '\r\n').join('') + 'Connection: close\r\n\r\n' + body;
}

describe('MCP HTTP server', () => {
  let h;
  let port;
  before(async () => { h = await startHarness(tempConfig()); port = h.port; });
  after(async () => { await h.stop(); });

  const rpc = (body, headers = ['Content-Type: application/json']) =>
    exchange(port, request(port, 'POST', '/mcp', { body, headers }));

  test('exact answers of the plain routes', async () => {
    const health = answer('200 OK', JSON_TYPE,
      '{"agentEventEndpoint":"/agent/event","hookEndpoint":"/hook","mcpEndpoint":"/mcp","name":"mewrix","ok":true,"version":"5.1.3"}');
    const cases = [
      ['GET', '/health', health],
      ['GET', '/', health],
      ['GET', '/health?x=1', health],
      ['GET', '/HEALTH', answer('404 Not Found', JSON_TYPE, '{"error":"Not found. Use POST /mcp, POST /hook, POST /agent/event, or GET /health"}')],
      ['GET', '/mcp', answer('405 Method Not Allowed', JSON_TYPE, '{"error":"Use POST /mcp for JSON-RPC requests"}', ['Allow: POST, DELETE, OPTIONS'])],
      ['DELETE', '/mcp', answer('204 No Content', 'text/plain', '')],
      ['OPTIONS', '/anything', answer('204 No Content', 'text/plain', '')],
      ['DELETE', '/hook', answer('404 Not Found', JSON_TYPE, '{"error":"Not found. Use POST /mcp, POST /hook, POST /agent/event, or GET /health"}')],
      ['PUT', '/mcp', answer('404 Not Found', JSON_TYPE, '{"error":"Not found. Use POST /mcp, POST /hook, POST /agent/event, or GET /health"}')],
    ];
    for (const [method, target, expected] of cases) {
      assert.equal(await exchange(port, request(port, method, target)), expected, `${method} ${target}`);
    }
    // curl sees the same bytes and no cross-origin permission headers.
    const viaCurl = execFileSync('curl', ['-si', '--max-time', '5', `http://127.0.0.1:${port}/health`]).toString();
    assert.equal(viaCurl, health);
    assert.doesNotMatch(viaCurl, /Access-Control-Allow/i);
  });

  test('loopback guard: foreign Host or Origin gets 403, even for OPTIONS', async () => {
    const forbidden = answer('403 Forbidden', JSON_TYPE, '{"error":"Forbidden: requests must come from this computer"}');
    const body = '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"delete_cat","arguments":{"id":"x"}}}';
    const cases = [
      request(port, 'POST', '/mcp', { host: `evil.example:${port}`, body, headers: ['Content-Type: application/json'] }),
      request(port, 'POST', '/mcp', { body, headers: ['Content-Type: application/json', 'Origin: http://evil.example'] }),
      request(port, 'OPTIONS', '/mcp', { headers: ['Origin: https://evil.example', 'Access-Control-Request-Method: POST'] }),
      request(port, 'GET', '/health', { host: '127.0.0.1' }),
      `GET /health HTTP/1.1\r\n\r\n`,
    ];
    for (const req of cases) assert.equal(await exchange(port, req), forbidden, req.split('\r\n').slice(0, 3).join(' | '));
    const allowed = await exchange(port, request(port, 'GET', '/health', { host: `localhost:${port}`, headers: [`Origin: http://localhost:${port}`] }));
    assert.match(allowed, /^HTTP\/1\.1 200 OK/);
  });

  test('JSON-RPC route: content type, parse errors, notifications, batches', async () => {
    assert.equal(await rpc('{"jsonrpc":"2.0","id":1,"method":"ping"}', ['Content-Type: text/plain']),
      answer('415 Unsupported Media Type', JSON_TYPE, '{"error":"Content-Type must be application/json"}'));
    assert.equal(await rpc('{"jsonrpc":"2.0","id":1,"method":"ping"}', []),
      answer('415 Unsupported Media Type', JSON_TYPE, '{"error":"Content-Type must be application/json"}'));
    assert.equal(await rpc('{"jsonrpc":"2.0","id":0,"method":"ping"}'), answer('200 OK', JSON_TYPE, '{"id":0,"jsonrpc":"2.0","result":{}}'));
    assert.equal(await rpc('{"jsonrpc":"2.0","method":"notifications/initialized"}'), answer('202 Accepted', 'application/json', ''));
    assert.equal(await rpc('[]'), answer('202 Accepted', 'application/json', ''));
    assert.equal(await rpc('[{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"}]'),
      answer('200 OK', JSON_TYPE, '[{"id":1,"jsonrpc":"2.0","result":{}}]'));
    const bad = parseAnswer(await rpc('{'));
    assert.equal(bad.status, 'HTTP/1.1 400 Bad Request');
    const err = JSON.parse(bad.body);
    assert.equal(err.error.code, -32700);
    assert.equal(err.id, null);
    assert.match(err.error.message, /^Parse error: /);
  });

  test('a 100,000-deep id is a parse error, not a crash', async () => {
    const body = `{"jsonrpc":"2.0","id":${deepArray(100000)},"method":"ping"}`;
    const a = parseAnswer(await rpc(body));
    assert.equal(a.status, 'HTTP/1.1 400 Bad Request');
    assert.match(JSON.parse(a.body).error.message, /^Parse error: /);
    const params = `{"jsonrpc":"2.0","id":1,"method":"tools/call","params":${deepArray(100000)}}`;
    assert.equal(parseAnswer(await rpc(params)).status, 'HTTP/1.1 400 Bad Request');
    assert.match(await rpc('{"jsonrpc":"2.0","id":2,"method":"ping"}'), /"id":2/);  // still serving
  });

  test('bodies over the cap get 413, and the client reads it while still sending', async () => {
    const tooLarge = answer('413 Payload Too Large', 'application/json', '{"error":"Payload too large"}');
    const sendBig = (path, size, extra = []) => new Promise((resolve) => {
      const chunks = [];
      const sock = net.connect(port, '127.0.0.1', () => {
        sock.write(`POST ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nContent-Type: application/json\r\n${extra.join('')}Content-Length: ${size}\r\n\r\n`);
        sock.write(Buffer.alloc(Math.min(size, 1 << 20), 0x20));  // part of the body: unread by the server
      });
      sock.on('data', (d) => chunks.push(d));
      sock.on('error', () => {});
      sock.on('close', () => resolve(Buffer.concat(chunks).toString()));
    });
    assert.equal(await sendBig('/mcp', 2097153), tooLarge);
    assert.equal(await sendBig('/hook', 524289), tooLarge);
    // Chunked: the running total passes the cap.
    const chunk = (n) => n.toString(16) + '\r\n' + ' '.repeat(n) + '\r\n';
    const chunked = `POST /hook HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nTransfer-Encoding: chunked\r\n\r\n` +
      chunk(400000) + chunk(200000) + '0\r\n\r\n';
    assert.equal(await exchange(port, chunked), tooLarge);
    // A chunk size at the top of 64 bits must not wrap the check.
    const huge = `POST /hook HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nTransfer-Encoding: chunked\r\n\r\n` + chunk(10) + 'ffffffffffffffff\r\n';
    assert.equal(await exchange(port, huge), tooLarge);
    // Chunk extensions are dropped; a size that is not hexadecimal closes silently.
    const ext = `POST /hook?source=X HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nTransfer-Encoding: chunked\r\n\r\n` +
      '10;name=v\r\n{"text":"hi!!"} \r\n0\r\n\r\n';
    assert.match(await exchange(port, ext), /"dispatched":true/);
    const badChunk = `POST /hook HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n`;
    assert.equal(await exchange(port, badChunk), '');
  });

  test('a head that ends where the client half-closes is answered', async () => {
    const health = await exchange(port, request(port, 'GET', '/health'));
    assert.match(health, /^HTTP\/1\.1 200 OK/);
    const heads = [
      `GET /health HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n`,
      `GET /health HTTP/1.1\r\nHost: 127.0.0.1:${port}`,
    ];
    for (const head of heads) assert.equal(await exchange(port, head, { endInput: true }), health, JSON.stringify(head));
  });

  test('head limits: 100 headers are served, more get 431, a long request line 414', async () => {
    const headers = (n) => `GET /health HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` + 'X-A: b\r\n'.repeat(n - 1) + '\r\n';
    assert.match(await exchange(port, headers(100)), /^HTTP\/1\.1 200 OK/);
    const tooMany = answer('431 Request Header Fields Too Large', JSON_TYPE, '{"error":"Request header fields too large"}');
    assert.equal(await exchange(port, headers(101)), tooMany);
    // Over the limit while the client still sends: it reads the answer all the same.
    assert.equal(await exchange(port, headers(101) + 'X-B: c\r\n'.repeat(5000)), tooMany);
    const long = `GET /health HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Long: ${'a'.repeat(9000)}\r\n\r\n`;
    assert.equal(await exchange(port, long), tooMany);
    assert.equal(await exchange(port, `GET /${'a'.repeat(9000)} HTTP/1.1\r\n\r\n`),
      answer('414 URI Too Long', JSON_TYPE, '{"error":"Request line too long"}'));
    assert.equal(await exchange(port, 'GET\r\n\r\n'), '');
  });

  test('hook routes build, read and emit companion events', async () => {
    const post = (target, body) => exchange(port, request(port, 'POST', target, { body, headers: ['Content-Type: application/json'] }));
    let a = parseAnswer(await post('/hook?source=Codex&event=Stop', ''));
    let reply = JSON.parse(a.body);
    assert.equal(a.status, 'HTTP/1.1 200 OK');
    assert.equal(reply.dispatched, true);
    assert.equal(reply.event.source, 'Codex');
    assert.equal(reply.event.status, 'done');
    const emitted = h.events('mewrix-agent-event').map((e) => JSON.parse(e));
    assert.equal(emitted.at(-1).ts, reply.event.ts);

    a = parseAnswer(await post('/agent/event', '{"kind":"status","status":"working","text":"x"}'));
    reply = JSON.parse(a.body);
    assert.ok(reply.event.ts > 1_600_000_000_000);
    assert.equal(reply.event.text, 'x');
    a = parseAnswer(await post('/agent/event', '{"kind":"bubble","text":"kept","ts":42}'));
    assert.equal(JSON.parse(a.body).event.ts, 42);
    assert.equal(a.body, '{"dispatched":true,"event":{"kind":"bubble","text":"kept","ts":42},"ok":true}');
    // The emitted page event is the compact text in declaration order.
    await h.waitFor((l) => l === 'event mewrix-agent-event {"kind":"bubble","text":"kept","ts":42}');

    assert.equal(parseAnswer(await post('/hook', '{"event":"Unknown"}')).body, '{"dispatched":false,"event":null,"ok":true}');
    a = parseAnswer(await post('/hook?source=%41x', '{"text":"t"}'));
    assert.equal(JSON.parse(a.body).event.source, '%41x');
    a = parseAnswer(await post('/hook', '{nope'));
    assert.equal(a.status, 'HTTP/1.1 400 Bad Request');
    assert.match(JSON.parse(a.body).error, /^Invalid JSON: /);
    assert.equal(JSON.parse(a.body).ok, false);
  });

  test('switched off: 403 for everything but OPTIONS, back on without restart', async () => {
    await h.send('mcp-enabled 0');
    const disabled = answer('403 Forbidden', JSON_TYPE, '{"error":"MCP server is disabled in Mewrix settings"}');
    assert.equal(await exchange(port, request(port, 'GET', '/health')), disabled);
    assert.equal(await rpc('{"jsonrpc":"2.0","id":1,"method":"ping"}'), disabled);
    assert.equal(await exchange(port, request(port, 'POST', '/hook', { body: '{}' })), disabled);
    assert.equal(await exchange(port, request(port, 'OPTIONS', '/mcp')), answer('204 No Content', 'text/plain', ''));
    await h.send('mcp-enabled 1');
    assert.match(await exchange(port, request(port, 'GET', '/health')), /^HTTP\/1\.1 200 OK/);
  });
});
