// Pet page controller: the settings mirror and its write-back rule, input routing
// with panned typing sounds, cursor hover, privacy, game state and previews.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  PetPageHarness, STORED_SETTINGS, calls, clearEngineCalls, emit, engineCalls, flush, settle, soundCalls,
  waitFor, waitForCall,
} from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start());
after(() => h.stop());

const openMenu = (page) => page.evaluate(() => document.getElementById('context-menu').classList.remove('hidden'));
const text = (page, sel) => page.evaluate((s) => document.querySelector(s).textContent, sel);

test('patch rule: whole record written, optimistic at once, a stale reply dropped', async () => {
  const page = await h.open({ replies: { update_settings: { __hold: true } } });
  await openMenu(page);
  await page.click('[data-action="toggle-bubbles"]');
  assert.equal(await text(page, '#chk-bubbles'), '', 'optimistic');
  await page.click('[data-action="toggle-sound"]');
  assert.equal(await text(page, '#chk-sound'), '');
  await waitForCall(page, 'update_settings', 2);
  const writes = await calls(page, 'update_settings');
  assert.equal(Object.keys(writes[0].args.patch).length, Object.keys(STORED_SETTINGS).length);
  assert.deepEqual(
    [writes[0].args.patch.showKeyBubbles, writes[0].args.patch.soundEnabled, writes[1].args.patch.soundEnabled],
    [false, true, false],
  );
  // The first reply arrives after the second write started: dropped.
  await settle(page, 'update_settings', { ...writes[0].args.patch, scale: 0.5 });
  await flush(page);
  assert.equal(await text(page, '#chk-sound'), '');
  assert.equal(await text(page, '#scale-value'), '100%');
  // The newest reply replaces the mirror.
  await settle(page, 'update_settings', { ...writes[1].args.patch, scale: 1.2 });
  await flush(page);
  assert.equal(await text(page, '#scale-value'), '120%');
  assert.equal(await text(page, '#chk-sound'), '');

  // A failed write is told to the user, and the stored record comes back: the
  // page never shows a change that was not saved.
  await page.click('[data-action="toggle-top"]');
  assert.equal(await text(page, '#chk-top'), '', 'optimistic');
  await waitForCall(page, 'update_settings', 3);
  await settle(page, 'update_settings', '保存设置失败: disk full', true);
  await waitFor(page, () => document.getElementById('chk-top').textContent === '✓', null, 'the stored value back');
  assert.equal(await page.isVisible('#update-toast'), true);
  assert.equal(await text(page, '#update-toast-text'), '⚠ 保存设置失败: disk full');
  await page.context().close();
});

test('settings and pet-list events refresh the menu and the renderer', async () => {
  const page = await h.open();
  await clearEngineCalls(page);
  await emit(page, 'mewrix-settings', {
    ...STORED_SETTINGS, keyboardLayout: '108', keyboardOrientation: 'viewer', tailKeyMode: 'EDGE?', tailKeyIds: 'x',
    fpsCap: 30, headphoneMode: 'on', showKeyBubbles: false, language: 'en-US', opacity: 50, scale: 0.1,
  });
  assert.deepEqual(await engineCalls(page, 0, 'setKeyboardConfig'), [['setKeyboardConfig', '108', 'viewer']]);
  assert.deepEqual(await engineCalls(page, 0, 'setTailKeyConfig'), [['setTailKeyConfig', 'smart', ['enter', 'space', 'bs', 'esc']]]);
  assert.deepEqual(await engineCalls(page, 0, 'setFpsCap'), [['setFpsCap', 30]]);
  assert.deepEqual(await engineCalls(page, 0, 'setHeadphones'), [['setHeadphones', true]]);
  assert.equal(await page.evaluate(() => window.__engines[0].showKeyBubbles), false);
  const active = await page.evaluate(() => [...document.querySelectorAll('#context-menu .kb-pill.active')].map((b) => b.textContent));
  assert.deepEqual(active, ['🎨 2D Classic', 'None', '🎧 Always On', '108 Full Size', 'Viewer-Facing', 'Smart', '30 Eco', 'English']);
  assert.equal(await text(page, '#tail-mode-badge'), 'Smart 3rd Paw');
  assert.equal(await text(page, '#tail-keys-count'), '4 keys');
  assert.equal(await text(page, '#opacity-value'), '50%', 'an old percentage value');
  assert.equal(await page.evaluate(() => Number(document.getElementById('pet-canvas').style.opacity)), 0.5);
  assert.equal(await text(page, '#scale-value'), '20%');
  assert.equal(await text(page, '#update-btn-label'), 'Check Update');
  assert.equal(await page.evaluate(() => document.getElementById('collar-row').classList.contains('hidden')), true);

  // The sprite pet hides the style rows; a new pet list rebuilds the pills.
  await emit(page, 'mewrix-cats', [
    { id: 'black', name: 'Mewrix', emoji: '🐈‍⬛', builtin: true, accentColor: '#c8f538' },
    { id: 'nerimo', name: 'Nerimo', emoji: '🐳', builtin: true },
    { id: 'mochi', name: '🍡 Mochi <b>bold</b>', emoji: '🍡', builtin: false },
  ]);
  await emit(page, 'mewrix-cats', []);
  const pills = await page.evaluate(() => [...document.querySelectorAll('#breed-pills .breed-pill')].map((b) => b.textContent));
  assert.deepEqual(pills, ['🐈‍⬛ Black Cat', '🐳 Nerimo', '🍡 Mochi <b>bold</b>']);
  assert.equal(await page.evaluate(() => document.querySelector('#breed-pills b')), null);
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, catBreed: 'mochi', language: 'en-US' });
  assert.equal(await text(page, '#menu-header'), '🍡 Mewrix Mochi <b>bold</b>');
  assert.equal(await page.evaluate(() => document.getElementById('menu-header').style.color), 'rgb(200, 245, 56)');
  assert.deepEqual((await engineCalls(page, 0, 'setCatAppearance')).at(-1)[1], 'mochi');
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, catBreed: 'nerimo' });
  const rows = await page.evaluate(() => ['render-mode-row', 'headphone-row', 'collar-row']
    .map((id) => document.getElementById(id).classList.contains('hidden')));
  assert.deepEqual(rows, [true, true, true]);
  await page.context().close();
});

test('input routing: keys, typing sounds panned across the keyboard, mouse and privacy typing', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, typingSoundEnabled: true, keyboardLayout: '108' } } });
  await clearEngineCalls(page);
  const key = (vk, repeat = false) => emit(page, 'mewrix-input', { kind: 'keyDown', vk, scan: 1, repeat });
  await key(27); // far left of the 108 layout
  await key(70);
  await key(250); // names no key
  await key(70, true); // repeat: pressed, no sound
  await emit(page, 'mewrix-input', { kind: 'keyUp', vk: 70, scan: 1 });
  const pan = (u, w, total) => (((u + w / 2) / total) * 2 - 1) * 0.35;
  const down = await soundCalls(page, 'playKeyDown');
  assert.deepEqual(down.map((c) => c[1]), [27, 70, 250]);
  const want = [pan(0, 1, 22), pan(4.75, 1, 22), 0];
  down.forEach((c, i) => assert.ok(Math.abs(c[2] - want[i]) < 1e-9, `${c} vs ${want[i]}`));
  assert.ok(want[0] < -0.33 && want[0] >= -0.35);
  assert.deepEqual((await soundCalls(page, 'playKeyUp')).map((c) => c[1]), [70]);
  assert.deepEqual(await engineCalls(page, 0, 'onKeyDown'), [
    ['onKeyDown', 27, false], ['onKeyDown', 70, false], ['onKeyDown', 250, false], ['onKeyDown', 70, true],
  ]);
  assert.deepEqual(await engineCalls(page, 0, 'onKeyUp'), [['onKeyUp', 70]]);

  await emit(page, 'mewrix-input', { kind: 'mouseDown', button: 'right' });
  await emit(page, 'mewrix-input', { kind: 'mouseUp', button: 'right' });
  await emit(page, 'mewrix-input', { kind: 'mouseWheel', delta: -120 });
  await emit(page, 'mewrix-input', { kind: 'privacyTyping' });
  await emit(page, 'mewrix-input', { kind: 'mouseMove', x: 10, y: 20, nx: 0.25, ny: 0.5 });
  const names = (await engineCalls(page)).map((c) => c[0]).filter((n) => n.startsWith('on'));
  assert.deepEqual(names.slice(-5), ['onMouseDown', 'onMouseUp', 'onMouseWheel', 'onPrivacyTyping', 'onGlobalMouseMove']);
  assert.deepEqual(await soundCalls(page, 'playMouseDown'), [['playMouseDown', 'right']]);
  assert.deepEqual(await soundCalls(page, 'playMouseUp'), [['playMouseUp', 'right']]);

  // While the pet is dragged, horizontal movement swings it.
  await page.evaluate(() => document.getElementById('pet-canvas').classList.add('pet-dragging'));
  await emit(page, 'mewrix-input', { kind: 'mouseMove', x: 0, y: 0, nx: 0.5, ny: 0.5 });
  await emit(page, 'mewrix-input', { kind: 'mouseMove', x: 0, y: 0, nx: 0.52, ny: 0.5 });
  const swing = await engineCalls(page, 0, 'updateDragVelocity');
  assert.equal(swing.length, 1, 'the first move of a drag only remembers its place');
  assert.ok(Math.abs(swing[0][1] - 0.02 * 68) < 1e-9);

  // Without typing sounds nothing plays.
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, typingSoundEnabled: false });
  await page.evaluate(() => { window.__sound.length = 0; });
  await key(70);
  await emit(page, 'mewrix-input', { kind: 'mouseDown', button: 'left' });
  assert.deepEqual((await soundCalls(page)).filter((c) => c[0].startsWith('play')), []);
  await page.context().close();
});

test('cursor hover, privacy, game state and previews', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, headphoneMode: 'auto' } } });
  await clearEngineCalls(page);
  const hover = () => page.evaluate(() => ['pet-canvas', 'pet-canvas-3d']
    .map((id) => document.getElementById(id).classList.contains('pet-hover')));
  const cursor = (rec) => emit(page, 'mewrix-cursor', { relX: 0.5, relY: 0.6, insideWindow: true, ...rec });
  await cursor({ overCat: true, altOverride: false });
  assert.deepEqual(await hover(), [true, true]);
  assert.deepEqual((await engineCalls(page, 0, 'onWindowCursor')).at(-1), ['onWindowCursor', 0.5, 0.6, true]);
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, headphoneMode: 'auto', clickThroughLocked: true });
  await cursor({ overCat: true, altOverride: false });
  assert.deepEqual(await hover(), [false, false], 'locked');
  await cursor({ overCat: true, altOverride: true });
  assert.deepEqual(await hover(), [true, true], 'Alt lifts the lock');

  await emit(page, 'mewrix-privacy', true);
  assert.deepEqual(await engineCalls(page, 0, 'setPrivacyMode'), [['setPrivacyMode', true]]);
  // A window manager's other workspace and back.
  await emit(page, 'mewrix-window-mapped', false);
  await emit(page, 'mewrix-window-mapped', true);
  assert.deepEqual(await engineCalls(page, 0, 'setOnScreen'), [['setOnScreen', false], ['setOnScreen', true]]);
  await emit(page, 'mewrix-agent-event', { kind: 'status', status: 'done', text: 'hidden' });
  assert.equal(await page.evaluate(() => document.getElementById('agent-bubble').classList.contains('hidden')), true);

  await emit(page, 'mewrix-game-active', { active: true, gameName: 'x', needsAdmin: false });
  assert.deepEqual((await engineCalls(page, 0, 'setGameActive')).at(-1), ['setGameActive', true]);
  assert.deepEqual((await engineCalls(page, 0, 'setHeadphones')).at(-1), ['setHeadphones', true]);

  await emit(page, 'mewrix-scale-preview', 1.8);
  await emit(page, 'mewrix-scale-preview', 'big');
  assert.deepEqual((await engineCalls(page, 0, 'setRenderScale')).at(-1), ['setRenderScale', 1.5]);
  for (const [value, css] of [[0.05, 0.2], [50, 0.5], [0.7314, 0.731], ['x', 0.731]]) {
    await emit(page, 'mewrix-opacity-preview', value);
    assert.equal(await page.evaluate(() => Number(document.getElementById('pet-canvas-3d').style.opacity)), css, String(value));
  }
  await page.context().close();
});
