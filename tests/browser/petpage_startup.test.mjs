// Pet page start-up: what it asks the native side and in which order, the
// listeners it attaches, the safe behaviour when the settings cannot be read,
// and the renderer choice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  PetPageHarness, STORED_SETTINGS, calls, emit, engineCalls, flush, waitFor, waitForCall,
} from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start());
after(() => h.stop());

const LISTENERS = [
  'mewrix-update-status', 'mewrix-settings', 'mewrix-cats', 'mewrix-open-tail-picker', 'mewrix-scale-preview',
  'mewrix-opacity-preview', 'mewrix-input', 'mewrix-privacy', 'mewrix-agent-event', 'mewrix-peek-edge',
  'mewrix-peek-preview', 'mewrix-native-drag', 'mewrix-window-mapped', 'mewrix-game-active', 'mewrix-cursor',
];

test('start-up asks for its state, then listens, then asks for game, mode and cached update', async () => {
  const page = await h.open();
  const cmds = (await calls(page)).map((c) => c.cmd);
  const first = cmds.slice(0, 5);
  assert.deepEqual(first, ['get_settings', 'get_cats', 'get_app_version', 'get_resolved_locale', 'get_admin_status']);
  const later = cmds.filter((c) => ['get_game_active', 'is_win7_ulw_mode', 'get_cached_update_info'].includes(c));
  assert.deepEqual(later, ['get_game_active', 'is_win7_ulw_mode', 'get_cached_update_info']);
  assert.ok(!cmds.includes('update_settings'), 'start-up writes nothing');
  assert.deepEqual(await page.evaluate(() => window.__bridge.listens), [...LISTENERS, 'mewrix-notice']);

  // The stored record reaches the renderer and the page language.
  const e2d = await engineCalls(page);
  assert.deepEqual(e2d[0], ['start']);
  assert.deepEqual((await engineCalls(page, 0, 'setKeyboardConfig')).at(-1), ['setKeyboardConfig', '65', 'cat']);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'zh-CN');
  assert.equal(await page.textContent('#update-hint'), 'v5.1.3');
  assert.equal(page.errors, undefined);
  await page.context().close();
});

test('Windows 7 mode adds four listeners, the root class and full canvas opacity', async () => {
  const page = await h.open({
    replies: { is_win7_ulw_mode: true, get_settings: { ...STORED_SETTINGS, opacity: 0.5, renderMode: '3d' } },
  });
  const listens = await page.evaluate(() => window.__bridge.listens);
  assert.deepEqual(listens, [...LISTENERS, 'mewrix-win7-contextmenu', 'mewrix-win7-close-menu', 'mewrix-win7-visibility',
    'mewrix-win7-mapped', 'mewrix-notice']);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('win7-ulw-mode')), true);
  assert.equal(await page.evaluate(() => document.getElementById('pet-canvas').style.opacity), '1');
  await page.context().close();
});

test('when the stored settings cannot be read the page never writes its defaults back', async () => {
  const page = await h.open({ replies: { get_settings: { __error: 'settings unavailable' } } });
  const warnings = await page.evaluate(() => window.__consoleWarnings);
  assert.ok(warnings.some((w) => w.startsWith('Failed to load settings or cats:')), warnings.join('\n'));
  // Still draws the default black pet on the 65 % keyboard.
  assert.deepEqual((await engineCalls(page, 0, 'setCatAppearance')).at(-1).slice(0, 2), ['setCatAppearance', 'black']);
  assert.deepEqual((await engineCalls(page, 0, 'setKeyboardConfig')).at(-1), ['setKeyboardConfig', '65', 'cat']);
  // and reacts to input
  await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 70, scan: 33, repeat: false });
  assert.deepEqual((await engineCalls(page, 0, 'onKeyDown')).at(-1), ['onKeyDown', 70, false]);

  // A user change while the record is unknown is not written with the defaults.
  await page.evaluate(() => {
    document.getElementById('context-menu').classList.remove('hidden');
    document.querySelector('[data-action="toggle-bubbles"]').click();
  });
  await waitForCall(page, 'get_settings', 2);
  await flush(page);
  assert.equal((await calls(page, 'update_settings')).length, 0);

  // Once the record is readable, the change is applied to it and written.
  await page.evaluate(() => { delete window.__bridge.replies.get_settings; });
  await page.evaluate((s) => { window.__bridge.replies.get_settings = s; }, { ...STORED_SETTINGS, scale: 1.25 });
  await page.click('[data-action="toggle-sound"]');
  await waitForCall(page, 'update_settings');
  const [write] = await calls(page, 'update_settings');
  assert.equal(write.args.patch.scale, 1.25, 'the stored record, not the defaults');
  assert.equal(write.args.patch.soundEnabled, false);
  await page.context().close();
});

test('a Mac user agent hides the desktop-shortcut row', async () => {
  const page = await h.open({ platform: '', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' });
  assert.equal(await page.evaluate(() => document.getElementById('btn-desktop-shortcut').style.display), 'none');
  await page.context().close();
});

test('the click-through lock toast at start-up, unless the pet is hidden for OBS', async () => {
  for (const [extra, shown] of [
    [{}, true],
    [{ obsEnabled: true, obsHidePet: true }, false],
    [{ liveCaptureEnabled: true, liveHidePet: true }, false],
    [{ obsEnabled: true, obsHidePet: false }, true],
  ]) {
    const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, clickThroughLocked: true, ...extra } } });
    const visible = await page.evaluate(() => !document.getElementById('update-toast').classList.contains('hidden'));
    assert.equal(visible, shown, JSON.stringify(extra));
    if (shown) {
      assert.match(await page.textContent('#update-toast-text'), /^🔒 穿透已锁定/);
      assert.equal(await page.isVisible('#btn-toast-unlock'), true);
    }
    await page.context().close();
  }
});

test('3D: a failed load keeps 2D; choosing 3D again retries', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, renderMode: '3d' } } });
  await waitFor(page, () => window.__consoleWarnings.some((w) => w.startsWith('3D WebGL unavailable')), null, '3D warning');
  const state = await page.evaluate(() => ({
    c2: document.getElementById('pet-canvas').classList.contains('hidden'),
    c3: document.getElementById('pet-canvas-3d').classList.contains('hidden'),
  }));
  assert.deepEqual(state, { c2: false, c3: true });
  await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 70, scan: 33, repeat: false });
  assert.deepEqual((await engineCalls(page, 0, 'onKeyDown')).at(-1), ['onKeyDown', 70, false]);
  // A settings event keeping "3d" does not retry; the user choosing 3D does.
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, renderMode: '3d', scale: 0.9 });
  await flush(page);
  const count = () => page.evaluate(() => window.__consoleWarnings.filter((w) => w.startsWith('3D WebGL')).length);
  assert.equal(await count(), 1);
  await page.evaluate(() => document.getElementById('context-menu').classList.remove('hidden'));
  await page.click('[data-rendermode="3d"]');
  await waitFor(page, () => window.__consoleWarnings.filter((w) => w.startsWith('3D WebGL')).length === 2, null, 'retry');
  await page.context().close();
});

test('3D: a loaded renderer takes over drawing and input, and 2D comes back for the sprite pet', async () => {
  const h3 = new PetPageHarness();
  await h3.start({ engine3d: 'fake' });
  try {
    const page = await h3.open({ replies: { get_settings: { ...STORED_SETTINGS, renderMode: '3d' } } });
    await waitFor(page, () => window.__engines.length === 2 && window.__engines[1].kind === '3d', null, '3D engine');
    await waitFor(page, () => !document.getElementById('pet-canvas-3d').classList.contains('hidden'), null, '3D shown');
    assert.equal(await page.evaluate(() => document.getElementById('pet-canvas').classList.contains('hidden')), true);
    assert.deepEqual((await engineCalls(page, 1, 'setRenderStyle')).at(-1), ['setRenderStyle', '3d']);
    assert.ok((await engineCalls(page, 0, 'releaseCachedResources')).length > 0);
    await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 70, scan: 33, repeat: false });
    assert.deepEqual((await engineCalls(page, 1, 'onKeyDown')).at(-1), ['onKeyDown', 70, false]);

    // The sprite character is drawn in 2D; the 3D renderer is kept for a while.
    await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, renderMode: '3d', catBreed: 'nerimo' });
    assert.equal(await page.evaluate(() => document.getElementById('pet-canvas').classList.contains('hidden')), false);
    await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 65, scan: 30, repeat: false });
    assert.deepEqual((await engineCalls(page, 0, 'onKeyDown')).at(-1), ['onKeyDown', 65, false]);
    assert.equal((await engineCalls(page, 1, 'dispose')).length, 0);
    // Back to a 3D pet within the idle time reuses the same renderer.
    await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, renderMode: '3d', catBreed: 'black' });
    assert.equal(await page.evaluate(() => window.__engines.length), 2);
    assert.equal(await page.evaluate(() => document.getElementById('pet-canvas-3d').classList.contains('hidden')), false);
    await page.context().close();
  } finally {
    await h3.stop();
  }
});

test('3D: the renderer learns from the host whether WebGL is drawn on the CPU', async () => {
  const h3 = new PetPageHarness();
  await h3.start({ engine3d: 'fake' });
  try {
    // What the host says (absent in a plain browser) and what the 3D renderer is told.
    for (const [said, told] of [[undefined, false], [false, false], [true, true]]) {
      const page = await h3.open({
        replies: { get_settings: { ...STORED_SETTINGS, renderMode: '3d' } },
        initScript: said === undefined ? undefined : `window.__MEWRIX_BRIDGE__.softwareGl = ${said};`,
      });
      await waitFor(page, () => window.__engines.length === 2 && window.__engines[1].kind === '3d', null, '3D engine');
      assert.deepEqual(await page.evaluate(() => window.__engines[1].options), { embedded: false, softwareGl: told }, `${said}`);
      await page.context().close();
    }
  } finally {
    await h3.stop();
  }
});

test('3D: disposed 8 s after it stops being used; a lost context falls back to 2D and retries on a new canvas', async () => {
  const h3 = new PetPageHarness();
  await h3.start({ engine3d: 'fake' });
  try {
    const page = await h3.open({ clock: true, replies: { get_settings: { ...STORED_SETTINGS, renderMode: '3d' } } });
    const shown3d = () => page.evaluate(() => !document.getElementById('pet-canvas-3d').classList.contains('hidden'));
    await waitFor(page, () => window.__engines.length === 2, null, '3D engine');
    await waitFor(page, () => !document.getElementById('pet-canvas-3d').classList.contains('hidden'), null, '3D shown');

    await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, renderMode: '2d' });
    assert.equal(await shown3d(), false);
    assert.deepEqual((await engineCalls(page, 1, 'stop')).length, 1);
    await page.clock.runFor(7900);
    assert.equal((await engineCalls(page, 1, 'dispose')).length, 0);
    await page.clock.runFor(200);
    assert.equal((await engineCalls(page, 1, 'dispose')).length, 1);
    await waitForCall(page, 'trim_idle_memory');

    // Wanted again: a fresh renderer on a fresh canvas.
    await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, renderMode: '3d' });
    await waitFor(page, () => window.__engines.length === 3, null, 'second 3D engine');
    await waitFor(page, () => !document.getElementById('pet-canvas-3d').classList.contains('hidden'), null, '3D shown');
    const canvasBefore = await page.evaluate(() => { window.__oldCanvas = document.getElementById('pet-canvas-3d'); return true; });
    assert.ok(canvasBefore);

    // The context is lost: 2D at once, the old renderer stopped (not disposed),
    // and 300 ms later a new renderer on a new canvas.
    await page.evaluate(() => document.getElementById('pet-canvas-3d')
      .dispatchEvent(new Event('webglcontextlost', { cancelable: true })));
    assert.equal(await shown3d(), false);
    assert.equal(await page.evaluate(() => document.getElementById('pet-canvas').classList.contains('hidden')), false);
    assert.equal((await engineCalls(page, 2, 'stop')).length, 1);
    assert.equal((await engineCalls(page, 2, 'dispose')).length, 0);
    await page.clock.runFor(350);
    await waitFor(page, () => window.__engines.length === 4, null, 'third 3D engine');
    assert.equal(await page.evaluate(() => document.getElementById('pet-canvas-3d') !== window.__oldCanvas), true);
    await waitFor(page, () => !document.getElementById('pet-canvas-3d').classList.contains('hidden'), null, '3D back');
    // Input goes to the new renderer.
    await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 70, scan: 33, repeat: false });
    assert.deepEqual((await engineCalls(page, 3, 'onKeyDown')).at(-1), ['onKeyDown', 70, false]);
    await page.context().close();
  } finally {
    await h3.stop();
  }
});
