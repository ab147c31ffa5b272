// What the benchmarks that type keys share (product.mjs, keys.mjs): the helper
// programs that press keys and stand for the floor, the program's fresh
// settings with its traces on, and the pairing of presses with the events they
// became.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { settingsText, freePort, waitFor, paintingEnv } from '../tests/e2e/desktop_support.mjs';
import { cpuTicks, descendants } from './proc.mjs';
import { helperFolder, pkgFlags, sleep } from './support.mjs';

// The helper programs of this run, in a folder of their own (tools.remove() at the end).
export const tools = helperFolder();
export const xpress = tools.build('xpress', ['-lX11', '-lXtst']);
export const floorBin = tools.build('floor', [...pkgFlags('webkit2gtk-4.1'), '-lX11', '-lXi']);

export function output(file, args, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { text += d; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve(text) : reject(new Error(`${file} ended with ${code}`))));
  });
}

// The floor program (bench/floor.cpp) on the same display, painted the way the
// program has its pages painted; resolves once its page has run its script.
export async function startFloor(env, args) {
  const t0 = process.hrtime.bigint();
  const child = spawn(floorBin, args, {
    env: { ...env, ...paintingEnv(env) },
    // A floor that follows another program's frames reads their gaps from its standard input.
    stdio: [args.includes('--follow') ? 'pipe' : 'ignore', 'pipe', 'ignore'],
  });
  const lines = [];
  const done = new Promise((resolve) => child.once('exit', resolve));
  await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (l) => {
      lines.push(l);
      if (l === 'ready') resolve();
    });
    child.once('exit', () => reject(new Error('the floor program ended')));
  });
  return {
    child,
    lines,
    startup: Number(process.hrtime.bigint() - t0) / 1e6,
    // Ends it with its web processes, so the next measurement has the machine to itself.
    stop: () => endTree(child, done, 'the floor'),
  };
}

// Ends a program (`done`: a promise of its exit) and waits until its web
// processes are gone too: a library page counts in a process's USS only while no
// other process maps it, so memory read while they linger reads low.
export async function endTree(child, done, what) {
  const pids = [child.pid, ...descendants(child.pid)];
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  await done;
  await waitFor(`${what}'s web processes to end`, () => pids.every((p) => !cpuTicks(p)), 20000).catch(() => {
    for (const p of pids) { try { process.kill(p, 'SIGKILL'); } catch { /* ended already */ } }
  });
}

// Waits until `count()` reaches `target`, or until it has not moved for
// `quietMs` (what never came is then missing, said by the caller); its last value.
export async function untilCount(count, target, quietMs = 15000) {
  let last = count();
  let movedAt = Date.now();
  while (last < target && Date.now() - movedAt < quietMs) {
    await sleep(50);
    const now = count();
    if (now !== last) movedAt = Date.now();
    last = now;
  }
  return last;
}

// Presses `n` keys as a person types and pairs each press with the key event
// `events()` lists for it (as many as arrived): the presses' monotonic times in
// microseconds and the events. One key first, waited for, so the path is known
// to be live before the presses are timed.
export async function typeAndPair(env, events, n, what) {
  const warm = events().length;
  await output(xpress, ['38', '1', '25', '70'], env);
  if ((await untilCount(() => events().length, warm + 1, 60000)) <= warm) console.error(`${what}: no key event for a first press`);
  const from = events().length;
  const presses = (await output(xpress, ['38', String(n), '25', '70'], env)).trim().split('\n').map(Number);
  const got = (await untilCount(() => events().length, from + presses.length)) - from;
  if (got < presses.length) console.error(`${what}: ${presses.length} presses, ${got} key events`);
  return { presses, events: events().slice(from, from + presses.length) };
}

// Key presses on the floor: the empty page drawing at the typing rate (60
// frames a second), its keys on the program's path (floor --keys); `n` presses
// paired with the stamps the floor printed for them, as typeAndPair's.
export async function floorKeyPresses(env, n) {
  const floor = await startFloor(env, ['--fps', '60', '--transparent', '--keys']);
  try {
    const events = () => floor.lines.filter((l) => l.startsWith('key ')).map((l) => l.split(' ').map(Number))
      .map(([, emitted, handed, handled]) => ({ emitted, handed, handled }));
    return await typeAndPair(env, events, n, 'floor');
  } finally {
    await floor.stop();
  }
}

// A settings record of its own for one start of the program (its defaults, the
// renderer, the ports and `extra`), with the event and frame traces on.
export async function freshConfig(env, tmp, tag, renderMode, extra = {}) {
  const config = path.join(tmp, `config-${tag}`);
  const runtime = path.join(tmp, `runtime-${tag}`);
  mkdirSync(path.join(config, 'mewrix-cat-pet'), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  const mcpPort = await freePort();
  const obsPort = await freePort();
  writeFileSync(path.join(config, 'mewrix-cat-pet', 'settings.json'),
    settingsText({ mcpPort, obsPort, obsEnabled: true, renderMode, ...extra }));
  return {
    env: { ...env, XDG_CONFIG_HOME: config, XDG_RUNTIME_DIR: runtime, MEWRIX_TRACE_EVENTS: '1', MEWRIX_TRACE_FRAMES: '1' },
    mcpPort, obsPort, config,
  };
}

// The frames the pet page reported in a piece of the program's standard
// error: [tier, start ms, update and drawing ms] each; those of one renderer
// when `renderer` is given (the 2D one draws while the 3D one loads).
export function tracedFrames(text, renderer) {
  return [...text.matchAll(/^mewrix: frames main (.*)$/gm)].map((m) => JSON.parse(m[1]))
    .filter((r) => !renderer || !r.renderer || r.renderer === renderer).flatMap((r) => r.frames);
}

// The key-down events the program traced to its pet page, parsed as they come:
// when each was emitted, handed to the web view and handled by the page (µs).
export function keyEvents(app) {
  const list = [];
  let at = 0;
  return () => {
    const end = app.stderr.lastIndexOf('\n') + 1;
    if (end > at) {
      for (const m of app.stderr.slice(at, end).matchAll(
        /^mewrix: event main mewrix-input emitted (\d+) handed (\d+) handled (\d+) (.*)$/gm)) {
        if (m[4].includes('keyDown')) list.push({ emitted: +m[1], handed: +m[2], handled: +m[3] });
      }
      at = end;
    }
    return list;
  };
}
