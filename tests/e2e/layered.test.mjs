// The real program on bare Xvfb, where no compositing manager runs and nothing is
// set to choose: it draws the pet through its layered window by itself. The
// desktop shows around the pet (no black box), the window's shape follows the
// pet, a click on the pet reaches it while one beside it reaches the window
// underneath, the pet is dragged and remembered, the menu opens from it, and the
// page's own controls shown over the pet take clicks. The web view's page is not
// composited.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { xdotool, sleep } from './input_support.mjs';
import { comm, descendants } from '../../bench/proc.mjs';
import {
  settingsText, freePort, startMewrix, waitFor, windowInfo, settingsPath, startSession,
} from './desktop_support.mjs';

const DESKTOP = [0x30, 0x70, 0xc0];
// A point on the pet's body and one in the window's empty top-left corner,
// relative to the window.
const BODY = { x: 175, y: 200 };
const BESIDE = { x: 24, y: 24 };

let desk;
let env;
let app;
let under;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-layered-e2e-'));
const settingsFile = settingsPath(path.join(tmp, 'config'));
const shots = process.env.MEWRIX_E2E_SHOTS;

before(async () => {
  // The program decides for itself here.
  desk = await startSession(tmp, { env: { MEWRIX_WIN7_ULW: undefined, MEWRIX_WIN7_MASK: undefined } });
  env = desk.env;
});

after(() => {
  if (app && !app.exited) app.child.kill('SIGKILL');
  if (under && under.exitCode === null) under.kill('SIGKILL');
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

const stored = () => JSON.parse(readFileSync(settingsFile, 'utf8'));
const commands = (name) => app.commands.filter((c) => c.name === name);

function layeredWindow() {
  let ids = '';
  try {
    ids = execFileSync('xdotool', ['search', '--classname', '^mewrix-pet$'], { env, encoding: 'utf8' });
  } catch {
    return null;
  }
  return ids.split(/\s+/).filter(Boolean)[0] ?? null;
}

// The screen's pixels inside `r` as RGB bytes.
function pixels(r, file) {
  const crop = `${r.width}x${r.height}+${r.x}+${r.y}`;
  if (file) execFileSync('import', ['-window', 'root', '-crop', crop, file], { env });
  return execFileSync('import', ['-window', 'root', '-depth', '8', '-crop', crop, 'rgb:-'], { env, maxBuffer: 64 << 20 });
}

const near = (rgb, i, c) => Math.abs(rgb[i] - c[0]) + Math.abs(rgb[i + 1] - c[1]) + Math.abs(rgb[i + 2] - c[2]) < 24;

async function start(settings) {
  if (app && !app.exited) {
    app.child.kill('SIGTERM');
    await app.done;
  }
  writeFileSync(settingsFile, settingsText({
    renderMode: '2d', language: 'en-US', mcpPort: await freePort(), obsPort: await freePort(), ...settings,
  }));
  app = startMewrix(env);
  await waitFor('frames for the layered window', () => commands('win7_present_frame').length >= 3 || app.exited,
    30000);
  assert.equal(app.exited, null, app.stderr);
  const id = await waitFor('the layered window', layeredWindow);
  // Set while the program is connected: the server resets the desktop when its
  // last client leaves.
  execFileSync('xsetroot', ['-solid', '#3070c0'], { env });
  return { id, ...windowInfo(env, id) };
}

test('without a compositor the pet is drawn by a shaped window with the desktop around it', async () => {
  const win = await start({});
  assert.equal(commands('is_win7_ulw_mode').length, 1);

  // The window's shape is the pet's outline: smaller than the window, inside it.
  const shape = execFileSync('xwininfo', ['-id', win.id, '-shape'], { env, encoding: 'utf8' });
  const m = shape.match(/Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
  assert.ok(m, shape);
  const [w, h, x, y] = m.slice(1).map(Number);
  assert.ok(w > 100 && h > 100, `shape ${w}x${h}`);
  assert.ok(x >= 0 && y >= 0 && x + w <= win.width && y + h <= win.height && w * h < win.width * win.height * 0.9,
    `shape ${w}x${h}+${x}+${y} in ${win.width}x${win.height}`);

  // On the screen: the desktop around the pet, the pet's dark fur on its body,
  // and no black box anywhere in the window's rectangle outside the pet.
  const rgb = await waitFor('the pet on the screen', () => {
    const p = pixels(win, shots && path.join(shots, 'layered-pet.png'));
    const body = (BODY.y * win.width + BODY.x) * 3;
    return p[body] + p[body + 1] + p[body + 2] < 150 ? p : null;
  });
  let desktop = 0;
  let black = 0;
  for (let i = 0; i < rgb.length; i += 3) {
    if (near(rgb, i, DESKTOP)) desktop++;
    else if (rgb[i] + rgb[i + 1] + rgb[i + 2] < 20) black++;
  }
  const total = win.width * win.height;
  assert.ok(desktop > total * 0.3, `${desktop} of ${total} pixels show the desktop`);
  assert.ok(near(rgb, (BESIDE.y * win.width + BESIDE.x) * 3, DESKTOP), 'the corner shows the desktop');
  // The pet's fur is near black but not pure black; a box would be.
  assert.ok(black < total * 0.05, `${black} pure black pixels`);
  // The web view is still mapped (its page draws the frames) but shows nothing.
  const main = execFileSync('xdotool', ['search', '--classname', '^mewrix$'], { env, encoding: 'utf8' })
    .split(/\s+/).filter(Boolean).map((id) => ({ id, ...windowInfo(env, id) })).find((i) => i.width > 50);
  assert.ok(main?.viewable);

  // Nothing shows the web view's picture of the pet, so its page is not
  // composited: the web process runs none of the engine's compositor threads (a
  // see-through window's runs several).
  const web = descendants(app.child.pid).filter((p) => comm(p) === 'WebKitWebProces');
  assert.equal(web.length, 1);
  const threads = readdirSync(`/proc/${web[0]}/task`).map((t) => comm(`${web[0]}/task/${t}`));
  assert.ok(threads.includes('EventDispatcher'), threads.join(', '));
  assert.deepEqual(threads.filter((t) => /Compositor/.test(t)), [], threads.join(', '));
});

test('clicks on the pet reach it, clicks beside it reach the window underneath', async () => {
  const win = await start({});
  // A window under the pet's corner that reports its button presses.
  under = spawn('xev', ['-geometry', `80x80+${win.x}+${win.y}`, '-event', 'button'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let seen = '';
  under.stdout.setEncoding('utf8');
  under.stdout.on('data', (d) => { seen += d; });
  await waitFor('the window underneath', () => {
    try {
      return execFileSync('xdotool', ['search', '--name', '^Event Tester$'], { env, encoding: 'utf8' }).trim();
    } catch {
      return null;
    }
  });
  // The pet stays above the new window.
  execFileSync('xdotool', ['mousemove', String(win.x + 300), String(win.y + 300)], { env });
  await sleep(300);

  xdotool(env, 'mousemove', String(win.x + BESIDE.x), String(win.y + BESIDE.y));
  xdotool(env, 'click', '1');
  await waitFor('the press beside the pet underneath', () => /ButtonPress/.test(seen));

  seen = '';
  xdotool(env, 'mousemove', String(win.x + BODY.x), String(win.y + BODY.y));
  xdotool(env, 'click', '3');
  await waitFor('the menu asked for by a right click on the pet', () => commands('open_context_menu').length > 0);
  assert.doesNotMatch(seen, /ButtonPress/);
  under.kill('SIGTERM');
});

test('the pet is dragged by its body and found where it was left after a restart', async () => {
  let win = await start({});
  const from = { x: win.x + BODY.x, y: win.y + BODY.y };
  xdotool(env, 'mousemove', String(from.x), String(from.y));
  xdotool(env, 'mousedown', '1');
  for (let i = 1; i <= 10; i++) {
    xdotool(env, 'mousemove', String(from.x - 30 * i), String(from.y - 20 * i));
    await sleep(30);
  }
  await waitFor('the pet following the pointer', () => windowInfo(env, win.id).x <= win.x - 250);
  xdotool(env, 'mouseup', '1');
  const moved = windowInfo(env, win.id);
  await waitFor('the new place stored', () => stored().x === moved.x && stored().y === moved.y).catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(moved)} ${stored().x},${stored().y}`); });

  win = await start({ x: moved.x, y: moved.y });
  assert.equal(win.x, moved.x);
  assert.equal(win.y, moved.y);
});

test('the page\'s notice over the pet is shown cut to its shape and takes clicks', async () => {
  // A locked pet greets with a notice; while locked, clicks pass the pet itself.
  const win = await start({ clickThroughLocked: true });
  const shown = await waitFor('the notice reported as an overlay piece', () =>
    commands('win7_sync_overlay').map((c) => JSON.parse(c.args)).find((a) => a.rects.length === 5));
  const [left, top, right, bottom] = shown.rects;
  const notice = { x: win.x + left, y: win.y + top, width: right - left, height: bottom - top };
  const rgb = pixels(notice, shots && path.join(shots, 'layered-notice.png'));
  let dark = 0;
  for (let i = 0; i < rgb.length; i += 3) if (!near(rgb, i, DESKTOP)) dark++;
  assert.ok(dark > (rgb.length / 3) * 0.8, 'the notice is drawn over the desktop');

  // Its close button sits at its right end.
  const before = commands('win7_sync_overlay').length;
  xdotool(env, 'mousemove', String(notice.x + notice.width - 16), String(notice.y + Math.floor(notice.height / 2)));
  xdotool(env, 'click', '1');
  await waitFor('the notice closed and the overlay parked', () =>
    commands('win7_sync_overlay').slice(before).some((c) => JSON.parse(c.args).rects.length === 0));
});
