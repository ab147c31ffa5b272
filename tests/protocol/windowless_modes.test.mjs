// The two windowless modes of the program: `--mcp` over standard input and
// output, and the `--hook` forwarder against a listener that records the post.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { describe, test } from 'node:test';

import { BIN, deepArray, tempConfig, writeSettings } from './support.mjs';

// Runs the program with `input` on standard input; resolves with stdout, stderr and the exit status.
function run(args, { input = '', config = tempConfig() } = {}) {
  const r = spawnSync(BIN, args, { input, env: { ...process.env, XDG_CONFIG_HOME: config }, timeout: 20000, maxBuffer: 1 << 26 });
  return { out: r.stdout.toString(), err: r.stderr.toString(), status: r.status };
}

// A listener that records every request it receives (raw text) and answers 200.
async function recorder() {
  const received = [];
  const server = net.createServer((sock) => {
    let data = '';
    sock.on('data', (d) => {
      data += d;
      const end = data.indexOf('\r\n\r\n');
      const len = Number((/Content-Length: (\d+)/.exec(data) || [])[1] ?? 0);
      if (end >= 0 && Buffer.byteLength(data) >= end + 4 + len) {
        received.push(data);
        sock.end('HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
      }
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  // spawnSync holds the event loop, so connections wait in the backlog until
  // the loop runs again: let them be accepted and read before closing.
  const close = async () => {
    await new Promise((r) => setTimeout(r, 300));
    await new Promise((r) => server.close(r));
  };
  return { port: server.address().port, received, close };
}

describe('--mcp', () => {
  test('one reply a line, blank lines skipped, CRLF accepted, exit status 0', () => {
    const { out, status } = run(['--mcp'], {
      input: '\n   \r\n{"jsonrpc":"2.0","id":1,"method":"ping"}\r\nnot json\n[{"id":2,"method":"ping"}]\n' +
        '{"jsonrpc":"2.0","method":"ping"}\n{"id":"s","method":"bogus"}\n',
    });
    assert.equal(status, 0);
    const lines = out.split('\n');
    assert.equal(lines.at(-1), '');
    assert.equal(lines[0], '{"id":1,"jsonrpc":"2.0","result":{}}');
    assert.match(lines[1], /^\{"error":\{"code":-32700,"message":"Parse error: [^"]+"\},"id":null,"jsonrpc":"2\.0"\}$/);
    assert.equal(lines[2], '{"error":{"code":-32601,"message":"Method not found: bogus"},"id":"s","jsonrpc":"2.0"}');
    assert.equal(lines.length, 4);
  });

  test('a 100,000-deep id or params is a parse error, not a crash', () => {
    const { out, status } = run(['--mcp'], {
      input: `{"id":${deepArray(100000)},"method":"ping"}\n{"id":1,"method":"tools/call","params":${deepArray(100000)}}\n{"id":2,"method":"ping"}\n`,
    });
    assert.equal(status, 0);
    const lines = out.trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(lines.map((l) => l.error?.code ?? l.id), [-32700, -32700, 2]);
  });

  test('tool calls are refused while MCP is off; other methods are answered; a change counts at once', async () => {
    const config = tempConfig({ mcpEnabled: false });
    const proc = spawn(BIN, ['--mcp'], { env: { ...process.env, XDG_CONFIG_HOME: config } });
    let out = '';
    proc.stdout.on('data', (d) => { out += d; });
    const lineCount = () => out.split('\n').length - 1;
    const waitLines = async (n) => { for (let i = 0; i < 500 && lineCount() < n; i++) await new Promise((r) => setTimeout(r, 10)); };
    proc.stdin.write('{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"get_settings"}}\n');
    proc.stdin.write('{"jsonrpc":"2.0","method":"tools/call","params":{"name":"get_settings"}}\n');
    proc.stdin.write('{"jsonrpc":"2.0","id":8,"method":"tools/list"}\n');
    await waitLines(2);
    writeSettings(config, { mcpEnabled: true, scale: 0.75 });
    proc.stdin.write('{"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"get_settings"}}\n');
    proc.stdin.end();
    const code = await new Promise((r) => proc.on('exit', r));
    assert.equal(code, 0);
    const lines = out.trim().split('\n');
    assert.equal(lines[0], '{"id":7,"jsonrpc":"2.0","result":{"content":[{"text":"MCP server is disabled in Mewrix settings. Enable \'MCP 扩展\' in Mewrix\'s menu or tray.","type":"text"}],"isError":true}}');
    assert.equal(JSON.parse(lines[1]).result.tools.length, 10);
    assert.equal(JSON.parse(JSON.parse(lines[2]).result.content[0].text).scale, 0.75);
    assert.equal(lines.length, 3);
  });

  test('a line over 4 MiB is a parse error and the next line is still answered', () => {
    const huge = `{"jsonrpc":"2.0","id":1,"method":"ping","pad":"${'a'.repeat(5 * 1024 * 1024)}"}`;
    const { out, status } = run(['--mcp'], { input: `${huge}\n{"jsonrpc":"2.0","id":2,"method":"ping"}\n` });
    assert.equal(status, 0);
    const lines = out.trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(lines.length, 2);
    assert.deepEqual([lines[0].error.code, lines[0].id], [-32700, null]);
    assert.match(lines[0].error.message, /^Parse error: /);
    assert.equal(lines[1].id, 2);
  });

  test('an unreadable settings.json is kept aside before a tool writes the settings', () => {
    // Mode 000 keeps out everyone but root, so as root the program runs as nobody.
    const config = tempConfig({ scale: 0.75 });
    const folder = path.join(config, 'mewrix-cat-pet');
    const file = path.join(folder, 'settings.json');
    const original = fs.readFileSync(file, 'utf8');
    const asRoot = process.getuid() === 0;
    if (asRoot) for (const p of [config, folder, file]) fs.chownSync(p, 65534, 65534);
    fs.chmodSync(file, 0);
    const call = '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"update_settings","arguments":{"opacity":0.5}}}\n';
    const [cmd, args] = asRoot ? ['runuser', ['-u', 'nobody', '--', BIN, '--mcp']] : [BIN, ['--mcp']];
    const r = spawnSync(cmd, args, { input: call, env: { ...process.env, XDG_CONFIG_HOME: config }, timeout: 20000 });
    assert.equal(r.status, 0);
    assert.equal(JSON.parse(r.stdout.toString()).result.isError, false);
    const kept = fs.readdirSync(folder).filter((n) => n.startsWith('settings.json.broken-'));
    assert.equal(kept.length, 1);
    fs.chmodSync(path.join(folder, kept[0]), 0o600);
    assert.equal(fs.readFileSync(path.join(folder, kept[0]), 'utf8'), original);
    assert.equal(JSON.parse(fs.readFileSync(file, 'utf8')).opacity, 0.5);
  });

  test('a read-only settings.json is left as it is and the tool reports why', () => {
    // No write bit at all counts as read-only even for root.
    const config = tempConfig({ scale: 0.75 });
    const file = path.join(config, 'mewrix-cat-pet', 'settings.json');
    const original = fs.readFileSync(file, 'utf8');
    fs.chmodSync(file, 0o444);
    const { out, status } = run(['--mcp'], {
      config,
      input: '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"update_settings","arguments":{"scale":0.5}}}\n',
    });
    assert.equal(status, 0);
    const { result } = JSON.parse(out);
    assert.equal(result.isError, true);
    assert.equal(result.content[0].text, `Failed to save settings: ${file} is read-only`);
    assert.equal(fs.readFileSync(file, 'utf8'), original);
    assert.equal(fs.statSync(file).mode & 0o7777, 0o444);
  });

  test('a damaged cats.json is told by list_cats and on stderr, and a write says where it was kept', () => {
    // A trailing comma, as a hand edit leaves it.
    const config = tempConfig({ mcpPort: 9, catBreed: 'tiger' });
    const folder = path.join(config, 'mewrix-cat-pet');
    const damaged = '[\n  {"id": "tiger", "name": "Tiger", "furColor": "#e07020"},\n]';
    fs.writeFileSync(path.join(folder, 'cats.json'), damaged);
    const call = (id, name, args) => JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args } });
    const input = [
      call(1, 'list_cats', {}),
      call(2, 'list_cats', {}),
      call(3, 'upsert_cat', { cat: { id: 'fox', name: 'Fox', furColor: '#e07020' }, activate: false }),
      call(4, 'list_cats', {}),
    ].join('\n');
    const { out, err, status } = run(['--mcp'], { config, input: `${input}\n` });
    assert.equal(status, 0);
    const [listed, again, saved, after] = out.trim().split('\n').map((l) => JSON.parse(JSON.parse(l).result.content[0].text));
    assert.deepEqual([listed.count, listed.activeCatId], [7, 'tiger']);
    assert.match(listed.warning, /^cats\.json cannot be read \(.+\), so its custom pets are not listed; /);
    assert.equal(again.warning, listed.warning);

    const kept = fs.readdirSync(folder).filter((n) => n.startsWith('cats.json.broken-'));
    assert.equal(kept.length, 1);
    const keptPath = path.join(folder, kept[0]);
    assert.equal(fs.readFileSync(keptPath, 'utf8'), damaged);
    assert.equal(saved.status, 'saved');
    assert.match(saved.warning, /^cats\.json could not be read \(.+\); it was kept aside as /);
    assert.ok(saved.warning.includes(`kept aside as ${keptPath} `), saved.warning);
    assert.deepEqual([after.count, after.warning], [8, undefined]);

    // Said once while it stays, then where it went.
    const said = err.split('\n').filter((l) => l.includes('cats.json'));
    assert.equal(said.length, 2, err);
    assert.ok(said[0].startsWith(`[mewrix] cats: ${path.join(folder, 'cats.json')} cannot be read (`), said[0]);
    assert.ok(said[1].endsWith(`; kept aside as ${keptPath}`), said[1]);
  });

  test('input that is not UTF-8 ends the mode silently', () => {
    const { out, status } = run(['--mcp'], { input: Buffer.concat([Buffer.from('\xff\xfe\n', 'latin1'), Buffer.from('{"id":1,"method":"ping"}\n')]) });
    assert.equal(status, 0);
    assert.equal(out, '');
  });

  test('an agent event from a tool is posted to the running copy before the reply', async () => {
    const rec = await recorder();
    const config = tempConfig({ mcpPort: rec.port });
    const { out } = run(['--hook', '--mcp'], { config, input: '{"id":1,"method":"tools/call","params":{"name":"trigger_action","arguments":{"action":"pet"}}}\n' });
    await rec.close();
    assert.equal(JSON.parse(out).result.isError, false);
    assert.equal(rec.received.length, 1);
    assert.match(rec.received[0], /^POST \/agent\/event HTTP\/1\.1\r\n/);
    assert.equal(JSON.parse(rec.received[0].split('\r\n\r\n')[1]).action, 'pet');
  });

  // The kernel's link to a running executable whose file was replaced ends in
  // " (deleted)": the start entry names the file now at that path, or is not
  // written when nothing is there.
  for (const { name, replace, expected } of [
    { name: 'replaced by a new copy', replace: (exe) => { fs.writeFileSync(`${exe}.new`, 'new copy'); fs.renameSync(`${exe}.new`, exe); }, expected: true },
    { name: 'deleted', replace: (exe) => fs.unlinkSync(exe), expected: false },
  ]) {
    test(`turning start-with-the-system on after the executable was ${name}`, async (t) => {
      const config = tempConfig();
      t.after(() => fs.rmSync(config, { recursive: true, force: true }));  // a copy of the program
      const exe = path.join(config, 'bin', 'mewrix');
      fs.mkdirSync(path.dirname(exe));
      fs.copyFileSync(BIN, exe);
      const proc = spawn(exe, ['--mcp'], { env: { ...process.env, XDG_CONFIG_HOME: config } });
      let out = '';
      proc.stdout.on('data', (d) => { out += d; });
      const exited = new Promise((r) => proc.on('exit', r));
      proc.stdin.write('{"jsonrpc":"2.0","id":1,"method":"ping"}\n');
      for (let i = 0; i < 1000 && !out.includes('\n'); i++) await new Promise((r) => setTimeout(r, 10));
      assert.equal(out, '{"id":1,"jsonrpc":"2.0","result":{}}\n');
      replace(exe);
      proc.stdin.end('{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"update_settings","arguments":{"autostart":true}}}\n');
      assert.equal(await exited, 0);
      const reply = JSON.parse(out.trim().split('\n')[1]);
      assert.equal(JSON.parse(reply.result.content[0].text).autostart, expected);
      const entry = path.join(config, 'autostart', 'Mewrix.desktop');
      if (expected) assert.ok(fs.readFileSync(entry, 'utf8').includes(`\nExec="${exe}"\n`), fs.readFileSync(entry, 'utf8'));
      else assert.equal(fs.existsSync(entry), false);
    });
  }
});

// Runs the program with its standard output closed by the reader before anything
// is written; resolves with the exit code and signal.
function runWithoutReader(args, input, config = tempConfig({ mcpPort: 9 })) {
  const proc = spawn(BIN, args, { env: { ...process.env, XDG_CONFIG_HOME: config }, stdio: ['pipe', 'pipe', 'ignore'] });
  proc.stdout.destroy();
  proc.stdin.on('error', () => {});
  proc.stdin.end(input);
  return new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
}

describe('a reader of standard output that went away', () => {
  test('ends --mcp and --hook with status 0, not a signal', async () => {
    const lines = '{"jsonrpc":"2.0","id":1,"method":"ping"}\n'.repeat(3);
    assert.deepEqual(await runWithoutReader(['--mcp'], lines), { code: 0, signal: null });
    assert.deepEqual(await runWithoutReader(['--hook', '--event', 'done'], ''), { code: 0, signal: null });
  });

  test('every call still queued on standard input runs to the end of the input', async () => {
    const config = tempConfig({ mcpPort: 9 });
    const call = (id, args) =>
      JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call', params: { name: 'update_settings', arguments: args } }) + '\n';
    const input = call(1, { opacity: 0.5 }) + call(2, { soundEnabled: false }) + call(3, { renderMode: '2d' });
    assert.deepEqual(await runWithoutReader(['--mcp'], input, config), { code: 0, signal: null });
    const saved = JSON.parse(fs.readFileSync(path.join(config, 'mewrix-cat-pet', 'settings.json'), 'utf8'));
    assert.deepEqual([saved.opacity, saved.soundEnabled, saved.renderMode], [0.5, false, '2d']);
  });
});

describe('--hook', () => {
  test('posts the built event with the exact request head, from stdin or an argument', async () => {
    const rec = await recorder();
    const config = tempConfig({ mcpPort: rec.port });
    const a = run(['--hook', '--source', 'Claude'], { config, input: '{"hook_event_name":"Notification","message":"请确认 操作"}' });
    const b = run(['--hook', ' {"event":"Stop"}', '--source', '--event'], { config, input: '{"text":"not read"}' });
    await rec.close();
    assert.deepEqual([a.out, a.status, b.out, b.status], ['{}\n', 0, '{}\n', 0]);
    assert.equal(rec.received.length, 2);
    const [head, body] = rec.received[0].split('\r\n\r\n');
    assert.equal(head, `POST /agent/event HTTP/1.1\r\nHost: 127.0.0.1:${rec.port}\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close`);
    const event = JSON.parse(body);
    assert.deepEqual([event.status, event.source, event.text], ['waiting', 'Claude', '请确认 操作']);
    assert.equal(Object.keys(event).join(','), [...Object.keys(event)].sort().join(','));
    const second = JSON.parse(rec.received[1].split('\r\n\r\n')[1]);
    assert.deepEqual([second.status, second.source], ['done', '--event']);
  });

  test('an --event skips standard input; --port overrides; a bad --port falls back', async () => {
    const rec = await recorder();
    const other = await recorder();
    const config = tempConfig({ mcpPort: rec.port });
    run(['--hook', '--event', 'working', '--port', `+${other.port}`], { config, input: '{"text":"ignored"}' });
    run(['--hook', '--port', `+${other.port}`, '--status', 'done', '--port', '70000'], { config });
    await rec.close();
    await other.close();
    assert.equal(other.received.length, 1);
    assert.equal(JSON.parse(other.received[0].split('\r\n\r\n')[1]).text, '写代码中…');
    assert.equal(rec.received.length, 1);
    assert.equal(JSON.parse(rec.received[0].split('\r\n\r\n')[1]).status, 'done');
  });

  test('a terminal on standard input is not read: --hook alone never waits for typing', () => {
    // `script` runs the program on a pseudo-terminal that never ends its input.
    const r = spawnSync('script', ['-qec', `${BIN} --hook`, '/dev/null'], {
      input: '', env: { ...process.env, XDG_CONFIG_HOME: tempConfig({ mcpPort: 9 }) }, timeout: 10000,
    });
    assert.equal(r.status, 0);
    assert.equal(r.stdout.toString(), '{}\r\n');
  });

  test('with MCP off nothing is posted and {} is still printed; no listener is no failure', async () => {
    const rec = await recorder();
    const off = run(['--hook', '--event', 'done'], { config: tempConfig({ mcpEnabled: false, mcpPort: rec.port }) });
    await rec.close();
    assert.deepEqual([off.out, off.status, rec.received.length], ['{}\n', 0, 0]);
    const nobody = run(['--hook', '--event', 'done'], { config: tempConfig({ mcpPort: rec.port }) });
    assert.deepEqual([nobody.out, nobody.status], ['{}\n', 0]);
    const junk = run(['--hook'], { input: 'not json at all' });
    assert.deepEqual([junk.out, junk.status], ['{}\n', 0]);
  });
});

describe('a damaged settings.json', () => {
  // A hand edit slip in the running pet's settings: readers that only read must
  // not put the defaults (and the default port) over them before the pet sees it.
  test('is left as it is by --hook and the --mcp reads; a tool that writes keeps it aside and writes a whole record', async () => {
    const rec = await recorder();
    const config = tempConfig({ scale: 1.2 });
    const folder = path.join(config, 'mewrix-cat-pet');
    const file = path.join(folder, 'settings.json');
    fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace('"scale": 1.2', '"scale": 1.2,,'));
    const damaged = fs.readFileSync(file);
    const kept = () => fs.readdirSync(folder).filter((n) => n.startsWith('settings.json.broken-'));
    const call = (id, name, args = {}) =>
      JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args } }) + '\n';

    const reads = run(['--mcp'], { config, input: call(1, 'get_settings') + call(2, 'list_cats') });
    const hook = run(['--hook', '--event', 'working', '--port', `${rec.port}`], { config });
    await rec.close();
    assert.equal(reads.status, 0);
    const replies = reads.out.trim().split('\n').map((l) => JSON.parse(l).result);
    assert.deepEqual(replies.map((r) => r.isError), [false, false]);
    assert.equal(JSON.parse(replies[0].content[0].text).mcpPort, 27420);  // the defaults, for the reader alone
    assert.deepEqual([hook.out, hook.status, rec.received.length], ['{}\n', 0, 1]);
    assert.deepEqual(fs.readFileSync(file), damaged);
    assert.deepEqual(kept(), []);

    const write = run(['--mcp'], { config, input: call(1, 'update_settings', { opacity: 0.5 }) });
    assert.equal(JSON.parse(write.out).result.isError, false);
    assert.equal(kept().length, 1);
    assert.deepEqual(fs.readFileSync(path.join(folder, kept()[0])), damaged);
    // The whole record in force (the defaults here) with the change.
    const defaults = JSON.parse(replies[0].content[0].text);
    assert.deepEqual(JSON.parse(fs.readFileSync(file, 'utf8')), { ...defaults, opacity: 0.5 });
  });
});
