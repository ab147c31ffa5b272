// The real program on an X server: the pet dragged by its native loop (lifted by
// the scruff while the button is held, stored where it is let go and found there
// after a restart), a tap that stays a tap, peeking from the right edge and back,
// and a bound pet following a change of the monitor layout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { xdotool, sleep } from './input_support.mjs';
import {
  settingsText, freePort, startMewrix, waitFor, windowInfo, findPetWindow, settingsPath, startSession,
} from './desktop_support.mjs';
import { countPainted, grownMask, strayPixels } from '../web/pixelmask.fixture.mjs';

const SCREEN = { width: 1280, height: 1024 };
const SIZE = { width: 420, height: 440 };
const HOME = { x: SCREEN.width - SIZE.width - 28, y: SCREEN.height - SIZE.height - 16 };
// A point on the pet's body, relative to the window.
const BODY = { x: 202, y: 216 };

let desk;
let env;
let app;
let win;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-petwindow-e2e-'));
const settingsFile = settingsPath(path.join(tmp, 'config'));
const shots = process.env.MEWRIX_E2E_SHOTS;

before(async () => {
  // Bare Xvfb has no compositor: MEWRIX_WIN7_ULW=0 keeps the transparent window.
  // The 2D pet: the same drawing from the first frame on.
  desk = await startSession(tmp, {
    env: { MEWRIX_WIN7_ULW: '0' },
    settings: { renderMode: '2d', language: 'en-US', mcpPort: await freePort(), obsPort: await freePort() },
  });
  env = desk.env;
});

after(() => {
  if (app && !app.exited) app.child.kill('SIGKILL');
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

const stored = () => JSON.parse(readFileSync(settingsFile, 'utf8'));
const at = (x, y) => () => {
  const i = windowInfo(env, win);
  return i.viewable && i.x === x && i.y === y ? i : null;
};
const commandCount = (name) => app.commands.filter((c) => c.name === name).length;

async function start() {
  if (app && !app.exited) {
    app.child.kill('SIGTERM');
    await app.done;
  }
  app = startMewrix(env);
  await waitFor('the page\'s first command', () => app.commands.length > 0 || app.exited, 30000);
  assert.equal(app.exited, null, app.stderr);
  win = await waitFor('the pet window', () => findPetWindow(env));
}

// The window's pixels as a mask of painted ones (on bare X the see-through parts are black).
function paintedMask(geo, file) {
  const crop = `${geo.width}x${geo.height}+${geo.x}+${geo.y}`;
  if (file) execFileSync('import', ['-window', 'root', '-crop', crop, file], { env });
  const rgb = execFileSync('import', ['-window', 'root', '-depth', '8', '-crop', crop, 'rgb:-'], { env, maxBuffer: 64 << 20 });
  const mask = new Uint8Array(geo.width * geo.height);
  for (let i = 0; i < mask.length; i++) mask[i] = rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2] > 40 ? 1 : 0;
  return mask;
}

const shot = (name) => (shots ? path.join(shots, name) : undefined);

// Presses at (x, y) until the page sees the press: the window takes clicks only
// once the cursor watcher has seen the pointer over the pet (elsewhere it lets
// them through to what lies below).
async function pressAt(x, y) {
  xdotool(env, 'mousemove', x, y);
  for (let attempt = 0; attempt < 10; attempt++) {
    const presses = commandCount('close_context_menu');
    xdotool(env, 'mousedown', 1);
    try {
      await waitFor('the press seen by the page', () => commandCount('close_context_menu') > presses, 2000);
      return;
    } catch {
      xdotool(env, 'mouseup', 1);
    }
  }
  throw new Error('the pet never took the press');
}

// Presses and releases at once, as a person taps (waiting for the page between
// the two would make a long press on a busy machine, which is rightly a drag),
// until the page has seen the press.
async function tapAt(x, y) {
  xdotool(env, 'mousemove', x, y);
  for (let attempt = 0; attempt < 10; attempt++) {
    const presses = commandCount('close_context_menu');
    xdotool(env, 'click', 1);
    try {
      await waitFor('the tap seen by the page', () => commandCount('close_context_menu') > presses, 2000);
      return;
    } catch {
      // not taken yet: tap again
    }
  }
  throw new Error('the pet never took the tap');
}

// Presses on the body and holds until the page has handed the drag to the native
// loop, so the loop starts from the press point.
async function pressAndHold(geo) {
  const drags = commandCount('start_pet_drag');
  await pressAt(geo.x + BODY.x, geo.y + BODY.y);
  await waitFor('the native drag', () => commandCount('start_pet_drag') > drags);
}

async function moveBy(from, dx, dy, steps = 10) {
  for (let i = 1; i <= steps; i++) {
    xdotool(env, 'mousemove', Math.round(from.x + (dx * i) / steps), Math.round(from.y + (dy * i) / steps));
    await sleep(15);
  }
}

test('the pet follows the pointer lifted by the scruff, stays where it is let go and is there after a restart', async (t) => {
  await start();
  const home = await waitFor('the home spot', at(HOME.x, HOME.y));
  // The resting pet over a few frames: breathing and the tail's sway stay inside.
  const resting = new Uint8Array(SIZE.width * SIZE.height);
  let frames = 0;
  await waitFor('the pet drawn at rest', () => {
    const m = paintedMask(home, frames === 0 ? shot('petwindow-rest.png') : undefined);
    if (countPainted(m) < (SIZE.width * SIZE.height) / 10) return false;
    for (let i = 0; i < m.length; i++) resting[i] |= m[i];
    return ++frames >= 6;
  }, 20000, 150);
  const allowed = grownMask(resting, SIZE.width, SIZE.height, 3);

  await pressAndHold(home);
  const press = { x: home.x + BODY.x, y: home.y + BODY.y };
  await moveBy(press, -300, -100);
  const held = await waitFor('the window moved by the pointer\'s delta', at(home.x - 300, home.y - 100));
  // Lifted by the scruff: the pet hangs in a shape the resting pet never takes.
  const stray = await waitFor('the pet lifted', () => {
    const n = strayPixels(paintedMask(held, shot('petwindow-held.png')), allowed);
    // Lifted, the ears and raised paws stand well clear of every resting frame;
    // how far the body swings with the drag depends on the pointer's timing.
    return n > 1000 ? n : null;
  }, 10000, 200);
  t.diagnostic(`${stray} pixels of the lifted pet lie outside the resting pet`);
  xdotool(env, 'mouseup', 1);
  await waitFor('the position stored', () => stored().x === held.x && stored().y === held.y);

  await start();
  await waitFor('the pet back where it was left', at(held.x, held.y));
});

test('a tap on the body is a tap: the window stays', async () => {
  const before = windowInfo(env, win);
  const drags = commandCount('start_pet_drag');
  await tapAt(before.x + BODY.x, before.y + BODY.y);
  await sleep(500);  // longer than the page's tap-or-drag decision
  assert.equal(commandCount('start_pet_drag'), drags);
  const after = windowInfo(env, win);
  assert.deepEqual({ x: after.x, y: after.y }, { x: before.x, y: before.y });
});

test('dragged over the right edge the pet peeks there; a double click brings it back', async (t) => {
  const geo = windowInfo(env, win);
  await pressAndHold(geo);
  const press = { x: geo.x + BODY.x, y: geo.y + BODY.y };
  // Far enough that the window sticks out over the right side by more than the wide threshold.
  const dx = SCREEN.width - SIZE.width + 110 - geo.x;
  await moveBy(press, dx, 0);
  await sleep(400);  // the proposal must stay for 200 ms before the preview shows
  xdotool(env, 'mouseup', 1);
  const edge = { x: SCREEN.width - SIZE.width, y: geo.y };
  const peeking = await waitFor('the pet flush with the right edge', at(edge.x, edge.y));
  await waitFor('the edge position stored', () => stored().x === edge.x);
  // Peeking, only the part of the pet by the edge shows.
  const hidden = await waitFor('the pet peeking', () => {
    const m = paintedMask(peeking, shot('petwindow-peek.png'));
    let left = 0;
    let right = 0;
    for (let i = 0; i < m.length; i++) if (m[i]) (i % SIZE.width < SIZE.width / 2 ? left++ : right++);
    return right > 2000 && left < right / 10 ? { left, right } : null;
  }, 10000, 200);
  t.diagnostic(`peeking: ${hidden.left} painted pixels on the left half, ${hidden.right} on the right`);

  const peeks = commandCount('set_peek_edge');
  // A first click shows that the pet takes clicks there; the double click follows
  // after the double-click time.
  await tapAt(peeking.x + Math.round(0.84 * SIZE.width), peeking.y + SIZE.height / 2);
  await sleep(600);
  xdotool(env, 'click', '--repeat', 2, '--delay', 80, 1);
  await waitFor('the peek left natively', () => commandCount('set_peek_edge') > peeks);
  // In the open the keyboard is drawn again, across the bottom of the window.
  await waitFor('the whole pet in the open', () => {
    const m = paintedMask(peeking, shot('petwindow-back.png'));
    let keyboard = 0;
    for (let i = Math.floor(m.length * 0.7); i < m.length; i++) keyboard += m[i];
    return keyboard > 15000;
  }, 10000, 200);
  assert.equal(windowInfo(env, win).x, edge.x);
});

test('a pet bound to a monitor that goes away moves to the home spot of the first one', async () => {
  // Bound to the whole screen's monitor, so it sits at that monitor's home spot.
  writeFileSync(settingsFile, settingsText({ ...stored(), windowsDisplayId: 'screen' }));
  await waitFor('the bound pet at home', at(HOME.x, HOME.y), 10000);
  // Split the screen into two monitors; the output goes to the left one, and the
  // monitor named "screen" is gone.
  execFileSync('xrandr', ['--setmonitor', 'LEFT', '640/170x1024/270+0+0', 'screen'], { env });
  execFileSync('xrandr', ['--setmonitor', 'RIGHT', '640/170x1024/270+640+0', 'none'], { env });
  await waitFor('the pet at the left monitor\'s home spot', at(640 - SIZE.width - 28, HOME.y), 5000);
  assert.equal(stored().windowsDisplayId, 'screen');  // the binding stays for the monitor's return
});
