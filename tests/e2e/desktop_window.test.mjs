// The real program's window as a person meets it under Xvfb: right clicks open
// only the page's own menu, the menu's copy rows fill the system clipboard, the
// program starts and quits without a usable session bus, and the layered-window
// mode stays off when asked for.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { startXvfb, startSessionBus, xdotool } from './input_support.mjs';
import { BIN, settingsText, freePort, startMewrix, waitFor, windowInfo, findPetWindow } from './desktop_support.mjs';

const BUILTIN_PETS = 7;

let xvfb;
let bus;
let env;
let app;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-window-e2e-'));
const settingsFile = path.join(tmp, 'config', 'mewrix-cat-pet', 'settings.json');
const shots = process.env.MEWRIX_E2E_SHOTS;

async function writeSettings(s = {}) {
  writeFileSync(settingsFile, settingsText({ language: 'en-US', mcpPort: await freePort(), obsPort: await freePort(), ...s }));
}

before(async () => {
  xvfb = await startXvfb();
  const runtime = path.join(tmp, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const base = { ...process.env, DISPLAY: xvfb.display, XDG_CONFIG_HOME: path.join(tmp, 'config'), XDG_RUNTIME_DIR: runtime };
  delete base.DBUS_SESSION_BUS_ADDRESS;
  bus = await startSessionBus(base);
  env = { ...base, DBUS_SESSION_BUS_ADDRESS: bus.address };
  mkdirSync(path.dirname(settingsFile), { recursive: true });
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
  bus?.stop();
  xvfb?.stop();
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

// Keyboard focus walks the menu's buttons in document order; the page rebuilds
// the pet pills from the pet list (the built-in pets here).
function tabsToMenuButton(id) {
  const html = readFileSync(path.join(process.env.MEWRIX_ROOT ?? '.', 'web/index.html'), 'utf8');
  const menu = html.slice(html.indexOf('id="context-menu"'));
  const upTo = menu.slice(0, menu.indexOf(`id="${id}"`));
  return upTo.match(/<button\b/g).length - upTo.match(/class="breed-pill\b/g).length + BUILTIN_PETS;
}

let win;
// A point of the pet window in fractions of its size.
const at = (fx, fy) => {
  const i = windowInfo(env, win);
  return [Math.round(i.x + fx * i.width), Math.round(i.y + fy * i.height)];
};

test('a right click opens the page\'s own menu, and the web view adds no menu of its own', async () => {
  await writeSettings();
  app = await startAndWaitForPage();
  win = await waitFor('the pet window', () => findPetWindow(env));
  // Over the pet's body: the window takes the click once the cursor watcher has
  // seen the pointer there.
  xdotool(env, 'mousemove', ...at(0.55, 0.45));
  await waitFor('the page\'s menu', async () => {
    xdotool(env, 'click', '3');
    await new Promise((r) => setTimeout(r, 300));
    return app.commands.some((c) => c.name === 'set_menu_open' && c.args === '{"open":true}');
  });
  const shown = viewableWindows();
  const opened = count(app, 'open_context_menu');

  // A right click on the menu (the menu lies over the pet's body here), then one
  // on the pet beside the menu, which the page answers. Pointer events reach the
  // page in order, so once it answers the second the first has been handled.
  // While a web view menu were open it would take that second click instead.
  xdotool(env, 'mousemove', ...at(0.6, 0.52), 'click', '3');
  xdotool(env, 'mousemove', ...at(0.34, 0.52), 'click', '3');
  let extra = [];
  await waitFor('the page answering the right click on the pet (an open web view menu takes that click)', () => {
    extra = viewableWindows().filter((id) => !shown.includes(id));
    return extra.length > 0 || count(app, 'open_context_menu') > opened;
  });
  assert.deepEqual(extra, [], 'a window appeared after the right click on the menu');
  assert.deepEqual(viewableWindows().filter((id) => !shown.includes(id)), []);
  assert.equal(app.exited, null);
});

test('the copy rows put the MCP configuration and the agent hooks text on the clipboard', async () => {
  // The menu is open and nothing in it has the focus: walk to the copy rows with
  // the keyboard as a person without a mouse would.
  xdotool(env, 'windowfocus', '--sync', win);
  xdotool(env, 'key', ...Array(tabsToMenuButton('btn-copy-mcp')).fill('Tab'));
  xdotool(env, 'key', 'Return');
  const mcpConfig = await waitFor('the MCP configuration on the clipboard', () => {
    try { return JSON.parse(clipboard()); } catch { return null; }
  });
  assert.deepEqual(mcpConfig, { mcpServers: { mewrix: { args: ['--mcp'], command: realpathSync(BIN) } } });
  screenshot('copied.png');

  xdotool(env, 'key', 'Tab', 'Return');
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

test('asked for the layered-window mode, which this build lacks, the window stays in its normal form', async () => {
  // The layered form would keep the window at least 260 x 410.
  await writeSettings({ scale: 0.3 });
  const proc = await startAndWaitForPage({ MEWRIX_WIN7_ULW: '1' });
  const id = await waitFor('the pet window', () => findPetWindow(env));
  await waitFor('the window at scale 0.3', () => {
    const i = windowInfo(env, id);
    return i.viewable && i.width === 126 && i.height === 132;
  });
  await quit(proc);
});
