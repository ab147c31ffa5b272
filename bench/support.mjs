// What the benchmarks share beside the /proc readings (proc.mjs): an X display
// nobody else holds, the helper programs built into a private folder, and the
// quantiles of the tables.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { startSessionBus } from '../tests/e2e/input_support.mjs';

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function quantile(values, q) {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
}
export const median = (v) => quantile(v, 0.5);

// The display numbers the benchmarks may take: BENCH_DISPLAYS as "N" or "N-M"
// (on a shared machine, the range set aside for whoever runs them), else 100-999.
export function displayRange(spec = process.env.BENCH_DISPLAYS ?? '100-999') {
  const m = String(spec).trim().match(/^:?(\d+)(?:\s*-\s*:?(\d+))?$/);
  if (!m) throw new Error(`BENCH_DISPLAYS: "${spec}" is not a display number or a range N-M`);
  const lo = Number(m[1]);
  const hi = m[2] === undefined ? lo : Number(m[2]);
  if (hi < lo) throw new Error(`BENCH_DISPLAYS: "${spec}" ends before it starts`);
  return Array.from({ length: hi - lo + 1 }, (_, i) => lo + i);
}

// A display is held while its lock file or its socket exists: a server that
// died without removing its socket still keeps clients of that number away.
export const displayHeld = (n, tmp = '/tmp') =>
  existsSync(path.join(tmp, `.X${n}-lock`)) || existsSync(path.join(tmp, '.X11-unix', `X${n}`));

// Starts Xvfb on the first display of the range that nobody holds. Another
// server may take the same number between the look and the start; Xvfb then
// fails on the lock and the next free number is tried. Resolves once the server
// accepts clients (it writes its number to the -displayfd pipe then).
export async function startDisplay(range = displayRange()) {
  for (const n of range) {
    if (displayHeld(n)) continue;
    const child = spawn('Xvfb', [`:${n}`, '-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    const ready = await new Promise((resolve) => {
      const rl = createInterface({ input: child.stdio[3] });
      rl.once('line', (l) => { rl.close(); resolve(l.trim() === String(n)); });
      child.once('exit', () => resolve(false));
      child.once('error', () => resolve(false));
    });
    if (ready) {
      const ended = new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) resolve();
        else child.once('exit', resolve);
      });
      return { display: `:${n}`, stop: () => { child.kill(); return ended; } };
    }
    child.kill();
  }
  throw new Error(`no free X display in ${range[0]}-${range[range.length - 1]} (BENCH_DISPLAYS)`);
}

// A display and a session bus of its own: the environment the program runs in.
export async function startDesk() {
  const xvfb = await startDisplay();
  const base = { ...process.env, DISPLAY: xvfb.display };
  delete base.DBUS_SESSION_BUS_ADDRESS;
  const bus = await startSessionBus(base);
  return {
    env: { ...base, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stop: async () => { bus.stop(); await xvfb.stop(); },
  };
}

// The helper programs of one benchmark run, built into a folder of its own:
// runs side by side never overwrite each other's programs.
export function helperFolder() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'mewrix-bench-tools-'));
  return {
    dir,
    // bench/<name>.cpp (or .c) built with the given libraries; its path.
    build(name, libs = []) {
      const c = existsSync(path.join(root, `bench/${name}.c`));
      const out = path.join(dir, name);
      const args = c ? ['-O2'] : ['-std=c++20', '-O2'];
      execFileSync(c ? 'gcc' : 'g++', [...args, path.join(root, `bench/${name}${c ? '.c' : '.cpp'}`), '-o', out, ...libs]);
      return out;
    },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// Compiler and linker flags of a pkg-config package.
export const pkgFlags = (name) => execFileSync('pkg-config', ['--cflags', '--libs', name]).toString().trim().split(/\s+/);
