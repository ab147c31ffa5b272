#!/usr/bin/env node
// Start-up and memory of the desktop program under Xvfb.
//
//   node bench/startup.mjs [runs]        (build/mewrix, or $MEWRIX_BIN)
//
// Start-up: time from exec to the pet page's first command (median of the runs,
// each with a fresh configuration folder). Memory: resident size of the native
// process and of its whole process tree (the web processes included) with the
// pet idle for 10 s; the tree also as proportional set size, which counts shared
// pages once.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startDesk } from './support.mjs';
import { settingsText, freePort, startMewrix, waitFor } from '../tests/e2e/desktop_support.mjs';
import { descendants } from './proc.mjs';

const runs = Number(process.argv[2] ?? 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const tree = (pid) => [pid, ...descendants(pid)];
function kib(pid, file, key) {
  try {
    const m = readFileSync(`/proc/${pid}/${file}`, 'utf8').match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}
const mib = (k) => (k / 1024).toFixed(1);

async function freshCopy(env, tmp, i) {
  const config = path.join(tmp, `config-${i}`);
  const runtime = path.join(tmp, `runtime-${i}`);
  mkdirSync(path.join(config, 'mewrix-cat-pet'), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  writeFileSync(path.join(config, 'mewrix-cat-pet', 'settings.json'),
    settingsText({ mcpPort: await freePort(), obsPort: await freePort() }));
  return { ...env, XDG_CONFIG_HOME: config, XDG_RUNTIME_DIR: runtime };
}

async function main() {
  const desk = await startDesk();
  const { env } = desk;
  const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-bench-'));
  try {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const e = await freshCopy(env, tmp, i);
      const t0 = process.hrtime.bigint();
      const app = startMewrix(e);
      await waitFor('the first command', () => app.commands.length > 0 || app.exited, 30000, 1);
      times.push(Number(process.hrtime.bigint() - t0) / 1e6);
      app.child.kill('SIGTERM');
      await app.done;
    }
    const sorted = [...times].sort((a, b) => a - b);
    const median = (sorted[(runs - 1) >> 1] + sorted[runs >> 1]) / 2;
    console.log(`start-up to the first command: median ${median.toFixed(0)} ms over ${runs} runs ` +
      `(min ${sorted[0].toFixed(0)}, max ${sorted[runs - 1].toFixed(0)})`);

    const e = await freshCopy(env, tmp, 'idle');
    const app = startMewrix(e);
    await waitFor('the first command', () => app.commands.length > 0, 30000);
    await sleep(10000);
    const pids = tree(app.child.pid);
    const rss = pids.reduce((s, p) => s + kib(p, 'status', 'VmRSS'), 0);
    const pss = pids.reduce((s, p) => s + kib(p, 'smaps_rollup', 'Pss'), 0);
    console.log(`idle memory: native process ${mib(kib(app.child.pid, 'status', 'VmRSS'))} MiB resident; ` +
      `process tree (${pids.length} processes) ${mib(rss)} MiB resident, ${mib(pss)} MiB proportional`);
    app.child.kill('SIGTERM');
    await app.done;
  } finally {
    await desk.stop();
    rmSync(tmp, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
