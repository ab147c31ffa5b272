// The product's own figures, measured on the real program (build/mewrix, or
// $MEWRIX_BIN) in its own WebKitGTK under a private Xvfb, several runs per pet
// renderer. Run through bench/run; prints one table: figure, goal, median over
// the runs and the range of the per-run values.
//
//   key press to page   XTest presses (bench/xpress.cpp) to the moment the pet
//                       page has run its "mewrix-input" listeners, from the
//                       program's event trace (MEWRIX_TRACE_EVENTS); also the
//                       part up to the main thread handing the event to the page
//   CPU at rest         /proc/<pid>/stat of the native process and of its web
//                       process while nothing moves, after the page settled
//   exec to first cmd   spawn to the pet page's first command (MEWRIX_TRACE_COMMANDS)
//   2D frames           the pet page's own timing of each 2D frame (update and
//                       drawing, MEWRIX_TRACE_FRAMES) while keys are typed, in a
//                       run of its own at device pixel ratio 2 (GDK_SCALE=2)
//   pacing tiers        the rate the page's frames came at in each tier: typing
//                       (action), resting (ambient, idle) and asleep, from the
//                       same trace, against each tier's own rate
//   CPU asleep          as at rest, once the 2D pet has fallen asleep
//   memory              USS of the program's whole process tree at the end of the
//                       rest, and against the floor (bench/floor.cpp: an empty
//                       page with a WebGL context in the same engine, same display)
//   start-up floor      exec of that empty page's program to its script having run
//   event streams       64 clients ask for OBS event streams (the server admits its
//                       share) while keys are typed: CPU of the
//                       threads they bring (their own and the broadcaster's) over
//                       the events the clients received; against the floor of
//                       bench/sse_floor.cpp (one send() per stream and event, the
//                       same clients, frame size and pace)
//   MCP                 bench/mcp_load.cpp, 8 clients, against the running
//                       program's port, and against the SDK peer of
//                       bench/mcp_http.mjs serving the same catalogue
//
// Environment: BENCH_RUNS (3), BENCH_RENDERERS ("2d 3d"), BENCH_KEYS (150),
// BENCH_REST_SECONDS (20), BENCH_MCP (0 leaves MCP out), BENCH_STREAMS (0 leaves
// the event streams out).
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import net from 'node:net';
import readline from 'node:readline';
import { startXvfb, startSessionBus } from '../tests/e2e/input_support.mjs';
import {
  settingsText, freePort, startMewrix, waitFor, softwareGl as isSoftwareGl, cpuPainting,
} from '../tests/e2e/desktop_support.mjs';
import { TICK, comm, cpuTicks, descendants } from './proc.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const RENDERERS = (process.env.BENCH_RENDERERS ?? '2d 3d').split(/\s+/).filter(Boolean);
const KEYS = Number(process.env.BENCH_KEYS ?? 150);
const REST_SECONDS = Number(process.env.BENCH_REST_SECONDS ?? 20);
// An empty page's memory is flat within seconds.
const FLOOR_SECONDS = 10;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function tool(name, libs) {
  const out = path.join(os.tmpdir(), `mewrix-bench-${name}`);
  execFileSync('g++', ['-std=c++20', '-O2', path.join(root, `bench/${name}.cpp`), '-o', out, ...libs]);
  return out;
}
const xpress = tool('xpress', ['-lX11', '-lXtst']);
const floorBin = tool('floor', execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1']).toString().trim().split(/\s+/));
const mcpLoad = tool('mcp_load', ['-lpthread']);
const sseFloor = tool('sse_floor', []);

function output(file, args, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { text += d; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve(text) : reject(new Error(`${file} ended with ${code}`))));
  });
}

function quantile(values, q) {
  const s = [...values].sort((a, b) => a - b);
  if (!s.length) return NaN;
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}
const median = (v) => quantile(v, 0.5);

// Memory only this process holds (USS: private clean and dirty pages), MiB.
function uss(pid) {
  try {
    const t = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    let kib = 0;
    for (const m of t.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+)/gm)) kib += Number(m[1]);
    return kib / 1024;
  } catch {
    return 0;
  }
}
const treeUss = (pid) => [pid, ...descendants(pid)].reduce((sum, p) => sum + uss(p), 0);

// Whether GL runs on the CPU here: said under the table, as every frame figure depends on it.
const softwareGl = isSoftwareGl();

// Which pet window the program takes: bare Xvfb has no compositor, so without
// MEWRIX_WIN7_ULW=0 the 2D pet is shown through the layered window.
function layeredChoice() {
  const v = (process.env.MEWRIX_WIN7_ULW ?? process.env.MEWRIX_WIN7_MASK ?? '').trim().toLowerCase();
  if (v === '0' || v === 'false') return 'the transparent pet window (MEWRIX_WIN7_ULW=0)';
  if (v === '1' || v === 'true') return 'the layered pet window (MEWRIX_WIN7_ULW=1)';
  return 'no compositor on this display: the layered pet window; MEWRIX_WIN7_ULW=0 measures the transparent one';
}

// The floor: an empty page holding a WebGL context in the same engine, on the
// same display: the time from its exec to the page's script having run, and its
// whole process tree's memory once the page is up and settled.
async function floorRun(env, seconds) {
  const t0 = process.hrtime.bigint();
  // Painted the way the program has its pages painted.
  const paint = cpuPainting(env);
  const child = spawn(floorBin, [], {
    env: paint === undefined ? env : { ...env, WEBKIT_SKIA_ENABLE_CPU_RENDERING: paint }, stdio: ['ignore', 'pipe', 'ignore'],
  });
  try {
    await new Promise((resolve, reject) => {
      readline.createInterface({ input: child.stdout }).on('line', (l) => { if (l === 'ready') resolve(); });
      child.on('exit', () => reject(new Error('the floor program ended')));
    });
    const startup = Number(process.hrtime.bigint() - t0) / 1e6;
    await sleep(seconds * 1000);
    return { memory: treeUss(child.pid), startup };
  } finally {
    child.kill('SIGTERM');
  }
}
// CPU time of each thread of a process in nanoseconds (the scheduler's own
// count: exact for threads that run in short bursts, unlike the tick samples).
function threadNs(pid) {
  const m = new Map();
  try {
    for (const t of readdirSync(`/proc/${pid}/task`)) {
      try {
        m.set(t, Number(readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]));
      } catch { /* ended */ }
    }
  } catch { /* gone */ }
  return m;
}
const STREAMS = 64;
// The event-stream clients: each counts the "input" events and the bytes of
// their frames, and says whether the server admitted it.
function streamClients(port, count) {
  const tally = { events: 0, bytes: 0 };
  const clients = Array.from({ length: count }, () => new Promise((resolve, reject) => {
    const c = { admitted: false, sock: null };
    c.sock = net.connect(port, '127.0.0.1', () => {
      c.sock.write(`GET /obs/events HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nAccept: text/event-stream\r\n\r\n`);
      resolve(c);
    });
    c.sock.setEncoding('utf8');
    c.sock.on('data', (d) => {
      if (d.startsWith('HTTP/1.1 200')) c.admitted = true;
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
  const before = threadNs(pid);
  const { list, tally } = await streamClients(port, STREAMS);
  try {
    await sleep(1000);
    tally.events = 0;
    tally.bytes = 0;
    const a = threadNs(pid);
    await output(xpress, ['38', '200', '40', '60'], env);
    await sleep(300);
    let ns = 0;
    for (const [t, v] of threadNs(pid)) if (!before.has(t)) ns += v - (a.get(t) ?? 0);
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
// one send() per stream and event and nothing else.
async function streamFloor(streams, bytes) {
  const child = spawn(sseFloor, [String(streams), String(bytes), '200', '40', '60'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const next = () => new Promise((resolve) => lines.once('line', resolve));
  const port = Number((await next()).split(' ')[1]);
  const { list } = await streamClients(port, streams);
  try {
    await sleep(1000);
    const result = next();
    child.stdin.write('go\n');
    return Number((await result).split(' ')[1]);
  } finally {
    for (const c of list) c.sock.destroy();
    child.kill();
  }
}

// Context switches of every thread of a process: how often it wakes.
function wakeups(pid) {
  let n = 0;
  try {
    for (const t of readdirSync(`/proc/${pid}/task`)) {
      try {
        const st = readFileSync(`/proc/${pid}/task/${t}/status`, 'utf8');
        for (const m of st.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm)) n += Number(m[1]);
      } catch { /* ended */ }
    }
  } catch { /* gone */ }
  return n;
}

async function freshConfig(env, tmp, tag, renderMode) {
  const config = path.join(tmp, `config-${tag}`);
  const runtime = path.join(tmp, `runtime-${tag}`);
  mkdirSync(path.join(config, 'mewrix-cat-pet'), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  const mcpPort = await freePort();
  const obsPort = await freePort();
  writeFileSync(path.join(config, 'mewrix-cat-pet', 'settings.json'),
    settingsText({ mcpPort, obsPort, obsEnabled: true, renderMode }));
  return {
    env: { ...env, XDG_CONFIG_HOME: config, XDG_RUNTIME_DIR: runtime, MEWRIX_TRACE_EVENTS: '1', MEWRIX_TRACE_FRAMES: '1' },
    mcpPort, obsPort, config,
  };
}

// The 2D frames the pet page reported in a piece of the program's standard
// error: [tier, start ms, update and drawing ms] each.
function tracedFrames(text) {
  return [...text.matchAll(/^mewrix: frames main (.*)$/gm)].flatMap((m) => JSON.parse(m[1]).frames);
}
// The target rate of each pacing tier (frames per second).
const TIER_RATES = { action: 60, ambient: 1000 / 44, idle: 1000 / 66, sleep: 10 };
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
const CPU_ASLEEP_SECONDS = 15;

// The 2D pet at device pixel ratio 2: the page's time for each frame while keys
// are typed and a moment after.
async function frameRun(env, tmp, tag) {
  const { env: e } = await freshConfig({ ...env, GDK_SCALE: '2' }, tmp, tag, '2d');
  const app = startMewrix(e);
  try {
    await waitFor('the page to settle', () => app.commands.some((c) => c.name === 'get_game_active') || app.exited, 30000);
    if (app.exited) throw new Error(`the program ended: ${app.stderr}`);
    await sleep(3000);
    const before = app.stderr.length;
    await output(xpress, ['38', String(KEYS), '25', '70'], e);
    await sleep(2500);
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
async function oneRun(env, tmp, tag, renderMode, floor) {
  const { env: e, mcpPort, obsPort, config } = await freshConfig(env, tmp, tag, renderMode);
  const out = {};
  const t0 = process.hrtime.bigint();
  const app = startMewrix(e);
  try {
    await waitFor('the first command', () => app.commands.length > 0 || app.exited, 30000, 1);
    if (app.exited) throw new Error(`the program ended: ${app.stderr}`);
    out.startup = Number(process.hrtime.bigint() - t0) / 1e6;
    // The page has wired its listeners once it asked for its initial state.
    await waitFor('the page to settle', () => app.commands.some((c) => c.name === 'get_game_active'), 30000);
    await sleep(3000);

    // Key press to the page.
    const before = app.stderr.length;
    // Run without blocking this process: the program's trace lines must keep
    // flowing out of its standard-error pipe, or its main thread stalls on a full pipe.
    const presses = (await output(xpress, ['38', String(KEYS), '25', '70'], e)).trim().split('\n').map(Number);
    const typedAt = process.hrtime.bigint();
    await sleep(500);
    const downs = [...app.stderr.slice(before).matchAll(
      /^mewrix: event main mewrix-input emitted (\d+) handed (\d+) handled (\d+) (.*)$/gm)]
      .filter((m) => m[4].includes('keyDown')).map((m) => ({ emitted: +m[1], handed: +m[2], handled: +m[3] }));
    if (downs.length !== presses.length) console.error(`${renderMode}: ${presses.length} presses, ${downs.length} key events`);
    const n = Math.min(downs.length, presses.length);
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
    const typed = tracedFrames(app.stderr.slice(before));
    out.rateAction = tierRate(typed, 'action');
    out.frame1P50 = median(typed.map((f) => f[2]));
    out.keyP50 = median(toPage);
    out.keyP99 = quantile(toPage, 0.99);
    out.handP99 = quantile(toHand, 0.99);

    // CPU at rest.
    await sleep(5000);
    const web = descendants(app.child.pid).filter((p) => comm(p).startsWith('WebKitWebProces'));
    const pids = [app.child.pid, ...web];
    const a = pids.map(cpuTicks);
    const wa = wakeups(app.child.pid);
    const ta = process.hrtime.bigint();
    const restFrom = app.stderr.length;
    await sleep(REST_SECONDS * 1000);
    const secs = Number(process.hrtime.bigint() - ta) / 1e9;
    const b = pids.map(cpuTicks);
    const rested = tracedFrames(app.stderr.slice(restFrom));
    out.rateAmbient = tierRate(rested, 'ambient');
    out.rateIdle = tierRate(rested, 'idle');
    out.wakeNative = (wakeups(app.child.pid) - wa) / secs;
    out.cpuNative = (100 * (b[0] - a[0])) / TICK / secs;
    out.cpuWeb = (100 * b.slice(1).reduce((s, v, i) => s + v - a[i + 1], 0)) / TICK / secs;
    out.memTree = treeUss(app.child.pid);
    out.memOverFloor = out.memTree - floor;

    // Asleep: the 2D pet falls asleep when left alone; CPU and the sleep tier's rate.
    if (renderMode === '2d') {
      const from = app.stderr.length;
      if (tracedFrames(app.stderr).length) {
        await waitFor('the pet to fall asleep', () => tracedFrames(app.stderr.slice(from)).some((f) => f[0] === 'sleep'), 90000, 250);
      } else {
        // A program without the frame trace: the pet sleeps 28 s after the last
        // input and is deep asleep a few seconds later.
        await sleep(Math.max(0, 36000 - Number(process.hrtime.bigint() - typedAt) / 1e6));
      }
      const sa = pids.map(cpuTicks);
      const sleptFrom = app.stderr.length;
      const t = process.hrtime.bigint();
      await sleep(CPU_ASLEEP_SECONDS * 1000);
      const ss = Number(process.hrtime.bigint() - t) / 1e9;
      const sb = pids.map(cpuTicks);
      out.cpuNativeAsleep = (100 * (sb[0] - sa[0])) / TICK / ss;
      out.cpuWebAsleep = (100 * sb.slice(1).reduce((s, v, i) => s + v - sa[i + 1], 0)) / TICK / ss;
      out.rateSleep = tierRate(tracedFrames(app.stderr.slice(sleptFrom)), 'sleep');
    }

    // Event streams: CPU of the threads that appear with 64 OBS event streams
    // (their own and the broadcaster's) per stream and event, while keys are typed.
    if (process.env.BENCH_STREAMS !== '0') Object.assign(out, await streamCost(app.child.pid, obsPort, e));

    // MCP against the running program, and the SDK peer with the same catalogue.
    if (process.env.BENCH_MCP === '0') return out;
    const catalogue = (await mcpPost(mcpPort, BODIES['tools/list'])).result.tools;
    const peer = await startPeer(config, catalogue);
    for (const [name, body] of Object.entries(BODIES)) {
      load(mcpPort, body, 8, 1);
      load(peer.port, body, 8, 1);
      const ours = load(mcpPort, body, 8, 3);
      const theirs = load(peer.port, body, 8, 3);
      out[`mcp ${name} p99`] = ours.p99;
      out[`mcp ${name} ratio`] = ours.rps / theirs.rps;
    }
    peer.stop();
  } finally {
    app.child.kill('SIGTERM');
    await app.done;
  }
  return out;
}

const FIGURES = [
  ['keyP50', 'X key press to page key event, p50 (ms)', '< 1'],
  ['keyP99', 'X key press to page key event, p99 (ms)', '< 4'],
  ['handP99', '  of which: press to evaluate_javascript, p99 (ms)', ''],
  ['cpuNative', `native process CPU at rest, ${REST_SECONDS} s (% of a core)`, '< 1'],
  ['wakeNative', '  native process wake-ups per second at rest', ''],
  ['cpuWeb', `web process CPU at rest, ${REST_SECONDS} s (% of a core)`, '2d <= 12, 3d <= 45'],
  ['cpuNativeAsleep', `native process CPU asleep (2D), ${CPU_ASLEEP_SECONDS} s (% of a core)`, '< 0.5'],
  ['cpuWebAsleep', `web process CPU asleep (2D), ${CPU_ASLEEP_SECONDS} s (% of a core)`, '2d <= 5'],
  ['frame2P50', '2D frame in the page at device pixel ratio 2, median (ms)', '< 2'],
  ['frame2Mean', '  mean (ms; the page\'s clock counts whole ms)', ''],
  ['frame2P99', '  p99 (ms)', '< 5'],
  ['frame1P50', '  at device pixel ratio 1 while typing, median (ms)', ''],
  ['rateAction', 'pacing: typing (fps)', '60 +-2 %'],
  ['rateAmbient', 'pacing: resting, ambient (fps)', `${TIER_RATES.ambient.toFixed(2)} +-2 %`],
  ['rateIdle', 'pacing: resting, idle (fps)', `${TIER_RATES.idle.toFixed(2)} +-2 %`],
  ['rateSleep', 'pacing: asleep (fps)', '10 +-2 %'],
  ['memTree', 'whole-tree memory after the rest (USS, MiB)', ''],
  ['memOverFloor', '  over the floor (empty page with a WebGL context)', '<= 50'],
  ['streamUs', `event streams: CPU per stream per event (µs), ${STREAMS} clients`, '<= 5'],
  ['streamFloorUs', '  the floor: one send() per admitted stream and event', ''],
  ['startup', 'exec to the page\'s first command (ms)', '< 300'],
  ['startupFloor', '  the floor: exec to the empty page\'s script', ''],
  ['mcp get_settings p99', 'MCP get_settings, 8 clients, p99 (ms)', '< 2'],
  ['mcp get_settings ratio', '  req/s against the SDK server', '>= 10x'],
  ['mcp tools/list p99', 'MCP tools/list, 8 clients, p99 (ms)', '< 2'],
  ['mcp tools/list ratio', '  req/s against the SDK server', '>= 10x'],
];

async function main() {
  const xvfb = await startXvfb();
  const base = { ...process.env, DISPLAY: xvfb.display };
  delete base.DBUS_SESSION_BUS_ADDRESS;
  const bus = await startSessionBus(base);
  const env = { ...base, DBUS_SESSION_BUS_ADDRESS: bus.address };
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-bench-'));
  const results = {};
  try {
    for (const r of RENDERERS) {
      results[r] = [];
      for (let i = 0; i < RUNS; i++) {
        const floor = await floorRun(env, FLOOR_SECONDS);
        const run = await oneRun(env, tmp, `${r}-${i}`, r, floor.memory);
        run.startupFloor = floor.startup;
        if (r === '2d') Object.assign(run, await frameRun(env, tmp, `frames-${i}`));
        results[r].push(run);
      }
    }
  } finally {
    bus.stop();
    xvfb.stop();
    rmSync(tmp, { recursive: true, force: true });
  }
  const f = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(2));
  console.log(`figure | goal | ${RENDERERS.map((r) => `${r} median [range]`).join(' | ')}`);
  console.log(`--- | --- | ${RENDERERS.map(() => '---').join(' | ')}`);
  for (const [key, label, goal] of FIGURES) {
    const cells = RENDERERS.map((r) => {
      const v = results[r].map((x) => x[key]).filter((x) => Number.isFinite(x));
      return v.length ? `${f(median(v))} [${f(Math.min(...v))}-${f(Math.max(...v))}]` : '-';
    });
    console.log(`${label} | ${goal} | ${cells.join(' | ')}`);
  }
  const paint = (cpuPainting() ?? '0') !== '0' ? 'layers and 2D canvases painted in memory' : 'layers and 2D canvases painted through GL';
  console.log(`(${RUNS} runs per renderer, ${KEYS} keys per run; GL ${softwareGl ? 'on the CPU (llvmpipe)' : 'on a GPU'}, pages composited by the engine, ${paint}; ${layeredChoice()})`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
