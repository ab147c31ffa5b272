// The windowless modes (--mcp, --hook, --help, --version) load nothing of the
// desktop: the executable needs only the C runtime (the C++ one is linked in, and
// neither the C++ locale nor the standard streams are), a running --mcp maps
// no desktop library, and with every library of the desktop part made unloadable
// the windowless modes answer exactly as they do otherwise, while a normal start
// (which goes through the desktop part carried inside the same file) says it
// cannot load it.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { describe, test } from 'node:test';

import { BIN, tempConfig } from './support.mjs';

// The desktop part as the build leaves it beside the executable (the executable
// carries a copy of it).
const DESKTOP_OBJECT = path.join(path.dirname(BIN), 'mewrix-desktop.so');

// Libraries of the desktop and of what only it uses (HTTPS, page decompression).
const DESKTOP_LIBRARY = /\/lib(gtk|gdk|webkit|javascriptcore|soup|gst|curl|dbusmenu|atspi|atk|X|xcb|glib|gio|gobject|gmodule|cairo|pango|harfbuzz|EGL|GL|crypto|ssl|brotli)[^/]*$/;

function neededLibraries(file) {
  const dynamic = execFileSync('readelf', ['-d', file], { encoding: 'utf8' });
  return [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
}

function run(args, { input = '', env = {}, config = tempConfig() } = {}) {
  const r = spawnSync(BIN, args, {
    input, env: { ...process.env, XDG_CONFIG_HOME: config, ...env }, timeout: 20000,
  });
  return { out: r.stdout.toString(), err: r.stderr.toString(), status: r.status };
}

// A listener that answers like the running program's /agent/event and keeps the bodies.
async function recorder() {
  const bodies = [];
  const server = net.createServer((sock) => {
    let data = '';
    sock.on('data', (d) => {
      data += d;
      const end = data.indexOf('\r\n\r\n');
      const len = Number((/Content-Length: (\d+)/i.exec(data) || [])[1] ?? 0);
      if (end >= 0 && Buffer.byteLength(data) >= end + 4 + len) {
        bodies.push(data.slice(end + 4));
        sock.end('HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{"ok":true}');
      }
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { port: server.address().port, bodies, close: () => new Promise((r) => server.close(r)) };
}

// Runs the program asynchronously (the listener above must keep serving).
function runAsync(args, { input = '', env = {}, config }) {
  const child = spawn(BIN, args, { env: { ...process.env, XDG_CONFIG_HOME: config, ...env } });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  // A mode that does not read its input may end before it is written.
  child.stdin.on('error', () => {});
  child.stdin.end(input);
  return new Promise((resolve) => child.on('exit', (status) => resolve({ out, status })));
}

const INITIALIZE = '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}}\n';
const TOOLS_LIST = '{"jsonrpc":"2.0","id":2,"method":"tools/list"}\n';

describe('what the windowless modes load', () => {
  test('the executable needs only the C and C++ runtimes', () => {
    for (const lib of neededLibraries(BIN)) assert.match(lib, /^((libstdc\+\+|libm|libgcc_s|libc)\.so\.\d+|ld-linux[-\w]*\.so\.\d+)$/, lib);
  });

  test('the executable loads no C++ or maths library and carries no C++ locale or standard streams', () => {
    // Each would be paid before the first byte of every agent hook: a library
    // opened, mapped and relocated, or the locale and its facets built at start
    // (the standard streams) or at the first file stream.
    assert.deepEqual(neededLibraries(BIN).filter((n) => /^lib(m|stdc\+\+)\.so/.test(n)), []);
    const symbols = execFileSync('nm', ['-C', '--defined-only', BIN], { encoding: 'utf8', maxBuffer: 1 << 28 });
    for (const name of ['std::ios_base::Init::Init', 'std::locale::classic()']) assert.ok(!symbols.includes(name), name);
  });

  test('a running --mcp maps no desktop library and not the desktop part', async () => {
    const child = spawn(BIN, ['--mcp'], { env: { ...process.env, XDG_CONFIG_HOME: tempConfig() } });
    const lines = createInterface({ input: child.stdout });
    const replies = [];
    let wake = () => {};
    lines.on('line', (l) => { replies.push(JSON.parse(l)); wake(); });
    const reply = async (n) => { while (replies.length < n) await new Promise((r) => { wake = r; }); };
    child.stdin.write(INITIALIZE);
    child.stdin.write(TOOLS_LIST);
    await reply(2);
    assert.equal(replies[1].result.tools.length, 10);
    const mapped = [...new Set(fs.readFileSync(`/proc/${child.pid}/maps`, 'utf8').split('\n')
      .map((l) => l.split(/\s+/).slice(5).join(' ')).filter(Boolean))];
    child.stdin.end();
    assert.equal(await new Promise((r) => child.on('exit', r)), 0);
    assert.ok(mapped.some((p) => /\/libc\.so/.test(p)), 'the maps were read');
    assert.deepEqual(mapped.filter((p) => DESKTOP_LIBRARY.test(p) || /mewrix-desktop/.test(p)), []);
  });

  test('with the desktop libraries unloadable the windowless modes answer as ever, and a normal start cannot load its part', async () => {
    // A folder searched first, holding a damaged file under the name of every
    // library the desktop part needs.
    const broken = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-unloadable-'));
    const names = neededLibraries(DESKTOP_OBJECT).filter((n) => !/^(libstdc\+\+|libm|libgcc_s|libc)\.so/.test(n));
    assert.ok(names.some((n) => n.startsWith('libgtk-3')) && names.some((n) => n.startsWith('libwebkit2gtk')), names.join(' '));
    for (const n of names) fs.writeFileSync(path.join(broken, n), 'not a library');
    const unloadable = { LD_LIBRARY_PATH: broken };

    const rec = await recorder();
    const config = tempConfig({ mcpPort: rec.port });
    const cases = [
      [['--version']], [['--help']], [['--mcp'], INITIALIZE + TOOLS_LIST],
      [['--hook', '--source', 'Claude'], '{"hook_event_name":"Stop"}'], [['--hook', '--event', 'working', '--message', 'x']],
    ];
    for (const [args, input = ''] of cases) {
      const normal = await runAsync(args, { input, config });
      const without = await runAsync(args, { input, config, env: unloadable });
      assert.equal(normal.status, 0, args.join(' '));
      assert.deepEqual(without, normal, args.join(' '));
    }
    await rec.close();
    assert.equal(rec.bodies.length, 4);
    assert.deepEqual(rec.bodies.map((b) => JSON.parse(b).status), ['done', 'done', 'working', 'working']);

    const desktop = run([], { config, env: { ...unloadable, DISPLAY: ':9999' } });
    assert.equal(desktop.status, 1);
    assert.match(desktop.err, /^\[mewrix\] the desktop part could not be loaded: .*lib\S+\.so/);
    fs.rmSync(broken, { recursive: true, force: true });
  });
});

describe('--help and --version', () => {
  test('print the usage or the version and exit 0, wherever the option stands', () => {
    const config = tempConfig();
    for (const args of [['--help'], ['-h'], ['--unlock', '--help']]) {
      const { out, status } = run(args, { config });
      assert.equal(status, 0);
      assert.match(out, /^Usage: mewrix /);
      for (const option of ['--mcp', '--hook', '--source', '--event', '--message', '--port', '--unlock', '--demo',
        '--wait-pid', '--cleanup-old-exe', '--handoff-event', '--help', '--version']) assert.ok(out.includes(option), option);
    }
    const version = run(['--version'], { config });
    assert.equal(version.status, 0);
    // Nothing of a start happened: no settings were written.
    assert.deepEqual(fs.readdirSync(config), []);
    const served = JSON.parse(run(['--mcp'], { input: INITIALIZE }).out).result.serverInfo.version;
    assert.equal(version.out, `mewrix ${served}\n`);
  });

  test('--mcp and --hook keep their meaning beside them', () => {
    const mcp = run(['--help', '--mcp'], { input: '{"jsonrpc":"2.0","id":1,"method":"ping"}\n' });
    assert.equal(mcp.out, '{"id":1,"jsonrpc":"2.0","result":{}}\n');
    const hook = run(['--version', '--hook'], { config: tempConfig({ mcpEnabled: false }) });
    assert.deepEqual([hook.out, hook.status], ['{}\n', 0]);
  });
});
