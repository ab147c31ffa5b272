// The in-page menu, shown when the menu window cannot open, fits the pet window
// at every scale: inside the window, scrolling when its rows do not fit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PetPageHarness, waitForCall } from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start());
after(() => h.stop());

test('the in-page menu stays inside the window and scrolls to its last row', async () => {
  // Pet windows at scale 1, 0.5 and 0.2, right-clicked near each corner.
  const windows = [{ width: 420, height: 440 }, { width: 210, height: 220 }, { width: 100, height: 100 }];
  for (const viewport of windows) {
    const page = await h.open({ viewport, replies: { open_context_menu: { menuWindow: false } } });
    for (const [x, y] of [[5, 5], [viewport.width - 5, viewport.height - 5], [viewport.width / 2, 10]]) {
      await page.evaluate(() => { window.__bridge.calls.length = 0; });
      await page.keyboard.press('Escape');
      await page.mouse.click(x, y, { button: 'right' });
      await waitForCall(page, 'set_menu_open');
      const box = await page.evaluate(() => {
        const m = document.getElementById('context-menu');
        const r = m.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, scrolls: m.scrollHeight > m.clientHeight,
          fits: m.scrollWidth <= m.clientWidth };
      });
      const where = `${viewport.width}x${viewport.height} at ${x},${y}: ${JSON.stringify(box)}`;
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= viewport.width && box.bottom <= viewport.height, where);
      assert.ok(box.fits, `no row is cut off on the right: ${where}`);
      if (viewport.width === 420) {
        assert.equal(box.right - box.left, 236, where);
        assert.ok(box.left >= x - 236 - 8 && box.top <= Math.max(8, y), `opened at the pointer: ${where}`);
      } else {
        assert.ok(box.scrolls, `the rows scroll: ${where}`);
      }
      // The last row can be reached.
      const quit = await page.evaluate(() => {
        const q = document.querySelector('#context-menu [data-action="quit"]');
        q.scrollIntoView({ block: 'end' });
        const r = q.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom };
      });
      assert.ok(quit.top >= 0 && quit.bottom <= viewport.height + 0.5, `${where}: quit at ${JSON.stringify(quit)}`);
    }
    await page.context().close();
  }
});
