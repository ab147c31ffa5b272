// Helpers for the input e2e tests: a private Xvfb display, an optional session
// bus (for the accessibility bus), and the probe harness whose stdout carries
// one JSON event per line.
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import path from 'node:path';

export const PROBE = path.join(path.dirname(process.env.MEWRIX_BIN ?? 'build/mewrix'), 'mewrix-input-probe');

function firstLine(child, stream) {
  return new Promise((resolve, reject) => {
    const rl = createInterface({ input: stream });
    rl.once('line', (l) => { rl.close(); resolve(l.trim()); });
    child.once('exit', (code) => reject(new Error(`exited with ${code} before reporting`)));
  });
}

export async function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const n = await firstLine(child, child.stdio[3]);
  return { display: `:${n}`, stop: () => child.kill() };
}

export async function startSessionBus(env) {
  const child = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env, stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await firstLine(child, child.stdout);
  return { address, stop: () => child.kill() };
}

export function xdotool(env, ...args) {
  return execFileSync('xdotool', args.map(String), { env, encoding: 'utf8' }).trim();
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A probe process; `events` collects every line it prints.
export function startProbe(env, args, bin = PROBE) {
  const child = spawn(bin, args, { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const events = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    let ev;
    try { ev = JSON.parse(line); } catch { return; }
    events.push(ev);
    for (const w of [...waiters]) if (w.pred(ev)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(ev); }
  });
  const probe = {
    child,
    events,
    send: (cmd) => child.stdin.write(cmd + '\n'),
    stop: () => { try { child.stdin.end('quit\n'); } catch { /* ended already */ } setTimeout(() => child.kill('SIGKILL'), 500); },
    since: (n) => events.slice(n),
    // Waits for an event matching `pred` among those from index `from` on.
    waitFor(pred, ms = 8000, what = 'event', from = 0) {
      const found = events.slice(from).find(pred);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const w = { pred, resolve };
        waiters.push(w);
        setTimeout(() => {
          const i = waiters.indexOf(w);
          if (i >= 0) { waiters.splice(i, 1); reject(new Error(`timed out waiting for ${what}`)); }
        }, ms);
      });
    },
  };
  probe.ready = probe.waitFor((e) => e.event === 'probe-ready', 10000, 'probe-ready').then((e) => e.payload);
  return probe;
}

export const inputEvents = (events) => events.filter((e) => e.event === 'mewrix-input').map((e) => e.payload);
