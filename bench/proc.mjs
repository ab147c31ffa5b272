// Readings of running processes from /proc, shared by the benchmarks.
import { readFileSync, readdirSync } from 'node:fs';

export const TICK = 100;  // USER_HZ

// CPU time a process has used so far (utime + stime), in ticks; 0 once it is gone.
export function cpuTicks(pid) {
  try {
    const f = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

// Every process below `pid`, children before their own children.
export function descendants(pid) {
  const kids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) kids.push(Number(name));
    } catch { /* gone */ }
  }
  return kids.flatMap((k) => [k, ...descendants(k)]);
}

// Each thread of a process by its id: its name, its CPU time in nanoseconds (the
// scheduler's own count: exact for threads that run in short bursts, unlike the
// tick samples of cpuTicks) and its context switches (how often it woke). The
// process's own thread is named "main", and a thread that kept the name of the
// program it runs in (one nobody named) "(unnamed)": two programs' threads then
// compare name by name.
export function threadTimes(pid) {
  const out = new Map();
  let tids = [];
  try { tids = readdirSync(`/proc/${pid}/task`); } catch { return out; }
  const program = comm(pid);
  for (const t of tids) {
    try {
      const ns = Number(readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]);
      const st = readFileSync(`/proc/${pid}/task/${t}/status`, 'utf8');
      let cs = 0;
      for (const m of st.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm)) cs += Number(m[1]);
      const own = readFileSync(`/proc/${pid}/task/${t}/comm`, 'utf8').trim();
      const name = Number(t) === Number(pid) ? 'main' : own === program ? '(unnamed)' : own;
      out.set(t, { name, ns, cs });
    } catch { /* ended */ }
  }
  return out;
}
// threadTimes() of several processes together (thread ids are unique machine-wide).
export const threadTimesOf = (pids) => new Map(pids.flatMap((p) => [...threadTimes(p)]));

// % of a core and wake-ups per second of each thread name between two readings
// of threadTimes() `secs` apart; threads that ended between them are missed.
export function perThreadName(before, after, secs) {
  const byName = {};
  for (const [tid, b] of after) {
    const a = before.get(tid) ?? { ns: 0, cs: 0 };
    const e = (byName[b.name] ??= { cpu: 0, wake: 0 });
    e.cpu += (100 * (b.ns - a.ns)) / 1e9 / secs;
    e.wake += (b.cs - a.cs) / secs;
  }
  return byName;
}

// The names the program gives the threads it starts (input-consumer: older builds only, so they compare; the
// workers and the short-lived threads are idle or gone at rest, and named so a stray one shows as ours).
export const OWN_THREADS = new Set(['input-consumer', 'hook-thread', 'privacy-guard', 'game-detection', 'cursor-watcher',
  'display-watcher', 'settings-watch', 'show-existing', 'update-poll', 'mcp-server', 'mcp-accept', 'mcp-worker',
  'obs-accept', 'obs-worker', 'obs-fanout', 'net-worker', 'layered-window', 'accessibility', 'bus-probe',
  'native-drag', 'update-check', 'live-builder', 'demo-burst', 'admin-restart', 'handoff-exit']);
export const comm = (pid) => { try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return ''; } };

// Memory of a process in MiB: USS, the pages only it holds (private clean and
// dirty), PSS, its share of every page it maps, and its anonymous memory (what
// it allocated: heaps, stacks; unlike the other two, untouched by other
// processes mapping the same libraries); zeros once it is gone.
export function memoryOf(pid) {
  try {
    const t = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (re) => [...t.matchAll(re)].reduce((s, m) => s + Number(m[1]), 0) / 1024;
    return {
      uss: field(/^Private_(?:Clean|Dirty):\s+(\d+)/gm), pss: field(/^Pss:\s+(\d+)/gm), anon: field(/^Anonymous:\s+(\d+)/gm),
    };
  } catch {
    return { uss: 0, pss: 0, anon: 0 };
  }
}
// USS of a process and everything below it, MiB.
export const treeUss = (pid) => [pid, ...descendants(pid)].reduce((sum, p) => sum + memoryOf(p).uss, 0);
