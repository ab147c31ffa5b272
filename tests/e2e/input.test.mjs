// Global input, click-through, game detection and the privacy guard against a
// real X server: synthetic keys and clicks from xdotool, a GTK password entry,
// and windows standing in for the pet and for games.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import {
  PROBE, startXvfb, startSessionBus, startProbe, xdotool, sleep, inputEvents,
} from './input_support.mjs';
import { waitFor } from './desktop_support.mjs';

let xvfb;
let bus;
let env;
let sensing;
let petWindow;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-input-e2e-'));

before(async () => {
  xvfb = await startXvfb();
  const base = { ...process.env, DISPLAY: xvfb.display, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '0' };
  delete base.DBUS_SESSION_BUS_ADDRESS;
  bus = await startSessionBus(base);
  env = { ...base, DBUS_SESSION_BUS_ADDRESS: bus.address };
  sensing = startProbe(env, ['run']);
  petWindow = await sensing.ready;
});

after(() => {
  sensing?.stop();
  bus?.stop();
  xvfb?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

test('keys and buttons typed anywhere arrive as Windows virtual keys', async () => {
  const mark = sensing.events.length;
  xdotool(env, 'mousemove', 900, 900);
  xdotool(env, 'key', 'a', 'KP_Enter', 'Return', 'F10', 'alt+x', 'shift+1', 'Left');
  xdotool(env, 'click', 1);
  xdotool(env, 'click', 3);
  xdotool(env, 'click', 4);
  xdotool(env, 'click', 5);
  xdotool(env, 'click', 6);
  await sensing.waitFor((e) => e.event === 'mewrix-input' && e.payload.kind === 'mouseWheel' && e.payload.delta === -120,
    8000, 'wheel', mark);
  // The consumer hands events on in order: the wheel turn is the last of the burst.
  const evs = inputEvents(sensing.since(mark)).filter((e) => e.kind !== 'mouseMove');
  const downs = evs.filter((e) => e.kind === 'keyDown').map((e) => [e.vk, e.scan, e.repeat]);
  assert.deepEqual(downs, [
    [65, 30, false], [269, 28, false], [13, 28, false], [121, 68, false],
    [164, 56, false], [88, 45, false], [160, 42, false], [49, 2, false], [37, 75, false],
  ]);
  const ups = evs.filter((e) => e.kind === 'keyUp').map((e) => e.vk);
  assert.deepEqual(ups.sort((a, b) => a - b), [13, 37, 49, 65, 88, 121, 160, 164, 269].sort((a, b) => a - b));
  // A release can be reported twice: once by the held-button poll, which may see
  // the button up before the release event itself has been read.
  const mouse = evs.filter((e) => e.kind.startsWith('mouse')).map((e) => `${e.kind}:${e.button ?? e.delta}`)
    .filter((m, i, all) => !(m.startsWith('mouseUp') && all[i - 1] === m));
  assert.deepEqual(mouse, ['mouseDown:left', 'mouseUp:left', 'mouseDown:right', 'mouseUp:right',
    'mouseWheel:120', 'mouseWheel:-120']);
  // The hook thread's first pointer poll may report the starting position after
  // the mark; the move to (900, 900) is the one this test made.
  const moves = inputEvents(sensing.since(mark)).filter((e) => e.kind === 'mouseMove');
  const first = moves.find((e) => e.x === 900 && e.y === 900);
  assert.ok(first, JSON.stringify(moves.slice(0, 3)));
  assert.equal(first.nx, 900 / 1280);
});

test('a held key repeats at the desktop\'s rate until it is released', async () => {
  const mark = sensing.events.length;
  xdotool(env, 'mousemove', 900, 900);
  execFileSync('sh', ['-c', 'xdotool keydown c; sleep 1.2; xdotool keyup c'], { env });
  await sensing.waitFor((e) => e.event === 'mewrix-input' && e.payload.kind === 'keyUp' && e.payload.vk === 67,
    5000, 'the release', mark);
  const keys = inputEvents(sensing.since(mark)).filter((e) => e.kind.startsWith('key'));
  assert.deepEqual(keys[0], { kind: 'keyDown', vk: 67, scan: 46, repeat: false });
  assert.deepEqual(keys.at(-1), { kind: 'keyUp', vk: 67, scan: 46 });
  const repeats = keys.slice(1, -1);
  assert.ok(repeats.length >= 3, `${repeats.length} repeats`);
  for (const r of repeats) assert.deepEqual(r, { kind: 'keyDown', vk: 67, scan: 46, repeat: true });
});

test('the desktop\'s repeat settings and layout group, changed while running, apply from the next key', async () => {
  const held = async (key, ms) => {
    const mark = sensing.events.length;
    execFileSync('sh', ['-c', `xdotool keydown ${key}; sleep ${ms / 1000}; xdotool keyup ${key}`], { env });
    await sensing.waitFor((e) => e.event === 'mewrix-input' && e.payload.kind === 'keyUp', 5000, 'the release', mark);
    return inputEvents(sensing.since(mark)).filter((e) => e.kind.startsWith('key'));
  };
  try {
    execFileSync('xset', ['r', 'off'], { env });
    assert.deepEqual(await held('c', 900), [
      { kind: 'keyDown', vk: 67, scan: 46, repeat: false }, { kind: 'keyUp', vk: 67, scan: 46 }]);
  } finally {
    execFileSync('xset', ['r', 'on'], { env });
  }
  assert.ok((await held('c', 900)).some((e) => e.repeat), 'repeats again');

  // A second layout whose letter keys differ (AZERTY: the key left of Z gives a),
  // switched to as a layout switcher does.
  try {
    execFileSync('setxkbmap', ['-layout', 'us,fr'], { env });
    let mark = sensing.events.length;
    xdotool(env, 'key', 'c');
    await sensing.waitFor((e) => e.event === 'mewrix-input' && e.payload.kind === 'keyUp', 5000, 'c', mark);
    execFileSync(PROBE, ['lock-group', '1'], { env });
    mark = sensing.events.length;
    xdotool(env, 'key', 'a');
    const down = await sensing.waitFor((e) => e.event === 'mewrix-input' && e.payload.kind === 'keyDown', 5000, 'a', mark);
    assert.deepEqual(down.payload, { kind: 'keyDown', vk: 65, scan: 16, repeat: false });
  } finally {
    execFileSync('setxkbmap', ['-layout', 'us'], { env });
  }
});

test('the pet window takes clicks over the pet and lets them through elsewhere', async () => {
  const shape = () => execFileSync(PROBE, ['shape', String(petWindow)], { env, encoding: 'utf8' }).trim();
  // The pet window stands at (100, 100), 420 x 440.
  let mark = sensing.events.length;
  xdotool(env, 'mousemove', 100 + Math.round(0.48 * 420), 100 + Math.round(0.49 * 440));
  await sensing.waitFor((e) => e.event === 'mewrix-cursor' && e.payload.overCat === true, 5000, 'overCat', mark);
  await waitFor('an input shape over the pet', () => /^rects:/.test(shape()), 5000);
  mark = sensing.events.length;
  xdotool(env, 'mousemove', 105, 105);
  await sensing.waitFor((e) => e.event === 'mewrix-cursor' && e.payload.overCat === false, 5000, 'leaving the pet', mark);
  await waitFor('an empty input shape', () => shape() === 'empty', 5000);

  // Another program gives the window its full input shape back: the watcher notices and lets clicks through again.
  execFileSync(PROBE, ['reset-shape', String(petWindow)], { env });
  await waitFor('the empty input shape restored', () => shape() === 'empty', 5000);
});

test('a known game or an unlisted full-screen program in front raises mewrix-game-active', async () => {
  const cs2 = path.join(tmp, 'cs2.exe');
  copyFileSync(PROBE, cs2);
  const game = startProbe(env, ['window', 'Counter-Strike'], cs2);
  const gameWindow = await game.ready;
  const mark = sensing.events.length;
  xdotool(env, 'windowfocus', gameWindow);
  const on = await sensing.waitFor((e) => e.event === 'mewrix-game-active' && e.payload.active, 8000, 'game', mark);
  assert.deepEqual(on.payload, { active: true, gameName: 'Counter-Strike 2', needsAdmin: false });

  const arena = path.join(tmp, 'arena');
  copyFileSync(PROBE, arena);
  const other = startProbe(env, ['window', 'Arena Shooter', 'fullscreen'], arena);
  const otherWindow = await other.ready;
  xdotool(env, 'windowfocus', otherWindow);
  const second = await sensing.waitFor(
    (e) => e.event === 'mewrix-game-active' && e.payload.gameName === 'Arena Shooter', 8000, 'second game', mark);
  assert.equal(second.payload.active, true);

  // A full-screen browser is no game: with it in front the report ends.
  const firefox = path.join(tmp, 'firefox');
  copyFileSync(PROBE, firefox);
  const browser = startProbe(env, ['window', 'Video - Mozilla Firefox', 'fullscreen'], firefox);
  const browserWindow = await browser.ready;
  const switched = sensing.events.length;
  xdotool(env, 'windowfocus', browserWindow);
  await sensing.waitFor((e) => e.event === 'mewrix-game-active' && !e.payload.active, 20000, 'no game', switched);
  assert.ok(!sensing.since(switched).some((e) => e.event === 'mewrix-game-active' && e.payload.active),
    'the browser was taken for a game');
  game.stop();
  other.stop();
  browser.stop();
});

test('typing into a focused password entry shows only privacyTyping', async () => {
  const login = startProbe(env, ['password-window']);
  const loginWindow = await login.ready;
  await sleep(500);
  const mark = sensing.events.length;
  xdotool(env, 'windowfocus', loginWindow);
  await sensing.waitFor((e) => e.event === 'mewrix-privacy' && e.payload === true, 8000, 'privacy on', mark);
  const typed = sensing.events.length;
  xdotool(env, 'type', '--delay', '40', 'secret');
  const masks = () => inputEvents(sensing.since(typed)).filter((e) => e.kind === 'privacyTyping').length;
  await waitFor('six masked presses', () => masks() >= 6, 8000);
  const masked = inputEvents(sensing.since(typed)).filter((e) => e.kind !== 'mouseMove');
  assert.equal(masked.filter((e) => e.kind === 'privacyTyping').length, 6);
  assert.deepEqual(masked.filter((e) => e.kind !== 'privacyTyping'), [], 'no virtual-key code leaks');

  const switched = sensing.events.length;
  login.send('name');
  await sensing.waitFor((e) => e.event === 'mewrix-privacy' && e.payload === false, 8000, 'privacy off', switched);
  const plain = sensing.events.length;
  xdotool(env, 'type', 'a');
  await sensing.waitFor((e) => e.event === 'mewrix-input' && e.payload.kind === 'keyDown', 5000, 'plain key', plain);
  assert.equal(inputEvents(sensing.since(plain)).find((e) => e.kind === 'keyDown').vk, 65);
  assert.ok(sensing.since(mark).some((e) => e.event === 'mewrix-privacy'));
  login.stop();
});

test('a window that turns into a notification after the pet saw it has the pet go below it', async () => {
  const stack = () => JSON.parse(execFileSync(PROBE, ['stack'], { env, encoding: 'utf8' }));
  const above = (a, b) => { const s = stack(); return s.indexOf(a) >= 0 && s.indexOf(a) < s.indexOf(b); };
  const notice = startProbe(env, ['window', 'Notice']);
  try {
    const noticeWindow = await notice.ready;
    // An ordinary window below the pet stays there.
    xdotool(env, 'windowraise', petWindow);
    await waitFor('the pet above the window', () => above(petWindow, noticeWindow), 5000);
    await sleep(600);
    assert.ok(above(petWindow, noticeWindow));
    const mark = notice.events.length;
    notice.send('class dunst');
    await notice.waitFor((e) => e.event === 'probe-class', 5000, 'the new class', mark);
    await waitFor('the pet below the notification', () => above(noticeWindow, petWindow), 5000);
  } finally {
    notice.stop();
  }
});
