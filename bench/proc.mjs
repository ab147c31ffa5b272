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

export const comm = (pid) => { try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return ''; } };
