// The pet page with the pages' real 2D renderer: the pet is drawn, and input
// events from the native side press keys on the drawn keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PetPageHarness, STORED_SETTINGS, emit } from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start({ engine: 'real' }));
after(() => h.stop());

// Pixels of the lower part of the 2D canvas (the keyboard and key bubbles).
function grab(page) {
  return page.evaluate(() => {
    const c = document.getElementById('pet-canvas');
    const y = Math.floor(c.height * 0.55);
    return Array.from(c.getContext('2d').getImageData(0, y, c.width, c.height - y).data);
  });
}

// Waits until the page's 2D renderer has drawn `more` frames from now on.
async function framesDrawn(page, more) {
  await page.evaluate(async (n) => {
    const { S } = await import('/assets/page/state.js');
    const target = S.engine2d.framesDrawn + n;
    await new Promise((resolve) => {
      const check = () => (S.engine2d.framesDrawn >= target ? resolve() : requestAnimationFrame(check));
      check();
    });
  }, more);
}

function changed(a, b) {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) + Math.abs(a[i + 3] - b[i + 3]) > 60) n++;
  }
  return n;
}

test('the real renderer draws the pet and presses the keys the native side reports', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, renderMode: '2d' } } });
  await framesDrawn(page, 10);
  assert.deepEqual(page.errors ?? [], []);
  const idle1 = await grab(page);
  assert.ok(idle1.some((v, i) => i % 4 === 3 && v > 0), 'something is drawn');
  await framesDrawn(page, 8);
  const idle2 = await grab(page);
  const idleChange = changed(idle1, idle2);
  for (const vk of [65, 83, 68, 70, 74, 75, 76]) await emit(page, 'mewrix-input', { kind: 'keyDown', vk, scan: 0, repeat: false });
  await framesDrawn(page, 10);
  const pressed = await grab(page);
  const keyChange = changed(idle2, pressed);
  assert.ok(keyChange > Math.max(3 * idleChange, 300), `key change ${keyChange}, idle change ${idleChange}`);
  await page.context().close();
});
