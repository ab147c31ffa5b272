// The OBS page in live mode (obs.html?live=1): served by the program's own OBS
// server, with the host bridge of the live window stood in by a recording stub,
// and once in an ordinary browser without one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { ObsServer, drawn, inPage, openPage, saveShot, waitUntil } from './obs_support.mjs';
import { launchChromium } from './chromium.mjs';
import { DEFAULT_SETTINGS } from '../e2e/desktop_support.mjs';

const RECORD = { ...DEFAULT_SETTINGS, renderMode: '2d', liveCaptureEnabled: true, liveChromaColor: 'magenta' };

let server;
let browser;

before(async () => {
  server = await new ObsServer().start({ settings: { renderMode: '2d' } });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The live window's bridge: every command and window call is recorded; a reply is
// a value, {__error} or {__hold} (answered later with `settle`).
function stubBridge(replies) {
  const copy = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
  const B = {
    calls: [],
    handlers: new Map(),
    pending: [],
    invoke(cmd, args) {
      B.calls.push({ cmd, args: copy(args ?? {}) });
      const r = replies[cmd];
      if (r && r.__hold) return new Promise((resolve, reject) => B.pending.push({ cmd, args: copy(args), resolve, reject }));
      if (r && '__error' in r) return Promise.reject(r.__error);
      return Promise.resolve(r === undefined ? null : copy(r));
    },
    emit(name, payload) {
      for (const h of B.handlers.get(name) ?? []) h({ event: name, payload: copy(payload) });
    },
    settle(index, value) {
      B.pending.splice(index, 1)[0].resolve(copy(value));
    },
  };
  window.__stub = B;
  window.__MEWRIX_BRIDGE__ = {
    label: 'live',
    invoke: (cmd, args) => B.invoke(cmd, args),
    listen: (name, fn) => {
      if (!B.handlers.has(name)) B.handlers.set(name, []);
      B.handlers.get(name).push(fn);
      return () => {};
    },
    startDragging: () => { B.calls.push({ cmd: 'window.startDragging' }); return Promise.resolve(); },
    close: () => { B.calls.push({ cmd: 'window.close' }); return Promise.resolve(); },
  };
}

async function openLive(replies = {}) {
  const page = await openPage(browser, `${server.origin}/obs.html?live=1`, {
    init: stubBridge,
    initArg: { get_settings: RECORD, get_cats: null, get_game_active: false, ...replies },
  });
  await waitUntil(page, () => window.__stub.handlers.has('mewrix-agent-event'), null, 'the live page listening');
  return page;
}

// The toolbar takes the pointer only while the pointer is over the page.
async function showToolbar(page) {
  await page.mouse.move(200, 200);
  await waitUntil(page, () => getComputedStyle(document.getElementById('live-toolbar')).opacity === '1', null, 'the toolbar');
}

const calls = (page, cmd) => page.evaluate((c) => window.__stub.calls.filter((x) => !c || x.cmd === c), cmd);
const emit = (page, name, payload) => page.evaluate(([n, p]) => window.__stub.emit(n, p), [name, payload]);
const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const pressed = (page) => page.evaluate(() =>
  [...document.querySelectorAll('.live-swatch')].map((s) => `${s.dataset.chroma}:${s.getAttribute('aria-pressed')}:${s.classList.contains('active')}`));

test('inside the program: chroma background, toolbar, and the program\'s state', async () => {
  const page = await openLive();
  assert.equal(await page.title(), 'Mewrix Live');
  assert.equal(await page.evaluate(() => document.body.classList.contains('live-mode')), true);
  assert.equal(await page.evaluate(() => document.getElementById('live-toolbar').classList.contains('hidden')), false);
  // The stored colour is taken; the page never asks the OBS server for anything.
  await waitUntil(page, (O) => O.chroma === 'magenta', null, 'the stored colour');
  assert.equal(await background(page), 'rgb(255, 0, 255)');
  assert.deepEqual(await pressed(page), ['blue:false:false', 'green:false:false', 'magenta:true:true']);
  assert.equal((await drawn(page)).chroma2d, '#ff00ff');
  assert.ok(!page.requests.includes('/obs/events'));
  assert.deepEqual((await calls(page)).map((c) => c.cmd).sort(), ['get_cats', 'get_game_active', 'get_settings']);

  // The program's events: settings, input, privacy, game and the companion.
  await emit(page, 'mewrix-settings', { ...RECORD, keyboardLayout: '108', liveChromaColor: 'green' });
  await waitUntil(page, (O) => O.engine2d.layoutId === '108' && O.chroma === 'green', null, 'the settings event');
  await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 65, scan: 30, repeat: false });
  await waitUntil(page, (O) => O.engine2d.keyAnims.get('a')?.pressed === true, null, 'key A');
  await emit(page, 'mewrix-privacy', true);
  await waitUntil(page, (O) => O.engine2d.privacyMode && O.companion.privacyPaused, null, 'privacy');
  await emit(page, 'mewrix-privacy', false);
  await emit(page, 'mewrix-game-active', { active: true });
  await waitUntil(page, (O) => O.gameActive, null, 'game');
  await emit(page, 'mewrix-agent-event', { source: 'codex', kind: 'status', status: 'done', text: 'Tests pass' });
  await waitUntil(page, (O, el) => el.agentBubble.textContent.includes('Tests pass'), null, 'the bubble');

  await showToolbar(page);
  await saveShot(page, 'obs-live-toolbar');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a swatch saves only the colour, and the later of two quick clicks wins', async () => {
  const page = await openLive({ set_live_chroma_color: { __hold: true } });
  await showToolbar(page);
  await page.click('.live-swatch[data-chroma="green"]');
  await page.click('.live-swatch[data-chroma="blue"]');
  const saves = await calls(page, 'set_live_chroma_color');
  assert.deepEqual(saves.map((c) => c.args), [{ color: 'green' }, { color: 'blue' }]);
  assert.equal(await background(page), 'rgb(0, 71, 255)');
  assert.deepEqual(await pressed(page), ['blue:true:true', 'green:false:false', 'magenta:false:false']);
  // The second reply comes first; the first one, arriving late, is dropped.
  await page.evaluate((r) => window.__stub.settle(1, r), { ...RECORD, liveChromaColor: 'blue', keyboardLayout: '108' });
  await waitUntil(page, (O) => O.engine2d.layoutId === '108', null, 'the second reply');
  await page.evaluate((r) => window.__stub.settle(0, r), { ...RECORD, liveChromaColor: 'green', keyboardLayout: '65' });
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  assert.equal(await inPage(page, (O) => [O.chroma, O.engine2d.layoutId].join()), 'blue,108');
  // A record that arrives later does not undo the explicit choice.
  await emit(page, 'mewrix-settings', { ...RECORD, liveChromaColor: 'magenta' });
  assert.equal(await inPage(page, (O) => O.chroma), 'blue');
  await page.context().close();
});

test('presses drag the window except on the controls; the close button asks the program', async () => {
  const page = await openLive({ close_live_capture_window: { __error: 'no' } });
  await showToolbar(page);
  for (const sel of ['.live-swatch[data-chroma="green"]', '#live-close-btn']) {
    const box = await page.locator(sel).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
  }
  // the close was asked for, refused, and the window closed directly
  await waitUntil(page, () => window.__stub.calls.some((c) => c.cmd === 'window.close'), null, 'the direct close');
  let cmds = (await calls(page)).map((c) => c.cmd);
  assert.ok(!cmds.includes('window.startDragging'), cmds.join());
  assert.ok(cmds.indexOf('close_live_capture_window') < cmds.indexOf('window.close'), cmds.join());
  // a press anywhere else starts the drag; the right button does not
  await page.mouse.click(100, 300, { button: 'right' });
  await page.mouse.move(100, 300);
  await page.mouse.down();
  await page.mouse.up();
  await waitUntil(page, () => window.__stub.calls.some((c) => c.cmd === 'window.startDragging'), null, 'the drag');
  cmds = (await calls(page)).map((c) => c.cmd);
  assert.equal(cmds.filter((c) => c === 'window.startDragging').length, 1);
  await page.context().close();

  // When the program answers, the page leaves the closing to it.
  const ok = await openLive();
  await showToolbar(ok);
  await ok.click('#live-close-btn');
  await waitUntil(ok, () => window.__stub.calls.some((c) => c.cmd === 'close_live_capture_window'), null, 'the close command');
  assert.ok(!(await calls(ok)).some((c) => c.cmd === 'window.close'));
  await ok.context().close();
});

test('in an ordinary browser the live page follows the stream and keeps colours to itself', async () => {
  const page = await openPage(browser, `${server.origin}/obs.html?live=1`);
  await waitUntil(page, (O) => O.settings.obsPort !== undefined, null, 'the state frame');
  assert.equal(await background(page), 'rgb(0, 71, 255)');
  await showToolbar(page);
  await page.click('.live-swatch[data-chroma="magenta"]');
  assert.equal(await background(page), 'rgb(255, 0, 255)');
  assert.deepEqual(page.requests.filter((p) => p.startsWith('/assets/shell/')), []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
