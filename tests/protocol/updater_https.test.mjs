// The updater's requests over real TLS: the program's own HTTPS code (libcurl)
// and file steps, run by the update probe against a loopback HTTPS server with a
// certificate authority made for this run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import {
  startUpdateServer, reply, json, redirect, stall, silent, cutShort, unsized, release, sha256, randomAsset,
} from './update_server.mjs';

const PROBE = process.env.MEWRIX_UPDATE_PROBE;
let server;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-updater-https-'));

before(async () => { server = await startUpdateServer(); });
after(async () => {
  await server?.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
});

let probes = 0;

// Starts the probe on a fresh portable copy and cache folder.
function startProbe({ waitMs = 20000, mirrorMs = 20000 } = {}) {
  const dir = path.join(tmp, `run-${probes++}`);
  const exe = path.join(dir, 'app', 'mewrix');
  const cache = path.join(dir, 'cache');
  fs.mkdirSync(path.dirname(exe), { recursive: true });
  const oldBytes = Buffer.concat([Buffer.from('#!old\n'), randomAsset(1000)]);
  fs.writeFileSync(exe, oldBytes, { mode: 0o755 });
  const env = {
    ...process.env, MEWRIX_UPDATE_ORIGIN: server.origin, MEWRIX_UPDATE_CA: server.caFile, XDG_CACHE_HOME: cache,
    no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost',
  };
  const proc = spawn(PROBE, ['--exe', exe, '--wait-ms', String(waitMs), '--mirror-ms', String(mirrorMs)],
    { env, stdio: ['pipe', 'pipe', 'pipe'] });
  const lines = [];
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const waiters = [];
  readline.createInterface({ input: proc.stdout }).on('line', (line) => {
    lines.push(line);
    for (const w of [...waiters]) if (w.pred(line)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(line); }
  });
  const waitLine = (pred) => {
    const found = lines.find(pred);
    return found ? Promise.resolve(found) : new Promise((resolve) => waiters.push({ pred, resolve }));
  };
  let asked = 0;
  return {
    exe, oldBytes, cache, lines, stderr: () => stderr,
    // Sends one command and waits for its answer.
    async ask(cmd) {
      const n = ++asked;
      proc.stdin.write(`${cmd}\n`);
      const results = () => lines.filter((l) => l.startsWith('result '));
      await waitLine(() => results().length >= n);
      return JSON.parse(results()[n - 1].slice('result '.length));
    },
    waitLine,
    events: () => lines.filter((l) => l.startsWith('event mewrix-update-status '))
      .map((l) => JSON.parse(l.slice('event mewrix-update-status '.length))),
    stop() { proc.stdin.end(); proc.kill(); },
  };
}

// The executable is as it was and nothing of the download is left.
function assertUntouched(p) {
  assert.deepEqual(fs.readFileSync(p.exe), p.oldBytes);
  assert.equal(fs.statSync(p.exe).mode & 0o7777, 0o755);
  assert.deepEqual(fs.readdirSync(path.dirname(p.exe)), ['mewrix']);
  const downloads = path.join(p.cache, 'mewrix-cat-pet', 'updates');
  assert.deepEqual(fs.existsSync(downloads) ? fs.readdirSync(downloads) : [], []);
}

test('documents: the body trimmed, the status, the 2 MiB cap, empty bodies and bad UTF-8', async () => {
  const probe = startProbe();
  const cap = 2 * 1024 * 1024;
  const cases = [
    { route: reply(200, '  {"a":1}\n'), text: '{"a":1}' },
    { route: reply(404, 'gone'), error: '服务器返回 HTTP 404' },
    { route: reply(200, 'a'.repeat(cap)), text: 'a'.repeat(cap) },
    { route: reply(200, 'a'.repeat(cap + 1)), error: '更新接口响应过大' },
    { route: unsized(Buffer.alloc(cap + 1, 'a')), error: '更新接口响应过大' },
    { route: reply(200, ' \r\n\t '), error: '更新接口返回空响应' },
    { route: reply(200, Buffer.from([0x61, 0xff, 0x62])), text: 'a\uFFFDb' },
  ];
  for (const [i, c] of cases.entries()) {
    server.route(`/doc${i}`, c.route);
    const r = await probe.ask(`get ${server.origin}/doc${i} Accept: application/json`);
    if (c.error) assert.deepEqual(r, { ok: false, error: c.error }, `case ${i}`);
    else assert.ok(r.ok && r.text === c.text, `case ${i}: ${JSON.stringify(r).slice(0, 200)}`);
  }
  const seen = server.requests('/doc0')[0].headers;
  assert.equal(seen['user-agent'], 'Mewrix/5.1.3');
  assert.equal(seen.accept, 'application/json');
  probe.stop();
});

test('TLS: an untrusted certificate is refused, and the test authority counts for its own origin only', async () => {
  const probe = startProbe();
  server.route('/doc', reply(200, 'hello'));
  const refused = '连接 GitHub 检查更新失败，请检查网络或代理 (错误码 60)';
  assert.deepEqual(await probe.ask(`get ${server.untrustedOrigin}/doc`), { ok: false, error: refused });
  // The same server under another name: the authority was given for 127.0.0.1 alone.
  assert.deepEqual(await probe.ask(`get https://localhost:${server.port}/doc`), { ok: false, error: refused });
  server.route('/to-other-name', redirect(`https://localhost:${server.port}/doc`));
  assert.deepEqual(await probe.ask(`get ${server.origin}/to-other-name`), { ok: false, error: refused });
  assert.deepEqual(await probe.ask(`get ${server.origin}/doc`), { ok: true, text: 'hello' });
  assert.equal(server.log.filter((r) => r.server === 'untrusted').length, 0);
  probe.stop();
});

test('redirects: https is followed, http is refused, a loop ends after ten', async () => {
  const probe = startProbe();
  server.route('/final', reply(200, 'final'));
  server.route('/hop', redirect('/final', 301));
  server.route('/to-http', redirect(`${server.plainOrigin}/final`));
  server.route('/loop', redirect('/loop'));
  server.route('/to-missing', redirect('/missing', 307));
  assert.deepEqual(await probe.ask(`get ${server.origin}/hop`), { ok: true, text: 'final' });
  assert.deepEqual(await probe.ask(`get ${server.origin}/to-missing`), { ok: false, error: '服务器返回 HTTP 404' });
  assert.deepEqual(await probe.ask(`get ${server.origin}/to-http`), { ok: false, error: '服务器返回 HTTP 302' });
  assert.equal(server.log.filter((r) => r.server === 'http').length, 0);
  assert.deepEqual(await probe.ask(`get ${server.origin}/loop`),
    { ok: false, error: '等待 GitHub 响应失败，请检查网络或代理 (错误码 47)' });
  assert.equal(server.requests('/loop').length, 11);
  probe.stop();
});

test('a silent server and a stalled body fail within the receive time-out', async () => {
  const probe = startProbe({ waitMs: 1000 });
  server.route('/silent', silent());
  server.route('/stall', stall());
  assert.deepEqual(await probe.ask(`get ${server.origin}/silent`),
    { ok: false, error: '等待 GitHub 响应失败，请检查网络或代理 (错误码 28)' });
  assert.deepEqual(await probe.ask(`get ${server.origin}/stall`), { ok: false, error: '读取响应内容失败 (错误码 28)' });
  probe.stop();
});

test('release check: the mirror first, the code host when the mirror fails, its text when both fail', async () => {
  const good = { tag_name: 'v5.2.0', html_url: 'https://example.test/r', body: '# Notes\n- one', assets: [] };
  const api = { tag_name: 'v5.1.9', assets: [] };
  const cases = [
    { mirror: json(good), latest: '5.2.0', apiAsked: false },
    { mirror: reply(404), latest: '5.1.9', apiAsked: true },
    { mirror: reply(200, '<html>'), latest: '5.1.9', apiAsked: true },
    { mirror: silent(), latest: '5.1.9', apiAsked: true },
  ];
  for (const c of cases) {
    server.clear();
    const probe = startProbe({ mirrorMs: 1000 });
    server.route(server.mirrorPath, c.mirror);
    server.route(server.apiPath, json(api));
    const r = await probe.ask('check');
    assert.ok(r.ok, JSON.stringify(r));
    assert.equal(r.info.latestVersion, c.latest);
    assert.equal(server.requests(server.apiPath).length, c.apiAsked ? 1 : 0);
    const m = server.requests(server.mirrorPath)[0].headers;
    assert.equal(m.accept, 'application/json');
    assert.equal(m['user-agent'], 'Mewrix/5.1.3');
    if (c.apiAsked) assert.equal(server.requests(server.apiPath)[0].headers.accept, 'application/vnd.github+json');
    else assert.equal(r.info.notesSummary, '- one');
    probe.stop();
  }
  server.clear();
  const probe = startProbe();
  server.route(server.mirrorPath, reply(500));
  server.route(server.apiPath, reply(503));
  assert.deepEqual(await probe.ask('check'), { ok: false, error: '服务器返回 HTTP 503' });
  probe.stop();
});

test('install: the verified asset replaces the executable; every refusal leaves it byte-identical', async () => {
  const asset = randomAsset(600_000);
  const digest = `sha256:${sha256(asset)}`;
  const longer = Buffer.concat([asset, randomAsset(5000)]);
  const cases = [
    { name: 'good, through an https redirect', assetPath: '/dl/hop', routes: { '/dl/hop': redirect('/dl/real'), '/dl/real': reply(200, asset) } },
    { name: 'wrong digest', digest: `sha256:${'0'.repeat(64)}`, error: `SHA-256 校验失败: ${sha256(asset)}` },
    { name: 'short', size: 400_000, digest: sha256(asset.subarray(0, 400_000)), body: asset.subarray(0, 400_000), error: '下载文件不完整' },
    { name: 'announced longer than stated', body: longer, error: '下载文件大小与发布信息不符' },
    { name: 'unannounced, longer than stated', route: unsized(longer), error: '下载文件大小与发布信息不符' },
    { name: 'connection closed early', route: cutShort(asset, 300_000), error: '读取响应内容失败 (错误码 18)' },
    { name: 'slow', route: (req, res) => { res.writeHead(200, { 'Content-Length': asset.length }); res.write(asset.subarray(0, 1000)); },
      error: '读取响应内容失败 (错误码 28)' },
    { name: 'redirect to http', route: redirect(`${server.plainOrigin}/dl/a`), error: '服务器返回 HTTP 302' },
    { name: 'untrusted download host', url: `${server.untrustedOrigin}/dl/a`, error: '连接 GitHub 检查更新失败，请检查网络或代理 (错误码 60)' },
  ];
  for (const c of cases) {
    server.clear();
    const probe = startProbe({ waitMs: 1000 });
    const assetPath = c.assetPath ?? '/dl/a';
    const doc = release(server, { assetPath, size: c.size ?? asset.length, digest: c.digest ?? digest });
    if (c.url) doc.assets[0].browser_download_url = c.url;
    server.route(server.mirrorPath, json(doc));
    for (const [p, fn] of Object.entries(c.routes ?? { [assetPath]: c.route ?? reply(200, c.body ?? asset) })) server.route(p, fn);
    const checked = await probe.ask('check');
    assert.ok(checked.ok && checked.info.downloadUrl, c.name);
    const r = await probe.ask('install');
    if (c.error) {
      assert.deepEqual(r, { ok: false, error: c.error }, c.name);
      assertUntouched(probe);
      assert.deepEqual(probe.events().map((e) => e.stage), ['downloading'], c.name);
    } else {
      assert.deepEqual(r, { ok: true, error: null }, `${c.name}: ${probe.stderr()}`);
      assert.deepEqual(fs.readFileSync(probe.exe), asset);
      assert.equal(fs.statSync(probe.exe).mode & 0o7777, 0o755);
      assert.deepEqual(fs.readFileSync(`${probe.exe}.old`), probe.oldBytes);
      assert.deepEqual(probe.events().map((e) => e.stage), ['downloading', 'installing']);
      const start = await probe.waitLine((l) => l.startsWith('start '));
      assert.deepEqual(JSON.parse(start.slice(6)), [probe.exe, '--wait-pid', '4242', '--cleanup-old-exe', `${probe.exe}.old`]);
      await probe.waitLine((l) => l === 'exit 0');
      assert.deepEqual(server.log.map((x) => x.path), [server.mirrorPath, '/dl/hop', '/dl/real']);
    }
    assert.equal(server.log.filter((x) => x.server === 'http').length, 0);
    probe.stop();
  }
});
