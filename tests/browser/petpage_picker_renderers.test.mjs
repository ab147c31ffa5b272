// The tail-key picker through the pages' real renderers: while it is open the 2D
// renderer keeps drawing and shows the chosen keys in the picker colour; closing
// it brings back the pet in whichever renderer was in use, and it opens again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PetPageHarness, STORED_SETTINGS, emit, waitFor } from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start({ engine: 'real', webgl: true }));
after(() => h.stop());

const PICKER_LIME = [0xc8, 0xf5, 0x38]; // the black pet's picker colour

// The page's own state (the module instance the page runs).
const pageState = `(await import('/assets/page/state.js')).S`;

// Frames finished so far: [2D, 3D].
function frames(page) {
  return page.evaluate(`(async () => {
    const S = ${pageState};
    return [S.engine2d?.framesDrawn ?? 0, S.renderers?.engine3d?.renderer?.info?.render?.frame ?? 0];
  })()`);
}

async function waitForFrames(page, which, more, what) {
  const start = (await frames(page))[which];
  await waitFor(page, `(async () => {
    const S = ${pageState};
    const now = [S.engine2d?.framesDrawn ?? 0, S.renderers?.engine3d?.renderer?.info?.render?.frame ?? 0];
    return now[${which}] >= ${start + more};
  })()`, undefined, what);
}

// Share of a key's area on the 2D canvas that is painted in the picker colour.
function keyShare(page, id) {
  return page.evaluate(`(async () => {
    const S = ${pageState};
    const e = S.engine2d;
    const c = e.canvas;
    const kb = e.getKeyboardClientBounds();
    const box = c.getBoundingClientRect();
    const k = c.width / box.width;
    const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let inKey = 0;
    let lime = 0;
    for (let y = Math.floor(kb.top); y < kb.top + kb.height; y++) {
      for (let x = Math.floor(kb.left); x < kb.left + kb.width; x++) {
        if (e.hitTestKeyAtClientPoint(x + 0.5, y + 0.5)?.id !== ${JSON.stringify(id)}) continue;
        inKey++;
        const i = (Math.floor((y + 0.5 - box.top) * k) * c.width + Math.floor((x + 0.5 - box.left) * k)) * 4;
        const d = Math.abs(px[i] - ${PICKER_LIME[0]}) + Math.abs(px[i + 1] - ${PICKER_LIME[1]}) + Math.abs(px[i + 2] - ${PICKER_LIME[2]});
        if (px[i + 3] > 200 && d < 60) lime++;
      }
    }
    return inKey ? lime / inKey : -1;
  })()`);
}

async function waitForKey(page, id, chosen) {
  const deadline = Date.now() + 10000;
  let share;
  for (;;) {
    share = await keyShare(page, id);
    if (chosen ? share > 0.4 : share >= 0 && share < 0.05) return;
    if (Date.now() > deadline) throw new Error(`key ${id}: picker colour on ${share} of it, wanted it ${chosen ? 'chosen' : 'plain'}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A client point on the given key.
async function pointOnKey(page, id) {
  return page.evaluate(`(async () => {
    const S = ${pageState};
    const e = S.engine2d;
    const kb = e.getKeyboardClientBounds();
    const hits = [];
    for (let y = Math.floor(kb.top); y < kb.top + kb.height; y++) {
      for (let x = Math.floor(kb.left); x < kb.left + kb.width; x++) {
        if (e.hitTestKeyAtClientPoint(x + 0.5, y + 0.5)?.id === ${JSON.stringify(id)}) hits.push([x + 0.5, y + 0.5]);
      }
    }
    return hits[Math.floor(hits.length / 2)];
  })()`);
}

const visible = (page, id) => page.evaluate((i) => !document.getElementById(i).classList.contains('hidden'), id);

async function pickKeys(page) {
  await emit(page, 'mewrix-open-tail-picker', null);
  await page.waitForSelector('#tail-picker-bar:not(.hidden)');
  assert.equal(await visible(page, 'pet-canvas'), true, 'the picker draws in 2D');
  await waitForFrames(page, 0, 10, '2D frames in the picker');
  // The stored keys show as chosen, the others plain.
  await waitForKey(page, 'enter', true);
  await waitForKey(page, 'q', true);
  await waitForKey(page, 'f', false);
  // A click on a drawn key and a real key press both choose a key, and it shows.
  const [x, y] = await pointOnKey(page, 'f');
  await page.mouse.click(x, y);
  await waitForKey(page, 'f', true);
  await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 74, scan: 36, repeat: false });
  await emit(page, 'mewrix-input', { kind: 'keyUp', vk: 74, scan: 36 });
  await waitForKey(page, 'j', true);
  // A second click takes it away again (away from the key, which loses its hover outline).
  await page.mouse.click(x, y);
  await page.mouse.move(2, 2);
  await waitForKey(page, 'f', false);
  await waitForFrames(page, 0, 10, '2D frames after the toggles');
}

function frameFaults(page) {
  return page.evaluate(() => window.__consoleWarnings.filter((w) => /a frame failed/.test(w)));
}

test('the picker on the 2D pet: frames go on, chosen keys show, closing leaves the pet drawing', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, renderMode: '2d', tailKeyIds: ['enter', 'q'] } } });
  await waitForFrames(page, 0, 5, 'the pet drawn');
  await pickKeys(page);
  await page.click('#btn-tail-cancel');
  await page.waitForSelector('#tail-picker-bar.hidden', { state: 'attached' });
  await waitForFrames(page, 0, 10, '2D frames after closing');
  await waitForKey(page, 'enter', false);
  assert.deepEqual(await frameFaults(page), []);
  assert.deepEqual(page.errors ?? [], []);
  await page.context().close();
});

test('the picker on the 3D pet: 2D while picking, 3D back after closing, and it opens again', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, renderMode: '3d', tailKeyIds: ['enter', 'q'] } } });
  await page.waitForSelector('#pet-canvas-3d:not(.hidden)');
  await waitForFrames(page, 1, 5, '3D frames');

  await pickKeys(page);
  assert.equal(await visible(page, 'pet-canvas-3d'), false);
  await page.click('#btn-tail-cancel');
  await page.waitForSelector('#pet-canvas-3d:not(.hidden)');
  assert.equal(await visible(page, 'pet-canvas'), false);
  await waitForFrames(page, 1, 10, '3D frames after closing');

  // Picking again works the same (the stored keys are still enter and q).
  await pickKeys(page);
  await page.click('#btn-tail-cancel');
  await page.waitForSelector('#pet-canvas-3d:not(.hidden)');
  await waitForFrames(page, 1, 10, '3D frames after the second close');
  assert.deepEqual(await frameFaults(page), []);
  assert.deepEqual(page.errors ?? [], []);
  await page.context().close();
});
