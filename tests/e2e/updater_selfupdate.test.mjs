// The real program updating itself: a portable copy of build/mewrix in a folder of
// its own checks the loopback HTTPS release server (its background check, 8 s
// after start), offers the newer version, downloads and verifies it when "Update
// Now" is clicked, replaces its own executable and hands over to the new copy,
// which removes the old file. A wrong digest leaves the executable as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { startXvfb, startSessionBus, xdotool, sleep } from './input_support.mjs';
import { BIN, freePort, settingsText, waitFor, windowInfo, findPetWindow } from './desktop_support.mjs';
import { startUpdateServer, json, reply, held, release, sha256 } from '../protocol/update_server.mjs';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-selfupdate-e2e-'));
let xvfb;
let bus;
let server;
let base;
const started = [];  // every process id to end afterwards

before(async () => {
  server = await startUpdateServer();
  xvfb = await startXvfb();
  base = { ...process.env, DISPLAY: xvfb.display, GDK_BACKEND: 'x11', no_proxy: '127.0.0.1', NO_PROXY: '127.0.0.1' };
  delete base.DBUS_SESSION_BUS_ADDRESS;
  bus = await startSessionBus(base);
  base.DBUS_SESSION_BUS_ADDRESS = bus.address;
});

after(async () => {
  for (const pid of started) { try { process.kill(pid, 'SIGKILL'); } catch { /* ended already */ } }
  bus?.stop();
  xvfb?.stop();
  await server?.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
});

// A portable copy in a folder of its own, with its own settings, cache and data.
async function startCopy(name) {
  const dir = path.join(tmp, name);
  const exe = path.join(dir, 'app', 'mewrix');
  fs.mkdirSync(path.dirname(exe), { recursive: true });
  fs.copyFileSync(BIN, exe);
  fs.chmodSync(exe, 0o755);
  fs.mkdirSync(path.join(dir, 'config', 'mewrix-cat-pet'), { recursive: true });
  fs.mkdirSync(path.join(dir, 'run'), { mode: 0o700 });
  // A whole record: a partial one is kept aside with a notice toast at start,
  // which the offer's toast must not be taken for.
  fs.writeFileSync(path.join(dir, 'config', 'mewrix-cat-pet', 'settings.json'),
    settingsText({ language: 'en-US', mcpPort: await freePort(), obsPort: await freePort() }));
  const env = {
    ...base, HOME: dir, XDG_CONFIG_HOME: path.join(dir, 'config'), XDG_CACHE_HOME: path.join(dir, 'cache'),
    XDG_DATA_HOME: path.join(dir, 'data'), XDG_RUNTIME_DIR: path.join(dir, 'run'), MEWRIX_TRACE_COMMANDS: '1',
    MEWRIX_UPDATE_ORIGIN: server.origin, MEWRIX_UPDATE_CA: server.caFile,
  };
  const child = spawn(exe, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  started.push(child.pid);
  const copy = { dir, exe, env, child, lines: [], exited: null };
  child.on('exit', (code, signal) => { copy.exited = { code, signal }; });
  // The new copy writes to the same stream: it is handed this one's standard error.
  createInterface({ input: child.stderr }).on('line', (l) => copy.lines.push(l));
  copy.count = (re) => copy.lines.filter((l) => re.test(l)).length;
  copy.waitLine = (re, what, ms = 30000) => waitFor(what, () => copy.count(re) > 0, ms);
  return copy;
}

const OFFER_SHOWN = /main command set_update_banner_open \{"open":true\}/;
const INSTALL = /main command install_update /;

// The toast strip at the top of the pet window, as RGB pixels.
function toastStrip(env) {
  const win = findPetWindow(env);
  const w = windowInfo(env, win);
  const rect = { x: w.x, y: w.y, width: w.width, height: 70 };
  const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', '-crop',
    `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, 'rgb:-'], { env, maxBuffer: 16 << 20 });
  return { rect, rgb };
}

// The centre of the toast's bright green "Update Now" button, or null when the
// toast shows no such button.
function installButton(env) {
  const { rect, rgb } = toastStrip(env);
  let n = 0; let sx = 0; let sy = 0;
  for (let i = 0; i + 2 < rgb.length; i += 3) {
    if (rgb[i] > 170 && rgb[i + 1] > 220 && rgb[i + 2] < 110) {
      const p = i / 3;
      sx += p % rect.width; sy += Math.floor(p / rect.width); n++;
    }
  }
  return n > 40 ? { x: rect.x + Math.round(sx / n), y: rect.y + Math.round(sy / n) } : null;
}

// Clicks "Update Now" as a person would, until the page asks for the install (the
// window takes clicks once the cursor has rested over the toast).
async function clickUpdateNow(copy) {
  const button = await waitFor('the Update Now button', () => installButton(copy.env), 20000, 250);
  await waitFor('the install command', async () => {
    xdotool(copy.env, 'mousemove', button.x, button.y);
    await sleep(300);
    xdotool(copy.env, 'click', 1);
    return waitFor('install_update', () => copy.count(INSTALL) > 0, 2000).then(() => true, () => false);
  }, 30000, 0);
}

// The process started with `--wait-pid <pid>`.
function successorOf(pid) {
  for (const e of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const args = fs.readFileSync(`/proc/${e}/cmdline`, 'utf8').split('\0');
      const i = args.indexOf('--wait-pid');
      if (i >= 0 && args[i + 1] === String(pid)) return { pid: Number(e), args: args.filter(Boolean) };
    } catch {
      // The process ended while the folder was read.
    }
  }
  return null;
}

function alive(pid) {
  try { process.kill(pid, 0); return true; } catch { return false; }
}

test('a portable copy checks, offers, downloads, verifies, replaces itself and restarts', async () => {
  server.clear();
  const asset = Buffer.concat([fs.readFileSync(BIN), Buffer.from('\0newer build\0')]);
  let open;
  const gate = new Promise((r) => { open = r; });
  server.route(server.mirrorPath, json(release(server, { assetPath: '/dl/new', size: asset.length, digest: `sha256:${sha256(asset)}` })));
  server.route('/dl/new', held(asset, gate));
  const copy = await startCopy('good');
  await copy.waitLine(/release checks use https:\/\/127\.0\.0\.1:/, 'the test origin in use');
  // The background check finds 5.2.0 and the page offers it.
  await copy.waitLine(OFFER_SHOWN, 'the offer');
  assert.equal(server.requests(server.mirrorPath).length, 1);
  await clickUpdateNow(copy);
  // While the download is held half-way the toast shows its progress: the install
  // button is gone from a toast that is still there.
  await waitFor('the download toast', () => copy.count(OFFER_SHOWN) >= 2 && !installButton(copy.env), 20000, 250);
  open();

  const old = copy.child.pid;
  await waitFor('the old copy to end', () => copy.exited, 60000);
  assert.deepEqual(copy.exited, { code: 0, signal: null }, copy.lines.slice(-20).join('\n'));
  const next = successorOf(old);
  assert.ok(next, 'the new copy runs on');
  started.push(next.pid);
  assert.deepEqual(next.args, [copy.exe, '--wait-pid', String(old), '--cleanup-old-exe', `${copy.exe}.old`]);
  assert.equal(fs.readlinkSync(`/proc/${next.pid}/exe`), copy.exe);
  // The new copy removes the old file and brings up its own page.
  await waitFor('the old file removed', () => !fs.existsSync(`${copy.exe}.old`), 30000);
  assert.ok(fs.readFileSync(copy.exe).equals(asset));
  assert.equal(fs.statSync(copy.exe).mode & 0o7777, 0o755);
  await waitFor('the new page', () => copy.count(/main command get_cached_update_info/) >= 2, 30000);
  assert.ok(alive(next.pid));
  assert.deepEqual(fs.readdirSync(path.join(copy.dir, 'cache', 'mewrix-cat-pet', 'updates')), []);
  process.kill(next.pid, 'SIGTERM');
  await waitFor('the new copy to end', () => !alive(next.pid), 20000);
});

test('a wrong digest leaves the original executable byte-identical and the program running', async () => {
  server.clear();
  const asset = Buffer.concat([fs.readFileSync(BIN), Buffer.from('tampered')]);
  server.route(server.mirrorPath, json(release(server, { assetPath: '/dl/bad', size: asset.length, digest: `sha256:${'0'.repeat(64)}` })));
  server.route('/dl/bad', reply(200, asset));
  const copy = await startCopy('bad');
  const original = fs.readFileSync(copy.exe);
  await copy.waitLine(OFFER_SHOWN, 'the offer');
  await clickUpdateNow(copy);
  // The download toast, then the error toast.
  await waitFor('the error toast', () => {
    const after = copy.lines.slice(copy.lines.findIndex((l) => INSTALL.test(l)));
    return after.filter((l) => OFFER_SHOWN.test(l)).length >= 2;
  }, 60000);
  assert.equal(server.requests('/dl/bad').length, 1);
  assert.ok(fs.readFileSync(copy.exe).equals(original));
  assert.deepEqual(fs.readdirSync(path.dirname(copy.exe)), ['mewrix']);
  assert.deepEqual(fs.readdirSync(path.join(copy.dir, 'cache', 'mewrix-cat-pet', 'updates')), []);
  assert.equal(copy.exited, null);
  assert.equal(successorOf(copy.child.pid), null);
  copy.child.kill('SIGTERM');
  await waitFor('the copy to end', () => copy.exited, 20000);
  assert.equal(copy.exited.code, 0);
});
