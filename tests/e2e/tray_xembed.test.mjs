// The tray where no StatusNotifierWatcher runs: with an XEmbed tray
// (tests/e2e/xembed_tray.py) the icon docks there, a left click hides and shows
// the pet and a right click opens the menu; with no tray at all the program says
// so once and runs on, and docks its icon when a tray comes later.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { xdotool } from './input_support.mjs';
import { freePort, startMewrix, waitFor, windowInfo, findPetWindow, startSession } from './desktop_support.mjs';

const ROOT = process.env.MEWRIX_ROOT ?? '.';
const NO_TRAY = /no tray on this desktop/;

let desk;
let env;
let app;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-xembed-e2e-'));

before(async () => {
  desk = await startSession(tmp, { settings: { mcpPort: await freePort(), obsPort: await freePort() } });
  env = desk.env;
});

after(() => {
  if (app && !app.exited) app.child.kill('SIGKILL');
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

// The stand-in tray, with the lines it printed ({ready} once, then {docked} per icon).
function startTray() {
  const child = spawn('/usr/bin/python3', [path.join(ROOT, 'tests/e2e/xembed_tray.py')], {
    env, stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = [];
  createInterface({ input: child.stdout }).on('line', (l) => lines.push(JSON.parse(l)));
  return { child, lines };
}

async function stop(proc) {
  proc.child.kill('SIGTERM');
  assert.deepEqual(await proc.done, { code: 0, signal: null }, proc.stderr);
}

test('without any tray the program says so once and runs on', async () => {
  app = startMewrix(env);
  await waitFor('the pet window', () => findPetWindow(env) || app.exited, 30000);
  assert.equal(app.exited, null, app.stderr);
  await waitFor('the notice', () => NO_TRAY.test(app.stderr), 10000);
  await stop(app);
  assert.equal(app.stderr.split('no tray on this desktop').length - 1, 1);
});

test('with an XEmbed tray the icon docks; left clicks hide and show, a right click opens the menu', async () => {
  const { child: tray, lines } = startTray();
  try {
    await waitFor('the tray', () => lines.some((l) => l.ready));
    app = startMewrix(env);
    const docked = await waitFor('the icon docked', () => lines.find((l) => l.docked) || app.exited, 30000);
    assert.equal(app.exited, null, app.stderr);
    // The icon sizes itself once docked: click near its top-left corner.
    const clickIcon = (button) => xdotool(env, 'mousemove', '--window', docked.docked, 4, 4, 'click', button);
    const win = await waitFor('the pet window', () => findPetWindow(env), 30000);
    await waitFor('the pet shown', () => windowInfo(env, win).viewable);

    clickIcon(1);
    await waitFor('the pet hidden', () => !windowInfo(env, win).viewable, 10000);
    clickIcon(1);
    await waitFor('the pet shown again', () => windowInfo(env, win).viewable, 10000);

    // The menu's second entry is the pause: hides the pet until the icon is clicked.
    const shown = () => {
      try {
        return xdotool(env, 'search', '--onlyvisible', '--class', 'mewrix').split(/\s+/).filter(Boolean).length;
      } catch {
        return 0;
      }
    };
    const before = shown();
    clickIcon(3);
    await waitFor('the menu open', () => shown() > before, 10000);
    xdotool(env, 'key', 'Down', 'Down', 'Return');
    await waitFor('the pet hidden by the pause', () => !windowInfo(env, win).viewable, 10000);
    clickIcon(1);
    await waitFor('the pet shown when the pause ends', () => windowInfo(env, win).viewable, 10000);
    assert.doesNotMatch(app.stderr, NO_TRAY);
    await stop(app);
  } finally {
    tray.kill();
  }
});

test('an XEmbed tray started after the pet still gets the icon', async () => {
  app = startMewrix(env);
  await waitFor('the pet window', () => findPetWindow(env) || app.exited, 30000);
  await waitFor('the notice', () => NO_TRAY.test(app.stderr) || app.exited, 10000);
  assert.equal(app.exited, null, app.stderr);
  const { child: tray, lines } = startTray();
  try {
    await waitFor('the icon docked', () => lines.some((l) => l.docked) || app.exited, 30000);
    assert.equal(app.exited, null, app.stderr);
    await stop(app);
  } finally {
    tray.kill();
  }
});
