// The real program under Xvfb for broadcasting: its OBS browser source in
// Chromium draws the pet reacting to keys typed on the desktop; its live-capture
// window, switched on through the settings file, opens as a task window "Mewrix
// Live" with the pet on the chroma colour, hides the desktop pet while it is open,
// saves a colour picked on its toolbar, and its close button switches live capture
// off and brings the pet back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { xdotool } from './input_support.mjs';
import {
  freePort, settingsText, startMewrix, waitFor, windowInfo, settingsPath, startSession,
} from './desktop_support.mjs';
import { inPage, openPage, waitUntil } from '../browser/obs_support.mjs';
import { launchChromium } from '../browser/chromium.mjs';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-live-e2e-'));
const settingsFile = settingsPath(path.join(tmp, 'config'));
let desk;
let env;
let app;
let obsPort;

const readSettings = () => JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
const writeSettings = (s) => fs.writeFileSync(settingsFile, settingsText(s));

function run(cmd, args) {
  try {
    return execFileSync(cmd, args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

const findWindow = (name) => run('xdotool', ['search', '--name', `^${name}$`]).split(/\s+/).filter(Boolean);
const viewable = (name) => findWindow(name).some((id) => windowInfo(env, id).viewable && windowInfo(env, id).width > 50);

// The window's pixels as rows of [r, g, b].
function shot(id) {
  const g = windowInfo(env, id);
  const raw = execFileSync('import', ['-window', 'root', '-depth', '8', '-crop', `${g.width}x${g.height}+${g.x}+${g.y}`, 'rgb:-'],
    { env, maxBuffer: 64 << 20 });
  const at = (x, y) => [...raw.subarray((y * g.width + x) * 3, (y * g.width + x) * 3 + 3)];
  return { ...g, at };
}

const near = (p, q, tol = 6) => p.every((v, i) => Math.abs(v - q[i]) <= tol);
const BLUE = [0x00, 0x47, 0xff];
const GREEN = [0x00, 0xb1, 0x40];

// Runs of pixels along row `y` for which `pred` holds: [first x, last x] of each.
function runsOnRow(s, y, pred) {
  const runs = [];
  for (let x = 0; x < s.width; x++) {
    if (!pred(s.at(x, y))) continue;
    if (runs.length && runs[runs.length - 1][1] === x - 1) runs[runs.length - 1][1] = x;
    else runs.push([x, x]);
  }
  return runs;
}

before(async () => {
  desk = await startSession(tmp);
  env = desk.env;
  obsPort = await freePort();
  writeSettings({ renderMode: '2d', x: 600, y: 300, liveHidePet: true, mcpPort: await freePort(), obsEnabled: true, obsPort });
  app = startMewrix(env);
});

after(() => {
  if (app && !app.exited) app.child.kill('SIGKILL');
  desk?.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
});

const tail = () => app.stderr.split('\n').slice(-30).join('\n');
const ran = (window, name) => app.commands.some((c) => c.window === window && c.name === name);

test('the OBS browser source follows keys typed on the desktop', async () => {
  await waitFor('the pet page', () => ran('main', 'get_cached_update_info') || app.exited, 30000);
  assert.equal(app.exited, null, app.stderr);
  const browser = await launchChromium();
  try {
    const page = await openPage(browser, `http://127.0.0.1:${obsPort}/obs`);
    await waitUntil(page, (O) => O.settings.obsPort !== undefined && O.engine2d.layoutId === '65', null, 'the state frame');
    const hit = () => inPage(page, (O) => O.engine2d.keyAnims.get('f').lastHitAt);
    const before = await hit();
    xdotool(env, 'key', 'f');
    await waitUntil(page, (O, el, b) => O.engine2d.keyAnims.get('f').lastHitAt > b, before, 'F on the drawn keyboard');
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});

test('live capture opens the window, hides the pet only while it is open, and its close button ends it', async () => {
  assert.ok(viewable('Mewrix'), 'the pet is shown');
  assert.equal(findWindow('Mewrix Live').length, 0);

  // Switched on (as a hand edit, the MCP tool or the tray would write it).
  writeSettings({ ...readSettings(), liveCaptureEnabled: true });
  await waitFor('the live window', () => viewable('Mewrix Live'), 30000).catch((e) => { throw new Error(`${e.message}\n${tail()}`); });
  const [id] = findWindow('Mewrix Live');
  await waitFor('the live page', () => ran('live', 'get_settings'), 30000);

  // A task window found by its title, with its minimum size for the window manager.
  const props = run('xprop', ['-id', id]);
  assert.match(props, /WM_NAME\(\w+\) = "Mewrix Live"/);
  assert.match(props, /program specified minimum size: 240 by 170/);
  assert.doesNotMatch(props, /_NET_WM_STATE_SKIP_TASKBAR/);
  assert.match(props, /WM_CLASS\(STRING\) = "mewrix"/);
  const g = windowInfo(env, id);
  assert.deepEqual([g.width, g.height], [420, 440]);

  // The pet sits on the chroma colour: blue all around, something else in the middle.
  let s;
  await waitFor('the pet drawn on blue', () => {
    s = shot(id);
    const corners = [[3, 3], [s.width - 4, 3], [3, s.height - 4], [s.width - 4, s.height - 4]];
    const middle = runsOnRow(s, Math.floor(s.height * 0.45), (p) => !near(p, BLUE, 40));
    return corners.every(([x, y]) => near(s.at(x, y), BLUE)) && middle.length > 0;
  }, 30000);

  // The desktop pet is hidden while the window is open.
  await waitFor('the pet hidden', () => !viewable('Mewrix'), 15000);

  // Picking green on the toolbar repaints the window and saves the colour alone.
  const toolbarY = 10 + 14;
  xdotool(env, 'mousemove', '--window', id, 200, 200);
  let swatch;
  await waitFor('the toolbar', () => {
    s = shot(id);
    swatch = runsOnRow(s, toolbarY, (p) => near(p, GREEN, 30)).find(([a, b]) => b - a >= 6 && b - a <= 20);
    return swatch;
  }, 15000);
  xdotool(env, 'mousemove', '--window', id, Math.round((swatch[0] + swatch[1]) / 2), toolbarY);
  xdotool(env, 'click', 1);
  await waitFor('green around the pet', () => near(shot(id).at(3, s.height - 4), GREEN), 15000);
  await waitFor('the colour saved', () => readSettings().liveChromaColor === 'green', 15000);
  assert.equal(readSettings().liveCaptureEnabled, true);

  // The close button: the right end of the dark toolbar.
  s = shot(id);
  const bar = runsOnRow(s, toolbarY, (p) => p[0] < 70 && p[1] < 70 && p[2] < 90).at(-1);
  xdotool(env, 'mousemove', '--window', id, bar[1] - 16, toolbarY);
  xdotool(env, 'click', 1);
  await waitFor('the live window gone', () => findWindow('Mewrix Live').length === 0, 15000);
  await waitFor('live capture off', () => !readSettings().liveCaptureEnabled && !readSettings().liveHidePet, 15000);
  await waitFor('the pet back', () => viewable('Mewrix'), 15000);
  assert.equal(readSettings().liveChromaColor, 'green');
  assert.doesNotMatch(app.stderr, /page error|failed to load|failed to build/);
});
