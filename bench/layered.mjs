// What the layered path costs against the see-through window: the real program
// (build/mewrix, or $MEWRIX_BIN) under a private Xvfb without a compositor, the
// 2D pet capped at 30 frames per second and kept moving by typing (XTest presses
// through bench/xpress.cpp), once drawing through its layered window (the
// default there) and once through the see-through web view (MEWRIX_WIN7_ULW=0).
// Prints the CPU of the native process and of its web process (% of a core) and,
// on the layered path, how many frames a second the page handed over.
// The cost of one frame inside the native side is bench/layered_frame.cpp's.
//
//   node bench/layered.mjs          (BENCH_RUNS=3, BENCH_SECONDS=15)
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startSessionBus } from '../tests/e2e/input_support.mjs';
import { settingsText, freePort, startMewrix, waitFor } from '../tests/e2e/desktop_support.mjs';
import { TICK, comm, cpuTicks, descendants } from './proc.mjs';
import { helperFolder, median, sleep, startDisplay } from './support.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const SECONDS = Number(process.env.BENCH_SECONDS ?? 15);

const tools = helperFolder();
const xpress = tools.build('xpress', ['-lX11', '-lXtst']);

async function oneRun(base, tmp, tag, layered) {
  const config = path.join(tmp, `config-${tag}`);
  const runtime = path.join(tmp, `runtime-${tag}`);
  mkdirSync(path.join(config, 'mewrix-cat-pet'), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  writeFileSync(path.join(config, 'mewrix-cat-pet', 'settings.json'), settingsText({
    renderMode: '2d', fpsCap: 30, mcpPort: await freePort(), obsPort: await freePort(),
  }));
  const env = { ...base, XDG_CONFIG_HOME: config, XDG_RUNTIME_DIR: runtime };
  if (layered) delete env.MEWRIX_WIN7_ULW;
  else env.MEWRIX_WIN7_ULW = '0';
  const app = startMewrix(env);
  try {
    await waitFor('the pet page', () => app.commands.some((c) => c.name === 'get_cached_update_info') || app.exited,
      30000);
    if (app.exited) throw new Error(app.stderr);
    await sleep(3000);
    const web = descendants(app.child.pid).filter((p) => comm(p).startsWith('WebKitWebProces'));
    const pids = [app.child.pid, ...web];
    const typing = spawn(xpress, ['38', String(SECONDS * 25), '25', '55'], { env, stdio: 'ignore' });
    await sleep(1000);
    const frames0 = app.commands.filter((c) => c.name === 'win7_present_frame').length;
    const a = pids.map(cpuTicks);
    const t0 = process.hrtime.bigint();
    await sleep((SECONDS - 3) * 1000);
    const secs = Number(process.hrtime.bigint() - t0) / 1e9;
    const b = pids.map(cpuTicks);
    const frames = app.commands.filter((c) => c.name === 'win7_present_frame').length - frames0;
    typing.kill();
    return {
      native: (100 * (b[0] - a[0])) / TICK / secs,
      web: (100 * b.slice(1).reduce((s, v, i) => s + v - a[i + 1], 0)) / TICK / secs,
      fps: frames / secs,
    };
  } finally {
    app.child.kill('SIGTERM');
    await app.done;
  }
}

const xvfb = await startDisplay();
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-bench-layered-'));
const base0 = { ...process.env, DISPLAY: xvfb.display, HOME: tmp };
delete base0.DBUS_SESSION_BUS_ADDRESS;
const bus = await startSessionBus(base0);
const base = { ...base0, DBUS_SESSION_BUS_ADDRESS: bus.address };
const load0 = os.loadavg().map((v) => v.toFixed(1)).join(' ');
try {
  const results = { layered: [], transparent: [] };
  for (let i = 0; i < RUNS; i++) {
    for (const [name, layered] of [['layered', true], ['transparent', false]]) {
      results[name].push(await oneRun(base, tmp, `${name}-${i}`, layered));
    }
  }
  const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');
  console.log(`path         native CPU %   web CPU %   frames/s handed over   (median of ${RUNS}, ${SECONDS} s typing)`);
  const medians = {};
  for (const [name, runs] of Object.entries(results)) {
    const m = (k) => median(runs.map((r) => r[k]));
    medians[name] = { native: m('native'), web: m('web') };
    console.log(`${name.padEnd(12)} ${m('native').toFixed(1).padStart(12)} ${m('web').toFixed(1).padStart(11)} ${(name === 'layered' ? m('fps').toFixed(1) : '-').padStart(22)}`);
    console.log(`  runs: ${runs.map((r) => `${r.native.toFixed(1)}/${r.web.toFixed(1)}`).join('  ')}   (native/web)`);
  }
  const ratio = (k) => (medians.layered[k] / medians.transparent[k]).toFixed(2);
  console.log(`layered / see-through: native ${ratio('native')}x, web ${ratio('web')}x   (load ${load0} at the start, ${load()} at the end)`);
} finally {
  bus.stop();
  await xvfb.stop();
  tools.remove();
  rmSync(tmp, { recursive: true, force: true });
}
