// The product's own figures, measured on the real program (build/mewrix, or
// $MEWRIX_BIN) in its own WebKitGTK on an X display nobody else holds, several
// runs per pet renderer, each beside its floor measured in the same run (an empty
// page in the same engine doing the same work: bench/floor.cpp) or its peer.
// Run through bench/run; prints one table: figure, the product's median over the
// runs with the range of the per-run values, the floor's or the peer's, their
// ratio, and the goal.
//
//   key press to page   XTest presses (bench/xpress.cpp) to the moment the pet
//                       page has run its "mewrix-input" listeners, from the
//                       program's event trace (MEWRIX_TRACE_EVENTS); also the
//                       part up to the main thread handing the event to the page.
//                       Waits until a key event came for every press (or none
//                       came for a while). Floor: the empty page drawing at 60
//                       frames a second, its keys on the same path (floor --keys);
//                       bench/keys.mjs splits the path stage by stage
//   CPU at rest         /proc/<pid>/stat of the native process and of its web
//                       process while nothing moves, after the page settled; of
//                       it, the threads the program starts itself (by their names).
//                       Floor: the see-through empty page drawing a canvas,
//                       running beside the program on a display of its own and
//                       drawing a frame for each of the pet's as they come (a
//                       moment later), read over the same stretch. Under the
//                       table, run by run, both processes thread by thread on
//                       each side (the scheduler's count per thread name), and
//                       the commands the page sent the native side meanwhile
//   exec to first cmd   spawn to the pet page's first command (MEWRIX_TRACE_COMMANDS)
//   2D frames           the pet page's own timing of each 2D frame (update and
//                       drawing, MEWRIX_TRACE_FRAMES) while keys are typed, in a
//                       run of its own at device pixel ratio 2 (GDK_SCALE=2)
//   pacing tiers        the rate the page's frames came at in each tier: typing
//                       (action), resting (ambient, idle) and asleep, from the
//                       same trace, against each tier's own rate (the 3D
//                       pet's own where it draws: slower where GL runs on the CPU)
//   CPU asleep          as at rest, once the pet has fallen asleep, against
//                       the empty page at the asleep rate
//   layered window      with MEWRIX_WIN7_ULW=1 (the 2D pet in the layered window
//                       of a desktop without a compositor) the CPU rows at rest and
//                       asleep also against the see-through window run beside it at
//                       the same time: a second build/mewrix (MEWRIX_WIN7_ULW=0) on
//                       a display of its own with its own settings and runtime
//                       folder, typed the same keys just before the layered pet
//                       and one more as the layered pet's last one goes (so both
//                       are left alone from the same moment), read over the same
//                       stretches once both pets are at rest and asleep; each pet's
//                       frame rate over them is shown, to check both were in the
//                       same tier. The layered window's own thread is shown apart
//                       from the program's other threads. Beside the peer the
//                       memory is read after the sleep, once the peer is gone (not
//                       between rest and sleep)
//   memory              USS of the program's whole process tree at the end of the
//                       rest, and against the floor (bench/floor.cpp: an empty
//                       page with a WebGL context in the same engine, same display),
//                       and the web process's anonymous memory beside its floor's;
//                       under the table, each run's figure over the floor, marked
//                       where the pet had started its sound by then. A resting pet
//                       purrs when it happens to knead, and the engine's audio
//                       output then stays loaded; so the figure the goal is read
//                       on takes, for such a run, the floor page that has also
//                       started an audio output (floor --sound, read in the same
//                       run), the engine's own cost of a page that made a sound
//   start-up floor      exec of that empty page's program to its script having run
//   event streams       64 clients ask for OBS event streams (the server admits its
//                       share) while keys are typed: CPU of the OBS server's
//                       threads and of those the streams bring (their own and the
//                       broadcaster's, whole) over the events the clients
//                       received; against the floor of bench/sse_floor.cpp (one
//                       send() per stream and event, the same clients, frame size
//                       and pace, its sending thread counted whole as well)
//   MCP                 bench/mcp_load.cpp, 8 clients, against the running
//                       program's port, and against the SDK peer of
//                       bench/mcp_http.mjs serving the same catalogue
//
// Environment: BENCH_RUNS (3), BENCH_RENDERERS ("2d 3d"), BENCH_KEYS (300),
// BENCH_REST_SECONDS (20), BENCH_MCP (0 leaves MCP out), BENCH_STREAMS (0 leaves
// the event streams out), BENCH_FLOORS (0 leaves the CPU and key floors out),
// BENCH_DISPLAYS (the X display numbers it may take, "N-M"; 100-999).
//
// A new figure: have oneRun() (or a function it calls) set `out.<key>` and, where
// it has one, `out.<floor key>`, and add a row to FIGURES.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import net from 'node:net';
import readline from 'node:readline';
import {
  freePort, startMewrix, waitFor, softwareGl as isSoftwareGl, paintingEnv, findPetWindow, windowInfo,
} from '../tests/e2e/desktop_support.mjs';
import {
  endTree, floorKeyPresses, freshConfig, keyEvents, output, startFloor, tools, tracedFrames, typeAndPair, untilCount, xpress,
} from './keys_support.mjs';
import {
  OWN_THREADS, TICK, comm, cpuTicks, descendants, memoryOf, perThreadName, threadTimes, threadTimesOf, treeUss,
} from './proc.mjs';
import { median, quantile, root, sleep, startDesk } from './support.mjs';
import { pacingInterval } from '../web/assets/engine3d/loop.js';

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
// The figures are the see-through pet window's, as its floors are (an empty
// transparent page). Bare Xvfb has no compositor, so the program would take the
// layered window, which shows the 2D pet only: it is measured when asked for
// (MEWRIX_WIN7_ULW=1), and bench/layered.mjs compares the two windows.
const WIN7_ULW = process.env.MEWRIX_WIN7_ULW ?? process.env.MEWRIX_WIN7_MASK ?? '0';
const LAYERED = ['1', 'true'].includes(WIN7_ULW.trim().toLowerCase());
const RENDERERS = (process.env.BENCH_RENDERERS ?? '2d 3d').split(/\s+/).filter(Boolean)
  .filter((r) => !(LAYERED && r === '3d'));
// Keys per run: the p99 of 150 was the second slowest key, so that one key held
// up by anything decided the run's figure; of 300 it is the third.
const KEYS = Number(process.env.BENCH_KEYS ?? 300);
const REST_SECONDS = Number(process.env.BENCH_REST_SECONDS ?? 20);
// An empty page's memory is flat within seconds.
const FLOOR_SECONDS = 10;
const FLOORS = process.env.BENCH_FLOORS !== '0';

const mcpLoad = tools.build('mcp_load', ['-lpthread']);
const sseFloor = tools.build('sse_floor');

// Whether GL runs on the CPU here: said under the table, as every frame figure depends on it.
const softwareGl = isSoftwareGl();

// Which pet window the figures are of.
function layeredChoice() {
  return LAYERED ? 'the layered pet window (MEWRIX_WIN7_ULW=1; 2D only), the see-through one beside it on a display of its own'
    : 'the transparent pet window';
}

// The memory floor: an empty page holding a WebGL context: the time from its
// exec to the page's script having run, and its whole process tree's memory
// once the page is up and settled.
// With `sound` the page has also started an audio output; `sounding` says
// whether the engine's audio output is there (the figure is of no use if not).
async function floorRun(env, seconds, sound = false) {
  const floor = await startFloor(env, sound ? ['--sound'] : []);
  try {
    await sleep(seconds * 1000);
    return { memory: treeUss(floor.child.pid), webAnon: webAnonymous(floor.child.pid), startup: floor.startup,
      sounding: soundStarted(floor.child.pid) };
  } finally {
    await floor.stop();
  }
}

// Anonymous memory of a program's web processes, MiB: what they allocated
// themselves. The tree's USS also moves with the pages of the engine's and the
// GL's libraries that other programs on the machine happen to map at the time.
function webAnonymous(pid) {
  return descendants(pid).filter((p) => comm(p).startsWith('WebKitWebProces')).reduce((s, p) => s + memoryOf(p).anon, 0);
}

// Whether a program's web process has started the pet's sound by now. A
// resting pet purrs when it happens to knead, and its first purr (or click)
// starts the engine's audio output, which loads GStreamer's audio sinks and
// stays (3-4 MiB; a build that decodes the sounds through the engine also
// starts an "Audio Decoder" thread, whose pipeline lingers some 15 s, about
// 10 MiB). Memory read with and without it differs by that much whatever else
// changed, so the table says which runs had it.
function soundStarted(pid) {
  return descendants(pid).filter((p) => comm(p).startsWith('WebKitWebProces')).some((p) => {
    if ([...threadTimes(p).values()].some((t) => t.name === 'Audio Decoder')) return true;
    try {
      return readFileSync(`/proc/${p}/maps`, 'utf8').includes('/gstreamer-1.0/libgstautodetect');
    } catch {
      return false;
    }
  });
}

// CPU of a program's native process and of its web processes over `seconds`,
// % of a core each, and the same thread by thread: % of a core and wake-ups per
// second of each thread name (perThreadName) of the native process (threads) and
// of the web processes (webThreads). A total that jumps in one run is then seen
// in the thread that carried it.
async function cpuOver(pid, seconds) {
  const web = descendants(pid).filter((p) => comm(p).startsWith('WebKitWebProces'));
  const pids = [pid, ...web];
  const a = pids.map(cpuTicks);
  const [ta, twa] = [threadTimes(pid), threadTimesOf(web)];
  const t = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const secs = Number(process.hrtime.bigint() - t) / 1e9;
  const b = pids.map(cpuTicks);
  const [tb, twb] = [threadTimes(pid), threadTimesOf(web)];
  return {
    native: (100 * (b[0] - a[0])) / TICK / secs,
    web: (100 * b.slice(1).reduce((sum, v, i) => sum + v - a[i + 1], 0)) / TICK / secs,
    secs,
    threads: perThreadName(ta, tb, secs),
    webThreads: perThreadName(twa, twb, secs),
  };
}

// The empty see-through page as big as the pet window, on a display of its own,
// drawing the pet's frames as they come (one over the rest, another while the
// pet falls asleep and sleeps; the memory is read between them): the gaps between the frames the
// program traces are handed to it a second at a time, and it draws a frame per
// gap, two batches behind (FOLLOW_LAG_MS), so that it does not run dry between
// batches. Its CPU is read over the same stretch as the program's, that much
// later: the machine's cost drifts (one stretch of 20 s can cost twice another,
// the program and its floor alike, on a quiet machine too), and a floor measured
// at another time mixes that in.
const FOLLOW_LAG_MS = 2000;
async function followingFloor(env, app, renderMode, size) {
  const args = ['--fps', '20', '--transparent', '--follow'];
  if (size?.width > 0 && size?.height > 0) args.push('--size', `${size.width}x${size.height}`);
  const floor = await startFloor(env, args);
  let partial = '', last = null, held = [];
  const onData = (d) => {
    const lines = (partial + d).split('\n');
    partial = lines.pop();
    for (const frame of tracedFrames(lines.join('\n'), renderMode)) {
      if (last !== null) held.push(Math.max(0, frame[1] - last).toFixed(1));
      last = frame[1];
    }
    if (held.length && lines.some((l) => l.startsWith('mewrix: frames main ')) && ++onData.batches >= 2) {
      floor.child.stdin.write(`${held.join(',')}\n`);
      held = [];
    }
  };
  onData.batches = 0;
  app.child.stderr.on('data', onData);
  return {
    pid: floor.child.pid,
    // CPU over `seconds`, starting FOLLOW_LAG_MS from now: the stretch of the
    // program's frames of the same `seconds` starting now.
    cpuLater: async (seconds) => { await sleep(FOLLOW_LAG_MS); return cpuOver(floor.child.pid, seconds); },
    async stop() {
      app.child.stderr.off('data', onData);
      floor.child.stdin.end();
      await floor.stop();
    },
  };
}

// The see-through program beside the layered one (MEWRIX_WIN7_ULW=1): a second
// build/mewrix in the see-through window, on a display of its own, with settings
// and a runtime folder of its own (the single-instance lock lives there: a copy
// sharing it ends at once), the same settings otherwise. It is started and has
// drawn before the layered one starts, is typed the same keys (see oneRun), and
// is read over the same stretches at rest and asleep: the same work's CPU
// drifts from one stretch to another, and a see-through run read minutes apart
// mixes that into the ratio.
async function seeThroughPeer(env, tmp, tag, renderMode, taken) {
  // Ports of its own: a port found free is not held, and the peer binds its
  // ports before the layered program binds the ones it was given.
  const port = async () => { for (;;) { const p = await freePort(); if (!taken.includes(p)) { taken.push(p); return p; } } };
  const { env: e } = await freshConfig({ ...env, MEWRIX_WIN7_ULW: '0' }, tmp, `${tag}-see-through`, renderMode,
    { mcpPort: await port(), obsPort: await port() });
  const app = startMewrix(e);
  let stopped = null;
  const peer = { app, env: e, stop: () => (stopped ??= endTree(app.child, app.done, 'the see-through peer')) };
  try {
    await waitFor('the see-through peer to settle', () => app.commands.some((c) => c.name === 'get_game_active') || app.exited, 30000);
    await waitFor('the see-through peer\'s first frames', () => tracedFrames(app.stderr, renderMode).length > 0 || app.exited, 60000, 100);
    if (app.exited) throw new Error(`the see-through peer ended: ${app.stderr}`);
  } catch (err) {
    await peer.stop();
    throw err;
  }
  return peer;
}

// Key press to page on the empty page drawing at the typing rate, the same path.
async function floorKeys(env) {
  const { presses, events } = await floorKeyPresses(env, KEYS);
  const toPage = events.map((e, i) => (e.handled - presses[i]) / 1000);
  const toHand = events.map((e, i) => (e.handed - presses[i]) / 1000);
  return { keyFloorP50: median(toPage), keyFloorP99: quantile(toPage, 0.99), handFloorP99: quantile(toHand, 0.99), keysFloor: toPage };
}

// % of a core the threads the program starts itself (by the names it gives
// them, those that `which` takes) took, from cpuOver()'s threads.
const ownCpu = (threads, which = () => true) => Object.entries(threads)
  .filter(([name]) => OWN_THREADS.has(name) && which(name)).reduce((sum, [, e]) => sum + e.cpu, 0);
// One stretch (at rest, asleep) thread by thread for the lines under the table:
// cpuOver()'s readings of the program, of the floor and of the see-through peer
// beside it (where they ran), and the commands the pet page sent the native side
// meanwhile, counted by name.
function stretchSplit(program, floor, peer, commands) {
  const sides = Object.fromEntries(Object.entries({ program, floor, peer }).filter(([, v]) => v)
    .map(([side, v]) => [side, { threads: v.threads, webThreads: v.webThreads }]));
  const counted = {};
  for (const c of commands) counted[c.name] = (counted[c.name] ?? 0) + 1;
  return { sides, commands: counted };
}
// The lines under the table, a line per run for each stretch, renderer and
// process: each thread name that spent at least `min` % of a core on any side,
// the program's / the floor's (/ the peer's), and all others together. A run
// whose total jumped shows the thread that carried it, and whether the page
// asked the native side for work meanwhile.
const SPLITS = [['rest', 'at rest'], ['asleep', 'asleep']];
const SPLIT_PROCESSES = [['threads', 'native', 0.1], ['webThreads', 'web', 1]];
function splitLines(results) {
  const lines = [];
  const pct = (v) => v.toFixed(2);
  const sum = (t) => Object.values(t).reduce((s, e) => s + e.cpu, 0);
  for (const [r, runs] of Object.entries(results)) {
    for (const [stretch, label] of SPLITS) {
      const splits = runs.map((x) => x.split?.[stretch]);
      const first = splits.find(Boolean);
      if (!first) continue;
      const sides = Object.keys(first.sides);
      for (const [key, what, min] of SPLIT_PROCESSES) {
        lines.push(`${r.toUpperCase()} ${what} process ${label}, thread by thread (% of a core, ${sides.join(' / ')}; `
          + `threads at ${min} or more on either side, * the program's own${key === 'threads' ? '; the commands the page sent meanwhile' : ''})`);
        splits.forEach((split, i) => {
          if (!split) return;
          const of = sides.map((side) => split.sides[side][key]);
          const cpu = (t, n) => t[n]?.cpu ?? 0;
          const names = [...new Set(of.flatMap(Object.keys))].filter((n) => of.some((t) => cpu(t, n) >= min))
            .sort((a, b) => Math.max(...of.map((t) => cpu(t, b))) - Math.max(...of.map((t) => cpu(t, a))));
          const cells = names.map((n) => `${OWN_THREADS.has(n) ? '*' : ''}${n} ${of.map((t) => pct(cpu(t, n))).join('/')}`);
          const others = of.map((t) => Math.max(0, sum(t) - names.reduce((s, n) => s + cpu(t, n), 0)));
          const totals = of.map(sum);
          const ratio = totals.length > 1 && totals[1] > 0 ? ` (${(totals[0] / totals[1]).toFixed(2)}x)` : '';
          const commands = Object.entries(split.commands).map(([n, c]) => `${n} x${c}`).join(', ') || 'none';
          lines.push(`  run ${i + 1}: ${totals.map(pct).join(' / ')}${ratio}: ${[...cells, `others ${others.map(pct).join('/')}`].join(', ')}`
            + `${key === 'threads' ? `; commands: ${commands}` : ''}`);
        });
      }
    }
  }
  return lines;
}

// The layered window's thread converts, shapes and paints every frame the page
// hands over: the work the toolkit's and the engine's threads do for the
// see-through window. It is counted apart from the threads that should cost
// nothing at rest.
const LAYERED_THREAD = 'layered-window';
const STREAMS = 64;
// The event-stream clients: each counts the "input" events and the bytes of
// their frames, and says whether the server admitted it.
function streamClients(port, count) {
  const tally = { events: 0, bytes: 0 };
  const clients = Array.from({ length: count }, () => new Promise((resolve, reject) => {
    const c = { admitted: false, answered: false, state: false, tail: '', sock: null };
    c.sock = net.connect(port, '127.0.0.1', () => {
      c.sock.write(`GET /obs/events HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nAccept: text/event-stream\r\n\r\n`);
      resolve(c);
    });
    c.sock.setEncoding('utf8');
    c.sock.on('data', (d) => {
      if (!c.answered && d.startsWith('HTTP/1.1 200')) c.admitted = true;
      c.answered = true;
      if (!c.state) {
        c.state = (c.tail + d).includes('event: state\n');
        c.tail = d.slice(-16);
      }
      const n = (d.match(/^event: input$/gm) || []).length;
      if (n) {
        tally.events += n;
        tally.bytes += Buffer.byteLength(d.slice(d.indexOf('event: input')));
      }
    });
    c.sock.on('error', reject);
  }));
  return Promise.all(clients).then((list) => ({ list, tally }));
}
async function streamCost(pid, port, env) {
  const before = threadTimes(pid);
  const { list, tally } = await streamClients(port, STREAMS);
  try {
    // Every client answered: admitted with its stream open, or refused.
    await waitFor('the event streams\' answers', () => list.every((c) => c.answered), 30000);
    // The state each stream starts with is built and written before the count starts.
    await waitFor('the event streams\' states', () => list.every((c) => !c.admitted || c.state), 30000);
    tally.events = 0;
    tally.bytes = 0;
    const a = threadTimes(pid);
    await output(xpress, ['38', '200', '40', '60'], env);
    // Two events (down and up) per press on every admitted stream.
    await untilCount(() => tally.events, 2 * 200 * list.filter((c) => c.admitted).length, 2000);
    // The streams' work: the OBS server's threads (obs-*: the broadcaster may
    // have started with an earlier stream, a stream may run on the thread that
    // serves the port) and whatever thread started with these streams.
    let ns = 0;
    for (const [t, v] of threadTimes(pid)) {
      if (!before.has(t) || v.name.startsWith('obs-')) ns += v.ns - (a.get(t)?.ns ?? 0);
    }
    if (!tally.events) return {};
    const admitted = list.filter((c) => c.admitted).length;
    return {
      streamUs: ns / 1000 / tally.events,
      streamFloorUs: await streamFloor(admitted, Math.round(tally.bytes / tally.events)),
    };
  } finally {
    for (const c of list) c.sock.destroy();
  }
}
// The same clients, frames and pace against bench/sse_floor.cpp, which spends
// one send() per stream and event and nothing else; its sending thread is
// counted whole, wake-ups included, as the program's broadcaster is.
async function streamFloor(streams, bytes) {
  const child = spawn(sseFloor, [String(streams), String(bytes), '200', '40', '60'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const next = () => new Promise((resolve) => lines.once('line', resolve));
  const port = Number((await next()).split(' ')[1]);
  const { list } = await streamClients(port, streams);
  try {
    await waitFor('the floor\'s streams', () => list.every((c) => c.admitted), 30000);
    const result = next();
    child.stdin.write('go\n');
    return Number((await result).split(' ')[1]);
  } finally {
    for (const c of list) c.sock.destroy();
    child.kill();
  }
}

// The target rate of each pacing tier (frames per second).
const TIER_RATES = { action: 60, ambient: 1000 / 44, idle: 1000 / 66, sleep: 10 };
// The 3D pet's tiers, from its own loop: slower paces where GL runs on the CPU,
// and no ambient tier with a GPU (its idle acts come at the display's rate).
const TIER_RATES_3D = Object.fromEntries(['action', 'ambient', 'idle', 'sleep'].map((t) => [t, 1000 / pacingInterval(t, false, softwareGl)]));
const tierRates = (renderMode) => (renderMode === '3d' ? TIER_RATES_3D : TIER_RATES);
// Frames per second a tier came at: consecutive frames of that tier.
function tierRate(frames, tier) {
  let sum = 0;
  let n = 0;
  for (let i = 1; i < frames.length; i++) {
    if (frames[i][0] !== tier || frames[i - 1][0] !== tier) continue;
    sum += frames[i][1] - frames[i - 1][1];
    n++;
  }
  return n >= 5 ? (1000 * n) / sum : NaN;
}
// Asleep the processes run 1-3 % of a core: over 15 s that is 20-45 of the
// kernel's 10 ms ticks, where one tick either way or one engine thread's burst
// moved a run's ratio by a tenth or more. Twice as long halves both.
const CPU_ASLEEP_SECONDS = 30;

// Waits until the page has reported its frames `n` more times (about a second each).
async function frameReports(app, n) {
  const count = () => (app.stderr.match(/^mewrix: frames main /gm) || []).length;
  const target = count() + n;
  await waitFor('the page\'s frame reports', () => count() >= target || app.exited, 30000, 100);
}

// The 2D pet at device pixel ratio 2: the page's time for each frame while keys
// are typed and a moment after.
async function frameRun(env, tmp, tag) {
  const { env: e } = await freshConfig({ ...env, GDK_SCALE: '2' }, tmp, tag, '2d');
  const app = startMewrix(e);
  try {
    await waitFor('the page to settle', () => app.commands.some((c) => c.name === 'get_game_active') || app.exited, 30000);
    if (app.exited) throw new Error(`the program ended: ${app.stderr}`);
    const before = app.stderr.length;
    await typeAndPair(e, keyEvents(app), KEYS, '2d frames');
    await frameReports(app, 2);
    const frames = tracedFrames(app.stderr.slice(before));
    const ms = frames.map((f) => f[2]);
    const dpr = [...app.stderr.slice(before).matchAll(/^mewrix: frames main \{"dpr":([\d.]+)/gm)].map((m) => +m[1]);
    if (dpr.some((d) => d !== 2)) console.error(`the frame run drew at device pixel ratio ${dpr[0]}, not 2`);
    return { frame2P50: median(ms), frame2Mean: ms.reduce((a, b) => a + b, 0) / ms.length, frame2P99: quantile(ms, 0.99) };
  } finally {
    app.child.kill('SIGTERM');
    await app.done;
  }
}

const BODIES = {
  get_settings: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'get_settings', arguments: {} } }),
  'tools/list': JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/list' }),
};
function load(port, body, clients, seconds) {
  const [rps, p50, p99, errors] = execFileSync(mcpLoad, [String(port), String(clients), String(seconds), body])
    .toString().trim().split(' ').map(Number);
  return { rps, p50, p99, errors };
}
async function mcpPost(port, body) {
  const res = await fetch(`http://127.0.0.1:${port}/mcp`, {
    method: 'POST', body, headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream' },
  });
  return res.json();
}
async function startPeer(config, catalogue) {
  const file = path.join(config, 'catalogue.json');
  writeFileSync(file, JSON.stringify(catalogue));
  const peer = spawn(process.execPath, [path.join(root, 'bench/mcp_http.mjs'), '--peer',
    path.join(config, 'mewrix-cat-pet', 'settings.json'), file], { stdio: ['ignore', 'pipe', 'inherit'], cwd: root });
  const port = await new Promise((resolve) => {
    readline.createInterface({ input: peer.stdout }).on('line', (l) => { if (l.startsWith('ready ')) resolve(Number(l.split(' ')[1])); });
  });
  return { port, stop: () => peer.kill() };
}

// One run of the program: every figure once.
// `floors`: the memory floors read just before (floorsBefore).
async function oneRun(env, tmp, tag, renderMode, floors, floorEnv, peerEnv) {
  const { memory: floor, memorySound: soundFloor } = floors;
  const { env: e, mcpPort, obsPort, config } = await freshConfig(env, tmp, tag, renderMode);
  const out = {};
  const peer = peerEnv ? await seeThroughPeer(peerEnv, tmp, tag, renderMode, [mcpPort, obsPort]) : null;
  const t0 = process.hrtime.bigint();
  const app = startMewrix(e);
  let follower = null;
  try {
    await waitFor('the first command', () => app.commands.length > 0 || app.exited, 30000, 1);
    if (app.exited) throw new Error(`the program ended: ${app.stderr}`);
    out.startup = Number(process.hrtime.bigint() - t0) / 1e6;
    // The page has wired its listeners once it asked for its initial state.
    await waitFor('the page to settle', () => app.commands.some((c) => c.name === 'get_game_active'), 30000);
    // Keys are typed once the run's renderer has drawn: a 3D renderer still
    // loading holds the page's main thread for its start-up, which is not the
    // key path measured here.
    await waitFor(`the ${renderMode} renderer's first frames`, () => tracedFrames(app.stderr, renderMode).length > 0 || app.exited, 60000, 100);

    // Key press to the page. The presses run without blocking this process: the
    // program's trace lines must keep flowing out of its standard-error pipe, or
    // its main thread stalls on a full pipe.
    // The see-through peer is typed the same keys first, on its own display,
    // while the layered pet waits (typed at the same time, it shared the key
    // path's cores and the key rows read two to three times slower), and one key
    // more once the layered pet's last one went: a pet falls asleep so long after
    // the last input, so both are left alone from the same moment.
    const peerBefore = peer?.app.stderr.length;
    if (peer) await typeAndPair(peer.env, keyEvents(peer.app), KEYS, 'the see-through peer');
    const before = app.stderr.length;
    const { presses, events: downs } = await typeAndPair(e, keyEvents(app), KEYS, renderMode);
    if (peer) await output(xpress, ['38', '1', '25', '70'], peer.env);
    const typedAt = process.hrtime.bigint();
    const n = downs.length;
    const toPage = [], toHand = [];
    for (let i = 0; i < n; i++) {
      toPage.push((downs[i].handled - presses[i]) / 1000);
      toHand.push((downs[i].handed - presses[i]) / 1000);
    }
    if (process.env.BENCH_VERBOSE) {
      const worst = toPage.map((v, i) => [v, i]).sort((x, y) => y[0] - x[0]).slice(0, 5);
      console.error(`${renderMode}: slowest keys (ms to page/emit, index) ${worst.map(([v, i]) =>
        `${v.toFixed(1)}/${((downs[i].emitted - presses[i]) / 1000).toFixed(1)}@${i}`).join(' ')}`);
    }
    const typed = tracedFrames(app.stderr.slice(before), renderMode);
    if (process.env.BENCH_VERBOSE) {
      // The longest frames while typing, and the longest gaps between frames' starts.
      const long = typed.map((f, i) => [f[2], i, f[0]]).sort((x, y) => y[0] - x[0]).slice(0, 5);
      const gaps = typed.slice(1).map((f, i) => [f[1] - typed[i][1], i + 1]).sort((x, y) => y[0] - x[0]).slice(0, 5);
      console.error(`${renderMode}: ${typed.length} frames while typing; longest (ms, index, tier) ${long.map(([v, i, t]) => `${v.toFixed(1)}@${i}${t}`).join(' ')}; `
        + `longest gaps ${gaps.map(([v, i]) => `${v.toFixed(1)}@${i}`).join(' ')}`);
    }
    out.rateAction = tierRate(typed, 'action');
    out.frame1P50 = median(typed.map((f) => f[2]));
    out.keyP50 = median(toPage);
    out.keyP99 = quantile(toPage, 0.99);
    out.keys = toPage;
    out.handP99 = quantile(toHand, 0.99);

    // CPU at rest, once the typing's last frames are behind: the pet answers
    // the keys for some seconds after the last one (bubbles, the typing pose
    // easing out) in its action tier, which is not rest. The window starts once
    // the pet has drawn two seconds without an action frame, and no sooner
    // than five seconds after the last key.
    // The CPU floor follows the pet's frames from here on, beside it.
    let pet = findPetWindow(e);
    if (pet) out.petSize = windowInfo(e, pet);
    follower = floorEnv ? await followingFloor(floorEnv, app, renderMode, out.petSize) : null;
    await sleep(5000);
    // A program that ended ends the wait (the peer's end is an error below).
    const atRest = (a, from) => {
      const frames = tracedFrames(a.stderr.slice(from), renderMode);
      if (!frames.length || a.exited) return a.exited;
      const last = frames[frames.length - 1][1];
      const action = frames.findLast((f) => f[0] === 'action');
      return !action || last - action[1] >= 2000;
    };
    await waitFor('the pet to come to rest', () => atRest(app, before) && (!peer || atRest(peer.app, peerBefore)), 60000, 250);
    if (peer?.app.exited) throw new Error(`the see-through peer ended: ${peer.app.stderr}`);
    const restFrom = app.stderr.length;
    const peerRestFrom = peer?.app.stderr.length;
    const commandsFrom = app.commands.length;
    const [rest, floorRest, peerRest] = await Promise.all([
      cpuOver(app.child.pid, REST_SECONDS), follower?.cpuLater(REST_SECONDS), peer && cpuOver(peer.app.child.pid, REST_SECONDS),
    ]);
    if (peerRest) {
      Object.assign(out, {
        cpuNativePeer: peerRest.native,
        cpuWebPeer: peerRest.web,
        restFpsPeer: tracedFrames(peer.app.stderr.slice(peerRestFrom), renderMode).length / peerRest.secs,
      });
    }
    out.cpuOwn = ownCpu(rest.threads, (name) => name !== LAYERED_THREAD);
    if (LAYERED) out.cpuLayeredThread = ownCpu(rest.threads, (name) => name === LAYERED_THREAD);
    out.split = { rest: stretchSplit(rest, floorRest, peerRest, app.commands.slice(commandsFrom)) };
    const rested = tracedFrames(app.stderr.slice(restFrom), renderMode);
    if (process.env.BENCH_VERBOSE) {
      // The rest's frames second by second, a letter each: A(ction), a(mbient), i(dle), s(leep).
      const t0 = rested.length ? rested[0][1] : 0;
      const seconds = [];
      for (const [tier, ts] of rested) {
        const k = Math.floor((ts - t0) / 1000);
        seconds[k] = (seconds[k] ?? '') + (tier === 'action' ? 'A' : tier[0]);
      }
      console.error(`${renderMode}: frames over the rest, by second: ${seconds.join(' ')}`);
    }
    out.rateAmbient = tierRate(rested, 'ambient');
    out.rateIdle = tierRate(rested, 'idle');
    // The rate the floor draws at over its own rest: the pet's, where it reports its frames.
    out.restFps = rested.length ? rested.length / rest.secs : tierRates(renderMode).ambient;
    out.wakeNative = Object.values(rest.threads).reduce((sum, e) => sum + e.wake, 0);
    out.cpuNative = rest.native;
    out.cpuWeb = rest.web;
    if (floorRest) Object.assign(out, { cpuNativeFloor: floorRest.native, cpuWebFloor: floorRest.web });
    pet = findPetWindow(e);
    if (pet) out.petSize = windowInfo(e, pet);
    // Memory is read with the floor and the see-through peer gone: a library
    // page counts in a process's USS only while no other process maps it, and
    // both map the engine's and the GL's libraries as the program does. A floor
    // of its own follows the pet's frames while it falls asleep. The peer cannot
    // be stopped and started again the same (its pet would fall asleep later),
    // so beside a peer the memory is read once both pets were read asleep.
    const readMemory = () => {
      out.memTree = treeUss(app.child.pid);
      out.memWebAnon = webAnonymous(app.child.pid);
      out.memFloor = floor;
      out.memOverFloor = out.memTree - floor;
      out.memSound = soundStarted(app.child.pid);
      if (out.memSound) out.memOverLike = out.memTree - soundFloor;
      else out.memOverLike = out.memOverFloor;
    };
    if (!peer) {
      await follower?.stop();
      follower = null;
      readMemory();
      follower = floorEnv ? await followingFloor(floorEnv, app, renderMode, out.petSize) : null;
    }

    // Asleep: the pet falls asleep when left alone; CPU and the sleep tier's rate.
    {
      const from = app.stderr.length;
      // A program whose renderer does not trace its frames (a 3D pet before it
      // did) is waited for by the clock.
      const peerFrom = peer?.app.stderr.length;
      const asleepSince = (a, at) => a.exited || tracedFrames(a.stderr.slice(at), renderMode).some((f) => f[0] === 'sleep');
      if (rested.length) {
        await waitFor('the pet to fall asleep', () => asleepSince(app, from) && (!peer || asleepSince(peer.app, peerFrom)), 90000, 250);
        if (peer?.app.exited) throw new Error(`the see-through peer ended: ${peer.app.stderr}`);
      } else {
        // A program without the frame trace: the pet sleeps 28 s after the last
        // input and is deep asleep a few seconds later.
        await sleep(Math.max(0, 36000 - Number(process.hrtime.bigint() - typedAt) / 1e6));
      }
      const sleptFrom = app.stderr.length;
      const sleptCommandsFrom = app.commands.length;
      const peerSleptFrom = peer?.app.stderr.length;
      const [asleep, floorAsleep, peerAsleep] = await Promise.all([
        cpuOver(app.child.pid, CPU_ASLEEP_SECONDS), follower?.cpuLater(CPU_ASLEEP_SECONDS),
        peer && cpuOver(peer.app.child.pid, CPU_ASLEEP_SECONDS),
      ]);
      if (floorAsleep) Object.assign(out, { cpuNativeAsleepFloor: floorAsleep.native, cpuWebAsleepFloor: floorAsleep.web });
      await follower?.stop();
      follower = null;
      const slept = tracedFrames(app.stderr.slice(sleptFrom), renderMode);
      out.cpuNativeAsleep = asleep.native;
      out.cpuWebAsleep = asleep.web;
      out.rateSleep = tierRate(slept, 'sleep');
      out.split.asleep = stretchSplit(asleep, floorAsleep, peerAsleep, app.commands.slice(sleptCommandsFrom));
      out.asleepFps = slept.length / asleep.secs;
      if (peerAsleep) {
        Object.assign(out, {
          cpuNativeAsleepPeer: peerAsleep.native,
          cpuWebAsleepPeer: peerAsleep.web,
          asleepFpsPeer: tracedFrames(peer.app.stderr.slice(peerSleptFrom), renderMode).length / peerAsleep.secs,
        });
        await peer.stop();
        readMemory();
      }
    }
    for (const [tier, rate] of Object.entries(tierRates(renderMode))) out[`${tier}Target`] = rate;

    // Event streams: CPU of the threads that appear with 64 OBS event streams
    // (their own and the broadcaster's) per stream and event, while keys are typed.
    if (process.env.BENCH_STREAMS !== '0') Object.assign(out, await streamCost(app.child.pid, obsPort, e));

    // MCP against the running program, and the SDK peer with the same catalogue.
    if (process.env.BENCH_MCP === '0') return out;
    const catalogue = (await mcpPost(mcpPort, BODIES['tools/list'])).result.tools;
    const sdk = await startPeer(config, catalogue);
    for (const [name, body] of Object.entries(BODIES)) {
      load(mcpPort, body, 8, 1);
      load(sdk.port, body, 8, 1);
      const ours = load(mcpPort, body, 8, 3);
      const theirs = load(sdk.port, body, 8, 3);
      out[`mcp ${name} p99`] = ours.p99;
      out[`mcp ${name} p99 peer`] = theirs.p99;
      out[`mcp ${name} rps`] = ours.rps;
      out[`mcp ${name} rps peer`] = theirs.rps;
    }
    sdk.stop();
  } finally {
    await follower?.stop();
    await peer?.stop();
    app.child.kill('SIGTERM');
    await app.done;
  }
  return out;
}

// The table's rows: the figure's key in a run's results, its label, its floor or
// peer (the key of a figure of the same run, or a fixed target) and the goal. A
// row with `peer` in place of `floor` shows only in the runs that have that peer.
// Ratio is the product's median over the floor's; beside it the same ratio run by run.
const FIGURES = [
  { key: 'keyP50', label: 'X key press to page key event, p50 (ms)', floor: 'keyFloorP50' },
  { key: 'keyP99', label: 'X key press to page key event, p99 (ms)', floor: 'keyFloorP99', goal: '<= 1.5x' },
  // One run's p99 is one of its few slowest keys; the keys of all runs together
  // give each side a tail of several keys.
  { key: 'keyP99All', pooled: ['keys', 'keysFloor', 0.99], label: '  p99 of all runs\' keys together (ms)', goal: '<= 1.5x' },
  { key: 'handP99', label: '  of which: press to the main thread handing it to the page, p99 (ms)', floor: 'handFloorP99' },
  { key: 'cpuNative', label: `native process CPU at rest, ${REST_SECONDS} s (% of a core)`, floor: 'cpuNativeFloor', goal: '<= 1.15x' },
  { key: 'wakeNative', label: '  native process wake-ups per second at rest' },
  { key: 'cpuOwn', label: '  of which the threads the program starts itself, the layered window\'s apart (% of a core; the floor has none)', goal: '< 0.2' },
  { key: 'cpuLayeredThread', label: '  of which the layered window\'s thread (it shapes and paints each frame; the see-through window has none)' },
  { key: 'cpuWeb', label: `web process CPU at rest, ${REST_SECONDS} s (% of a core)`, floor: 'cpuWebFloor', goal: '<= 1.1x; 3d < 45' },
  { key: 'restFps', label: '  frames per second over that rest (the floor, beside it, draws its frames the same gaps apart)' },
  { key: 'cpuNativeAsleep', label: `native process CPU asleep, ${CPU_ASLEEP_SECONDS} s (% of a core)`, floor: 'cpuNativeAsleepFloor', goal: '<= 1.15x' },
  { key: 'cpuWebAsleep', label: `web process CPU asleep, ${CPU_ASLEEP_SECONDS} s (% of a core)`, floor: 'cpuWebAsleepFloor', goal: '<= 1.1x; 3d < 15' },
  // The layered window against the see-through program run beside it (MEWRIX_WIN7_ULW=1).
  { key: 'cpuNative', peer: 'cpuNativePeer', label: 'layered: native process CPU at rest / the see-through window beside it (% of a core)', goal: '<= 1.2x' },
  { key: 'cpuWeb', peer: 'cpuWebPeer', label: 'layered: web process CPU at rest / the see-through window beside it (% of a core)', goal: '<= 1.2x' },
  { key: 'restFps', peer: 'restFpsPeer', label: '  frames per second over that rest, each pet\'s own' },
  { key: 'cpuNativeAsleep', peer: 'cpuNativeAsleepPeer', label: 'layered: native process CPU asleep / the see-through window beside it (% of a core)', goal: '<= 1.2x' },
  { key: 'cpuWebAsleep', peer: 'cpuWebAsleepPeer', label: 'layered: web process CPU asleep / the see-through window beside it (% of a core)', goal: '<= 1.2x' },
  { key: 'asleepFps', peer: 'asleepFpsPeer', label: '  frames per second over that sleep, each pet\'s own' },
  { key: 'frame2P50', label: '2D frame in the page at device pixel ratio 2, median (ms)', goal: '< 2' },
  { key: 'frame2Mean', label: '  mean (ms; the page\'s clock counts whole ms)' },
  { key: 'frame2P99', label: '  p99 (ms)', goal: '< 5' },
  { key: 'frame1P50', label: '  at device pixel ratio 1 while typing, median (ms)' },
  { key: 'rateAction', label: 'pacing: typing (fps)', floor: 'actionTarget', goal: '>= 0.98x' },
  { key: 'rateAmbient', label: 'pacing: resting, ambient (fps)', floor: 'ambientTarget', goal: '0.98-1.02x' },
  { key: 'rateIdle', label: 'pacing: resting, idle (fps)', floor: 'idleTarget', goal: '0.98-1.02x' },
  { key: 'rateSleep', label: 'pacing: asleep (fps)', floor: 'sleepTarget', goal: '0.98-1.02x' },
  { key: 'memTree', label: 'whole-tree memory after the rest (USS, MiB; floor: empty page with a WebGL context)', floor: 'memFloor' },
  { key: 'memOverFloor', label: '  over the floor (MiB)' },
  { key: 'memorySound', label: '  the floor page with an audio output started (USS, MiB; the floor of a run read after the pet\'s sound)' },
  { key: 'memOverLike', label: '  over the floor doing the same (MiB; where the pet had started its sound, the floor page that also started an audio output)', goal: '2d <= 50, 3d <= 80' },
  { key: 'memWebAnon', label: '  web process anonymous memory (MiB; what it allocated itself, whatever else maps the same libraries)', floor: 'memWebAnonFloor' },
  { key: 'streamUs', label: `event streams: CPU per stream per event (µs), ${STREAMS} clients; floor: one send() each`, floor: 'streamFloorUs', goal: '<= 1.2x' },
  { key: 'startup', label: 'exec to the page\'s first command (ms); floor: exec to the empty page\'s script', floor: 'startupFloor', goal: '< 300' },
  ...['get_settings', 'tools/list'].flatMap((name) => [
    { key: `mcp ${name} p99`, label: `MCP ${name}, 8 clients, p99 (ms); peer: the SDK server`, floor: `mcp ${name} p99 peer`, goal: '< 2' },
    { key: `mcp ${name} rps`, label: '  requests per second', floor: `mcp ${name} rps peer`, goal: '>= 10x' },
  ]),
];

// One run's floors on an empty page, taken while the program is not running:
// memory and start-up, and key press to page (unless BENCH_FLOORS=0).
async function floorsBefore(env) {
  const floor = await floorRun(env, FLOOR_SECONDS);
  const sounding = await floorRun(env, FLOOR_SECONDS, true);
  return {
    memory: floor.memory, memWebAnonFloor: floor.webAnon, startupFloor: floor.startup,
    memorySound: sounding.sounding ? sounding.memory : NaN, ...(FLOORS ? await floorKeys(env) : {}),
  };
}
const fmt = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(2));
function cell(values) {
  const v = values.filter((x) => Number.isFinite(x));
  return v.length ? { median: median(v), text: `${fmt(median(v))} [${fmt(Math.min(...v))}-${fmt(Math.max(...v))}]` } : null;
}
// Each run's figure over the floor measured beside it in the same run, median
// [range]: the machine's cost drifts between runs (one run in three can cost twice
// the others, the program and its floor alike), which a ratio of medians taken
// from different runs mixes in, while a pair measured back to back shares it.
function pairedRatio(runs, key, floor) {
  const r = runs.map((x) => x[key] / x[floor]).filter((x) => Number.isFinite(x) && x > 0);
  if (r.length < 2) return '-';
  const f = (x) => `${x.toFixed(2)}x`;
  return `${f(median(r))} [${f(Math.min(...r))}-${f(Math.max(...r))}]`;
}
// The table: a row per figure and renderer that has values.
function table(results) {
  const lines = ['figure | product | floor / peer | ratio | run by run | goal', '--- | --- | --- | --- | --- | ---'];
  for (const { key, label, floor: floorOf, peer, goal = '', pooled } of FIGURES) {
    const floor = peer ?? floorOf;
    for (const [r, runs] of Object.entries(results)) {
      if (pooled) {
        const [of, floorOf, q] = pooled;
        const all = (k) => runs.flatMap((x) => x[k] ?? []);
        if (!all(of).length) continue;
        const [ours, theirs] = [quantile(all(of), q), quantile(all(floorOf), q)];
        const ratio = theirs ? `${(ours / theirs).toFixed(2)}x` : '-';
        lines.push(`${r.toUpperCase()}: ${label} | ${fmt(ours)} (${all(of).length} keys) | ${all(floorOf).length ? `${fmt(theirs)} (${all(floorOf).length} keys)` : '-'} | ${ratio} | - | ${goal}`);
        continue;
      }
      const product = cell(runs.map((x) => x[key]));
      if (!product || (peer && !cell(runs.map((x) => x[peer])))) continue;
      const base = typeof floor === 'number' ? { median: floor, text: fmt(floor) }
        : floor ? cell(runs.map((x) => x[floor])) : null;
      const ratio = base && base.median ? `${(product.median / base.median).toFixed(2)}x` : '-';
      const paired = typeof floor === 'string' ? pairedRatio(runs, key, floor) : '-';
      lines.push(`${r.toUpperCase()}: ${label} | ${product.text} | ${base ? base.text : '-'} | ${ratio} | ${paired} | ${goal}`);
    }
  }
  return lines.join('\n');
}

async function main() {
  const desk = await startDesk();
  const env = { ...desk.env, MEWRIX_WIN7_ULW: WIN7_ULW };
  // The CPU floors run beside the program, on a display of their own.
  const floorDesk = FLOORS ? await startDesk() : null;
  // The see-through program beside the layered one, on a third display.
  const peerDesk = LAYERED ? await startDesk() : null;
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-bench-'));
  const results = {};
  try {
    for (const r of RENDERERS) {
      results[r] = [];
      for (let i = 0; i < RUNS; i++) {
        const floors = await floorsBefore(env);
        const run = await oneRun(env, tmp, `${r}-${i}`, r, floors, floorDesk?.env, peerDesk?.env);
        Object.assign(run, floors);
        if (r === '2d') Object.assign(run, await frameRun(env, tmp, `frames-${i}`));
        results[r].push(run);
      }
    }
  } finally {
    await peerDesk?.stop();
    await floorDesk?.stop();
    await desk.stop();
    tools.remove();
    rmSync(tmp, { recursive: true, force: true });
  }
  console.log(table(results));
  for (const [r, runs] of Object.entries(results)) {
    const over = runs.filter((x) => Number.isFinite(x.memOverFloor));
    if (over.length) {
      console.log(`${r.toUpperCase()}: memory over the floor run by run (MiB; * read with the pet's sound started, `
        + 'then in brackets over the floor page that also started an audio output): '
        + over.map((x) => `${fmt(x.memOverFloor)}${x.memSound ? `* (${fmt(x.memOverLike)})` : ''}`).join(' / '));
    }
  }
  for (const line of splitLines(results)) console.log(line);
  const painting = paintingEnv();
  const paint = (painting.WEBKIT_SKIA_ENABLE_CPU_RENDERING ?? '0') !== '0'
    ? `layers and 2D canvases painted in memory (painting threads: ${painting.WEBKIT_SKIA_CPU_PAINTING_THREADS})`
    : 'layers and 2D canvases painted through GL';
  console.log(`(${RUNS} runs per renderer, ${KEYS} keys per run; floors: bench/floor.cpp, the see-through empty page as big as the pet window, its CPU beside the program at the same time; `
    + `GL ${softwareGl ? 'on the CPU (llvmpipe)' : 'on a GPU'}, pages composited by the engine, ${paint}; ${layeredChoice()}; `
    + `load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs)`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
