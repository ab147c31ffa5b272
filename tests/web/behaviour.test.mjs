// The renderer-independent behaviour model, stepped by hand in milliseconds:
// when a lonely pet yawns, dozes and sleeps, what keeps it from its idle acts,
// crossness from fast typing, curiosity from quick pointer flicks, and the
// one-off signals of the frame record.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PetBehaviour } from '../../web/assets/engine/behaviour.js';
import { seededRandom } from '../../web/assets/engine/runtime.js';

const FRAME = 50; // ms per step; the rules are coarser than this

function model(opts = {}) {
  return new PetBehaviour({ now: 0, random: seededRandom(7), localHour: () => opts.hour ?? 12, embedded: !!opts.embedded });
}

// Steps from `from` to `to` and gives the time each act kind first started, and when sleep came.
function run(m, from, to, situation = {}) {
  const starts = {};
  let sleptAt = null;
  for (let t = from; t <= to; t += FRAME) {
    const f = m.step(t, FRAME / 1000, situation);
    if (f.actStarted && !(f.act in starts)) starts[f.act] = t;
    if (f.fellAsleep && sleptAt === null) sleptAt = t;
  }
  return { starts, sleptAt };
}

test('a pet left alone yawns, dozes and falls asleep at the thresholds of its setting', () => {
  const cases = [
    { name: 'day', hour: 12, yawn: 14500, doze: 20500, sleep: 28000 },
    { name: 'night', hour: 23, yawn: 11500, doze: 16000, sleep: 28000 },
    { name: 'embedded', hour: 12, embedded: true, yawn: 10000, doze: 13500, sleep: 20000 },
  ];
  for (const c of cases) {
    const m = model(c);
    const { starts, sleptAt } = run(m, 0, 40000);
    assert.ok(starts.yawn >= c.yawn && starts.yawn < c.yawn + 2 * FRAME + 4800, `${c.name}: yawn at ${starts.yawn}`);
    assert.ok(starts.doze >= c.doze && starts.doze <= c.sleep - 1500, `${c.name}: doze at ${starts.doze}`);
    // Sleep waits for a running doze (or any restful act) to end.
    assert.ok(sleptAt > c.sleep, `${c.name}: slept at ${sleptAt}`);
    assert.ok(m.asleep && m.sleepAmount > 0.9, c.name);
  }
});

test('the doze may still start exactly at the last moment before sleep', () => {
  const m = model();
  m.yawnDoneThisIdle = true;
  m.nextIdleActAt = 1e9;
  const last = 28000 - 1500;
  m.step(last, 0.016, {});
  assert.equal(m.idleAct?.kind, 'doze');
  const late = model();
  late.yawnDoneThisIdle = true;
  late.nextIdleActAt = 1e9;
  late.step(last + 1, 0.016, {});
  assert.equal(late.idleAct, null);
});

test('random acts come no sooner than their length plus 3.2 s, and not within 7.6 s more', () => {
  const m = model();
  let prev = null;
  for (let t = 0; t < 14000; t += 10) {
    const f = m.step(t, 0.01, {});
    if (!f.actStarted) continue;
    if (prev) {
      const gap = t - prev.t0;
      assert.ok(gap >= prev.dur + 3200 && gap <= prev.dur + 7600 + 10, `gap ${gap} after ${prev.kind}`);
    }
    prev = { ...m.idleAct };
  }
  assert.ok(prev, 'some act started');
});

test('nothing starts an idle act while the pet is held, busy or moody', () => {
  const situations = ['privacy', 'lifted', 'peeking', 'booped', 'scratched', 'petted', 'sprite'];
  for (const key of situations) {
    const m = model();
    const { starts } = run(m, 0, 12000, { [key]: true });
    assert.deepEqual(starts, {}, key);
  }
  const cross = model();
  cross.becomeCross(0, 1);
  cross.annoy = 1;
  cross.lastPokeAt = 1e9; // the annoyance does not fade in this run
  assert.deepEqual(run(cross, 0, 12000).starts, {}, 'cross');
});

test('sleep waits while the pet is held or busy, and a wake starts the idle period over', () => {
  for (const key of ['lifted', 'peeking', 'booped', 'scratched', 'petted']) {
    const m = model();
    assert.equal(run(m, 0, 40000, { [key]: true }).sleptAt, null, key);
  }
  const m = model();
  run(m, 0, 40000);
  assert.ok(m.asleep);
  assert.equal(m.isDeep(40000), true);
  assert.equal(m.wake(40000), true);
  assert.equal(m.wakeAt, 40000);
  assert.equal(m.asleep, false);
  assert.equal(m.yawnDoneThisIdle, false);
  assert.equal(m.isDeep(40000 + 1100), true, 'just woken still counts as deep');
});

test('deep sleep is told once per sleep, and again only after the pet all but woke', () => {
  const m = model();
  const told = [];
  const watch = (from, to, s) => {
    for (let t = from; t <= to; t += FRAME) {
      m.step(t, FRAME / 1000, s);
      if (m.takeDeepSleep()) told.push(t);
    }
  };
  watch(0, 45000);
  assert.equal(told.length, 1);
  m.wake(45000);
  watch(45050, 45100); // half awake: still above 0.2
  m.asleep = true;
  watch(45350, 50000);
  assert.equal(told.length, 1, 'not again without waking');
  m.wake(50000);
  watch(50050, 52000);
  m.sleepNow(52000);
  watch(52050, 60000);
  assert.equal(told.length, 2);
});

test('fast typing makes the pet cross; it calms down only after 3.2 s and a low annoyance', () => {
  const m = model();
  const typing = { keyRate: 10, recentKeys: 10, lastKeyAt: 0 };
  let crossAt = null;
  for (let t = 0; t < 20000 && crossAt === null; t += FRAME) {
    typing.lastKeyAt = t;
    m.step(t, FRAME / 1000, typing);
    if (m.isCross) crossAt = t;
  }
  // 10 keys a second add (10 - 8.5) * 0.055 = 0.0825 a second: 0.62 after about 7.5 s.
  assert.ok(crossAt > 7000 && crossAt < 8000, `cross at ${crossAt}`);
  let calmAt = null;
  for (let t = crossAt + FRAME; t < crossAt + 20000 && calmAt === null; t += FRAME) {
    m.step(t, FRAME / 1000, {});
    if (!m.isCross) calmAt = t;
  }
  assert.ok(calmAt - crossAt > 3200, `calm after ${calmAt - crossAt}`);
  assert.ok(m.annoy < 0.26);
});

test('a quick pointer flick while the keys rest makes the pet curious for 2.2 s', () => {
  const flick = (m, start, s = {}) => {
    for (let i = 0; i <= 5; i++) m.samplePointer(0.1 + 0.05 * i, 0.5, start + 30 * i, s);
  };
  const m = model();
  flick(m, 5000, { lastKeyAt: 0 });
  assert.equal(m.isCurious(5150), true);
  assert.equal(m.isCurious(5150 + 2200), false);

  const cases = [
    ['a key just pressed', { lastKeyAt: 4900 }],
    ['cross', null],
    ['scratched', { scratched: true }],
    ['privacy', { privacy: true }],
  ];
  for (const [name, s] of cases) {
    const other = model();
    if (s === null) other.becomeCross(0, 1);
    flick(other, 5000, s ?? {});
    assert.equal(other.curiousUntil < 5000, true, name);
  }
  const slow = model();
  for (let i = 0; i <= 5; i++) slow.samplePointer(0.1 + 0.002 * i, 0.5, 5000 + 30 * i, {});
  assert.equal(slow.isCurious(5150), false, 'a slow move');
});

test('the frame record carries the doze jolt and the groom sparkle once each', () => {
  for (const [kind, flag] of [['doze', 'dozeJolt'], ['groom', 'groomSparkle']]) {
    const m = model();
    m.startAct(kind, 3400, 1, 0);
    let count = 0;
    for (let t = 0; t <= 3400; t += 16) if (m.step(t, 0.016, {})[flag]) count++;
    assert.equal(count, 1, kind);
  }
});

test('a hearty petting that ended 1.2 to 6 s ago makes the pet knead', () => {
  for (const [since, kneads] of [[1000, false], [1200, true], [6000, true], [6100, false]]) {
    const m = model();
    m.hadHeartyPet = true;
    m.pettingEnded(10000);
    m.step(10000 + since, 0.016, {});
    assert.equal(m.idleAct?.kind === 'knead', kneads, `after ${since} ms`);
  }
});
