// The pet page with the real 2D renderer: after the scale is lowered (slider
// previews, then the stored setting and the smaller window) the page shows what
// a fresh start at that scale shows, and nothing of the pet at its old size.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PetPageHarness, STORED_SETTINGS, emit, waitFor } from './petpage_support.mjs';
import { countPainted, grownMask, strayPixels } from '../web/pixelmask.fixture.mjs';

const h = new PetPageHarness();
before(() => h.start({ engine: 'real' }));
after(() => h.stop());

const settings = (scale) => ({ ...STORED_SETTINGS, renderMode: '2d', scale });
const windowSize = (scale) => ({ width: Math.max(100, Math.round(420 * scale)), height: Math.max(100, Math.round(440 * scale)) });

// What the page shows, as a mask of painted pixels (the page itself is see-through).
async function paintedMask(page) {
  const png = await page.screenshot({ omitBackground: true });
  return page.evaluate(async (b64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = c.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const px = ctx.getImageData(0, 0, c.width, c.height).data;
    const mask = [];
    for (let i = 3; i < px.length; i += 4) mask.push(px[i] > 40 ? 1 : 0);
    return mask;
  }, png.toString('base64'));
}

// Everything a fresh start at `scale` paints over several frames.
async function freshStart(scale) {
  const size = windowSize(scale);
  const page = await h.open({ replies: { get_settings: settings(scale) }, viewport: size });
  const union = new Uint8Array(size.width * size.height);
  let shots = 0;
  const deadline = Date.now() + 10000;
  while (shots < 8) {
    const m = await paintedMask(page);
    if (countPainted(m) > union.length / 10) {
      m.forEach((v, i) => { union[i] |= v; });
      shots++;
    } else if (Date.now() > deadline) assert.fail(`nothing drawn at ${scale}`);
  }
  await page.context().close();
  return grownMask(union, size.width, size.height, 2);
}

const CASES = [
  // to, the scales it is lowered from
  [0.2, [0.5, 0.3]],
  [0.25, [1]],
];

test('lowering the scale shows what a fresh start at that scale shows', async () => {
  for (const [to, froms] of CASES) {
    const allowed = await freshStart(to);
    for (const from of froms) {
      const page = await h.open({ replies: { get_settings: settings(from) }, viewport: windowSize(from) });
      await waitFor(page, () => document.getElementById('pet-canvas').width > 0, undefined, 'the canvas');
      // WebKitGTK's accelerated canvas goes on showing frames of the old size once
      // the window shrinks, which Chromium does not show; the renderer draws in
      // main memory to keep clear of it.
      assert.equal(
        await page.evaluate(() => document.getElementById('pet-canvas').getContext('2d').getContextAttributes().willReadFrequently),
        true,
      );
      // Dragging the slider previews in the page; letting go stores it and the window shrinks.
      for (const s of [(from + to) / 2, to]) await emit(page, 'mewrix-scale-preview', s);
      await emit(page, 'mewrix-settings', settings(to));
      await page.setViewportSize(windowSize(to));
      let stray;
      const deadline = Date.now() + 10000;
      for (;;) {
        const m = await paintedMask(page);
        stray = strayPixels(m, allowed);
        if (stray < 40 && countPainted(m) > m.length / 10) break;
        if (Date.now() > deadline) assert.fail(`${from} -> ${to}: ${stray} painted pixels where a fresh start paints none`);
      }
      assert.deepEqual(page.errors ?? [], []);
      await page.context().close();
    }
  }
});
