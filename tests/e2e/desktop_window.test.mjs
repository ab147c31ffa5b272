// The real program's window as a person meets it under Xvfb: right clicks open
// only the program's own menu window, its copy buttons fill the system clipboard, the
// program starts and quits without a usable session bus, and the layered-window
// mode, when asked for, draws the pet in its own window at that form's least size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { xdotool } from './input_support.mjs';
import {
  BIN, settingsText, freePort, menuCopyButtons, startMewrix, waitFor, windowInfo, findPetWindow, settingsPath, startSession,
} from './desktop_support.mjs';

let desk;
let env;
let app;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-window-e2e-'));
const settingsFile = settingsPath(path.join(tmp, 'config'));
const shots = process.env.MEWRIX_E2E_SHOTS;

async function writeSettings(s = {}) {
  writeFileSync(settingsFile, settingsText({ language: 'en-US', mcpPort: await freePort(), obsPort: await freePort(), ...s }));
}

before(async () => {
  desk = await startSession(tmp);
  env = desk.env;
});

// Copies a failed test left running would hold the single-instance lock.
const started = [];
async function endLeftovers() {
  for (const p of started.filter((q) => !q.exited)) {
    p.child.kill('SIGKILL');
    await p.done;
  }
}

after(async () => {
  await endLeftovers();
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

// Starts the program and waits for the page's start-up to run to its last step.
async function startAndWaitForPage(extraEnv = {}) {
  await endLeftovers();
  const proc = startMewrix({ ...env, ...extraEnv });
  started.push(proc);
  await waitFor('the end of the page start-up',
    () => proc.commands.some((c) => c.name === 'get_cached_update_info') || proc.exited, 30000);
  assert.equal(proc.exited, null, proc.stderr);
  return proc;
}

async function quit(proc) {
  proc.child.kill('SIGTERM');
  const end = await Promise.race([proc.done, new Promise((r) => setTimeout(() => r('still running'), 15000))]);
  assert.deepEqual(end, { code: 0, signal: null }, proc.stderr);
}

const count = (proc, name) => proc.commands.filter((c) => c.name === name).length;

// Top-level windows the X server shows: a pop-up menu is one of them.
function viewableWindows() {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { env, encoding: 'utf8' });
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => m[1]).filter((id) => windowInfo(env, id).viewable);
}

function clipboard() {
  return execFileSync('xclip', ['-o', '-selection', 'clipboard'], {
    env, encoding: 'utf8', timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'],
  });
}

function screenshot(name) {
  if (shots) execFileSync('import', ['-window', 'root', path.join(shots, name)], { env });
}

// The menu window, once the X server shows it.
function menuWindow() {
  let ids = [];
  try {
    ids = xdotool(env, 'search', '--onlyvisible', '--name', '^Mewrix Menu$').split('\n').filter(Boolean);
  } catch {
    return null;  // none yet
  }
  const info = ids.length ? { id: ids[0], ...windowInfo(env, ids[0]) } : null;
  return info && info.viewable ? info : null;
}

let win;
// A point of the pet window in fractions of its size.
const at = (fx, fy) => {
  const i = windowInfo(env, win);
  return [Math.round(i.x + fx * i.width), Math.round(i.y + fy * i.height)];
};

test('a right click opens the menu window, and the web view adds no menu of its own', async () => {
  await writeSettings();
  app = await startAndWaitForPage();
  win = await waitFor('the pet window', () => findPetWindow(env));
  // Over the pet's body: the window takes the click once the cursor watcher has
  // seen the pointer there.
  xdotool(env, 'mousemove', ...at(0.55, 0.45));
  const menu = await waitFor('the menu window', async () => {
    xdotool(env, 'click', '3');
    await new Promise((r) => setTimeout(r, 300));
    return menuWindow();
  });
  await waitFor('the menu page start-up', () => app.commands.some((c) => c.window === 'menu' && c.name === 'is_win7_ulw_mode'));
  const shown = viewableWindows();
  const opened = count(app, 'open_context_menu');

  // A right click on the menu, then one on the pet, which the pet page answers.
  // While a web view menu were open it would take that second click instead.
  xdotool(env, 'mousemove', menu.x + 150, menu.y + 300, 'click', '3');
  await new Promise((r) => setTimeout(r, 300));
  xdotool(env, 'mousemove', ...at(0.55, 0.45));
  let extra = [];
  await waitFor('the page answering the right click on the pet (an open web view menu takes that click)', async () => {
    extra = viewableWindows().filter((id) => !shown.includes(id));
    if (extra.length > 0 || count(app, 'open_context_menu') > opened) return true;
    xdotool(env, 'click', '3');
    await new Promise((r) => setTimeout(r, 300));
    return false;
  });
  assert.deepEqual(extra, [], 'a window appeared after the right click on the menu');
  assert.deepEqual(viewableWindows().filter((id) => !shown.includes(id)), []);
  assert.equal(app.exited, null);
});

test('the copy buttons put the MCP configuration and the agent hooks text on the clipboard', async () => {
  // The menu's System tab, then its copy buttons.
  const menu = await waitFor('the menu window', () => menuWindow());
  xdotool(env, 'mousemove', menu.x + 243, menu.y + 52, 'click', '1');
  await new Promise((r) => setTimeout(r, 300));
  const buttons = await waitFor('the copy buttons drawn', () => menuCopyButtons(env, menu));
  xdotool(env, 'mousemove', ...buttons.mcp, 'click', '1');
  const mcpConfig = await waitFor('the MCP configuration on the clipboard', () => {
    try { return JSON.parse(clipboard()); } catch { return null; }
  });
  assert.deepEqual(mcpConfig, { mcpServers: { mewrix: { args: ['--mcp'], command: realpathSync(BIN) } } });
  screenshot('copied.png');

  xdotool(env, 'mousemove', ...buttons.hooks, 'click', '1');
  await waitFor('the hooks text written', () => count(app, 'write_clipboard') === 2);
  const written = JSON.parse(app.commands.filter((c) => c.name === 'write_clipboard')[1].args).text;
  assert.match(written, /--hook/);
  assert.equal(await waitFor('the hooks text on the clipboard', () => (clipboard() === written ? written : null)), written);
  await quit(app);
});

test('without a usable session bus the program starts without what needs it and quits when asked', async (t) => {
  // A bus that accepts connections and never answers, and an address with nothing behind it.
  const silentPath = path.join(tmp, 'silent-bus');
  const held = [];
  const silent = net.createServer((socket) => held.push(socket));
  await new Promise((r) => silent.listen(silentPath, r));
  t.after(() => {
    for (const s of held) s.destroy();
    silent.close();
  });
  for (const address of [`unix:path=${silentPath}`, `unix:path=${path.join(tmp, 'no-bus')}`]) {
    await writeSettings();
    const proc = await startAndWaitForPage({ DBUS_SESSION_BUS_ADDRESS: address });
    assert.match(proc.stderr, new RegExp(`the session bus at ${address} cannot be used .*\\(accessibility, tray\\)`));
    await waitFor('the pet window', () => findPetWindow(env));
    await quit(proc);
  }
});

test('asked for the layered-window mode, the pet is drawn in its layered window at that form\'s least size', async () => {
  // The layered form keeps the pet at least 260 x 410, whatever the scale.
  await writeSettings({ scale: 0.3 });
  const proc = await startAndWaitForPage({ MEWRIX_WIN7_ULW: '1' });
  await waitFor('the layered window at 260 x 410', () => {
    let ids = [];
    try {
      ids = execFileSync('xdotool', ['search', '--classname', '^mewrix-pet$'], { env, encoding: 'utf8' })
        .split(/\s+/).filter(Boolean);
    } catch { /* not yet */ }
    return ids.some((id) => {
      const i = windowInfo(env, id);
      return i.viewable && i.width === 260 && i.height === 410;
    });
  });
  await quit(proc);
});
