// The benchmarks' thread-by-thread readings: a program and its floor are
// compared thread name by thread name, so their main threads and the threads
// nobody named (both named after two different programs) must meet under one name, and a thread that started or
// ended between the two readings must not count time it did not spend there.
import test from 'node:test';
import assert from 'node:assert/strict';
import { comm, perThreadName, threadTimes } from '../../bench/proc.mjs';

test('a process\'s own thread is read as "main", threads nobody named as "(unnamed)", the others by their names', () => {
  const threads = threadTimes(process.pid);
  assert.equal(threads.get(String(process.pid))?.name, 'main');
  for (const [tid, t] of threads) {
    if (tid !== String(process.pid)) assert.ok(![comm(process.pid), 'main'].includes(t.name), t.name);
    assert.ok(Number.isFinite(t.ns) && t.ns >= 0 && Number.isFinite(t.cs), `thread ${tid}: ${JSON.stringify(t)}`);
  }
  assert.equal(threadTimes(2 ** 30).size, 0, 'a process that is gone has no threads');
});

test('time per thread name between two readings', () => {
  const at = (entries) => new Map(entries.map(([tid, name, ns, cs]) => [tid, { name, ns, cs }]));
  const before = at([['1', 'main', 1e9, 100], ['2', 'pool', 0, 0], ['3', 'pool', 5e8, 10], ['4', 'gone', 7e9, 70]]);
  const after = at([['1', 'main', 1.2e9, 140], ['2', 'pool', 1e8, 6], ['3', 'pool', 5e8, 10], ['5', 'new', 3e8, 20]]);
  const cases = [
    ['main', { cpu: 1, wake: 2 }], // 0.2 s over 20 s
    ['pool', { cpu: 0.5, wake: 0.3 }], // two threads of one name together
    ['new', { cpu: 1.5, wake: 1 }], // started in between: all its time is in the stretch
    ['gone', undefined], // ended in between: not read
  ];
  const byName = perThreadName(before, after, 20);
  for (const [name, want] of cases) {
    if (!want) { assert.equal(byName[name], undefined, name); continue; }
    assert.ok(Math.abs(byName[name].cpu - want.cpu) < 1e-9 && Math.abs(byName[name].wake - want.wake) < 1e-9,
      `${name}: ${JSON.stringify(byName[name])}, expected ${JSON.stringify(want)}`);
  }
});
