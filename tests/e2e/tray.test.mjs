// The tray icon of the real program on an X server with a session bus, where a
// small StatusNotifierWatcher (tests/e2e/sni_watcher.py) plays the panel: the
// item registers, its menu reads in the chosen language with the marks of the
// settings, clicks on entries act, a left click on the icon hides and shows the
// pet, the desktop shortcut starts the program, and Quit ends it with status 0.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  freePort, startMewrix, waitFor, windowInfo, findPetWindow, startTrayWatcher, menuEntry, settingsPath, startSession,
} from './desktop_support.mjs';

const ROOT = process.env.MEWRIX_ROOT ?? '.';
const locale = (code) => JSON.parse(readFileSync(path.join(ROOT, 'locales', `${code}.json`), 'utf8'));

let desk;
let env;
let app;
let watcher;
let win;
const tmp = mkdtempSync(path.join(os.tmpdir(), 'mewrix-tray-e2e-'));
const home = path.join(tmp, 'home'); // the session's home (startSession)
const settingsFile = settingsPath(path.join(tmp, 'config'));

const menu = () => watcher.menu();
const entry = menuEntry;
const click = (...labels) => watcher.click(...labels);

const settings = () => JSON.parse(readFileSync(settingsFile, 'utf8'));
const visible = () => windowInfo(env, win).viewable;

before(async () => {
  desk = await startSession(tmp, { settings: { language: 'ja-JP', mcpPort: await freePort(), obsPort: await freePort() } });
  env = desk.env;
  watcher = startTrayWatcher(env, ROOT);
  await watcher.ready();
});

after(() => {
  if (app && !app.exited) app.child.kill('SIGKILL');
  watcher?.stop();
  desk?.stop();
  rmSync(tmp, { recursive: true, force: true });
});

test('the item registers with the watcher and shows its menu in the chosen language', async () => {
  app = startMewrix(env);
  await waitFor('the item registered', () => watcher.lines.some((l) => l.registered) || app.exited, 30000);
  assert.equal(app.exited, null, app.stderr);
  win = await waitFor('the pet window', () => findPetWindow(env));
  assert.equal((await watcher.ask({ cmd: 'property', name: 'Id' })).value, 'mewrix-tray');
  assert.equal((await watcher.ask({ cmd: 'property', name: 'ItemIsMenu' })).value, false);
  const tip = (await watcher.ask({ cmd: 'property', name: 'ToolTip' })).value;
  assert.equal(tip[2], 'Mewrix');
  const pixmaps = (await watcher.ask({ cmd: 'property', name: 'IconPixmap' })).value;
  assert.ok(pixmaps.some(([w, h, bytes]) => w === 32 && h === 32 && bytes.length === 32 * 32 * 4));

  const ja = locale('ja-JP').tray;
  const items = await menu();
  // Fourteen entries: this system has no restart with raised rights.
  assert.equal(items.length, 14);
  assert.deepEqual(items.slice(0, 3).map((i) => [i.label, i.type]), [
    [ja.toggle_show, ''], [ja.pause_guard, ''], ['', 'separator'],
  ]);
  assert.equal(items[13].label, ja.quit);
  assert.equal(entry(items, ja.interact_menu, ja.always_on_top).toggle, 1);
  assert.equal(entry(items, ja.interact_menu, ja.typing_sound_toggle).toggle, 0);
  assert.equal(entry(items, ja.system_menu, ja.lang_menu, '日本語').toggle, 1);
  assert.equal(entry(items, ja.system_menu, ja.lang_menu, 'English').toggle, 0);
  assert.equal(entry(items, ja.pause_guard).toggle, 0);
  // The display submenu lists the one Xvfb monitor and free placement.
  const displays = entry(items, ja.system_menu, '选择显示器').children.map((c) => c.label);
  assert.deepEqual(displays.slice(-1), ['自由摆放']);
  assert.ok(displays.length >= 2, displays.join(' | '));
});

test('pause hides the pet and marks the entry until it is clicked again', async () => {
  const ja = locale('ja-JP').tray;
  await click(ja.pause_guard);
  await waitFor('the pet hidden', () => !visible(), 10000);
  assert.equal(entry(await menu(), ja.pause_guard).toggle, 1);
  assert.equal((await watcher.ask({ cmd: 'property', name: 'ToolTip' })).value[2], `Mewrix (${ja.pause_guard})`);
  await click(ja.pause_guard);
  await waitFor('the pet shown', () => visible(), 10000);
  assert.equal(entry(await menu(), ja.pause_guard).toggle, 0);
  assert.equal((await watcher.ask({ cmd: 'property', name: 'ToolTip' })).value[2], 'Mewrix');
});

test('a setting entry changes the file and its mark; a language rebuilds the menu', async () => {
  const ja = locale('ja-JP').tray;
  await click(ja.interact_menu, ja.typing_sound_toggle);
  await waitFor('the setting saved', () => settings().typingSoundEnabled === true, 10000);
  await waitFor('the mark set', async () => entry(await menu(), ja.interact_menu, ja.typing_sound_toggle).toggle === 1);

  await click(ja.system_menu, ja.lang_menu, 'English');
  await waitFor('the language saved', () => settings().language === 'en-US', 10000);
  const en = locale('en-US').tray;
  const items = await waitFor('the English menu', async () => {
    const m = await menu();
    return m[0].label === en.toggle_show ? m : null;
  });
  assert.equal(entry(items, en.system_menu, en.lang_menu, 'English').toggle, 1);
  assert.equal(entry(items, en.system_menu, en.lang_menu, '日本語').toggle, 0);
  assert.equal(entry(items, en.interact_menu, en.typing_sound_toggle).toggle, 1);
});

test('a left click on the icon hides the pet and the next one shows it', async () => {
  await watcher.ask({ cmd: 'activate' });
  await waitFor('the pet hidden', () => !visible(), 10000);
  await watcher.ask({ cmd: 'activate' });
  await waitFor('the pet shown', () => visible(), 10000);
});

test('the desktop shortcut is a valid launcher that starts the program', async () => {
  const en = locale('en-US').tray;
  await click(en.system_menu, en.desktop_shortcut);
  const file = path.join(home, 'Desktop', 'Mewrix.desktop');
  await waitFor('the launcher', () => existsSync(file), 10000);
  assert.equal(statSync(file).mode & 0o777, 0o755);
  execFileSync('desktop-file-validate', [file], { encoding: 'utf8' });
  assert.ok(existsSync(path.join(tmp, 'data', 'icons', 'hicolor', '256x256', 'apps', 'mewrix.png')));
  // Started from the launcher, a second copy asks the running one to show its pet.
  await watcher.ask({ cmd: 'activate' });
  await waitFor('the pet hidden', () => !visible(), 10000);
  execFileSync('gio', ['launch', file], { env, timeout: 20000 });
  await waitFor('the pet shown by the launched copy', () => visible(), 20000);
});

test('Quit ends the program with status 0', async () => {
  const en = locale('en-US').tray;
  await click(en.quit);
  const end = await Promise.race([app.done, new Promise((r) => setTimeout(() => r('still running'), 15000))]);
  assert.deepEqual(end, { code: 0, signal: null }, app.stderr);
});
