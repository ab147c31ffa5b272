// The real program on an X server: the pet window at its home corner, the page
// drawing and calling in, a second start, outside edits of settings.json, and an
// orderly end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { comm, descendants } from '../../bench/proc.mjs';
import {
  BIN, settingsText, freePort, startMewrix, waitFor, windowInfo, findPetWindow, wmState, screenshotColours, paintingEnv, settingsPath, startSession,
} from './desktop_support.mjs';

// The screen of input_support's Xvfb.
const SCREEN = { width: 1280, height: 1024 };
const home = (w, h) => ({ x: SCREEN.width - w - 28, y: SCREEN.height - h - 16, width: w, height: h });

let desk;
let env;
let app;
let win;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-desktop-e2e-'));
const config = path.join(tmp, 'config');
const settingsFile = settingsPath(config);

before(async () => {
  // Free ports, so a copy running elsewhere on this machine does not interfere.
  desk = await startSession(tmp, { settings: { mcpPort: await freePort(), obsPort: await freePort() } });
  env = desk.env;
});

after(() => {
  if (app && !app.exited) app.child.kill('SIGKILL');
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

test('the pet window opens at its home corner, above other windows, and the page draws', async (t) => {
  app = startMewrix(env);
  await waitFor('the page\'s first command', () => app.commands.length > 0 || app.exited, 30000);
  assert.equal(app.exited, null, app.stderr);
  assert.deepEqual(app.commands[0], { window: 'main', name: 'get_settings', args: '{}' });
  win = await waitFor('the pet window', () => findPetWindow(env));
  const info = await waitFor('the home corner', () => {
    const i = windowInfo(env, win);
    return i.viewable && i.x === home(420, 440).x && i.y === home(420, 440).y ? i : null;
  });
  assert.deepEqual({ x: info.x, y: info.y, width: info.width, height: info.height }, home(420, 440));
  const state = wmState(env, win);
  assert.match(state, /_NET_WM_STATE_ABOVE/);
  assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
  // The page paints the pet and its keyboard: far more than the black of an empty screen.
  const shot = path.join(tmp, 'pet.png');
  const colours = await waitFor('the pet drawn', () => {
    const n = screenshotColours(env, shot, home(420, 440));
    return n > 200 ? n : null;
  }, 20000, 250);
  t.diagnostic(`${colours} colours in the pet window`);
  if (process.env.MEWRIX_E2E_SHOTS) writeFileSync(path.join(process.env.MEWRIX_E2E_SHOTS, 'pet.png'), readFileSync(shot));
});

// The environment of each web engine process the program started.
const webProcessEnvironments = (pid) => descendants(pid).filter((p) => comm(p) === 'WebKitWebProces').map((p) => {
  try {
    return Object.fromEntries(readFileSync(`/proc/${p}/environ`, 'utf8').split('\0').filter(Boolean)
      .map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]));
  } catch {
    return null;  // gone
  }
}).filter(Boolean);

test('with GL on the CPU the web engine paints in memory on its own thread, unless the environment already says how', () => {
  const want = paintingEnv(env);
  const envs = webProcessEnvironments(app.child.pid);
  assert.ok(envs.length > 0, 'the pet page\'s web process');
  for (const e of envs) {
    assert.equal(e.WEBKIT_SKIA_ENABLE_CPU_RENDERING, want.WEBKIT_SKIA_ENABLE_CPU_RENDERING);
    assert.equal(e.WEBKIT_SKIA_CPU_PAINTING_THREADS, want.WEBKIT_SKIA_CPU_PAINTING_THREADS);
  }
});

// Without the script compiler's last tier the pet's web process stays flat over
// a long session instead of growing with each function that gets hot enough.
test('the web engine compiles the pages\' scripts without its last tier, unless the environment says otherwise', () => {
  const envs = webProcessEnvironments(app.child.pid);
  assert.ok(envs.length > 0, 'the pet page\'s web process');
  for (const e of envs) assert.equal(e.JSC_useFTLJIT, process.env.JSC_useFTLJIT ?? '0');
});

// JACK's client library can wait forever on a lock a killed process left behind,
// which would stop the page at the pet's first sound.
test('the web engine plays no sound through JACK, unless the environment ranks it', () => {
  const envs = webProcessEnvironments(app.child.pid);
  assert.ok(envs.length > 0, 'the pet page\'s web process');
  const given = process.env.GST_PLUGIN_FEATURE_RANK;
  const want = given?.includes('jackaudiosink') ? given : [given, 'jackaudiosink:NONE'].filter(Boolean).join(',');
  for (const e of envs) assert.equal(e.GST_PLUGIN_FEATURE_RANK, want);
});

// The scheduling policy of each thread of a process (the 41st field of its stat
// line, counted from the one after the command's closing parenthesis).
const threadPolicies = (pid) => readdirSync(`/proc/${pid}/task`).map((tid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { name: comm(`${pid}/task/${tid}`), policy: Number(fields[41 - 3]) };
  } catch {
    return null;  // gone
  }
}).filter(Boolean);

// A real-time thread of the program that spins on a lock the main thread holds
// keeps the main thread off its CPU: keys and frames stopped for 100-250 ms.
// (Where real-time is not allowed, as for most users without a real-time
// service, this holds whatever the program does; as root it does not.)
test('no thread of the program runs under a real-time policy, the web engine\'s own message threads included', () => {
  const SCHED_FIFO = 1;
  const SCHED_RR = 2;
  const threads = threadPolicies(app.child.pid);
  assert.ok(threads.some((t) => t.name === 'ReceiveQueue'), `the web engine's message threads: ${threads.map((t) => t.name)}`);
  assert.deepEqual(threads.filter((t) => t.policy === SCHED_FIFO || t.policy === SCHED_RR), []);
});

test('an outside edit of settings.json reaches the running copy', async () => {
  const before = JSON.parse(readFileSync(settingsFile, 'utf8'));
  writeFileSync(settingsFile, settingsText({ ...before, scale: 0.5 }));
  const want = home(210, 220);
  await waitFor('the smaller window', () => {
    const i = windowInfo(env, win);
    return i.width === want.width && i.height === want.height && i.x === want.x && i.y === want.y;
  }, 10000);
  // The reload saves nothing: the file stays as written.
  assert.equal(JSON.parse(readFileSync(settingsFile, 'utf8')).scale, 0.5);
});

test('a second start exits with status 0 and the first copy shows its pet again', async () => {
  const current = JSON.parse(readFileSync(settingsFile, 'utf8'));
  // Showing the pet only in the OBS source hides the desktop pet.
  writeFileSync(settingsFile, settingsText({ ...current, obsEnabled: true, obsHidePet: true }));
  await waitFor('the pet hidden', () => !windowInfo(env, win).viewable, 10000);
  const second = spawnSync(BIN, [], { env, timeout: 20000, encoding: 'utf8' });
  assert.equal(second.status, 0, second.stderr);
  await waitFor('the pet shown again', () => windowInfo(env, win).viewable, 10000);
  assert.equal(app.exited, null);
});

test('asked to end, the program quits with status 0 and leaves its files as they were', async () => {
  const settingsBefore = readFileSync(settingsFile);
  app.child.kill('SIGTERM');
  const end = await Promise.race([app.done, new Promise((r) => setTimeout(() => r('still running'), 15000))]);
  assert.deepEqual(end, { code: 0, signal: null }, app.stderr);
  assert.deepEqual(readFileSync(settingsFile), settingsBefore);
  assert.equal(existsSync(path.join(config, 'mewrix-cat-pet', 'cats.json')), false);
  // The lock is free: a new copy starts as the first one.
  const next = startMewrix(env);
  await waitFor('the new copy\'s page', () => next.commands.length > 0 || next.exited, 30000);
  assert.equal(next.exited, null, next.stderr);
  next.child.kill('SIGTERM');
  assert.deepEqual(await next.done, { code: 0, signal: null }, next.stderr);
});
