// The windowless modes as an agent and an AI client meet them: whole processes,
// exec to exit, each beside a minimal C program doing the same socket or pipe
// work (bench/windowless_floor.c), in one run, taken in turns so that the
// machine's load falls on both alike. Run through bench/run (or alone:
// node bench/windowless.mjs); prints one table of medians, ranges and ratios.
//
//   --hook, no listener      `--hook --source Claude` with a hook's JSON on
//                            standard input; settings.json names a port where
//                            nothing listens (the connect is refused)
//   --hook, running program  the same against the real program (build/mewrix)
//                            started under a private Xvfb with the same settings,
//                            which answers the post on its MCP port
//   --mcp                    `initialize` and `tools/list` written to a pipe,
//                            standard input then closed: the first answer after
//                            exec, and exec to exit
//   CPU time                 the child's user and system time (less bent by a
//                            busy machine than the wall time)
//   peak memory              ru_maxrss of each child (bench/exec_timer.c forks
//                            it from a small process, so the figure is the
//                            child's own)
//
// Environment: BENCH_WINDOWLESS_RUNS (30, at least 20 are taken).
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { startSessionBus } from '../tests/e2e/input_support.mjs';
import { settingsText, freePort, waitFor } from '../tests/e2e/desktop_support.mjs';
import { descendants } from './proc.mjs';
import { helperFolder, median, startDisplay } from './support.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const BIN = path.resolve(process.env.MEWRIX_BIN ?? path.join(root, 'build/mewrix'));
const RUNS = Math.max(20, Number(process.env.BENCH_WINDOWLESS_RUNS ?? 30));

const tools = helperFolder();
const timer = tools.build('exec_timer');
const floor = tools.build('windowless_floor');

// One timed process: { wall, first, cpu (ms), peak (MiB), status }.
function timed(inputFile, argv, env) {
  const [wall, first, peak, cpu, status] = execFileSync(timer, [inputFile, ...argv], { env, encoding: 'utf8' })
    .trim().split(' ').map(Number);
  return { wall: wall / 1000, first: first < 0 ? NaN : first / 1000, cpu: cpu / 1000, peak: peak / 1024, status };
}

// The same exchange `runs` times for the program and its floor, in turns.
function compare(name, inputFile, program, floorArgv, env) {
  const rows = { program: [], floor: [] };
  for (let i = 0; i < RUNS; i++) {
    rows.program.push(timed(inputFile, program, env));
    rows.floor.push(timed(inputFile, floorArgv, env));
  }
  for (const [side, r] of Object.entries(rows)) {
    const bad = r.filter((x) => x.status !== 0);
    if (bad.length) throw new Error(`${name}: ${side} ended with status ${bad[0].status}`);
  }
  return { name, ...rows };
}

function settingsDir(tmp, name, settings) {
  const dir = path.join(tmp, name);
  mkdirSync(path.join(dir, 'mewrix-cat-pet'), { recursive: true });
  writeFileSync(path.join(dir, 'mewrix-cat-pet', 'settings.json'), settingsText(settings));
  return dir;
}

// Whether the process still runs (a zombie counts as ended).
function alive(pid) {
  try {
    return !/\) Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

async function accepting(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1', () => { s.destroy(); resolve(true); });
    s.on('error', () => resolve(false));
  });
}

async function main() {
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-bench-windowless-'));
  const hookInput = path.join(tmp, 'hook.json');
  writeFileSync(hookInput, '{"hook_event_name":"Stop","session_id":"bench","cwd":"/tmp"}');
  const mcpInput = path.join(tmp, 'mcp.jsonl');
  writeFileSync(mcpInput, '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26",'
    + '"capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}\n{"jsonrpc":"2.0","id":2,"method":"tools/list"}\n');
  const results = [];
  let xvfb;
  let bus;
  let app;
  try {
    // Nothing listens on the port in these settings.
    const deadPort = await freePort();
    const noListener = settingsDir(tmp, 'no-listener', { mcpPort: deadPort });
    const base = { ...process.env, XDG_CONFIG_HOME: noListener };
    results.push(compare('--hook, no listener', hookInput, [BIN, '--hook', '--source', 'Claude'],
      [floor, 'hook', String(deadPort)], base));

    // The program's own answers feed the floor of --mcp, so the same bytes pass.
    const replies = path.join(tmp, 'replies.jsonl');
    writeFileSync(replies, execFileSync(BIN, ['--mcp'], { input: execFileSync('cat', [mcpInput]), env: base }));
    results.push(compare('--mcp, initialize + tools/list', mcpInput, [BIN, '--mcp'], [floor, 'mcp', replies], base));

    // The running program, on a private display with its own settings.
    xvfb = await startDisplay();
    const desk = { ...process.env, DISPLAY: xvfb.display };
    delete desk.DBUS_SESSION_BUS_ADDRESS;
    bus = await startSessionBus(desk);
    const mcpPort = await freePort();
    const running = settingsDir(tmp, 'running', { mcpPort, obsPort: await freePort() });
    const runtime = path.join(tmp, 'runtime');
    mkdirSync(runtime, { mode: 0o700 });
    const appEnv = {
      ...desk, DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_CONFIG_HOME: running, XDG_RUNTIME_DIR: runtime,
      XDG_CACHE_HOME: path.join(tmp, 'cache'), MEWRIX_UPDATE_ORIGIN: `https://127.0.0.1:${await freePort()}`,
    };
    app = spawn(BIN, [], { env: appEnv, stdio: 'ignore' });
    await waitFor('the running program\'s MCP port', () => accepting(mcpPort), 60000, 100);
    results.push(compare('--hook, running program', hookInput, [BIN, '--hook', '--source', 'Claude'],
      [floor, 'hook', String(mcpPort)], { ...process.env, XDG_CONFIG_HOME: running }));
  } finally {
    // The program and its web processes, all ended before their folders go.
    const pids = app ? [app.pid, ...descendants(app.pid)] : [];
    for (const pid of pids) { try { process.kill(pid, 'SIGKILL'); } catch { /* ended already */ } }
    await waitFor('the program\'s processes to end', () => pids.every((pid) => !alive(pid)), 20000);
    bus?.stop();
    await xvfb?.stop();
    tools.remove();
    rmSync(tmp, { recursive: true, force: true });
  }

  const f = (v) => (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(2));
  const cell = (v) => `${f(median(v))} [${f(Math.min(...v))}-${f(Math.max(...v))}]`;
  console.log('windowless figure | goal | mewrix median [range] | floor median [range] | ratio');
  console.log('--- | --- | --- | --- | ---');
  for (const r of results) {
    const isHook = r.name.startsWith('--hook');
    const rows = [['exec to exit (ms)', 'wall', isHook ? '< 10, <= 3x' : '']];
    if (!isHook) rows.push(['exec to first answer (ms)', 'first', '< 15']);
    rows.push(['CPU time (ms)', 'cpu', '']);
    rows.push(['peak memory (MiB)', 'peak', isHook ? '< 15' : '']);
    for (const [label, key, goal] of rows) {
      const p = r.program.map((x) => x[key]);
      const q = r.floor.map((x) => x[key]);
      console.log(`${r.name}: ${label} | ${goal} | ${cell(p)} | ${cell(q)} | ${(median(p) / median(q)).toFixed(1)}x`);
    }
  }
  const load = os.loadavg()[0].toFixed(1);
  console.log(`(${RUNS} runs of each, taken in turns; floor: bench/windowless_floor.c; `
    + `"running program" is ${path.relative(root, BIN) || BIN} on a private Xvfb; load average ${load} on ${os.cpus().length} CPUs)`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
