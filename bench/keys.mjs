// Key press to page, stage by stage, for one build or several side by side,
// beside the floor (bench/floor.cpp --keys: the empty page at 60 frames a second
// on the same path), all in one batch on one display, taken in turns.
//   press -> emitted   XTest press to the native side emitting the event (the
//                      floor: its reading thread has the raw event)
//   emitted -> handed  to the main thread handing it to the page
//   handed -> handled  the page running its listeners, and the answer back on
//                      the main thread
// Environment: BENCH_BINS (the builds, space-separated; build/mewrix; a build
// followed by "#" and a JSON object runs with those settings, e.g.
// 'build/mewrix#{"fpsCap":30}'),
// BENCH_RENDERERS ("2d 3d"), BENCH_RUNS (3), BENCH_KEYS (150), BENCH_DISPLAYS.
// BENCH_LAYERED (1: the layered pet window instead of the see-through one),
// BENCH_SETTINGS (JSON: settings of the program's record for these runs, e.g.
// '{"showKeyBubbles":false}'). BENCH_VERBOSE=1 prints each run's slowest keys by stage.
// Beside the stages, what each build's page did meanwhile: its frames a second
// while typing, its web process's CPU over the typing and the time its frames'
// update and drawing took (by the page's clock), so that a try that makes keys
// faster by drawing less (or slower by drawing more) shows it.
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startMewrix, waitFor } from '../tests/e2e/desktop_support.mjs';
import { floorKeyPresses, freshConfig, keyEvents, tracedFrames, typeAndPair, tools } from './keys_support.mjs';
import { comm, cpuTicks, descendants, TICK } from './proc.mjs';
import { median, quantile, startDesk } from './support.mjs';

const BINS = (process.env.BENCH_BINS ?? 'build/mewrix').split(/\s+/).filter(Boolean);
const RENDERERS = (process.env.BENCH_RENDERERS ?? '2d 3d').split(/\s+/).filter(Boolean);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const KEYS = Number(process.env.BENCH_KEYS ?? 150);
const SETTINGS = JSON.parse(process.env.BENCH_SETTINGS ?? '{}');
const PAGE_ROWS = ['frames a second while typing', 'web process CPU while typing (% of a core)',
  'a frame\'s update and drawing while typing, mean (ms)', 'a frame\'s update and drawing while typing, p99 (ms)'];
const STAGES = [
  ['total', (e, p) => e.handled - p],
  ['press -> emitted', (e, p) => e.emitted - p],
  ['emitted -> handed', (e) => e.handed - e.emitted],
  ['handed -> handled', (e) => e.handled - e.handed],
];

// Per stage, the p50 and p99 of one run's keys (ms).
function stages(presses, events, what) {
  const out = {};
  for (const [name, f] of STAGES) {
    const v = events.map((e, i) => f(e, presses[i]) / 1000);
    out[`${name} p50`] = median(v);
    out[`${name} p99`] = quantile(v, 0.99);
    if (process.env.BENCH_VERBOSE && name !== 'total') {
      const worst = v.map((x, i) => [x, i]).sort((a, b) => b[0] - a[0]).slice(0, 4);
      console.error(`${what}: slowest ${name} ${worst.map(([x, i]) => `${x.toFixed(2)}@${i}`).join(' ')}`);
    }
  }
  return out;
}

async function floorRun(env) {
  const { presses, events } = await floorKeyPresses(env, KEYS);
  return stages(presses, events, 'floor');
}

async function programRun(env, tmp, tag, renderMode, variant) {
  const [bin, own] = variant.split(/#(.*)/s);
  const { env: e } = await freshConfig(env, tmp, tag, renderMode, { ...SETTINGS, ...JSON.parse(own || '{}') });
  const app = startMewrix(e, [], bin);
  try {
    await waitFor('the page to settle', () => app.commands.some((c) => c.name === 'get_game_active') || app.exited, 30000);
    if (app.exited) throw new Error(`the program ended: ${app.stderr}`);
    await waitFor(`the ${renderMode} renderer's first frames`, () => tracedFrames(app.stderr, renderMode).length > 0 || app.exited, 60000, 100)
      .catch((err) => { throw new Error(`${err.message}\n${app.stderr.slice(-3000)}`); });
    const web = descendants(app.child.pid).filter((p) => comm(p).startsWith('WebKitWebProces'));
    const ticks = web.map(cpuTicks);
    const began = process.hrtime.bigint();
    const seen = tracedFrames(app.stderr, renderMode).length;
    const { presses, events } = await typeAndPair(e, keyEvents(app), KEYS, `${variant} ${renderMode}`);
    const seconds = Number(process.hrtime.bigint() - began) / 1e9;
    const cpu = web.reduce((sum, p, i) => sum + cpuTicks(p) - ticks[i], 0) / TICK / seconds * 100;
    // The frames answering the keys (the "action" tier), by their own stamps.
    const typed = tracedFrames(app.stderr, renderMode).slice(seen).filter(([tier]) => tier === 'action');
    const rate = typed.length > 1 ? ((typed.length - 1) * 1000) / (typed.at(-1)[1] - typed[0][1]) : NaN;
    const work = typed.map(([, , ms]) => ms);
    return {
      ...stages(presses, events, `${variant} ${renderMode}`), [PAGE_ROWS[0]]: rate, [PAGE_ROWS[1]]: cpu,
      [PAGE_ROWS[2]]: work.length ? work.reduce((a, b) => a + b, 0) / work.length : NaN, [PAGE_ROWS[3]]: work.length ? quantile(work, 0.99) : NaN,
    };
  } finally {
    app.child.kill('SIGTERM');
    await app.done;
  }
}

const fmt = (v) => v.toFixed(2);
function cell(values) {
  const v = values.filter((x) => Number.isFinite(x));
  return v.length ? `${fmt(median(v))} [${fmt(Math.min(...v))}-${fmt(Math.max(...v))}]` : '-';
}

async function main() {
  const desk = await startDesk();
  // The see-through pet window, as the floor's (bare Xvfb would have the program
  // take the layered one), unless BENCH_LAYERED=1 asks for the layered one.
  const env = { ...desk.env, MEWRIX_WIN7_ULW: process.env.BENCH_LAYERED === '1' ? '1' : '0' };
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-bench-keys-'));
  const results = new Map();
  const add = (who, run) => results.set(who, [...(results.get(who) ?? []), run]);
  try {
    for (let i = 0; i < RUNS; i++) {
      add('floor', await floorRun(env));
      for (const r of RENDERERS) {
        // Builds in turns, the first one first in every other run.
        const order = i % 2 ? [...BINS].reverse() : BINS;
        for (const bin of order) add(`${bin} ${r}`, await programRun(env, tmp, `${r}-${i}-${BINS.indexOf(bin)}`, r, bin));
      }
    }
  } finally {
    await desk.stop();
    tools.remove();
    rmSync(tmp, { recursive: true, force: true });
  }
  const who = [...results.keys()];
  console.log(`stage (ms) | ${who.join(' | ')}`);
  console.log(`--- | ${who.map(() => '---').join(' | ')}`);
  for (const [name] of STAGES) {
    for (const q of ['p50', 'p99']) {
      console.log(`${name} ${q} | ${who.map((w) => cell(results.get(w).map((r) => r[`${name} ${q}`]))).join(' | ')}`);
    }
  }
  for (const row of PAGE_ROWS) console.log(`${row} | ${who.map((w) => cell(results.get(w).map((r) => r[row] ?? NaN))).join(' | ')}`);
  console.log(`(${RUNS} runs, ${KEYS} keys each, median [range] of the runs' values; load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs)`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
