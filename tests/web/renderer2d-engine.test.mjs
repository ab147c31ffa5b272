// The 2D renderer's behaviour with virtual time and a seeded random source:
// pacing, sleep and waking, paw and tail routing, key holds, bubbles, moods,
// taps, peeking, dragging, privacy and the sprite character's moods.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  MewrixEngine2D,
  createVirtualRuntime,
  installRuntime,
  resetRuntime,
  getKeyboardLayout,
} from '../../web/assets/catEngine.js';
import { liveEyeOpacity, isFringePixel } from '../../web/assets/engine/sprite2d.js';
import { Spring, ease } from '../../web/assets/engine/springs.js';
import { keyStrikePoint, keyCapRect } from '../../web/assets/engine/scene2d.js';
import { fakeCanvas } from './canvas2d.fake.mjs';

let clock;

function recordingSound() {
  const calls = [];
  const rec = (name) => (...args) => calls.push([name, ...args]);
  return {
    calls,
    setPurrIntensity: rec('setPurrIntensity'),
    playSoftLand: rec('playSoftLand'),
    playTailFlick: rec('playTailFlick'),
    playBoopSneeze: rec('playBoopSneeze'),
    named: (name) => calls.filter((c) => c[0] === name),
  };
}

function makeEngine(opts = {}) {
  const sound = recordingSound();
  const canvas = fakeCanvas();
  const engine = new MewrixEngine2D(canvas, { embedded: opts.embedded ?? true, sound });
  const frames = [];
  engine.onAfterRender = () => frames.push(clock.now);
  engine.start();
  return { engine, sound, frames, canvas };
}

// Key down now, key up after `holdMs`.
function tap(engine, vk, holdMs = 40) {
  engine.onKeyDown(vk, false);
  clock.advance(holdMs);
  engine.onKeyUp(vk);
}

beforeEach(() => {
  clock = createVirtualRuntime({ seed: 7, start: 1000 }).install();
});
afterEach(() => resetRuntime());

test('a canvas without a 2D context is refused', () => {
  assert.throws(() => new MewrixEngine2D(fakeCanvas({ noContext: true })), { message: 'Could not initialize 2D canvas context' });
  assert.throws(() => new MewrixEngine2D(null), { message: 'Could not initialize 2D canvas context' });
});

test('springs and easing', () => {
  const s = new Spring(2.4, 0.72);
  for (let i = 0; i < 600; i++) s.step(1, 1 / 60);
  assert.ok(Math.abs(s.x - 1) < 1e-3 && Math.abs(s.v) < 1e-2, 'settles on its target');
  const bouncy = new Spring(5.2, 0.36);
  let peak = 0;
  for (let i = 0; i < 120; i++) peak = Math.max(peak, bouncy.step(1, 1 / 60));
  assert.ok(peak > 1.2, `a lightly damped spring overshoots (${peak})`);
  // one long step equals many short ones (sub-steps of at most 1/240 s)
  const a = new Spring(9.5, 0.96);
  const b = new Spring(9.5, 0.96);
  a.step(1, 0.05);
  for (let i = 0; i < 12; i++) b.step(1, 0.05 / 12);
  assert.ok(Math.abs(a.x - b.x) < 1e-12);
  s.kick(3);
  assert.ok(s.v > 2.9);
  s.set(0.4);
  assert.deepEqual([s.x, s.v], [0.4, 0]);
  assert.ok(Math.abs(ease(0, 1, 9, 0.1) - (1 - Math.exp(-0.9))) < 1e-12);
});

test('pacing tiers: frame counts and minimum gaps', () => {
  const { engine, frames } = makeEngine();
  const rate = (from, to) => frames.filter((t) => t >= from && t < to).length;
  const minGap = (from, to) => {
    const f = frames.filter((t) => t >= from && t < to);
    return Math.min(...f.slice(1).map((t, i) => t - f[i]));
  };
  // action: 60 frames per second for 2200 ms after start
  const t0 = clock.now;
  clock.advance(2000);
  assert.ok(rate(t0, t0 + 1000) >= 58 && rate(t0, t0 + 1000) <= 61, `action ${rate(t0, t0 + 1000)}`);
  // idle, once the ambient window has passed and nothing moves
  clock.advance(8000);
  const idleFrom = clock.now;
  clock.advance(3000);
  const idleFps = rate(idleFrom, clock.now) / 3;
  assert.equal(engine.pacingTier === 'idle' || engine.pacingTier === 'ambient', true);
  assert.ok(idleFps <= 23 && idleFps >= 10, `idle-ish rate ${idleFps}`);
  assert.ok(minGap(idleFrom, clock.now) >= 36, 'never faster than the ambient gap');
  // a key wakes the loop to 60 fps at once
  engine.onKeyDown(65);
  const keyAt = clock.now;
  clock.advance(1000);
  engine.onKeyUp(65);
  assert.ok(rate(keyAt, keyAt + 1000) >= 57, `after a key ${rate(keyAt, keyAt + 1000)}`);
  // asleep: 10 frames per second or fewer
  clock.advance(40000);
  assert.equal(engine.pacingTier, 'sleep');
  const sleepFrom = clock.now;
  clock.advance(5000);
  assert.ok(rate(sleepFrom, clock.now) <= 50 && rate(sleepFrom, clock.now) >= 40, `sleep ${rate(sleepFrom, clock.now)}`);
  assert.ok(minGap(sleepFrom, clock.now) >= 85);
});

test('which frames answer the user: action frames, and those following a pointer that just moved', () => {
  const { engine } = makeEngine();
  const steps = [
    ['start (action tier)', 0, null, true],
    ['at rest', 10000, null, false],
    ['the pointer moves', 0, (e) => e.onGlobalMouseMove(0.8, 0.3), true],
    ['a moment later', 100, null, true],
    ['the pointer stays still', 200, null, false],
    ['a key', 0, (e) => e.onKeyDown(65), true],
  ];
  for (const [name, advance, act, expected] of steps) {
    clock.advance(advance);
    if (act) {
      act(engine);
      clock.advance(20); // the frame drawn for it
    }
    assert.equal(engine.answersUser(), expected, name);
  }
  // Following the pointer does not itself make action frames.
  engine.onKeyUp(65);
  clock.advance(10000);
  engine.onGlobalMouseMove(0.2, 0.6);
  clock.advance(50);
  assert.notEqual(engine.pacingTier, 'action');
  assert.equal(engine.answersUser(), true);
});

test('each tier keeps its own rate on the clock, also when timers fire late', () => {
  const rates = { action: 60, ambient: 1000 / 44, idle: 1000 / 66, sleep: 10 };
  for (const lateMs of [0, 3, 6, 8]) {
    clock = createVirtualRuntime({ seed: 7, start: 1000 }).install();
    if (lateMs) installRuntime({ ...clock.impl, setTimer: (fn, ms) => clock.impl.setTimer(fn, ms + lateMs) });
    const { engine } = makeEngine();
    const seen = [];
    engine.onFrameTiming = (tier, ts) => seen.push({ tier, ts });
    clock.advance(2000);
    for (let i = 0; i < 20; i++) {
      engine.onKeyDown(65);
      clock.advance(50);
      engine.onKeyUp(65);
      clock.advance(50);
    }
    clock.advance(60000);
    for (const [tier, want] of Object.entries(rates)) {
      const gaps = [];
      for (let i = 1; i < seen.length; i++) {
        if (seen[i].tier === tier && seen[i - 1].tier === tier) gaps.push(seen[i].ts - seen[i - 1].ts);
      }
      assert.ok(gaps.length >= 10, `${tier}: ${gaps.length} gaps`);
      const fps = 1000 / (gaps.reduce((a, b) => a + b, 0) / gaps.length);
      assert.ok(Math.abs(fps / want - 1) < 0.02, `${tier} with timers ${lateMs} ms late: ${fps.toFixed(2)} fps, not ${want.toFixed(2)}`);
    }
  }
});

test('a hidden page draws only on display refreshes, which the browser holds back', () => {
  const { frames } = makeEngine();
  clock.advance(500);
  globalThis.document = { visibilityState: 'hidden' };
  try {
    const refreshes = clock.stats.frameCallbacks;
    const drawn = frames.length;
    clock.advance(1000);
    assert.ok(frames.length > drawn);
    assert.equal(frames.length - drawn, clock.stats.frameCallbacks - refreshes);
  } finally {
    delete globalThis.document;
  }
});

test('a page whose window is off the screen (unmapped by a window manager) draws only on display refreshes', () => {
  const { engine, frames } = makeEngine();
  clock.advance(3000);
  const asked = clock.stats.frameCallbacks;
  const drawn = frames.length;
  clock.advance(1000);
  assert.ok(frames.length - drawn >= 10, `${frames.length - drawn} frames drawn by timers`);
  // On the screen the timers' frames ask the display for nothing.
  assert.equal(clock.stats.frameCallbacks - asked, 0, 'animation frames asked for on the screen');
  // The browser holds animation frames back while the window is unmapped.
  const held = [];
  installRuntime({ ...clock.impl, requestFrame: (cb) => held.push(cb), cancelFrame: () => {} });
  engine.setOnScreen(false);
  clock.advance(200);
  const stopped = frames.length;
  clock.advance(5000);
  assert.equal(frames.length, stopped, 'no frame while the window is off the screen');
  assert.equal(held.length, 1, 'one animation frame waits');
  installRuntime(clock.impl);
  engine.setOnScreen(true);
  for (const cb of held.splice(0)) clock.impl.requestFrame(cb);
  clock.advance(1000);
  assert.ok(frames.length - stopped >= 10, `${frames.length - stopped} frames once mapped again`);
});

test('a frame cap of 30 or a running game halves the action rate', () => {
  for (const setup of [(e) => e.setFpsCap(30), (e) => e.setGameActive(true)]) {
    clock = createVirtualRuntime({ seed: 7, start: 1000 }).install();
    const { engine, frames } = makeEngine();
    setup(engine);
    for (let i = 0; i < 10; i++) {
      engine.onKeyDown(65 + i);
      clock.advance(100);
      engine.onKeyUp(65 + i);
    }
    const recent = frames.filter((t) => t > 1100);
    const gaps = recent.slice(1).map((t, i) => t - recent[i]);
    assert.ok(Math.min(...gaps) >= 28, `min gap ${Math.min(...gaps)}`);
    assert.ok(recent.length <= 31, `${recent.length} frames in a second`);
  }
  const { engine } = makeEngine();
  engine.setFpsCap(60);
  assert.equal(engine.capped, false);
  engine.setFpsCap(45);
  assert.equal(engine.fpsCap, 0);
});

test('the loop stops and restarts cleanly, also from a callback', () => {
  const { engine, frames } = makeEngine();
  clock.advance(200);
  engine.stop();
  const n = frames.length;
  clock.advance(1000);
  assert.equal(frames.length, n);
  engine.start();
  engine.start(); // nothing when already pending
  clock.advance(100);
  assert.ok(frames.length > n);
  engine.onAfterRender = () => engine.stop();
  clock.advance(100);
  const m = frames.length;
  clock.advance(500);
  assert.equal(frames.length, m);
  assert.equal(clock.pendingFrames() + clock.pendingTimers(), 0);
});

// Runs fn with console.error recorded; returns what it got.
function recordErrors(fn) {
  const seen = [];
  const real = console.error;
  console.error = (...args) => seen.push(args.map(String).join(' '));
  try {
    fn();
  } finally {
    console.error = real;
  }
  return seen;
}

test('a frame that throws is reported once and the loop goes on', () => {
  const { engine, frames } = makeEngine();
  clock.advance(100);
  const drawn = engine.framesDrawn;
  // The picker's selection must be a set: a list makes every frame throw.
  const errors = recordErrors(() => {
    engine.setTailPickerActive(true, ['enter']);
    const ran = frames.length;
    clock.advance(500);
    assert.ok(frames.length >= ran + 20, 'frames keep coming');
  });
  assert.equal(engine.framesDrawn, drawn, 'none of them finished');
  assert.equal(errors.length, 1, errors.join('\n'));
  assert.match(errors[0], /MewrixEngine2D: a frame failed .*selection\.has is not a function/);
  assert.ok(engine.canvas.counter.byName.reset > 0, 'the context is reset after a broken frame');
  // With a set the picker draws again.
  const chosen = new Set(['enter']);
  engine.setTailPickerActive(true, chosen);
  clock.advance(100);
  assert.ok(engine.framesDrawn > drawn);
  assert.equal(engine.tailPickerSelection, chosen, 'the renderer keeps the caller\'s set');
});

test('falling asleep, the z particles and the deep-sleep signal', () => {
  for (const [embedded, limit] of [[false, 28000], [true, 20000]]) {
    clock = createVirtualRuntime({ seed: 7, start: 1000 }).install();
    const { engine } = makeEngine({ embedded });
    let deep = 0;
    engine.onDeepSleep = () => deep++;
    clock.advance(limit - 200);
    assert.equal(engine.asleep, false, `awake before ${limit}`);
    let waited = 0;
    // an idle act (a stretch, a groom) may hold sleep off until it ends
    while (!engine.asleep && waited < 6000) {
      clock.advance(10);
      waited += 10;
    }
    assert.equal(engine.asleep, true, `asleep after ${limit}`);
    const asleepAt = clock.now;
    const seen = new Set();
    for (let i = 0; i < 40; i++) {
      clock.advance(100);
      for (const p of engine.fxParticles) if (p.kind === 'z') seen.add(p.createdAt - asleepAt);
    }
    const zs = [...seen].sort((a, b) => a - b);
    assert.ok(zs.length >= 2, 'z particles rise');
    assert.ok(zs[0] >= 900 - 20 && zs[0] <= 1000, `first z after ~900 ms (${zs[0]})`);
    assert.ok(Math.abs(zs[1] - zs[0] - 1350) <= 110, 'then every 1350 ms');
    clock.advance(8000);
    assert.equal(deep, 1, 'deep sleep signalled once');
    engine.triggerWakeDemo();
    clock.advance(3000);
    engine.triggerSleepDemo();
    clock.advance(8000);
    assert.equal(deep, 2, 'again after waking');
  }
});

test('waking: a key press wakes a sleeper cross, a repeat and petting wake it gently', () => {
  const cases = [
    ['key press', (e) => e.onKeyDown(65, false), true],
    ['key repeat', (e) => e.onKeyDown(65, true), false],
    ['mouse move', (e) => e.onGlobalMouseMove(0.9, 0.9), true],
    ['mouse button', (e) => e.onMouseDown('left'), true],
    ['petted', (e) => { e.petEnergy = 0.5; e.onKeyDown(65, false); }, false],
    ['privacy', (e) => { e.setPrivacyMode(true); e.onKeyDown(65, false); }, false],
  ];
  for (const [name, act, cross] of cases) {
    clock = createVirtualRuntime({ seed: 7, start: 1000 }).install();
    const { engine } = makeEngine();
    engine.triggerSleepDemo();
    clock.advance(3000);
    act(engine);
    clock.advance(50);
    if (name !== 'privacy') assert.equal(engine.asleep, false, `${name} wakes`);
    assert.equal(engine.isCross, cross, `${name} cross`);
  }
});

test('paw choice by key position, orientation, space and the toy mouse', () => {
  const { engine } = makeEngine();
  const sideOf = (vk) => {
    engine.onKeyDown(vk);
    const side = engine.heldKeys.get(vk)?.side ?? (engine.catTail.heldVks.has(vk) ? 'tail' : null);
    clock.advance(300);
    engine.onKeyUp(vk);
    clock.advance(700);
    return side;
  };
  assert.equal(sideOf(81), 'right', '"q" mirrors to the right in the cat orientation');
  assert.equal(sideOf(80), 'left', '"p" mirrors to the left');
  engine.setKeyboardConfig('65', 'viewer');
  assert.equal(sideOf(81), 'left');
  assert.equal(sideOf(80), 'right');
  assert.deepEqual([sideOf(32), sideOf(32), sideOf(32)], ['right', 'left', 'right'], 'space alternates');
  engine.setKeyboardConfig('108', 'cat');
  assert.equal(sideOf(96), 'left', 'keypad 0 is at the left when the board faces the pet');
  // with a toy-mouse button held the right paw strikes everything, space included
  engine.setTailKeyConfig('off', []);
  engine.onMouseDown('left');
  const sides = [81, 80, 32, 32, 65].map((vk) => {
    engine.onKeyDown(vk);
    const s = engine.heldKeys.get(vk).side;
    engine.onKeyUp(vk);
    clock.advance(50);
    return s;
  });
  assert.deepEqual(sides, ['right', 'right', 'right', 'right', 'right']);
  clock.advance(100);
  assert.equal(engine.leftPaw.mode, 'mouse');
});

test('edge tail keys on the 65 % board in both orientations', () => {
  const { engine } = makeEngine();
  const layout = getKeyboardLayout('65');
  const edgeKeys = (orientation) => {
    engine.setKeyboardConfig('65', orientation);
    engine.setTailKeyConfig('edge', []);
    return layout.keys
      .filter((k) => engine.shouldUseTailForKey(k, keyStrikePoint(engine, layout, orientation, k), false, -10000, clock.now))
      .map((k) => k.id);
  };
  assert.deepEqual(edgeKeys('viewer'), ['bs', 'bslash', 'enter', 'rshift', 'up', 'right']);
  assert.deepEqual(edgeKeys('cat'), ['esc', '1', 'tab', 'caps', 'lshift', 'lctrl', 'lwin']);
});

test('tail-key modes: custom, off and smart', () => {
  const { engine } = makeEngine();
  const tailTakes = (vk) => {
    engine.onKeyDown(vk);
    const t = engine.catTail.heldVks.has(vk);
    engine.onKeyUp(vk);
    return t;
  };
  engine.setTailKeyConfig('custom', [' Space ', 'A', '', null]);
  assert.deepEqual([...engine.tailKeyIdSet], ['space', 'a', 'null']);
  assert.equal(tailTakes(65), true);
  assert.equal(tailTakes(66), false);
  engine.setTailKeyConfig('custom', []);
  assert.equal(tailTakes(32), false, 'an empty custom list never uses the tail');
  engine.setTailKeyConfig('off', ['enter']);
  assert.equal(tailTakes(13), false);
  engine.setTailKeyConfig('Smart', null);
  assert.equal(engine.tailKeyMode, 'smart', 'modes compare exactly');
  // a lone Enter after a pause goes to a paw
  clock.advance(3000);
  assert.equal(tailTakes(13), false);
  // Enter in a brisk run goes to the tail
  clock.advance(3000);
  for (const vk of [72, 69, 76, 76, 79]) {
    tap(engine, vk, 30);
    clock.advance(90);
  }
  assert.equal(tailTakes(13), true);
  // mouse busy and the right paw holding a key: the next key goes to the tail
  clock.advance(3000);
  engine.onMouseDown('left');
  engine.onKeyDown(70);
  assert.equal(engine.heldKeys.get(70).side, 'right');
  engine.onKeyDown(71);
  assert.equal(engine.catTail.heldVks.has(71), true);
});

test('tail taps and pats, release and hold time-outs', () => {
  const { engine } = makeEngine();
  engine.setTailKeyConfig('custom', ['enter']);
  const t = engine.catTail;
  const taps = [];
  for (let i = 0; i < 3; i++) {
    engine.onKeyDown(13);
    taps.push([t.tapAt, t.patAt]);
    clock.advance(40);
    engine.onKeyUp(13);
    clock.advance(40);
  }
  assert.equal(taps[0][0], taps[2][0], 'one tap arc');
  assert.notEqual(taps[1][1], taps[2][1], 'then pats');
  assert.equal(t.active, true);
  clock.advance(1000);
  assert.equal(t.active, false, 'the tail retracts after release');
  // a held key is released by itself after 15 s without repeats
  engine.onKeyDown(65);
  engine.onKeyDown(13);
  clock.advance(14000);
  assert.ok(engine.heldKeys.has(65) && t.heldVks.has(13));
  clock.advance(2000);
  assert.equal(engine.heldKeys.size, 0);
  assert.equal(t.heldVks.size, 0);
  assert.equal(engine.keyAnims.get('a').pressed, false);
});

test('two codes of one key keep the cap down until both are released', () => {
  const { engine } = makeEngine();
  engine.setTailKeyConfig('off', []);
  engine.onKeyDown(13);
  engine.onKeyDown(269);
  engine.onKeyUp(13);
  assert.equal(engine.keyAnims.get('enter').pressed, true);
  engine.onKeyUp(269);
  assert.equal(engine.keyAnims.get('enter').pressed, false);
  clock.advance(300);
  assert.equal(engine.keyAnims.get('enter').pressAmount, 0, 'the cap pops up');
  // a change of layout releases every hold
  engine.onKeyDown(65);
  engine.setKeyboardConfig('108', 'cat');
  assert.equal(engine.heldKeys.size, 0);
});

test('key bubbles and mouse badges', () => {
  const { engine } = makeEngine();
  engine.setTailKeyConfig('off', []);
  for (let i = 0; i < 7; i++) tap(engine, 65 + i, 10);
  assert.equal(engine.keyBubbles.length, 6);
  assert.deepEqual(engine.keyBubbles.map((b) => b.label), ['B', 'C', 'D', 'E', 'F', 'G']);
  const xs = engine.keyBubbles.map((b) => b.targetX);
  assert.ok(xs.every((x, i) => i === 0 || x > xs[i - 1]), 'laid out left to right, oldest first');
  assert.ok(xs[0] >= 126 && xs.at(-1) <= engine.logicalW - 82 + 20);
  clock.advance(1000);
  assert.equal(engine.keyBubbles.length, 0, 'bubbles expire');
  engine.onMouseDown('left');
  engine.onMouseDown('right');
  engine.onMouseDown('middle');
  assert.deepEqual(engine.mouseBadges.map((b) => b.label), ['RMB', 'MMB']);
  assert.deepEqual(engine.mouseBadges.map((b) => b.color), ['#ff7b3b', '#92ba12']);
  engine.setCatAppearance('ragdoll');
  assert.equal(engine.getMouseButtonColors().right, '#ff7b3b');
  engine.setCatAppearance('x', { id: 'x', name: 'X', furColor: '#fff', accentColor: '#ffb347' });
  assert.equal(engine.getMouseButtonColors().right, '#58c7ff', 'a warm accent gets a blue right button');
  engine.showKeyBubbles = false;
  engine.mouseBadges = [];
  tap(engine, 65);
  engine.onMouseDown('left');
  assert.equal(engine.keyBubbles.length, 0);
  assert.equal(engine.mouseBadges.length, 0);
});

test('text is drawn at a few sizes and angles however it moves', () => {
  // A browser keeps the glyphs of each size and angle a text was drawn at:
  // bubbles, badges and the sleeper's Z scaled smoothly frame by frame would
  // add to the page's memory with every frame.
  const { engine, canvas } = makeEngine();
  engine.setTailKeyConfig('off', []);
  for (let round = 0; round < 20; round++) {
    for (let i = 0; i < 5; i++) tap(engine, 65 + ((round * 5 + i) % 26), 30);
    engine.onMouseDown('left');
    clock.advance(30);
    engine.onMouseUp('left');
    clock.advance(700);
  }
  clock.advance(40000);
  const looks = new Map();
  for (const t of canvas.counter.texts) {
    const key = `${t.kind} "${t.text}" ${t.font}`;
    if (!looks.has(key)) looks.set(key, new Set());
    looks.get(key).add(t.matrix.map((v) => v.toFixed(6)).join());
  }
  for (const drawn of ['fill "Z"', 'stroke "Z"', 'fill "LMB"', 'fill "A"']) {
    assert.ok([...looks.keys()].some((k) => k.startsWith(drawn)), `${drawn} drawn`);
  }
  for (const [key, matrices] of looks) assert.ok(matrices.size <= 24, `${key} at ${matrices.size} sizes and angles`);
});

test('small mouse moves while typing leave the paw on the keys', () => {
  const { engine } = makeEngine();
  engine.onGlobalMouseMove(0.5, 0.5);
  clock.advance(3000);
  engine.onKeyDown(65);
  clock.advance(100);
  engine.onGlobalMouseMove(0.51, 0.5);
  assert.ok(engine.lastMouseMoveAt < clock.now - 1000);
  engine.onGlobalMouseMove(0.6, 0.5);
  assert.equal(engine.lastMouseMoveAt, clock.now);
  assert.equal(engine.leftPaw.mode, 'mouse');
  engine.onGlobalMouseMove(0.6001, 0.5);
  assert.equal(engine.lastMouseNX, 0.6, 'tiny moves are ignored');
});

test('crossness from bursts, its minimum time, and tail pokes', () => {
  const { engine, sound } = makeEngine();
  engine.setTailKeyConfig('off', []);
  clock.advance(3000);
  for (let i = 0; i < 5; i++) {
    engine.onKeyDown(65 + i);
    clock.advance(20);
  }
  clock.advance(20);
  assert.equal(engine.isCross, true, 'a burst of five makes it cross');
  const since = engine.crossSince;
  for (let i = 0; i < 5; i++) engine.onKeyUp(65 + i);
  clock.advance(3000);
  assert.equal(engine.isCross, true, 'at least 3200 ms');
  clock.advance(8000);
  assert.equal(engine.isCross, false);
  assert.ok(clock.now - since > 3200);
  // cross thumps slam the desk on three beats of four
  engine.triggerCrossDemo();
  const bangsBefore = engine.lastSlamAt;
  clock.advance(1600);
  assert.ok(engine.lastSlamAt > bangsBefore, 'the tail slams the desk');
  engine.triggerWakeDemo();
  clock.advance(6000);
  // the third tail poke within 6 s makes it cross with the angry flick
  engine.triggerTailPokeDemo();
  clock.advance(500);
  engine.triggerTailPokeDemo();
  clock.advance(500);
  assert.equal(engine.isCross, false);
  engine.triggerTailPokeDemo();
  assert.deepEqual(sound.named('playTailFlick').map((c) => c[1]), [false, false, true]);
  assert.equal(engine.isCross, true);
});

test('curiosity from a fast cursor flick, but not right after typing', () => {
  const { engine } = makeEngine({ embedded: false });
  clock.advance(3000);
  const flick = () => {
    for (let i = 0; i < 6; i++) {
      engine.onGlobalMouseMove(0.1 + 0.06 * i, 0.5);
      clock.advance(16);
    }
  };
  engine.onKeyDown(65);
  engine.onKeyUp(65);
  clock.advance(200);
  flick();
  assert.ok(engine.curiousUntil < clock.now, 'not within 900 ms of a key');
  clock.advance(2000);
  engine.onGlobalMouseMove(0.9, 0.9);
  clock.advance(200);
  flick();
  assert.ok(engine.curiousUntil >= clock.now + 2000, 'curious for 2200 ms');
  assert.equal(engine.getStateSummary().mood, '好奇大圆瞳 ✨');
});

test('idle acts: doze and yawn thresholds by day and night', () => {
  for (const [hour, yawnAt, dozeAt] of [[14, 14500, 20500], [23, 11500, 16000], [3, 11500, 16000]]) {
    clock = createVirtualRuntime({ seed: 7, start: 1000, hour }).install();
    const { engine } = makeEngine({ embedded: false });
    const kinds = [];
    let last = null;
    for (let t = 0; t < 26000; t += 100) {
      clock.advance(100);
      const k = engine.idleAct?.kind ?? null;
      if (k && k !== last) kinds.push([k, clock.now - 1000]);
      last = k;
    }
    const yawn = kinds.find(([k]) => k === 'yawn');
    const doze = kinds.find(([k]) => k === 'doze');
    assert.ok(yawn && yawn[1] >= yawnAt - 100 && yawn[1] <= yawnAt + 2600, `hour ${hour}: yawn at ${yawn?.[1]}`);
    assert.ok(doze && doze[1] >= dozeAt - 100 && doze[1] <= dozeAt + 2600, `hour ${hour}: doze at ${doze?.[1]}`);
  }
});

test('petting strokes start the purr; chin scratches purr with their own tone', () => {
  const { engine, sound } = makeEngine();
  clock.advance(3000);
  const body = engine.spinePoint(0.72);
  const rel = (x, y) => [x / engine.logicalW, y / engine.logicalH];
  let x = body.x - 20;
  let dir = 1;
  let strokes = 0;
  engine.onWindowCursor(...rel(x, body.y), true);
  for (let i = 0; i < 60; i++) {
    x += dir * 8;
    if (Math.abs(x - body.x) > 24) {
      dir = -dir;
      strokes++;
    }
    engine.onWindowCursor(...rel(x, body.y), true);
    clock.advance(16);
    if (i === 3) assert.equal(engine.petEnergy, 0, 'nothing before the second stroke');
  }
  assert.ok(strokes >= 3);
  assert.ok(engine.petEnergy > 0.3, `pet energy ${engine.petEnergy}`);
  clock.advance(300);
  const purrs = sound.named('setPurrIntensity').filter((c) => c[1] > 0.25);
  assert.ok(purrs.length > 0 && purrs.at(-1)[2] === 'normal', 'purrs while petted');
  assert.equal(engine.getStateSummary().mood, '摸头呼噜中 💛');
  engine.onWindowCursor(0.02, 0.02, false);
  clock.advance(3000);
  assert.equal(engine.idleAct?.kind, 'knead', 'a hearty petting is followed by kneading');
  assert.equal(sound.named('setPurrIntensity').at(-1)[2], 'knead');
  clock.advance(5000);
  assert.equal(sound.named('setPurrIntensity').at(-1)[1], 0, 'then the purr stops');
  engine.triggerChinScratchDemo(5000);
  assert.equal(engine.chinScratchEnergy, Math.min(3.5, 0.9 + 5000 / 1100));
  clock.advance(500);
  assert.equal(sound.named('setPurrIntensity').at(-1)[2], 'chin');
  assert.ok(engine.fxParticles.some((p) => p.kind === 'heart'));
  engine.triggerHappyDemo(5000);
  assert.equal(engine.petEnergy, 3.5);
});

test('taps on the pet by zone', () => {
  const { engine, sound } = makeEngine();
  clock.advance(100);
  const zones = engine.getCatHitZonesLogical();
  const [nx, ny] = zones.nose;
  assert.equal(engine.hitTestCatZoneLogical(nx, ny), 'nose');
  assert.equal(engine.hitTestCatZoneLogical(zones.body[0], zones.body[1] + 20), 'body');
  assert.equal(engine.hitTestCatZoneLogical(zones.head[0], zones.head[1] - 20), 'head');
  const tip = engine.liveTailCurvePts.at(-1);
  assert.equal(engine.hitTestCatZoneLogical(tip.x, tip.y), 'tail');
  assert.equal(engine.hitTestCatZoneLogical(5, 5), null);
  // through client coordinates: the fake canvas is 420 x 440 CSS pixels
  const vt = engine.getViewportTransform();
  const toClient = (x, y) => [x * vt.uniformScale + vt.offsetX, y * vt.uniformScale + vt.offsetY];
  assert.equal(engine.onCatTapAtClientPoint(...toClient(nx, ny)), 'nose');
  assert.equal(sound.named('playBoopSneeze').length, 1);
  clock.advance(400);
  assert.ok(engine.fxParticles.some((p) => p.kind === 'sneeze'), 'the sneeze follows');
  engine.setPrivacyMode(true);
  const before = sound.calls.length;
  assert.equal(engine.onCatTapAtClientPoint(...toClient(nx, ny)), 'nose');
  assert.equal(sound.calls.filter((c) => c[0] === 'playBoopSneeze').length, 1, 'no reaction in privacy mode');
  assert.ok(sound.calls.length >= before);
});

test('key hit test on the drawn board', () => {
  const { engine } = makeEngine();
  clock.advance(50);
  const layout = getKeyboardLayout('65');
  const vt = engine.getViewportTransform();
  const cy = engine.kbCenterY + 1.1 * engine.kbBounce + engine.deskHopY;
  const toClient = (lx, ly) => {
    const c = Math.cos(engine.kbTiltRad);
    const s = Math.sin(engine.kbTiltRad);
    const x = engine.kbCenterX + lx * c - ly * s;
    const y = cy + lx * s + ly * c;
    return [x * vt.uniformScale + vt.offsetX, y * vt.uniformScale + vt.offsetY];
  };
  for (const id of ['esc', 'q', 'space', 'enter', 'right']) {
    const key = layout.keys.find((k) => k.id === id);
    const r = keyCapRect(engine, layout, 'cat', key);
    assert.equal(engine.hitTestKeyAtClientPoint(...toClient(r.x + r.w / 2, r.y + r.h / 2))?.id, id);
    assert.equal(engine.hitTestKeyAtClientPoint(...toClient(r.x - 0.5, r.y + r.h / 2))?.id, id, `${id}: 0.5 outside still hits`);
  }
  const q = keyCapRect(engine, layout, 'cat', layout.keys.find((k) => k.id === 'q'));
  const w = keyCapRect(engine, layout, 'cat', layout.keys.find((k) => k.id === 'w'));
  // mirrored board: "w" lies left of "q"; the gap between them is under 0.75 from both, so pick a row gap
  assert.ok(w.x < q.x);
  const below = keyCapRect(engine, layout, 'cat', layout.keys.find((k) => k.id === 'a'));
  const gapY = (q.y + below.y + below.h) / 2;
  assert.ok(Math.abs(gapY - (below.y + below.h)) > 0);
  assert.equal(engine.hitTestKeyAtClientPoint(...toClient(0, -1000)), null);
  const b = engine.getKeyboardClientBounds();
  assert.ok(b.width > 0 && b.height > 0 && b.left >= 0);
});

test('peek edge and preview, soft landing, drag and scruff', () => {
  const { engine, sound } = makeEngine();
  engine.setPeekEdge('left');
  const v1 = engine.peekSpring.v;
  engine.setPeekEdge('left');
  assert.equal(engine.peekSpring.v, v1, 'a second identical edge does not kick again');
  clock.advance(2000);
  assert.ok(engine.peekAmount > 0.9);
  assert.equal(engine.getPeekEdge(), 'left');
  assert.equal(engine.getStateSummary().mood, '左侧贴边偷看 👀');
  assert.equal(engine.leftPaw.mode, 'peek');
  engine.setPeekEdge('bottom');
  engine.setPeekEdge('none');
  assert.equal(sound.named('playSoftLand').length, 1, 'leaving the edge lands once');
  clock.advance(2000);
  engine.setPeekPreview('right');
  engine.setPrivacyMode(true);
  assert.equal(engine.getStateSummary().mood, '隐私防偷窥 🙈', 'privacy wins over a preview');
  engine.setPrivacyMode(false);
  assert.equal(engine.getStateSummary().mood, '松手贴右边偷看 👀');
  engine.setPeekPreview(null);
  // a short lift lands without a thump; a long one with it
  engine.setDragging(true, 9);
  assert.equal(engine.scruffDragVelX, 2.8);
  clock.advance(16);
  engine.setDragging(false);
  assert.equal(sound.named('playSoftLand').length, 1);
  engine.setDragging(true, 0);
  clock.advance(800);
  assert.ok(engine.scruffAmount > 0.8);
  assert.equal(engine.getStateSummary().mood, '被拎起后颈皮 🫳');
  engine.updateDragVelocity(1);
  engine.setDragging(false);
  assert.equal(sound.named('playSoftLand').length, 2);
  engine.triggerScruffDemo(1000);
  clock.advance(1500);
  assert.equal(sound.named('playSoftLand').length, 3, 'a scruff demo lands when its time is up');
});

test('privacy mode hides keys and releases holds', () => {
  const { engine } = makeEngine();
  engine.onKeyDown(65);
  engine.setPrivacyMode(true);
  assert.equal(engine.heldKeys.size, 0);
  assert.equal(engine.keyBubbles.length, 0);
  engine.onKeyDown(66);
  assert.equal(engine.keyAnims.get('b').pressed, false);
  assert.equal(engine.privacyTypingAt, clock.now);
  clock.advance(60000);
  assert.equal(engine.asleep, false, 'no sleep in privacy mode');
  assert.equal(engine.getStateSummary().mood, '隐私防偷窥 🙈');
});

test('character choice by id and record', () => {
  const { engine, sound } = makeEngine();
  const cases = [
    ['black', { id: 'black', name: 'B', furColor: '#fff', builtin: false }, 'custom'],
    ['black', undefined, 'black'],
    ['ragdoll', { id: 'ragdoll', builtin: true, furColor: '#fff', name: 'R' }, 'ragdoll'],
    ['orange-tabby', undefined, 'black'],
    ['orange-tabby', { id: 'orange-tabby', builtin: true, name: 'O', furColor: '#f2a452' }, 'custom'],
    ['nerimo', { id: 'nerimo', builtin: false, name: 'N', furColor: '#000' }, 'sprite'],
  ];
  for (const [id, skin, look] of cases) {
    engine.setCatAppearance(id, skin);
    assert.equal(engine.look, look, `${id}`);
  }
  assert.equal(sound.named('setPurrIntensity').at(-1)[1], 0, 'the sprite stops the purr');
  assert.equal(engine.kbCenterX, 234, 'the sprite stands its keyboard further right');
  assert.equal(engine.mouseBaseX, 72);
  engine.setCatAppearance('black');
  assert.equal(engine.kbCenterX, 214);
  assert.deepEqual(engine.getLogicalSize(), { w: 420, h: 440 });
  engine.setKeyboardConfig('108', 'viewer');
  assert.deepEqual(engine.getLogicalSize(), { w: 540, h: 456 });
});

test('sprite character: heat tiers, frames and hands', () => {
  const { engine } = makeEngine();
  engine.setCatAppearance('nerimo');
  engine.setTailKeyConfig('off', []);
  const sprite = engine.nerimo;
  const typeAt = (perSecond, ms) => {
    const step = 1000 / perSecond;
    for (let t = 0; t < ms; t += step) {
      tap(engine, 65, 20);
      clock.advance(step - 20);
    }
  };
  clock.advance(3000);
  typeAt(6, 2500);
  const tiers = [];
  for (let i = 0; i < 8; i++) {
    typeAt(6, 500);
    tiers.push(sprite.moodTier);
  }
  assert.ok(tiers.includes(1) && !tiers.includes(2), `6 keys/s brings "shy" only (${tiers})`);
  assert.equal(sprite.frame, 'shy');
  typeAt(9, 6000);
  assert.equal(sprite.moodTier, 2);
  assert.equal(sprite.frame, 'happy');
  // after typing stops the tiers step down one at a time, each after its dwell
  const seen = [];
  for (let i = 0; i < 80; i++) {
    clock.advance(250);
    if (seen.at(-1) !== sprite.moodTier) seen.push(sprite.moodTier);
  }
  assert.deepEqual(seen, [2, 1, 0]);
  // privacy shows the blink frame and covers the eyes
  engine.setPrivacyMode(true);
  clock.advance(100);
  assert.equal(sprite.frame, 'blink');
  engine.setPrivacyMode(false);
  // with the toy mouse in use the right hand strikes every key
  engine.onGlobalMouseMove(0.2, 0.7);
  for (const vk of [81, 80, 65, 76]) {
    engine.onKeyDown(vk);
    assert.ok(sprite.rightHand.heldVks.has(vk), `vk ${vk} by the right hand`);
    engine.onKeyUp(vk);
  }
  assert.equal(engine.hitTestCatZoneLogical(192, 176), null, 'only the peeking head is a zone');
  engine.triggerBoopDemo();
  assert.equal(engine.boopUntil, -10000, 'the sprite is not booped');
});

test('agent actions and the summary', () => {
  const { engine } = makeEngine();
  const cases = [
    ['triggerYawnDemo', 'yawn', '打哈欠 🥱'],
    ['triggerStretchDemo', 'stretch', '伸大懒腰 🐱'],
    ['triggerGroomDemo', 'groom', '舔爪洗脸 🐾'],
    ['triggerKneadDemo', 'knead', '键盘踩奶 🍞'],
    ['triggerDozeDemo', 'doze', '点头钓鱼犯困 😵💫'],
  ];
  for (const [op, kind, mood] of cases) {
    engine[op]();
    clock.advance(200);
    assert.equal(engine.getStateSummary().activeIdle, kind);
    assert.equal(engine.getStateSummary().mood, mood);
    clock.advance(5000);
  }
  engine.triggerTailPatDemo();
  assert.equal(engine.keyAnims.get('enter').pressed, true);
  clock.advance(180);
  assert.equal(engine.keyAnims.get('enter').pressed, false);
  engine.triggerBoopDemo();
  clock.advance(100);
  assert.equal(engine.getStateSummary().mood, '戳鼻头斗鸡眼 🤧');
  clock.advance(3000);
  engine.triggerCrossDemo();
  clock.advance(100);
  assert.equal(engine.getStateSummary().mood, '生气飞机耳 💢');
  engine.triggerCuriousDemo(1000);
  assert.equal(engine.isCross, false);
  clock.advance(3000);
  assert.equal(engine.getStateSummary().mood, '平静待机 🐾');
  for (const op of ['triggerHappyDemo', 'triggerWakeDemo', 'triggerSleepDemo', 'triggerScruffDemo', 'triggerChinScratchDemo', 'triggerTailPokeDemo', 'previewTailTap']) {
    assert.equal(typeof engine[op], 'function', op);
  }
});

test('sprite live eyes: only over the open-eyed frame and only when the gaze moved', () => {
  const cases = [
    ['idle', 0, 0, 0],
    ['idle', 0.005, 0.005, 0],
    ['idle', 0.3, 0.4, 0.5 / 0.55],
    ['idle', 3, -2, 1],
    ['blink', 3, 0, 0],
    ['shy', 3, 0, 0],
    ['happy', 0, 4, 0],
  ];
  for (const [frame, gx, gy, expected] of cases) {
    assert.ok(Math.abs(liveEyeOpacity(frame, gx, gy) - expected) < 1e-9, `${frame} ${gx},${gy}`);
  }
  const fringe = [
    // x, y, r, g, b, a, kept
    [110, 130, 40, 80, 160, 255, true], // dark-blue strand between the eyes
    [110, 140, 40, 80, 160, 255, true],
    [97, 140, 40, 80, 160, 255, false], // outside the narrower lower region
    [110, 130, 253, 231, 223, 255, false], // skin
    [110, 130, 40, 80, 160, 60, false], // too transparent
    [65, 144, 30, 50, 100, 255, true], // side hair
    [150, 146, 30, 50, 100, 255, false], // below the side regions
    [85, 130, 30, 50, 100, 255, false], // over the left eye itself
  ];
  for (const [x, y, r, g, b, a, kept] of fringe) assert.equal(isFringePixel(x, y, r, g, b, a), kept, `${x},${y}`);

  // with the cursor resting on the eye centre the painted eyes show
  const { engine } = makeEngine();
  engine.setCatAppearance('nerimo');
  clock.advance(500);
  const sprite = engine.nerimo;
  for (let i = 0; i < 200; i++) {
    // the figure breathes, so the cursor follows the eye centre
    const eye = sprite.framePoint(sprite.geom(clock.now, engine.buildNerimoLayout()), 0.49, 0.495);
    engine.onWindowCursor(eye.x / engine.logicalW, eye.y / engine.logicalH, false);
    clock.advance(16);
  }
  assert.equal(sprite.frame, sprite.isBlinking(clock.now) ? 'blink' : 'idle');
  assert.ok(liveEyeOpacity('idle', sprite.eyeGazeX, sprite.eyeGazeY) < 0.06, `gaze ${sprite.eyeGazeX}, ${sprite.eyeGazeY}`);
  engine.onWindowCursor(1, 0, false);
  clock.advance(300);
  assert.ok(liveEyeOpacity('idle', sprite.eyeGazeX, sprite.eyeGazeY) > 0.9);
});
