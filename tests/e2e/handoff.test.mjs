// Handing over between two real processes on the real single-instance lock: a
// running copy (the hand-off probe) starts the real program with --wait-pid and
// --handoff-event, the program confirms, the old copy ends and the program takes
// the lock; and a program whose previous copy does not end reports a failed
// hand-off instead of running beside it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BIN, freePort, startMewrix, waitFor, findPetWindow, startSession } from './desktop_support.mjs';

const ROOT = process.env.MEWRIX_ROOT ?? '.';
const PROBE = path.join(path.dirname(BIN), 'mewrix-handoff-probe');
const dialogTitle = JSON.parse(readFileSync(path.join(ROOT, 'locales', 'en-US.json'), 'utf8')).dialog.lock_busy_title;

let desk;
let env;
const started = [];
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-handoff-e2e-'));

function startProbe(args) {
  const child = spawn(PROBE, args, { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const probe = { child, lines: [], exited: null };
  createInterface({ input: child.stdout }).on('line', (l) => probe.lines.push(JSON.parse(l)));
  probe.done = new Promise((resolve) => child.on('exit', (code, signal) => resolve((probe.exited = { code, signal }))));
  return probe;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

const windowNamed = (name) =>
  spawnSync('xdotool', ['search', '--name', `^${name}$`], { env, encoding: 'utf8' }).stdout.trim();

before(async () => {
  desk = await startSession(tmp, { settings: { mcpPort: await freePort(), obsPort: await freePort() } });
  env = desk.env;
});

after(() => {
  for (const pid of started) if (alive(pid)) process.kill(pid, 'SIGKILL');
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

test('the new copy confirms, the old one ends and the new one holds the lock', async () => {
  const old = startProbe(['old', BIN]);
  const exit = await Promise.race([old.done, new Promise((r) => setTimeout(() => r('still running'), 60000))]);
  assert.deepEqual(exit, { code: 0, signal: null }, JSON.stringify(old.lines));
  const start = old.lines.find((l) => l.started);
  assert.ok(start, JSON.stringify(old.lines));
  started.push(start.started);
  assert.equal(start.args[0], '--wait-pid');
  assert.equal(start.args[1], String(old.child.pid));
  assert.match(start.args[3], /^Local\\Mewrix\.AdminHandoff\.\d+\.1$/);
  assert.deepEqual(old.lines.at(-1), { handed_over: true });
  assert.equal(old.lines.some((l) => l.dialog), false);

  // The new copy runs with its pet, and holds the lock: a further start ends at once.
  await waitFor('the new copy\'s pet window', () => findPetWindow(env), 30000);
  assert.ok(alive(start.started));
  const third = spawnSync(BIN, [], { env, timeout: 20000 });
  assert.equal(third.status, 0);
  assert.ok(alive(start.started));
  process.kill(start.started, 'SIGTERM');
  await waitFor('the new copy ended', () => !alive(start.started), 15000);
});

test('a previous copy that does not end makes the hand-off fail', async () => {
  const holder = startProbe(['hold']);
  await waitFor('the lock held', () => holder.lines.some((l) => l.holding));
  const app = startMewrix(env, ['--wait-pid', String(holder.child.pid), '--handoff-event', 'Local\\Mewrix.AdminHandoff.1.1']);
  started.push(app.child.pid);
  // After its wait the new copy says so instead of starting beside the old one.
  const dialog = await waitFor('the failure dialog', () => windowNamed(dialogTitle) || app.exited, 40000, 250);
  assert.equal(app.exited, null, app.stderr);
  assert.ok(dialog);
  assert.equal(findPetWindow(env), null);
  assert.equal(holder.exited, null);
  app.child.kill('SIGKILL');
  holder.child.stdin.end();
  assert.deepEqual(await holder.done, { code: 0, signal: null });
});
