// The tail-key picker: opening with the stored keys, presets, clicks on drawn
// keys, real keys, saving and its failure, and the clickable areas it reports.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  PetPageHarness, STORED_SETTINGS, calls, emit, engineCalls, flush, settle, soundCalls, waitForCall,
} from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start());
after(() => h.stop());

const title = (page) => page.textContent('#tail-picker-title');
const pressed = (page) => page.evaluate(() => Object.fromEntries(
  [...document.querySelectorAll('.tail-picker-presets [data-tailpreset]')]
    .map((b) => [b.dataset.tailpreset, b.getAttribute('aria-pressed')]),
));
const chosen = async (page) => (await engineCalls(page, 0, 'setTailPickerActive')).at(-1);

async function openPicker(page) {
  await emit(page, 'mewrix-open-tail-picker', null);
  await waitForCall(page, 'get_settings', 2);
  await flush(page);
}

test('opening loads the stored keys, reports the clickable areas and draws in 2D', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, renderMode: '3d', tailKeyIds: ['enter', 'q'] } } });
  await openPicker(page);
  assert.equal(await page.isVisible('#tail-picker-bar'), true);
  assert.equal(await title(page), '🐾 点击键盘勾选尾巴按键（已选 2 键）');
  assert.deepEqual(await chosen(page), ['setTailPickerActive', true, ['enter', 'q']]);
  const [bounds] = (await calls(page, 'set_tail_picker_bounds')).slice(-1).map((c) => c.args.bounds);
  assert.deepEqual(Object.keys(bounds), ['toolbar', 'keyboard', 'closeButton']);
  assert.deepEqual(bounds.keyboard, [21 / 420, 220 / 440, 399 / 420, 418 / 440]);
  for (const r of Object.values(bounds)) assert.ok(r.length === 4 && r[0] < r[2] && r[1] < r[3]);
  // The 3D renderer is not used while picking.
  assert.equal(await page.evaluate(() => document.getElementById('pet-canvas').classList.contains('hidden')), false);

  // Closing sends no areas, so the window is click-through again.
  await page.click('#btn-tail-cancel');
  assert.equal(await page.isVisible('#tail-picker-bar'), false);
  assert.deepEqual((await calls(page, 'set_tail_picker_bounds')).at(-1).args, { bounds: null });
  assert.deepEqual(await chosen(page), ['setTailPickerActive', false, null]);
  await page.context().close();
});

test('presets add, remove and clear groups of keys', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, tailKeyIds: ['esc'] } } });
  await openPicker(page);
  const edge = ['esc', '1', 'bs', 'tab', 'enter', 'space', 'left', 'down', 'right'];
  await page.click('[data-tailpreset="edgeMods"]');
  assert.deepEqual(new Set((await chosen(page))[2]), new Set(edge), 'adds the missing outer keys');
  assert.equal((await pressed(page)).edgeMods, 'true');
  assert.equal((await pressed(page)).office, 'true', 'enter and space are on the ring too');
  await page.click('[data-tailpreset="edgeMods"]');
  assert.deepEqual((await chosen(page))[2], []);
  await page.click('[data-tailpreset="office"]');
  assert.deepEqual((await chosen(page))[2], ['enter', 'space']);
  await page.click('[data-tailpreset="rightFn"]');
  assert.deepEqual((await chosen(page))[2], ['enter', 'space', 'up', 'left', 'down', 'right']);
  await page.click('[data-tailpreset="clear"]');
  assert.equal(await title(page), '🐾 点击键盘勾选尾巴按键（已选 0 键）');
  assert.deepEqual(await pressed(page), { office: 'false', rightFn: 'false', edgeMods: 'false' });
  await page.context().close();
});

test('keys on the 108 layout count only when the current layout has them', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, keyboardLayout: '108', tailKeyIds: [] } } });
  await openPicker(page);
  await page.click('[data-tailpreset="rightFn"]');
  assert.deepEqual((await chosen(page))[2], ['up', 'left', 'down', 'right', 'numlk', 'np_1', 'np_0', 'np_enter']);
  assert.equal(await title(page), '🐾 点击键盘勾选尾巴按键（已选 8 键）');
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, keyboardLayout: '65', tailKeyIds: [] });
  assert.equal(await title(page), '🐾 点击键盘勾选尾巴按键（已选 4 键）', 'numpad keys kept, not counted');
  assert.equal((await chosen(page))[2].length, 8);
  await page.context().close();
});

test('clicks on drawn keys and real key presses toggle keys; nothing else happens with them', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, typingSoundEnabled: true, tailKeyIds: [] } } });
  await openPicker(page);
  await page.evaluate(() => { window.__fakeKeyAt = { f: [100, 300, 130, 330] }; window.__sound.length = 0; });
  await page.mouse.move(110, 310);
  assert.deepEqual((await engineCalls(page, 0, 'setTailPickerHover')).at(-1), ['setTailPickerHover', 'f']);
  assert.match(await page.evaluate(() => document.getElementById('pet-canvas').className), /tail-key-hover/);
  await page.mouse.down();
  await page.mouse.up();
  assert.deepEqual((await chosen(page))[2], ['f']);
  assert.deepEqual(await engineCalls(page, 0, 'onCatTapAtClientPoint'), [], 'no tap');
  assert.ok(!(await calls(page)).some((c) => c.cmd === 'set_dragging' || c.cmd === 'start_pet_drag'), 'no drag');
  await page.mouse.move(10, 10);
  assert.deepEqual((await engineCalls(page, 0, 'setTailPickerHover')).at(-1), ['setTailPickerHover', null]);

  const downs = (await engineCalls(page, 0, 'onKeyDown')).length;
  await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 13, scan: 28, repeat: false });
  await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 13, scan: 28, repeat: true });
  await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 70, scan: 33, repeat: false });
  await emit(page, 'mewrix-input', { kind: 'keyUp', vk: 70, scan: 33 });
  assert.deepEqual((await chosen(page))[2], ['enter']);
  assert.equal((await engineCalls(page, 0, 'onKeyDown')).length, downs, 'no paw');
  assert.deepEqual(await soundCalls(page, 'playKeyDown'), [], 'no typing sound');
  assert.deepEqual(await soundCalls(page, 'playKeyUp'), []);
  await page.context().close();
});

test('saving stores the choice in order; a failure keeps the picker open with a message', async () => {
  const page = await h.open({
    replies: { get_settings: { ...STORED_SETTINGS, tailKeyIds: ['bs'] }, save_tail_picker_selection: { __hold: true } },
  });
  await openPicker(page);
  await page.click('[data-tailpreset="office"]');
  await page.click('#btn-tail-done');
  await waitForCall(page, 'save_tail_picker_selection');
  assert.deepEqual((await calls(page, 'save_tail_picker_selection'))[0].args, { keyIds: ['bs', 'enter', 'space'] });
  assert.equal(await page.evaluate(() => document.getElementById('btn-tail-done').disabled), true);
  // Toggles are ignored while saving.
  await page.evaluate(() => document.querySelector('[data-tailpreset="clear"]').click());
  await settle(page, 'save_tail_picker_selection', 'disk full', true);
  await flush(page);
  assert.equal(await title(page), '保存失败，请重试');
  assert.equal(await page.isVisible('#tail-picker-bar'), true);
  assert.equal(await page.evaluate(() => document.getElementById('btn-tail-done').disabled), false);
  await page.click('[data-tailpreset="rightFn"]');
  assert.match(await title(page), /已选 7 键/, 'the next toggle clears the message');

  await page.click('#btn-tail-done');
  await waitForCall(page, 'save_tail_picker_selection', 2);
  const keys = ['bs', 'enter', 'space', 'up', 'left', 'down', 'right'];
  await settle(page, 'save_tail_picker_selection', { ...STORED_SETTINGS, tailKeyMode: 'custom', tailKeyIds: keys });
  await flush(page);
  assert.equal(await page.isVisible('#tail-picker-bar'), false);
  assert.equal(await page.textContent('#tail-keys-count'), '7 键');
  assert.deepEqual((await engineCalls(page, 0, 'setTailKeyConfig')).at(-1), ['setTailKeyConfig', 'custom', keys]);
  await page.context().close();
});

test('a right click on the pet closes the picker and opens the menu; a failed load keeps it closed', async () => {
  const page = await h.open();
  await openPicker(page);
  await page.mouse.click(200, 300, { button: 'right' });
  assert.equal(await page.isVisible('#tail-picker-bar'), false);
  await waitForCall(page, 'open_context_menu');
  await page.evaluate(() => { window.__bridge.replies.get_settings = { __error: 'x' }; });
  await emit(page, 'mewrix-open-tail-picker', null);
  await waitForCall(page, 'get_settings', 3);
  await flush(page);
  assert.equal(await page.isVisible('#tail-picker-bar'), false);
  assert.ok((await page.evaluate(() => window.__consoleWarnings)).some((w) => w.startsWith('加载自定义尾巴按键失败')));
  await page.context().close();
});
