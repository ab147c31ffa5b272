// Pointer interaction on the pet: tap versus drag versus double click, the
// click-through lock, native drags, peek edges and opening the menu.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  PetPageHarness, STORED_SETTINGS, calls, clearEngineCalls, emit, engineCalls, flush, settle, waitFor, waitForCall,
} from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start());
after(() => h.stop());

const cmdsOf = async (page) => (await calls(page)).map((c) => c.cmd);
const DRAG_END = ['set_dragging', 'sync_peek_edge_after_drag', 'save_window_pos'];

for (const platform of ['Win32', 'Linux x86_64']) test(`${platform}: short press taps, a held or moved press drags natively`, async () => {
  const page = await h.open({ platform, clock: true, replies: { start_pet_drag: { __hold: true } } });
  await clearEngineCalls(page);

  // Released after 100 ms without moving: a tap at the press point.
  await page.mouse.move(200, 300);
  await page.mouse.down();
  await page.clock.runFor(100);
  await page.mouse.up();
  assert.deepEqual(await engineCalls(page, 0, 'onCatTapAtClientPoint'), [['onCatTapAtClientPoint', 200, 300]]);
  assert.ok(!(await cmdsOf(page)).includes('start_pet_drag'));

  // Held still for 220 ms: a drag without any movement.
  await page.mouse.down();
  await page.clock.runFor(150);
  assert.ok(!(await cmdsOf(page)).includes('start_pet_drag'));
  await page.clock.runFor(100);
  await waitForCall(page, 'start_pet_drag');
  const classes = await page.evaluate(() => document.getElementById('pet-canvas').className);
  assert.match(classes, /pet-dragging/);
  assert.deepEqual((await engineCalls(page, 0, 'setDragging')).at(-1), ['setDragging', true]);
  await page.mouse.up();
  await settle(page, 'start_pet_drag', true);
  await waitForCall(page, 'save_window_pos');
  const after1 = await cmdsOf(page);
  assert.deepEqual(after1.filter((c) => c !== 'close_context_menu'), ['start_pet_drag', 'sync_peek_edge_after_drag', 'save_window_pos'],
    'the native loop did the drag: no fallback commands');
  assert.doesNotMatch(await page.evaluate(() => document.getElementById('pet-canvas').className), /pet-dragging/);
  assert.deepEqual((await engineCalls(page, 0, 'onMouseUp')).at(-1), ['onMouseUp', 'left']);
  await clearEngineCalls(page);

  // Moving 4 px within 220 ms starts the drag at once; the native loop declines,
  // so the shell's drag is used and the native side is told.
  await page.mouse.move(100, 300);
  await page.mouse.down();
  await page.clock.runFor(50);
  await page.mouse.move(104, 300);
  await waitForCall(page, 'start_pet_drag');
  await settle(page, 'start_pet_drag', false);
  await waitForCall(page, 'save_window_pos');
  await page.mouse.up();
  const cmds = (await cmdsOf(page)).filter((c) => c !== 'close_context_menu');
  assert.deepEqual(cmds, ['start_pet_drag', 'set_dragging', '__startDragging', ...DRAG_END]);
  const dragging = (await calls(page, 'set_dragging')).map((c) => c.args.dragging);
  assert.deepEqual(dragging, [true, false]);
  assert.deepEqual(await engineCalls(page, 0, 'onCatTapAtClientPoint'), []);
  await page.context().close();
});

test('a quick click the page handles late is still a tap: the events\' own times decide', async () => {
  const page = await h.open({ platform: 'Linux x86_64', replies: { start_pet_drag: { __hold: true } } });
  await clearEngineCalls(page);
  const busy = (ms) => page.evaluate((n) => {
    setTimeout(() => { const end = performance.now() + n; while (performance.now() < end); }, 0);
  }, ms);
  // Pressed and let go at once while the page is busy for longer than the tap
  // time (a loaded machine): the page handles the release late, and its timer
  // may ask for a drag first; the native loop then finds the button already up.
  // The events' own times make it a tap: no drag of the shell's, nothing stored.
  await page.mouse.move(200, 300);
  await page.mouse.down();
  await busy(500);
  await page.mouse.up();
  await waitFor(page, () => {
    const b = window.__bridge;
    if (b.calls.some((c) => c.cmd === 'start_pet_drag') && !window.__settled) {
      window.__settled = true;
      b.settle('start_pet_drag', false, false);
    }
    return window.__engines[0].calls.some((c) => c[0] === 'onCatTapAtClientPoint');
  }, undefined, 'the tap');
  await flush(page);
  assert.deepEqual(await engineCalls(page, 0, 'onCatTapAtClientPoint'), [['onCatTapAtClientPoint', 200, 300]]);
  const cmds = (await cmdsOf(page)).filter((c) => c !== 'close_context_menu' && c !== 'start_pet_drag');
  assert.deepEqual(cmds, [], 'no drag of the shell\'s, no position stored');
  assert.doesNotMatch(await page.evaluate(() => document.getElementById('pet-canvas').className), /pet-dragging/);
  await page.context().close();
});

test('without a native drag loop: nose and tail are tapped, the body is dragged by the shell', async () => {
  const page = await h.open({ platform: 'FreeBSD amd64', replies: { wait_linux_drag_end: false } });
  await clearEngineCalls(page);
  await page.evaluate(() => { window.__fakeZone = 'nose'; });
  await page.mouse.click(200, 300);
  assert.deepEqual(await engineCalls(page, 0, 'onCatTapAtClientPoint'), [['onCatTapAtClientPoint', 200, 300]]);
  assert.ok(!(await cmdsOf(page)).includes('set_dragging'));

  // Body: the shell drags; the drag end is not reported, so a release ends it.
  await page.evaluate(() => { window.__fakeZone = 'body'; });
  await page.mouse.move(200, 300);
  await page.mouse.down();
  await waitForCall(page, 'wait_linux_drag_end');
  await flush(page);
  assert.ok(!(await cmdsOf(page)).includes('save_window_pos'), 'waits for the release');
  await page.mouse.up();
  await waitForCall(page, 'save_window_pos');
  const cmds = (await cmdsOf(page)).filter((c) => c !== 'close_context_menu');
  assert.deepEqual(cmds, ['set_dragging', '__startDragging', 'wait_linux_drag_end', ...DRAG_END]);

  // A release reported by the input stream also ends the wait.
  await page.evaluate(() => { window.__bridge.calls.length = 0; });
  await page.mouse.move(200, 300);
  await page.evaluate(() => {
    document.getElementById('pet-canvas').dispatchEvent(new MouseEvent('mousedown', { button: 0, clientX: 200, clientY: 300, bubbles: true }));
  });
  await waitForCall(page, 'wait_linux_drag_end');
  await flush(page);
  await emit(page, 'mewrix-input', { kind: 'mouseUp', button: 'left' });
  await waitForCall(page, 'save_window_pos');
  await page.context().close();
});

test('the click-through lock blocks presses and right clicks unless Alt is held', async () => {
  const page = await h.open({
    platform: 'Linux x86_64',
    replies: { get_settings: { ...STORED_SETTINGS, clickThroughLocked: true } },
  });
  await page.evaluate(() => { window.__fakeZone = 'nose'; window.__bridge.calls.length = 0; });
  await clearEngineCalls(page);
  await page.mouse.click(200, 300);
  await page.mouse.click(200, 300, { button: 'right' });
  assert.deepEqual(await engineCalls(page, 0, 'onCatTapAtClientPoint'), []);
  assert.ok(!(await cmdsOf(page)).includes('open_context_menu'));

  // Alt held on the event itself.
  await page.keyboard.down('Alt');
  await page.mouse.click(200, 300);
  await page.keyboard.up('Alt');
  assert.equal((await engineCalls(page, 0, 'onCatTapAtClientPoint')).length, 1);
  // Alt reported by the cursor watcher.
  await emit(page, 'mewrix-cursor', { relX: 0.5, relY: 0.5, insideWindow: true, overCat: true, altOverride: true });
  await page.mouse.click(200, 300, { button: 'right' });
  await waitForCall(page, 'open_context_menu');
  await page.context().close();
});

test('peek edges, double click out of the edge, and drags from a peeking pet', async () => {
  const page = await h.open({ platform: 'Win32', replies: { sync_peek_edge_after_drag: 'right' } });
  await clearEngineCalls(page);
  await emit(page, 'mewrix-peek-edge', 'sideways');
  assert.deepEqual(await engineCalls(page, 0, 'setPeekEdge'), [['setPeekEdge', 'none']]);
  await page.dblclick('#pet-canvas', { position: { x: 200, y: 300 } });
  await flush(page);
  assert.ok(!(await cmdsOf(page)).includes('set_peek_edge'), 'a pet in the open stays');

  await emit(page, 'mewrix-peek-edge', 'left');
  await emit(page, 'mewrix-peek-preview', 'right');
  assert.deepEqual((await engineCalls(page, 0, 'setPeekPreview')).at(-1), ['setPeekPreview', 'right']);
  await page.evaluate(() => {
    document.getElementById('pet-canvas').dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: 200, clientY: 300 }));
  });
  assert.deepEqual((await engineCalls(page, 0, 'setPeekEdge')).at(-1), ['setPeekEdge', 'none']);
  assert.deepEqual((await calls(page, 'set_peek_edge')).map((c) => c.args), [{ edge: 'none' }]);

  // A native drag of a peeking pet brings it into the open; the end of a page drag
  // takes the edge the native side snapped to.
  await emit(page, 'mewrix-peek-edge', 'left');
  await emit(page, 'mewrix-native-drag', true);
  assert.deepEqual((await engineCalls(page, 0, 'setPeekEdge')).at(-1), ['setPeekEdge', 'none']);
  assert.match(await page.evaluate(() => document.getElementById('pet-canvas-3d').className), /pet-dragging/);
  await page.mouse.move(200, 300);
  await page.mouse.down();
  await page.mouse.move(220, 300);
  await page.mouse.up();
  assert.ok(!(await cmdsOf(page)).includes('start_pet_drag'), 'no page drag during a native drag');
  await emit(page, 'mewrix-native-drag', false);
  assert.doesNotMatch(await page.evaluate(() => document.getElementById('pet-canvas').className), /pet-dragging/);
  assert.deepEqual((await engineCalls(page, 0, 'setDragging')).at(-1), ['setDragging', false]);

  await page.mouse.down();
  await page.mouse.move(240, 300);
  await waitForCall(page, 'save_window_pos');
  await page.mouse.up();
  assert.deepEqual((await engineCalls(page, 0, 'setPeekEdge')).at(-1), ['setPeekEdge', 'right']);
  await page.context().close();
});

test('menu: the menu window where the host has one, else the in-page menu kept inside the page', async () => {
  const page = await h.open({ replies: { open_context_menu: { menuWindow: false } } });
  await page.evaluate(() => { window.__bridge.calls.length = 0; });
  await page.mouse.click(400, 100, { button: 'right' });
  await waitForCall(page, 'set_menu_open');
  const box = await page.evaluate(() => {
    const m = document.getElementById('context-menu');
    return { hidden: m.classList.contains('hidden'), left: m.style.left, width: m.getBoundingClientRect().width };
  });
  assert.equal(box.hidden, false);
  assert.equal(box.width, 236);
  assert.equal(box.left, '176px');
  assert.deepEqual((await calls(page)).map((c) => c.cmd), ['open_context_menu', 'set_menu_open']);
  assert.deepEqual((await calls(page, 'set_menu_open'))[0].args, { open: true });

  // Escape closes it and the menu window.
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('context-menu').classList.contains('hidden')), true);
  assert.deepEqual((await calls(page)).slice(2).map((c) => [c.cmd, c.args]), [
    ['set_menu_open', { open: false }], ['close_context_menu', {}],
  ]);

  // The host's answer decides: its menu window, or the in-page menu when it has
  // none or the request failed.
  const cases = [[{ menuWindow: true }, true], [{ __error: 'menu window broken' }, false], [{ menuWindow: false }, false]];
  for (const [reply, hidden] of cases) {
    await page.keyboard.press('Escape');
    await page.evaluate((r) => { window.__bridge.replies.open_context_menu = r; window.__bridge.calls.length = 0; }, reply);
    await page.mouse.click(100, 100, { button: 'right' });
    await waitForCall(page, 'open_context_menu');
    if (!hidden) await waitForCall(page, 'set_menu_open');
    await flush(page);
    const shown = await page.evaluate(() => !document.getElementById('context-menu').classList.contains('hidden'));
    assert.equal(shown, !hidden, JSON.stringify(reply));
  }
  await page.context().close();
});
