// Whether the 2D pet's memory stays flat over a long session: the real program
// (build/mewrix, or $MEWRIX_BIN) on a display of its own, left alone for most of
// the time and used now and then (xdotool: the pointer moved about, then a line
// typed as a person types), with the memory of its whole process tree (the
// program, its web process and its network process) read every half minute.
// Prints the tree's USS, PSS and anonymous memory (what the processes allocated
// themselves: USS and PSS also move when other programs start or end that map
// the same libraries, the web engine's above all) at the start of the window and at its end with
// the growth between them, for each process and in all, and, where the tree grew
// by more than a MiB, the kinds of mapping it grew in. The page's own part: its
// JavaScript heap as the engine's collector reports it (JSC_logGC) after each
// full collection, the objects the page still holds. The engine collects its
// garbage now and then, so a figure "at" a minute is the median of the samples
// within a minute of it (the last one: of the samples of the last two minutes;
// less in a short run).
// Long by nature, so not part of bench/run's quick run: BENCH_MEMORY=1 bench/run
// adds it, or run it alone: node bench/memory.mjs.
//
// Environment: BENCH_MEMORY_FROM (3) and BENCH_MEMORY_MINUTES (30), the minutes
// after start where the window starts and ends; BENCH_MEMORY_SAMPLE (30 s);
// BENCH_MEMORY_TYPE_EVERY (60 s between uses; 0 leaves the pet alone throughout);
// BENCH_MEMORY_USE (both): what a use is, "pointer", "keys" or both;
// BENCH_MEMORY_SETTINGS, JSON merged into the pet's settings (e.g.
// '{"soundEnabled":false}'); BENCH_MEMORY_LOG, a file that gets every sample as
// a line of JSON. BENCH_MEMORY_FLOOR=N follows the floor instead (bench/floor.cpp:
// the see-through empty page drawing a canvas N times a second, left alone).
import { execFileSync } from 'node:child_process';
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { settingsText, freePort, startMewrix, waitFor } from '../tests/e2e/desktop_support.mjs';
import { comm, descendants, memoryOf } from './proc.mjs';
import { helperFolder, median, pkgFlags, sleep, startDesk } from './support.mjs';
import { spawn } from 'node:child_process';

const FROM = Number(process.env.BENCH_MEMORY_FROM ?? 3);
const MINUTES = Number(process.env.BENCH_MEMORY_MINUTES ?? 30);
const SAMPLE = Number(process.env.BENCH_MEMORY_SAMPLE ?? 30);
const TYPE_EVERY = Number(process.env.BENCH_MEMORY_TYPE_EVERY ?? 60);
const LOG = process.env.BENCH_MEMORY_LOG;
const USE = process.env.BENCH_MEMORY_USE ?? 'both';
const SETTINGS = JSON.parse(process.env.BENCH_MEMORY_SETTINGS ?? '{}');
const FLOOR_FPS = Number(process.env.BENCH_MEMORY_FLOOR ?? 0);
const GOAL_MIB = 5;
const KINDS = ['uss', 'pss', 'anon'];

const LINES = [
  'the quick brown fox jumps over the lazy dog',
  'git commit -m "fix the build"',
  'Dear team, the report is attached.',
  'for (let i = 0; i < n; i++) sum += a[i];',
];

// The page's JavaScript heap after each full collection the engine logged in a
// piece of its standard error, MiB.
export function heapAfterFullCollections(text) {
  const kind = new Map();
  const out = [];
  for (const m of text.matchAll(/^\[GC<(0x[0-9a-f]+)>: (?:START M \d+kb => (\w+)|.* => (\d+)kb, p=.*END\])/gm)) {
    if (m[2]) kind.set(m[1], m[2]);
    else if (kind.get(m[1]) === 'FullCollection') out.push(Number(m[3]) / 1024);
  }
  return out;
}

// Private memory by kind of mapping (the heap, anonymous maps, each file), MiB:
// where a process grew.
function privateByMapping(pid) {
  const out = new Map();
  let text;
  try { text = readFileSync(`/proc/${pid}/smaps`, 'utf8'); } catch { return out; }
  let name = '';
  for (const line of text.split('\n')) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      name = head[1] || '[anonymous]';
      if (name.startsWith('/memfd:')) name = '/memfd:';
      continue;
    }
    const m = line.match(/^Private_(?:Clean|Dirty):\s+(\d+)/);
    if (m) out.set(name, (out.get(name) ?? 0) + Number(m[1]) / 1024);
  }
  return out;
}

// The processes of the tree by role: the program, its web and network processes.
function roles(pid) {
  const r = { program: [pid], web: [], network: [], other: [] };
  for (const p of descendants(pid)) {
    const c = comm(p);
    if (c.startsWith('WebKitWebProces')) r.web.push(p);
    else if (c.startsWith('WebKitNetworkPr')) r.network.push(p);
    else r.other.push(p);
  }
  return r;
}

function sample(pid) {
  const byRole = {};
  const all = { uss: 0, pss: 0, anon: 0 };
  for (const [role, pids] of Object.entries(roles(pid))) {
    const m = { uss: 0, pss: 0, anon: 0 };
    for (const p of pids) {
      const x = memoryOf(p);
      for (const k of KINDS) m[k] += x[k];
    }
    byRole[role] = m;
    for (const k of KINDS) all[k] += m[k];
  }
  return { ...byRole, all };
}

function mappings(pid) {
  const out = {};
  for (const [role, pids] of Object.entries(roles(pid))) {
    for (const p of pids) for (const [k, v] of privateByMapping(p)) out[`${role} ${k}`] = (out[`${role} ${k}`] ?? 0) + v;
  }
  return out;
}

// The pointer moved about for a few seconds (the program passes its moves on
// to the page some 30 times a second), then a line typed as a person types it.
function typeLine(env, i) {
  try {
    if (USE !== 'keys') {
      const path = [];
      for (let k = 0; k <= 100; k++) {
        const a = (k / 100) * 2 * Math.PI;
        path.push('mousemove', String(Math.round(640 + 300 * Math.cos(a + i))), String(Math.round(500 + 200 * Math.sin(2 * a))), 'sleep', '0.03');
      }
      execFileSync('xdotool', path, { env });
    }
    if (USE !== 'pointer') {
      execFileSync('xdotool', ['type', '--delay', '90', LINES[i % LINES.length]], { env });
      execFileSync('xdotool', ['key', 'Return'], { env });
    }
  } catch (e) {
    console.error(`typing failed: ${e.message}`);
  }
}

// The floor program in place of the pet, shaped as startMewrix's result.
function startFloor(env) {
  const tools = helperFolder();
  const bin = tools.build('floor', [...pkgFlags('webkit2gtk-4.1'), '-lX11', '-lXi']);
  const child = spawn(bin, ['--fps', String(FLOOR_FPS), '--transparent'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const app = { child, stderr: '', commands: [], exited: null, ready: false };
  app.done = new Promise((resolve) => child.on('exit', (code, signal) => {
    app.exited = { code, signal };
    tools.remove();
    resolve(app.exited);
  }));
  child.stdout.setEncoding('utf8').on('data', (d) => { if (d.includes('ready')) app.ready = true; });
  child.stderr.setEncoding('utf8').on('data', (d) => { app.stderr += d; });
  return app;
}

export async function memoryRun() {
  if (!(FROM >= 0 && MINUTES > FROM && SAMPLE > 0)) {
    throw new Error(`BENCH_MEMORY_FROM (${FROM}) must come before BENCH_MEMORY_MINUTES (${MINUTES}), and samples be apart`);
  }
  const desk = await startDesk();
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-bench-memory-'));
  const config = path.join(tmp, 'config');
  const runtime = path.join(tmp, 'runtime');
  mkdirSync(path.join(config, 'mewrix-cat-pet'), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  writeFileSync(path.join(config, 'mewrix-cat-pet', 'settings.json'),
    settingsText({ mcpPort: await freePort(), obsPort: await freePort(), renderMode: '2d', ...SETTINGS }));
  const env = {
    ...desk.env, XDG_CONFIG_HOME: config, XDG_RUNTIME_DIR: runtime, XDG_CACHE_HOME: path.join(tmp, 'cache'), JSC_logGC: '1',
  };
  const app = FLOOR_FPS > 0 ? startFloor(env) : startMewrix(env);
  const samples = [];
  let atFrom;
  let atEnd;
  try {
    await waitFor('the pet page', () => app.commands.some((c) => c.name === 'get_game_active') || app.ready || app.exited, 180000);
    if (app.exited) throw new Error(`the program ended: ${app.stderr}`);
    const t0 = Date.now();
    const minutes = () => (Date.now() - t0) / 60000;
    let nextSample = 0;
    let nextType = TYPE_EVERY > 0 ? 20 : Infinity;
    let typed = 0;
    // The page's heap after the latest full collection.
    let heapFrom = 0;
    let heap = NaN;
    const jsHeap = () => {
      const end = app.stderr.lastIndexOf('\n') + 1;
      const full = heapAfterFullCollections(app.stderr.slice(heapFrom, end));
      heapFrom = end;
      if (full.length) heap = full[full.length - 1];
      return heap;
    };
    while (minutes() < MINUTES) {
      const s = (Date.now() - t0) / 1000;
      if (s >= nextType) {
        typeLine(env, typed++);
        nextType += TYPE_EVERY;
      }
      if (s >= nextSample) {
        const m = { t: Math.round(s), ...sample(app.child.pid), js: jsHeap() };
        samples.push(m);
        if (LOG) appendFileSync(LOG, `${JSON.stringify(m)}\n`);
        console.error(`memory ${(s / 60).toFixed(1)} min: USS ${m.all.uss.toFixed(1)} MiB (program ${m.program.uss.toFixed(1)}, `
          + `web ${m.web.uss.toFixed(1)}, network ${m.network.uss.toFixed(1)}), PSS ${m.all.pss.toFixed(1)} MiB, `
          + `anonymous ${m.all.anon.toFixed(1)} MiB, `
          + `page heap ${m.js.toFixed(1)} MiB`);
        nextSample += SAMPLE;
      }
      if (!atFrom && minutes() >= FROM) atFrom = mappings(app.child.pid);
      if (app.exited) throw new Error(`the program ended: ${app.stderr.slice(-2000)}`);
      await sleep(Math.max(50, Math.min(nextSample, nextType) * 1000 - (Date.now() - t0)));
    }
    const last = { t: Math.round((Date.now() - t0) / 1000), ...sample(app.child.pid), js: jsHeap() };
    samples.push(last);
    if (LOG) appendFileSync(LOG, `${JSON.stringify(last)}\n`);
    atEnd = mappings(app.child.pid);
  } finally {
    app.child.kill('SIGTERM');
    await app.done;
    await desk.stop();
    rmSync(tmp, { recursive: true, force: true });
  }
  const end = samples[samples.length - 1].t;
  // A minute each side, less in a short run, so the two never overlap.
  const w = Math.min(60, (end - FROM * 60) / 4);
  return {
    first: around(samples, FROM * 60 - w, FROM * 60 + w),
    last: around(samples, end - 2 * w, end),
    atFrom: atFrom ?? {},
    atEnd,
    samples,
  };
}

// The median of each figure over the samples taken from `from` to `to` seconds,
// at the middle of that span.
function around(samples, from, to) {
  const near = samples.filter((s) => s.t >= from && s.t <= to);
  const out = { t: (from + to) / 2 };
  for (const role of ['program', 'web', 'network', 'other', 'all']) {
    out[role] = {};
    for (const kind of KINDS) out[role][kind] = median(near.map((s) => s[role][kind]));
  }
  out.js = median(near.map((s) => s.js).filter((v) => Number.isFinite(v)));
  return out;
}

export function printMemory({ first, last, atFrom, atEnd }) {
  const f = (v) => v.toFixed(1);
  const span = `${f(first.t / 60)} -> ${f(last.t / 60)} min`;
  console.log(`memory over time, 2D pet (MiB) | at ${f(first.t / 60)} min | at ${f(last.t / 60)} min | growth | goal`);
  console.log('--- | --- | --- | --- | ---');
  for (const role of ['program', 'web', 'network', 'all']) {
    for (const kind of KINDS) {
      const goal = role === 'all' ? `<= ${GOAL_MIB}` : '';
      const name = kind === 'anon' ? 'anonymous' : kind.toUpperCase();
      const label = role === 'all' ? `whole tree ${name}` : `  ${role} ${name}`;
      console.log(`${label} | ${f(first[role][kind])} | ${f(last[role][kind])} | ${f(last[role][kind] - first[role][kind])} | ${goal}`);
    }
  }
  console.log(`  of the web process: the page's JavaScript heap after a full collection | ${f(first.js)} | ${f(last.js)} | ${f(last.js - first.js)} | `);
  const grew = Object.keys({ ...atFrom, ...atEnd })
    .map((k) => [k, (atEnd[k] ?? 0) - (atFrom[k] ?? 0)])
    .filter(([, d]) => Math.abs(d) >= 0.5)
    .sort((a, b) => b[1] - a[1]);
  if (last.all.uss - first.all.uss > 1 && grew.length) {
    console.log(`(private memory that changed by half a MiB or more, ${span}: `
      + `${grew.slice(0, 8).map(([k, d]) => `${k} ${d > 0 ? '+' : ''}${f(d)}`).join(', ')})`);
  }
  const use = { pointer: 'the pointer moved about for 3 s', keys: 'a line typed', both: 'the pointer moved about for 3 s and a line typed' }[USE];
  const typing = TYPE_EVERY > 0 ? `every ${TYPE_EVERY} s ${use}, the pet left alone between` : 'the pet left alone, nothing typed or moved';
  console.log(`(${typing}; samples every ${SAMPLE} s)`);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  memoryRun().then(printMemory).catch((e) => {
    console.error(e);
    process.exit(1);
  });
}
