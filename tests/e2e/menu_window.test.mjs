// The real program under Xvfb: a right click on the pet opens the menu window
// beside it and inside the work area (a top panel is simulated through the root
// window's _NET_WORKAREA); a click on a setting changes settings.json; a click
// elsewhere hides the menu; the menu is drawn in English and in Chinese.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { xdotool, sleep } from './input_support.mjs';
import { menuCopyButtons, startMewrix, waitFor, settingsPath, startSession } from './desktop_support.mjs';

const PANEL = 48;  // a top panel: the work area starts below it
const SCREEN = { width: 1280, height: 1024 };
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-menu-e2e-'));
const shots = process.env.MEWRIX_SHOTS_DIR ?? path.join(tmp, 'shots');
const settingsFile = settingsPath(path.join(tmp, 'config'));
let desk;
let env;
let app;

function geometry(id) {
  const g = Object.fromEntries(xdotool(env, 'getwindowgeometry', '--shell', id).split('\n').map((l) => l.split('=')));
  return { x: Number(g.X), y: Number(g.Y), w: Number(g.WIDTH), h: Number(g.HEIGHT) };
}

function visibleWindow(name) {
  try {
    const ids = xdotool(env, 'search', '--onlyvisible', '--name', name).split('\n').filter(Boolean);
    return ids.map((id) => ({ id, ...geometry(id) })).sort((a, b) => b.w * b.h - a.w * a.h)[0] ?? null;
  } catch {
    return null;  // xdotool finds nothing
  }
}

// How many commands `window` sent by that name so far.
function sent(window, name) {
  return app.commands.filter((c) => c.window === window && c.name === name).length;
}

function screenshot(name, rect) {
  fs.mkdirSync(shots, { recursive: true });
  const file = path.join(shots, `${name}.png`);
  execFileSync('import', ['-window', 'root', file], { env });
  // Share of the menu's pixels that are not the black of the bare root window.
  const rgb = execFileSync('convert', [file, '-crop', `${rect.w}x${rect.h}+${rect.x}+${rect.y}`, '+repage', '-depth', '8', 'rgb:-'],
    { maxBuffer: 64 << 20 });
  let lit = 0;
  for (let i = 0; i < rgb.length; i += 3) if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 30) lit++;
  return { file, lit: lit / (rect.w * rect.h) };
}

const storedSettings = () => JSON.parse(fs.readFileSync(settingsFile, 'utf8'));

// Raw pixels of a screen rectangle.
function pixels(rect) {
  return execFileSync('import', ['-window', 'root', '-depth', '8', '-crop', `${rect.w}x${rect.h}+${rect.x}+${rect.y}`, 'rgb:-'],
    { env, maxBuffer: 64 << 20 });
}

function differs(a, b) {
  let n = 0;
  for (let i = 0; i < Math.min(a.length, b.length); i += 3) {
    if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 60) n++;
  }
  return n / (a.length / 3);
}

let englishTabs;
const tabBar = (menu) => ({ x: menu.x, y: menu.y + 40, w: menu.w, h: 26 });

before(async () => {
  // The pet sits high up: a menu aligned with its bottom edge would reach into
  // the panel.
  desk = await startSession(tmp, {
    env: { GDK_BACKEND: 'x11' }, settings: { renderMode: '2d', language: 'en-US', x: 700, y: PANEL + 20 },
  });
  env = desk.env;
  app = startMewrix(env);
});

after(() => {
  app?.child.kill('SIGKILL');
  desk?.stop();
  if (!process.env.MEWRIX_SHOTS_DIR) fs.rmSync(tmp, { recursive: true, force: true });
});

let pet;

async function openMenu() {
  const opened = sent('main', 'open_context_menu');
  pet = visibleWindow('^Mewrix$') ?? pet;  // wherever the last scale put it
  // The pet's body, where the window takes clicks.
  xdotool(env, 'mousemove', pet.x + Math.round(pet.w / 2), pet.y + Math.round(pet.h * 0.5));
  await sleep(300);
  xdotool(env, 'click', '3');
  await waitFor('the menu to be asked for', () => sent('main', 'open_context_menu') > opened, 10000);
  return waitFor('the menu window', () => visibleWindow('^Mewrix Menu$'), 15000);
}

test('a right click opens the menu beside the pet, inside the work area', async () => {
  await waitFor('the pet page start-up', () => sent('main', 'get_cached_update_info') > 0, 30000);
  pet = await waitFor('the pet window', () => {
    const w = visibleWindow('^Mewrix$');
    return w && w.w > 100 ? w : null;
  });
  // Set while the program is connected: a server without clients resets and
  // drops the root window's properties.
  execFileSync('xprop', ['-root', '-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA',
    `0, ${PANEL}, ${SCREEN.width}, ${SCREEN.height - PANEL}`], { env });
  const menu = await openMenu();
  await waitFor('the menu page start-up', () => sent('menu', 'is_win7_ulw_mode') > 0, 20000);
  assert.doesNotMatch(app.stderr, /page error|failed to load|failed to build/);

  assert.equal(menu.w, 298);
  const beside = menu.x + menu.w <= pet.x || menu.x >= pet.x + pet.w;
  assert.ok(beside, `menu ${JSON.stringify(menu)} beside pet ${JSON.stringify(pet)}`);
  assert.ok(menu.x >= 0 && menu.x + menu.w <= SCREEN.width, JSON.stringify(menu));
  assert.ok(menu.y >= PANEL && menu.y + menu.h <= SCREEN.height, `menu ${JSON.stringify(menu)} below the panel`);
  // Bottom edges aligned, kept 10 px inside the work area.
  const want = Math.min(Math.max(pet.y + pet.h - menu.h, PANEL + 10), SCREEN.height - menu.h - 10);
  assert.equal(menu.y, want, `pet ${JSON.stringify(pet)}`);

  await sleep(800);
  const shot = screenshot('menu-en-US', menu);
  assert.ok(shot.lit > 0.9, `the menu is drawn (${shot.lit})`);
  englishTabs = pixels(tabBar(menu));
});

test('a click on a setting changes settings.json', async () => {
  const menu = visibleWindow('^Mewrix Menu$');
  assert.ok(menu);
  assert.equal(storedSettings().alwaysOnTop, true);
  // The System tab (the right third of the tab bar), then its first switch.
  xdotool(env, 'mousemove', menu.x + 243, menu.y + 52, 'click', '1');
  await sleep(300);
  xdotool(env, 'mousemove', menu.x + 262, menu.y + 112, 'click', '1');
  await waitFor('alwaysOnTop stored as false', () => storedSettings().alwaysOnTop === false);
  await waitFor('the write traced as the menu page\'s', () => sent('menu', 'update_settings') >= 1);

  // "Copy MCP Config" puts the client set-up on the system clipboard.
  const buttons = await waitFor('the copy buttons drawn', () => menuCopyButtons(env, menu));
  xdotool(env, 'mousemove', ...buttons.mcp, 'click', '1');
  const copied = await waitFor('the set-up text on the clipboard', () => {
    try {
      const text = execFileSync('xclip', ['-o', '-selection', 'clipboard'], { env, encoding: 'utf8', timeout: 2000 });
      return text.includes('"mcpServers"') ? text : null;
    } catch {
      return null;
    }
  }, 10000, 200);
  assert.match(copied, /"--mcp"/);
});

test('a new size from the slider moves the open menu beside the resized pet', async () => {
  const menu = visibleWindow('^Mewrix Menu$');
  // The Looks tab, then the left end of the size slider (20 %).
  xdotool(env, 'mousemove', menu.x + 55, menu.y + 52, 'click', '1');
  await sleep(300);
  xdotool(env, 'mousemove', menu.x + 25, menu.y + 241, 'click', '1');
  await waitFor('the scale stored', () => storedSettings().scale === 0.2);
  const small = await waitFor('the pet window resized', () => {
    const w = visibleWindow('^Mewrix$');
    return w && w.w < pet.w ? w : null;
  });
  const moved = await waitFor('the menu moved', () => {
    const m = visibleWindow('^Mewrix Menu$');
    return m && m.x !== menu.x ? m : null;
  });
  // Beside the pet's new rectangle, bottom edges aligned (read before the
  // resize had reached the server, the old height put the menu far too high).
  assert.equal(moved.x + moved.w + 10, small.x, `menu ${JSON.stringify(moved)} pet ${JSON.stringify(small)}`);
  assert.equal(moved.y, Math.max(small.y + small.h - moved.h, PANEL + 10), `menu ${JSON.stringify(moved)} pet ${JSON.stringify(small)}`);
});

test('a click elsewhere hides the menu', async () => {
  // A click on the bare desktop; bare Xvfb has no window manager to move the
  // focus on a click, so the test moves it there as one would.
  const root = execFileSync('xwininfo', ['-root'], { env, encoding: 'utf8' }).match(/Window id: (0x[0-9a-f]+)/)[1];
  const closes = sent('menu', 'close_context_menu');
  xdotool(env, 'mousemove', 60, SCREEN.height - 60, 'click', '1', 'windowfocus', root);
  await waitFor('the menu to hide', () => !visibleWindow('^Mewrix Menu$'), 10000);
  assert.equal(sent('menu', 'close_context_menu'), closes, 'hidden by the native side');
});

test('the menu follows the language: opened again in Chinese', async () => {
  const settings = storedSettings();
  fs.writeFileSync(settingsFile, JSON.stringify({ ...settings, language: 'zh-CN' }, null, 2));
  const reads = sent('menu', 'get_settings');
  const menu = await openMenu();
  await waitFor('the menu to reload', () => sent('menu', 'get_settings') > reads, 10000);
  // The settings watcher brings the language to the open menu.
  await waitFor('the tab bar in Chinese', () => differs(pixels(tabBar(menu)), englishTabs) > 0.02, 15000, 200);
  const shot = screenshot('menu-zh-CN', menu);
  assert.ok(shot.lit > 0.9, `the menu is drawn (${shot.lit})`);
  // Escape closes it through the page.
  xdotool(env, 'key', 'Escape');
  await waitFor('the menu to close', () => !visibleWindow('^Mewrix Menu$'), 10000);
  process.stderr.write(`menu screenshots: ${shots}\n`);
});
