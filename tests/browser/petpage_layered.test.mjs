// The pet page's hand-over to the layered window, in Chromium with the real 2D
// renderer: frames keyed by their hash and paced (at most one per 28 ms, never two
// in flight, an unchanged frame not sent again), the overlay's rectangles and
// radii at several device pixel ratios, and the page in the mode end to end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PetPageHarness, calls, emit, waitFor, waitForCall } from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start({ engine: 'real' }));
after(() => h.stop());

// 32-bit FNV-1a over 32-bit little-endian words, written apart from the page's.
function fnv(bytes, width, height) {
  let hash = 2166136261n;
  const mix = (v) => {
    hash = ((hash ^ BigInt(v >>> 0)) * 16777619n) & 0xffffffffn;
  };
  mix(width);
  mix(height);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let i = 0; i + 4 <= bytes.length; i += 4) mix(view.getUint32(i, true));
  return Number(hash);
}

test('a frame is keyed by the hash of its size and pixels', async () => {
  const page = await h.open();
  const { pixels, hash } = await page.evaluate(async () => {
    const { frameHash } = await import('/assets/page/layered.js');
    const c = document.createElement('canvas');
    c.width = 8;
    c.height = 8;
    const g = c.getContext('2d');
    g.fillStyle = 'rgba(200, 30, 90, 0.5)';
    g.fillRect(1, 2, 5, 4);
    const data = g.getImageData(0, 0, 8, 8).data;
    return { pixels: Array.from(data), hash: frameHash(data, 8, 8) };
  });
  assert.equal(hash, fnv(Uint8Array.from(pixels), 8, 8));
  assert.notEqual(hash, fnv(Uint8Array.from(pixels), 16, 4));
  await page.context().close();
});

test('frames are sent when they change, at most every 28 ms and one at a time', async () => {
  const page = await h.open();
  const steps = await page.evaluate(async () => {
    const { createFrameSender } = await import('/assets/page/layered.js');
    const c = document.createElement('canvas');
    c.width = 16;
    c.height = 12;
    const g = c.getContext('2d');
    let t = 1000;
    const sent = [];
    let settle = null;
    const s = createFrameSender({
      canvas: c, context: g, now: () => t,
      send: (bytes, w, h) => {
        sent.push(`${w}x${h}:${bytes.length}`);
        return new Promise((r) => { settle = r; });
      },
    });
    const draw = (colour) => { g.fillStyle = colour; g.fillRect(0, 0, 16, 12); };
    const done = async () => { settle(); settle = null; await Promise.resolve(); await Promise.resolve(); };
    const log = [];
    const step = async (what, at, colour) => {
      t = at;
      if (colour) draw(colour);
      log.push([what, s.present(), sent.length]);
    };
    await step('first frame', 1000, 'red');
    await step('changed, but the first is still in flight', 1040, 'blue');
    await done();
    await step('delivered: the changed frame goes', 1041, null);
    await done();
    await step('same pixels again', 1100, null);
    await step('changed 20 ms after the last send', 1061, 'green');
    await step('28 ms after the last send', 1069, null);
    await done();
    s.setVisible(false);
    await step('hidden', 1300, 'white');
    s.setVisible(true);
    await step('shown again: the unchanged frame goes', 1301, null);
    await done();
    c.width = 7;
    await step('a canvas under 8 pixels', 1400, 'black');
    return { log, sent };
  });
  assert.deepEqual(steps.log, [
    ['first frame', true, 1],
    ['changed, but the first is still in flight', false, 1],
    ['delivered: the changed frame goes', true, 2],
    ['same pixels again', false, 2],
    ['changed 20 ms after the last send', false, 2],
    ['28 ms after the last send', true, 3],
    ['hidden', false, 3],
    ['shown again: the unchanged frame goes', true, 4],
    ['a canvas under 8 pixels', false, 4],
  ]);
  assert.equal(steps.sent[0], `16x12:${16 * 12 * 4}`);
  await page.context().close();
});

test('the overlay lists the shown controls in device pixels with their radii', async () => {
  for (const ratio of [1, 1.5, 2]) {
    const context = await h.browser.newContext({ viewport: { width: 420, height: 440 }, deviceScaleFactor: ratio });
    const page = await context.newPage();
    await page.goto(`${h.srv.origin}/index.html`);
    const got = await page.evaluate(async () => {
      const { overlayRects } = await import('/assets/page/layered.js');
      const place = (id, style) => {
        const e = document.getElementById(id);
        e.classList.remove('hidden');
        Object.assign(e.style, { position: 'fixed', margin: '0', transform: 'none', animation: 'none',
          transition: 'none', minWidth: '0', minHeight: '0', maxWidth: 'none', maxHeight: 'none', padding: '0',
          boxSizing: 'border-box', ...style });
        return e.getBoundingClientRect().toJSON();
      };
      const rects = {
        menu: place('context-menu', { left: '10.3px', top: '20.6px', width: '150.2px', height: '200px' }),
        bar: place('tail-picker-bar', { left: '0px', top: '300px', width: '425px', height: '40px' }),
        cancel: place('btn-tail-cancel', { left: '380px', top: '305px', width: '26px', height: '26px' }),
        toast: place('update-toast', { left: '20px', top: '5px', width: '200px', height: '15px' }),
      };
      return { rects, list: overlayRects(), W: innerWidth, H: innerHeight, dpr: devicePixelRatio };
    });
    const { rects, W, H } = got;
    const dw = Math.round(W * ratio);
    const dh = Math.round(H * ratio);
    const edges = (r) => [
      Math.max(0, Math.floor(r.left * ratio)), Math.max(0, Math.floor(r.top * ratio)),
      Math.min(dw, Math.ceil(r.right * ratio)), Math.min(dh, Math.ceil(r.bottom * ratio)),
    ];
    const toast = edges(rects.toast);
    const want = [
      ...edges(rects.menu), Math.round(12 * ratio),
      ...edges(rects.bar), Math.round(13 * ratio),
      ...edges(rects.cancel), Math.round(13 * ratio),
      ...toast, Math.max(8, Math.round((toast[3] - toast[1]) / 2)),
    ];
    assert.deepEqual(got.list, want, `ratio ${ratio}`);
    // The bar reaches past the page: its right edge is the page's.
    assert.equal(got.list[7], dw);
    await context.close();
  }
});

test('in the layered mode the page sends its frames and reports its menu over the pet', async () => {
  const page = await h.open({ replies: { is_win7_ulw_mode: true, open_context_menu: { __error: 'no menu window' } } });
  await waitForCall(page, 'win7_present_frame');
  const [frame] = await calls(page, 'win7_present_frame');
  const w = Number(frame.options.headers['x-w']);
  const hh = Number(frame.options.headers['x-h']);
  assert.ok(w >= 8 && hh >= 8);
  assert.equal(frame.args.byteLength, w * hh * 4);
  assert.ok(await page.evaluate(() => document.documentElement.classList.contains('win7-ulw-mode')));
  // Nothing shown yet: the overlay ticks send nothing.
  assert.equal((await calls(page, 'win7_sync_overlay')).length, 0);

  await emit(page, 'mewrix-win7-contextmenu', { x: 60, y: 80 });
  await waitForCall(page, 'win7_sync_overlay');
  const [shown] = await calls(page, 'win7_sync_overlay');
  assert.equal(shown.args.focusMenu, true);
  assert.equal(shown.args.rects.length, 5);
  assert.equal(shown.args.rects[4], 12);

  await emit(page, 'mewrix-win7-close-menu', null);
  await waitFor(page, () => window.__bridge.calls.filter((c) => c.cmd === 'win7_sync_overlay').length >= 2);
  const all = await calls(page, 'win7_sync_overlay');
  assert.deepEqual(all[1].args, { rects: [], focusMenu: false });

  await page.context().close();
});

test('a page that cannot finish entering the layered mode says so', async () => {
  const page = await h.open({
    replies: { is_win7_ulw_mode: true },
    // The host refuses one of the mode's listeners.
    initScript: () => {
      const b = window.__MEWRIX_BRIDGE__;
      const listen = b.listen;
      b.listen = (name, fn) => (name === 'mewrix-win7-contextmenu' ? Promise.reject(new Error('refused')) : listen(name, fn));
    },
  });
  const said = () => (page.errors ?? []).some((e) => /could not hand its frames to the layered window: refused/.test(e));
  for (let i = 0; i < 100 && !said(); i++) await page.waitForTimeout(50);
  assert.ok(said(), (page.errors ?? []).join('\n'));
  await page.context().close();
});
