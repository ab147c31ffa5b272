import { test } from 'node:test';
import assert from 'node:assert/strict';
import { runtime, createVirtualRuntime, resetRuntime, seededRandom, installRuntime } from '../../web/assets/catEngine.js';
import { stillShown } from '../../web/assets/engine/runtime.js';

test('virtual runtime: timers and frames fire in time order', () => {
  const v = createVirtualRuntime({ start: 1000, frameMs: 10 }).install();
  try {
    const log = [];
    runtime.setTimer(() => log.push(['t25', runtime.now()]), 25);
    const cancelled = runtime.setTimer(() => log.push(['never']), 5);
    runtime.clearTimer(cancelled);
    runtime.requestFrame((ts) => {
      log.push(['f', ts]);
      runtime.requestFrame((ts2) => log.push(['f2', ts2]));
    });
    v.advance(40);
    assert.deepEqual(log, [['f', 1010], ['f2', 1020], ['t25', 1025]]);
    assert.equal(runtime.now(), 1040);
    // a frame asked for from a timer waits for the next refresh
    runtime.setTimer(() => runtime.requestFrame((ts) => log.push(['f3', ts])), 3);
    v.advance(10);
    assert.deepEqual(log.at(-1), ['f3', 1050]);
    const id = runtime.requestFrame(() => log.push(['cancelled frame']));
    runtime.cancelFrame(id);
    v.advance(50);
    assert.equal(log.length, 4);
    assert.equal(v.pendingTimers(), 0);
  } finally {
    resetRuntime();
  }
});

test('seeded random repeats and stays in [0, 1)', () => {
  const a = seededRandom(42);
  const b = seededRandom(42);
  const xs = Array.from({ length: 1000 }, a);
  assert.deepEqual(xs.slice(0, 5), Array.from({ length: 5 }, b));
  assert.ok(xs.every((x) => x >= 0 && x < 1));
  assert.notDeepEqual(xs.slice(0, 5), Array.from({ length: 5 }, seededRandom(43)));
});

test('a partial replacement keeps the browser parts', () => {
  installRuntime({ random: () => 0.25 });
  try {
    assert.equal(runtime.random(), 0.25);
    assert.equal(typeof runtime.now(), 'number');
  } finally {
    resetRuntime();
  }
  assert.notEqual(runtime.random(), 0.25);
});

test('what is still shown: items younger than their lifetime, in order, in a new list', () => {
  const item = (name, createdAt, lifetime) => ({ name, createdAt, lifetime });
  const cases = [
    { what: 'nothing', items: [], now: 100, kept: [] },
    { what: 'all alive', items: [item('a', 0, 200), item('b', 50, 100)], now: 100, kept: ['a', 'b'] },
    { what: 'one at its very end', items: [item('a', 0, 100), item('b', 10, 100)], now: 100, kept: ['b'] },
    { what: 'gaps kept in order', items: [item('a', 0, 500), item('b', 0, 10), item('c', 0, 500), item('d', 0, 1)], now: 50, kept: ['a', 'c'] },
    { what: 'all gone', items: [item('a', 0, 10), item('b', 0, 20)], now: 20, kept: [] },
  ];
  for (const { what, items, now, kept } of cases) {
    const out = stillShown(items, now);
    assert.deepEqual(out.map((i) => i.name), kept, what);
    assert.notEqual(out, items, `${what}: a new list`);
    assert.ok(out.every((i) => items.includes(i)), `${what}: the same items`);
  }
});
