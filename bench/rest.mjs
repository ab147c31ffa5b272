// The program at rest, thread by thread: the real program (build/mewrix, or the
// executables given as arguments, measured in turn in the same run) under a
// private Xvfb, the 2D pet left alone with the pointer still, beside the floor of
// bench/floor.cpp animating an empty see-through page at the rate the pet's page
// drew at rest. Prints, per run's median (and the totals of each run after them):
//   - CPU (% of a core) and wake-ups per second of each named thread of the
//     native process (the names the program gives its own threads), of the
//     threads it does not name (the toolkit's and the engine's) and of the whole
//     native process; the same for the threads of its web process; the time the
//     page's script took to update and draw a frame (its clock counts whole
//     milliseconds: the mean of a run);
//   - the same for the floor, and the ratios.
// Last, the threads that ran one point of a core or more over their own median in
// one run (what a run whose total jumped spent it on).
// Per-thread CPU is the scheduler's own count (/proc/.../schedstat), exact for
// threads that run in short bursts.
//
//   node bench/rest.mjs [executable ...]     BENCH_RUNS (3), BENCH_REST_SECONDS (20), BENCH_DISPLAYS
//   MEWRIX_WIN7_ULW=1 node bench/rest.mjs    the layered pet window (default: the see-through one)
//   BENCH_RENDER=3d                          the 3D pet (default 2d)
//   BENCH_ASLEEP=1                           measured once the pet has fallen asleep
//   BENCH_TYPE_FIRST=150                     that many keys typed first (as bench/product.mjs does);
//                                            the rest then starts once the pet has drawn 2 s
//                                            without an action frame, 5 s after the last key at the soonest
//   BENCH_PET_FIRST=4                        the pet stroked with the pointer that many seconds first (it
//                                            purrs), the pointer then put back where it stood; the rest
//                                            starts 12 s later, once a sound left alone may have stopped
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  paintingEnv, findPetWindow, settingsText, freePort, startMewrix, waitFor, windowInfo,
} from '../tests/e2e/desktop_support.mjs';
import { floorBin, keyEvents, tools, tracedFrames, typeAndPair } from './keys_support.mjs';
import {
  OWN_THREADS as OURS, comm, descendants, perThreadName, threadTimes, threadTimesOf,
} from './proc.mjs';
import { root, sleep, median, startDesk } from './support.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const REST_SECONDS = Number(process.env.BENCH_REST_SECONDS ?? 20);
const BINS = process.argv.slice(2).length ? process.argv.slice(2) : [path.join(root, 'build/mewrix')];
const RENDER = process.env.BENCH_RENDER ?? '2d';
const ASLEEP = ['1', 'true'].includes((process.env.BENCH_ASLEEP ?? '').toLowerCase());
const LAYERED = ['1', 'true'].includes((process.env.MEWRIX_WIN7_ULW ?? '').toLowerCase());
const TYPE_FIRST = Number(process.env.BENCH_TYPE_FIRST ?? 0);
const PET_FIRST = Number(process.env.BENCH_PET_FIRST ?? 0);

const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-bench-rest-'));

// Per thread name over the rest: CPU % and wake-ups per second, of the native
// process (byName) and of its web processes (webByName), and the web processes' CPU.
async function restOf(pid, webPids, seconds) {
  const a = threadTimes(pid);
  const wa = threadTimesOf(webPids);
  const t0 = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const secs = Number(process.hrtime.bigint() - t0) / 1e9;
  const webByName = perThreadName(wa, threadTimesOf(webPids), secs);
  return {
    byName: perThreadName(a, threadTimes(pid), secs),
    webByName,
    web: Object.values(webByName).reduce((sum, e) => sum + e.cpu, 0),
  };
}

function freshEnv(base, tag) {
  const config = path.join(tmp, `config-${tag}`);
  const runtime = path.join(tmp, `runtime-${tag}`);
  mkdirSync(path.join(config, 'mewrix-cat-pet'), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  return { ...base, XDG_CONFIG_HOME: config, XDG_RUNTIME_DIR: runtime };
}

// The program's run: its threads at rest and the rate its page drew at.
async function programRun(base, bin, tag) {
  const env = { ...freshEnv(base, tag), MEWRIX_BIN: bin, MEWRIX_TRACE_FRAMES: '1', MEWRIX_TRACE_EVENTS: '1', MEWRIX_WIN7_ULW: LAYERED ? '1' : '0' };
  writeFileSync(path.join(env.XDG_CONFIG_HOME, 'mewrix-cat-pet', 'settings.json'), settingsText({
    renderMode: RENDER, mcpPort: await freePort(), obsPort: await freePort(),
  }));
  const app = startMewrix(env, [], bin);
  try {
    await waitFor('the page to settle', () => app.commands.some((c) => c.name === 'get_game_active') || app.exited, 60000);
    if (app.exited) throw new Error(`${bin} ended: ${app.stderr}`);
    if (TYPE_FIRST > 0) {
      await waitFor('the first frames', () => tracedFrames(app.stderr, RENDER).length > 0 || app.exited, 60000, 100);
      const before = app.stderr.length;
      await typeAndPair(env, keyEvents(app), TYPE_FIRST, `${bin} typing`);
      // The pet answers the keys for some seconds in its action tier, which is not rest.
      await sleep(5000);
      await waitFor('the pet to come to rest', () => {
        const frames = tracedFrames(app.stderr.slice(before), RENDER);
        if (!frames.length || app.exited) return app.exited;
        const action = frames.findLast((f) => f[0] === 'action');
        return !action || frames[frames.length - 1][1] - action[1] >= 2000;
      }, 60000, 250);
    } else await sleep(5000);
    if (PET_FIRST > 0) {
      await petFor(env, PET_FIRST);
      await sleep(12000);
    }
    if (ASLEEP) {
      const asleep = () => [...app.stderr.matchAll(/^mewrix: frames main (.*)$/gm)].slice(-1)
        .some((m) => JSON.parse(m[1]).frames.some((f) => f[0] === 'sleep'));
      await waitFor('the pet to fall asleep', asleep, 120000, 250);
      await sleep(3000);
    }
    const web = descendants(app.child.pid).filter((p) => comm(p).startsWith('WebKitWebProces'));
    const from = app.stderr.length;
    const rest = await restOf(app.child.pid, web, REST_SECONDS);
    // The floor draws a canvas as big as the pet window, so that it paints as many pixels a frame.
    const pet = findPetWindow(env);
    if (pet) rest.size = windowInfo(env, pet);
    const frames = [...app.stderr.slice(from).matchAll(/^mewrix: frames main (.*)$/gm)].flatMap((m) => JSON.parse(m[1]).frames);
    const at = frames.map((f) => f[1]);
    rest.fps = at.length > 1 ? (1000 * (at.length - 1)) / (at[at.length - 1] - at[0]) : NaN;
    rest.frameMs = frames.length ? frames.reduce((s, f) => s + f[2], 0) / frames.length : NaN;
    return rest;
  } finally {
    app.child.kill('SIGTERM');
    await app.done;
  }
}

// Strokes the pet's body with the pointer in small circles, as a hand petting it
// does, then puts the pointer back where it stood.
async function petFor(env, seconds) {
  const xdotool = (args) => execFileSync('xdotool', args.map(String), { env, encoding: 'utf8' });
  const pet = findPetWindow(env);
  if (!pet) throw new Error('no pet window to pet');
  const w = windowInfo(env, pet);
  const was = Object.fromEntries(xdotool(['getmouselocation', '--shell']).trim().split('\n').map((l) => l.split('=')));
  const cx = w.x + Math.round(0.48 * w.width);
  const cy = w.y + Math.round(0.45 * w.height);
  const end = Date.now() + seconds * 1000;
  for (let k = 0; Date.now() < end; k++) {
    const path = [];
    for (let i = 0; i < 20; i++) {
      const a = ((k * 20 + i) / 20) * 2 * Math.PI;
      path.push('mousemove', cx + Math.round(30 * Math.cos(a)), cy + Math.round(18 * Math.sin(a)), 'sleep', '0.03');
    }
    xdotool(path);
  }
  xdotool(['mousemove', was.X, was.Y]);
}

async function floorRun(base, fps, size, tag) {
  // The floor paints its page as the program hands its own to the web engine
  // (in memory where GL runs on the CPU, on the engine's own thread), or the two
  // do different work per frame.
  const env = { ...freshEnv(base, tag), ...paintingEnv(base) };
  const args = ['--fps', String(Math.round(fps)), '--transparent'];
  if (size?.width > 0 && size?.height > 0) args.push('--size', `${size.width}x${size.height}`);
  const child = spawn(floorBin, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    await new Promise((resolve, reject) => {
      child.stdout.on('data', (d) => { if (String(d).includes('ready')) resolve(); });
      child.on('exit', () => reject(new Error('the floor program ended')));
    });
    await sleep(5000);
    const web = descendants(child.pid).filter((p) => comm(p).startsWith('WebKitWebProces'));
    return await restOf(child.pid, web, REST_SECONDS);
  } finally {
    child.kill('SIGTERM');
  }
}

const total = (r) => Object.values(r.byName).reduce((s, e) => s + e.cpu, 0);
const totalWake = (r) => Object.values(r.byName).reduce((s, e) => s + e.wake, 0);
const ours = (r, k) => Object.entries(r.byName).filter(([n]) => OURS.has(n)).reduce((s, [, e]) => s + e[k], 0);

const desk = await startDesk();
const base = { ...desk.env, HOME: tmp };
try {
  const results = BINS.map(() => []);
  const floors = [];
  for (let i = 0; i < RUNS; i++) {
    for (let b = 0; b < BINS.length; b++) results[b].push(await programRun(base, BINS[b], `p${b}-${i}`));
    const fps = median(results.flat().map((r) => r.fps).filter((v) => v > 0));
    const size = results.flat().map((r) => r.size).find(Boolean);
    floors.push({ ...(await floorRun(base, fps, size, `f-${i}`)), fps: Math.round(fps) });
  }
  const fmt = (v, d = 2) => (Number.isFinite(v) ? v.toFixed(d) : '-');
  const floorNative = median(floors.map(total));
  const floorWeb = median(floors.map((r) => r.web));
  console.log(`${ASLEEP ? 'Asleep' : 'At rest'}${TYPE_FIRST > 0 ? ` after ${TYPE_FIRST} keys` : ''}${PET_FIRST > 0 ? ` after ${PET_FIRST} s of petting` : ''}, pointer still, ${RENDER} pet, ${LAYERED ? 'layered' : 'see-through'} window; median of ${RUNS} runs of ${REST_SECONDS} s`);
  const fsize = results.flat().map((r) => r.size).find(Boolean);
  console.log(`floor: empty see-through page${fsize ? ` of ${fsize.width}x${fsize.height}` : ''} animated at the pet's rate: native ${fmt(floorNative)} %, ${fmt(median(floors.map(totalWake)), 0)} wake-ups/s; web ${fmt(floorWeb, 1)} %`);
  const table = (rs, title, key = 'byName') => {
    const names = [...new Set(rs.flatMap((r) => Object.keys(r[key])))].sort();
    console.log(title);
    console.log('thread                 CPU %   wake-ups/s');
    for (const n of names) {
      const cpu = median(rs.map((r) => r[key][n]?.cpu ?? 0));
      const wake = median(rs.map((r) => r[key][n]?.wake ?? 0));
      if (cpu < 0.005 && wake < 0.05 && !OURS.has(n)) continue;
      console.log(`${(OURS.has(n) ? '* ' : '  ') + n}`.padEnd(22) + fmt(cpu, 3).padStart(7) + fmt(wake, 1).padStart(13));
    }
  };
  table(floors, '\nfloor');
  table(floors, '\nfloor: web process', 'webByName');
  BINS.forEach((bin, b) => {
    const rs = results[b];
    table(rs, `\n${bin}  (page at ${fmt(median(rs.map((r) => r.fps)), 1)} frames/s)`);
    const nat = median(rs.map(total));
    const web = median(rs.map((r) => r.web));
    console.log(`our threads (*)       ${fmt(median(rs.map((r) => ours(r, 'cpu'))), 3).padStart(7)}${fmt(median(rs.map((r) => ours(r, 'wake'))), 1).padStart(13)}`);
    console.log(`native process        ${fmt(nat, 3).padStart(7)}${fmt(median(rs.map(totalWake)), 1).padStart(13)}   ${fmt(nat / floorNative)}x the floor`);
    console.log(`web process           ${fmt(web, 2).padStart(7)}${''.padStart(13)}   ${fmt(web / floorWeb)}x the floor`);
    // Pages that drew at different rates compare by their CPU per frame a second.
    const perFrame = median(rs.map((r) => r.web / r.fps));
    const floorPerFrame = median(floors.map((r) => r.web / r.fps));
    console.log(`web per frame a second ${fmt(perFrame, 3).padStart(6)}${''.padStart(13)}   ${fmt(perFrame / floorPerFrame)}x the floor's ${fmt(floorPerFrame, 3)}`);
    console.log(`page's update and drawing: ${fmt(median(rs.map((r) => r.frameMs)), 3)} ms a frame (mean of a run, median of runs)`);
    table(rs, `${bin}: web process`, 'webByName');
  });
  // The medians hide how far a figure moves between runs (the floor's own native
  // CPU has moved 4.2 -> 7.2 % from one run to the next): each run's figures,
  // measured back to back, say whether a difference outlives that.
  console.log('\nrun by run, native % / web % (ratios over the floor of the same run)');
  for (let i = 0; i < RUNS; i++) {
    const f = floors[i];
    const cells = BINS.map((_, b) => {
      const r = results[b][i];
      return `${fmt(total(r))} / ${fmt(r.web, 1)} (${fmt(total(r) / total(f))}x / ${fmt(r.web / r.fps / (f.web / f.fps))}x a frame)`;
    });
    console.log(`run ${i + 1}: floor ${fmt(total(f))} / ${fmt(f.web, 1)}; ${cells.join('; ')}`);
  }
  // Some runs' native totals jump by several points of a core and others not, in
  // the product and the floor alike: name the threads that carry such a jump.
  const jumps = (rs, who) => {
    for (const key of ['byName', 'webByName']) {
      const names = new Set(rs.flatMap((r) => Object.keys(r[key])));
      for (const n of names) {
        const cpus = rs.map((r) => r[key][n]?.cpu ?? 0);
        const mid = median(cpus);
        cpus.forEach((c, i) => {
          if (c - mid >= 1) {
            const wakes = rs.map((r) => r[key][n]?.wake ?? 0);
            console.log(`${who}, run ${i + 1}, ${key === 'byName' ? 'native' : 'web'} thread ${n}: ${fmt(c)} % against its median ${fmt(mid)}, ${fmt(wakes[i], 0)} wake-ups/s against ${fmt(median(wakes), 0)}`);
          }
        });
      }
    }
  };
  if (RUNS > 1) {
    console.log('\nthreads one point of a core or more over their median in one run');
    jumps(floors, 'floor');
    BINS.forEach((bin, b) => jumps(results[b], path.basename(bin)));
  }
} finally {
  await desk.stop();
  tools.remove();
  rmSync(tmp, { recursive: true, force: true });
}
