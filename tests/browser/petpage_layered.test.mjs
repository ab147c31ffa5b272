// The pet page's hand-over to the layered window, in Chromium with the real 2D
// renderer: frames compared with the one before and paced (at most one per 28 ms,
// never two in flight, an unchanged frame not sent again, a changed one as the
// rectangle or the ops that code the pixels that changed; a resting pet's frames
// several to a request, each with when it was drawn), the overlay's rectangles and
// radii at several device pixel ratios, and the page in the mode end to end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { PetPageHarness, calls, emit, waitFor, waitForCall } from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start({ engine: 'real' }));
after(() => h.stop());

test('a frame is compared with the one before it: the rows and the rectangle that changed', async () => {
  const page = await h.open();
  const got = await page.evaluate(async () => {
    const { changedRows, changedRect } = await import('/assets/page/layered.js');
    const c = document.createElement('canvas');
    c.width = 8;
    c.height = 6;
    const g = c.getContext('2d', { willReadFrequently: true });
    g.fillStyle = 'rgba(200, 30, 90, 0.5)';
    g.fillRect(1, 1, 5, 3);
    const before = g.getImageData(0, 0, 8, 6).data;
    const after = (paint) => {
      g.putImageData(new ImageData(new Uint8ClampedArray(before), 8, 6), 0, 0);
      paint();
      const now = g.getImageData(0, 0, 8, 6).data;
      return [changedRows(now, before, 8), changedRect(now, before, 8)];
    };
    return {
      same: after(() => {}),
      onePixel: after(() => { g.fillStyle = '#fff'; g.fillRect(7, 2, 1, 1); }),
      firstAndLast: after(() => { g.fillStyle = '#fff'; g.fillRect(0, 0, 1, 1); g.fillRect(7, 5, 1, 1); }),
      lastRowFirstPixel: after(() => { g.fillStyle = '#fff'; g.fillRect(0, 5, 1, 1); }),
      alphaOnly: after(() => { g.clearRect(3, 3, 1, 1); }),
      // The widest columns come from a row in the middle of the band.
      middleRowWidest: after(() => { g.fillStyle = '#fff'; g.fillRect(4, 1, 1, 1); g.fillRect(2, 2, 4, 1); g.fillRect(3, 4, 1, 1); }),
      // A row with no change inside the band.
      gapInside: after(() => { g.fillStyle = '#fff'; g.fillRect(5, 0, 1, 1); g.fillRect(6, 3, 1, 1); }),
    };
  });
  assert.deepEqual(got, {
    same: [null, null],
    onePixel: [[2, 3], [2, 3, 7, 8]],
    firstAndLast: [[0, 6], [0, 6, 0, 8]],
    lastRowFirstPixel: [[5, 6], [5, 6, 0, 1]],
    alphaOnly: [[3, 4], [3, 4, 3, 4]],
    middleRowWidest: [[1, 5], [1, 5, 2, 6]],
    gapInside: [[0, 4], [0, 4, 5, 7]],
  });
  await page.context().close();
});

test('the changed pixels within the rectangle become ops against the frame before', async () => {
  const page = await h.open();
  const got = await page.evaluate(async () => {
    const { changedRect, changedOps } = await import('/assets/page/layered.js');
    // The frame before: 3x3, pixel n (10 n, 100, 200, 255), or `width` x 1 clear.
    const held = (width = 3) => {
      const b = new Uint8ClampedArray(width === 3 ? 36 : width * 4);
      if (width === 3) for (let n = 0; n < 9; n++) b.set([10 * n, 100, 200, 255], n * 4);
      return b;
    };
    const ops = (pixels, width = 3) => {
      const before = held(width);
      const now = before.slice();
      for (const [n, p] of pixels) now.set(p, n * 4);
      return Array.from(changedOps(now, before, width, changedRect(now, before, width)));
    };
    const one = [1, 2, 3, 4];
    return {
      wholePixel: ops([[0, one]]),
      lastPixelAgain: ops([[0, one], [1, one], [2, one], [3, one]]),
      fromTheTable: ops([[0, one], [1, [5, 6, 7, 8]], [2, one]]),
      smallMoves: ops([[1, [8, 101, 200, 255]]]),
      largerMoves: ops([[0, [27, 120, 212, 255]]]),
      heldColourNewAlpha: ops([[0, [0, 100, 200, 7]]]),
      lastColourNewAlpha: ops([[0, one], [1, [1, 2, 3, 9]]]),
      unchangedInside: ops([[0, one], [2, one], [3, one]]),
      longRun: ops(Array.from({ length: 40 }, (_, i) => [i, one]), 40),
      longStretch: ops([[10, [0, 0, 0, 1]], [300, [0, 0, 0, 2]]], 400),
    };
  });
  // The same bytes as the native side's table of ops.
  assert.deepEqual(got, {
    wholePixel: [0xfe, 1, 2, 3, 4],
    lastPixelAgain: [0xfe, 1, 2, 3, 4, 0xc2],
    fromTheTable: [0xfe, 1, 2, 3, 4, 0xfe, 5, 6, 7, 8, 14],
    smallMoves: [0x4e],
    largerMoves: [0xb4, 0xf0],
    heldColourNewAlpha: [0xfb, 7],
    lastColourNewAlpha: [0xfe, 1, 2, 3, 4, 0xfc, 9],
    // Rows 0 and 1, columns 0..2: pixel 1 is as before, the last pixel goes on after it.
    unchangedInside: [0xfe, 1, 2, 3, 4, 0xe0, 0xc1],
    longRun: [0xfe, 1, 2, 3, 4, 0xdf, 0xc6],
    // 289 pixels as before between them: 282, then 7.
    longStretch: [0xfb, 1, 0xfa, 255, 0xe6, 0xfb, 2],
  });
  await page.context().close();
});

test('frames are sent when they change, at most every 28 ms and one at a time, then only their changed rows', async () => {
  const page = await h.open();
  const steps = await page.evaluate(async () => {
    const { createFrameSender } = await import('/assets/page/layered.js');
    const c = document.createElement('canvas');
    c.width = 16;
    c.height = 12;
    const g = c.getContext('2d');
    let t = 1000;
    const sent = [];
    let lastBody = null;
    let settle = null;
    let fail = null;
    // Each step of a hand-over at once, so that present() answers what it did.
    const s = createFrameSender({
      canvas: c, context: g, now: () => t, defer: (fn) => fn(),
      send: (bytes, w, h, top, left, columns, ops) => {
        lastBody = bytes;
        sent.push(`${w}x${h}+${top}@${left}/${columns}:${bytes.length}${ops ? ' ops' : ''}`);
        return new Promise((r, j) => { settle = r; fail = j; });
      },
    });
    const draw = (colour, y = 0, rows = 12) => { g.fillStyle = colour; g.fillRect(0, y, 16, rows); };
    const flush = async () => { await Promise.resolve(); await Promise.resolve(); };
    const done = async () => { settle(); settle = null; await flush(); };
    const refused = async () => { fail(new Error('refused')); settle = null; await flush(); };
    const log = [];
    const step = async (what, at, paint) => {
      t = at;
      if (paint) paint();
      log.push([what, s.present(), sent.length]);
    };
    await step('first frame', 1000, () => draw('red'));
    await step('changed, but the first is still in flight', 1040, () => draw('blue'));
    await done();
    await step('delivered: the changed frame goes', 1041, null);
    await done();
    await step('same pixels again', 1100, null);
    await step('changed 20 ms after the last send', 1061, () => draw('green', 3, 2));
    await step('28 ms after the last send: rows 3 and 4', 1069, null);
    await done();
    await step('rows 5 to 9 change', 1200, () => draw('white', 5, 5));
    await done();
    await step('four colours in columns 2 and 3 of rows 6 and 7', 1250, () => {
      for (const [x, y, colour] of [[2, 6, '#f00'], [3, 6, '#0f0'], [2, 7, '#00f'], [3, 7, '#ff0']]) {
        g.fillStyle = colour;
        g.fillRect(x, y, 1, 1);
      }
    });
    const packed = Array.from(lastBody).join(',');
    await refused();
    await step('refused: the next frame goes whole', 1290, () => draw('black', 0, 1));
    await done();
    s.setVisible(false);
    await step('hidden', 1300, () => draw('white'));
    s.setVisible(true);
    await step('shown again: the unchanged frame goes whole', 1330, null);
    await done();
    await step('two pixels far apart change: their ops', 1360, () => {
      g.fillStyle = '#f00';
      g.fillRect(1, 1, 1, 1);
      g.fillRect(14, 10, 1, 1);
    });
    const ops = Array.from(lastBody).join(',');
    await done();
    c.width = 12;
    await step('resized: the frame goes whole', 1400, () => draw('black'));
    await done();
    c.width = 7;
    await step('a canvas under 8 pixels', 1440, () => draw('black'));
    return { log, sent, packed, ops };
  });
  assert.deepEqual(steps.log, [
    ['first frame', true, 1],
    ['changed, but the first is still in flight', false, 1],
    ['delivered: the changed frame goes', true, 2],
    ['same pixels again', false, 2],
    ['changed 20 ms after the last send', false, 2],
    ['28 ms after the last send: rows 3 and 4', true, 3],
    ['rows 5 to 9 change', true, 4],
    ['four colours in columns 2 and 3 of rows 6 and 7', true, 5],
    ['refused: the next frame goes whole', true, 6],
    ['hidden', false, 6],
    ['shown again: the unchanged frame goes whole', true, 7],
    ['two pixels far apart change: their ops', true, 8],
    ['resized: the frame goes whole', true, 9],
    ['a canvas under 8 pixels', false, 9],
  ]);
  const row = 16 * 4;
  // A fill codes in a few ops; where the rectangle is smaller than the ops for
  // it (four new colours), the rectangle goes.
  assert.deepEqual(steps.sent, [
    `16x12+0@0/16:${12 * row}`, '16x12+0@0/16:11 ops', '16x12+3@0/16:6 ops', '16x12+5@0/16:8 ops',
    `16x12+6@2/2:${2 * 2 * 4}`, `16x12+0@0/16:${12 * row}`, `16x12+0@0/16:${12 * row}`, '16x12+1@1/14:8 ops',
    `12x12+0@0/12:${12 * 12 * 4}`,
  ]);
  // The rectangle's pixels, packed row after row.
  assert.equal(steps.packed, [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255].join(','));
  // The ops: the first red pixel whole, the 138 white ones between left as they
  // are, the second red one as the last pixel again.
  assert.equal(steps.ops, [0xfe, 255, 0, 0, 255, 0xfa, 138 - 27, 0xc0].join(','));
  await page.context().close();
});

test('a frame is read and sent in tasks of their own, after what the page had waiting', async () => {
  const page = await h.open();
  const got = await page.evaluate(async () => {
    const { createFrameSender } = await import('/assets/page/layered.js');
    const c = document.createElement('canvas');
    c.width = 16;
    c.height = 12;
    const g = c.getContext('2d');
    const order = [];
    let t = 1000;
    let answer = null;
    const s = createFrameSender({
      canvas: c, now: () => t,
      context: { getImageData: (...a) => { order.push('read'); return g.getImageData(...a); } },
      send: () => { order.push('send'); return new Promise((r) => { answer = r; }); },
    });
    // A key is a message to the page: it goes after the tasks queued before it.
    const key = (what) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => order.push(what);
      ch.port2.postMessage(0);
    };
    const sent = () => new Promise((r) => { const poll = () => (order.includes('send') ? r() : setTimeout(poll, 1)); poll(); });
    const frame = async (what) => {
      order.length = 0;
      g.fillStyle = what;
      g.fillRect(0, 0, 16, 12);
      key('key while the frame was drawn');
      const taken = s.present();
      key('key while it was read');
      await sent();
      return [taken, ...order];
    };
    const first = await frame('red');
    t += 10;
    const inFlight = s.present();
    answer();
    await Promise.resolve();
    t += 30;
    const second = await frame('blue');
    return { first, inFlight, second };
  });
  const steps = [true, 'key while the frame was drawn', 'read', 'key while it was read', 'send'];
  assert.deepEqual(got.first, steps);
  assert.equal(got.inFlight, false);
  assert.deepEqual(got.second, steps);
  await page.context().close();
});

// Where the drawing says where the canvas changed, only that much is read, over
// the frame before: the requests must be the very ones whole reads make,
// resting frames waiting over later reads included, and nothing is read where
// nothing changed. A lost request, the sender hidden and shown, and a resized
// canvas read whole again.
test('a frame read only where the drawing says it changed sends what a whole read sends', async () => {
  const page = await h.open();
  const got = await page.evaluate(async () => {
    const { createFrameSender } = await import('/assets/page/layered.js');
    const run = (withArea) => {
      const c = document.createElement('canvas');
      c.width = 16;
      c.height = 12;
      const g = c.getContext('2d', { willReadFrequently: true });
      let t = 1000;
      let area;
      let resting = false;
      let refuse = false;
      const reads = [];
      const sent = [];
      const timers = [];
      const text = (p) => `+${p.top}@${p.left}/${p.columns}${p.ops ? ' ops' : ''}:${Array.from(p.bytes).join(',')}`;
      const answer = () => (refuse ? Promise.reject(new Error('refused')) : Promise.resolve());
      // Tasks run at once, or when the test runs them (`queued`).
      let queued = false;
      const tasks = [];
      const s = createFrameSender({
        canvas: c, now: () => t, hold: () => resting, defer: (fn) => (queued ? tasks.push(fn) : fn()),
        context: { getImageData: (...a) => { reads.push(a.join(',')); return g.getImageData(...a); } },
        setTimer: (fn) => timers.push(fn), clearTimer: () => {},
        send: (bytes, w, h, top, left, columns, ops) => { sent.push(`${w}x${h} ${text({ bytes, top, left, columns, ops })}`); return answer(); },
        sendBatch: (parts, w, h) => { sent.push(`${w}x${h} ${parts.map((p) => `${text(p)} at ${p.at}`).join(' | ')}`); return answer(); },
        changed: withArea ? () => area : undefined,
      });
      // Each pixel of the rectangle a colour of its own: the rectangle's bytes
      // then go rather than ops (over whole rows, a piece of the frame's own).
      let shade = 0;
      const paint = (x, y, w, h) => {
        for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) {
          shade = (shade + 37) % 256;
          g.fillStyle = `rgb(${shade}, ${255 - shade}, ${(shade * 7) % 256})`;
          g.fillRect(i, j, 1, 1);
        }
        area = { x, y, w, h };
      };
      const flush = async () => { for (let i = 0; i < 4; i++) await Promise.resolve(); };
      const frame = async (dt, draw) => {
        t += dt;
        area = null;
        if (draw) draw();
        s.present();
        await flush();
      };
      return (async () => {
        await frame(0, () => paint(0, 0, 16, 12));
        await frame(40, () => paint(2, 3, 4, 2));
        await frame(40, () => paint(0, 5, 16, 2));
        await frame(40, null);
        resting = true;
        await frame(40, () => paint(0, 1, 16, 1));
        await frame(40, () => paint(0, 1, 16, 3));
        await frame(40, () => paint(5, 8, 3, 3));
        timers.shift()();
        await flush();
        resting = false;
        refuse = true;
        await frame(40, () => paint(1, 1, 2, 2));
        refuse = false;
        await frame(40, () => paint(9, 9, 2, 2));
        s.setVisible(false);
        s.setVisible(true);
        await frame(40, () => paint(4, 4, 1, 1));
        c.width = 12;
        await frame(40, () => paint(0, 0, 12, 12));
        await frame(40, () => paint(3, 3, 2, 2));
        // A request lost between the read of the next frame and its coding:
        // that frame goes whole.
        resting = true;
        await frame(40, () => paint(6, 6, 2, 2));
        queued = true;
        await frame(40, () => paint(7, 7, 2, 2));
        tasks.shift()();
        refuse = true;
        timers.shift()();
        await flush();
        refuse = false;
        tasks.shift()();
        await flush();
        return { sent, reads };
      })();
    };
    const [whole, part] = [await run(false), await run(true)];
    return { whole, part };
  });
  assert.deepEqual(got.part.sent, got.whole.sent);
  assert.equal(got.whole.sent.length, 11);
  assert.match(got.whole.sent.at(-1), /^12x12 \+0@0\/12:/);
  assert.deepEqual(got.part.reads, [
    '0,0,16,12', '2,3,4,2', '0,5,16,2', '0,1,16,1', '0,1,16,3', '5,8,3,3',
    // Refused: the next frame whole; hidden and shown again: whole; resized: whole.
    '1,1,2,2', '0,0,16,12', '0,0,16,12', '0,0,12,12', '3,3,2,2', '6,6,2,2', '7,7,2,2',
  ]);
  await page.context().close();
});

test('resting frames wait and go several in one request, each with when it was drawn', async () => {
  const page = await h.open();
  const got = await page.evaluate(async () => {
    const { createFrameSender, HOLD_FRAMES, HOLD_MS } = await import('/assets/page/layered.js');
    const c = document.createElement('canvas');
    c.width = 16;
    c.height = 12;
    const g = c.getContext('2d');
    let t = 1000;
    let resting = true;
    const sent = [];
    const timers = new Map();
    let timerIds = 0;
    let settle = null;
    let fail = null;
    const answer = () => new Promise((r, j) => { settle = r; fail = j; });
    const s = createFrameSender({
      canvas: c, context: g, now: () => t, hold: () => resting, defer: (fn) => fn(),
      setTimer: (fn, ms) => { timers.set(++timerIds, [fn, ms]); return timerIds; },
      clearTimer: (id) => timers.delete(id),
      send: (bytes, w, h, top, left, columns, ops) => {
        sent.push(`${w}x${h}+${top}@${left}/${columns}:${bytes.length}${ops ? ' ops' : ''}`);
        return answer();
      },
      sendBatch: (parts, w, h) => {
        sent.push(`${w}x${h} ${parts.map((p) => `+${p.top}@${p.left}/${p.columns}:${p.bytes.length}${p.ops ? ' ops' : ''} at ${p.at}`).join(', ')}`);
        return answer();
      },
    });
    const flush = async () => { await Promise.resolve(); await Promise.resolve(); };
    const done = async () => { settle(); settle = null; await flush(); };
    const refused = async () => { fail(new Error('refused')); settle = null; await flush(); };
    // A fill of `rows` rows from row `y`, in a colour of its own each time.
    let shade = 0;
    const fill = (y, rows = 1) => { shade += 20; g.fillStyle = `rgb(${shade}, 0, 0)`; g.fillRect(0, y, 16, rows); };
    const log = [];
    const step = async (what, at, paint) => {
      t = at;
      if (paint) paint();
      log.push([what, s.present(), sent.length, timers.size]);
    };
    const fire = async (what) => {
      const [[id, [fn, ms]]] = timers;
      timers.delete(id);
      fn();
      log.push([what, ms, sent.length, timers.size]);
    };
    await step('the first frame goes whole at once', 1000, () => fill(0, 12));
    await done();
    // Resting frames 44 ms apart, each in a row of its own: the last that fits goes with the others.
    await step('a resting frame waits', 1100, () => fill(1));
    for (let i = 2; i < HOLD_FRAMES; i++) await step('the next one too', 1100 + 44 * (i - 1), () => fill(i));
    await step('the last that fits goes with them', 1100 + 44 * (HOLD_FRAMES - 1), () => fill(HOLD_FRAMES, 2));
    await done();
    let at = 1500;
    await step('a resting frame waits', at, () => fill(5));
    await step('no change, too soon', at + 44, null);
    await step(`no change ${HOLD_MS} ms after it: it goes alone`, at + HOLD_MS, null);
    await done();
    at += HOLD_MS + 100;
    await step('a resting frame waits', at, () => fill(6));
    resting = false;
    await step('an answering one takes it along, both at once', at + 30, () => fill(7));
    await done();
    resting = true;
    at += 100;
    await step('a resting frame waits', at, () => fill(8));
    await fire('no frame comes: the timer sends it');
    await done();
    at += 100;
    await step('a resting frame waits', at, () => fill(9));
    s.setVisible(false);
    log.push(['hidden: it is dropped', null, sent.length, timers.size]);
    s.setVisible(true);
    await step('shown again: the frame goes whole', at + 50, null);
    await done();
    at += 100;
    await step('a resting frame waits', at, () => fill(10));
    await step(`a second frame, ${HOLD_MS + 10} ms after the first: they go`, at + HOLD_MS + 10, () => fill(11));
    await refused();
    at += HOLD_MS + 50;
    await step('refused: the next frame goes whole, at once', at, () => fill(0));
    await done();
    await step('a resting frame waits', at + 70, () => fill(1));
    c.width = 12;
    await step('resized: the frame goes whole, alone', at + 110, () => fill(0, 12));
    return { log, sent, HOLD_FRAMES, HOLD_MS };
  });
  const { HOLD_FRAMES, HOLD_MS } = got;
  assert.deepEqual(got.log, [
    ['the first frame goes whole at once', true, 1, 0],
    ['a resting frame waits', true, 1, 1],
    ...Array.from({ length: HOLD_FRAMES - 2 }, () => ['the next one too', true, 1, 1]),
    ['the last that fits goes with them', true, 2, 0],
    ['a resting frame waits', true, 2, 1],
    ['no change, too soon', false, 2, 1],
    [`no change ${HOLD_MS} ms after it: it goes alone`, true, 3, 0],
    ['a resting frame waits', true, 3, 1],
    ['an answering one takes it along, both at once', true, 4, 0],
    ['a resting frame waits', true, 4, 1],
    ['no frame comes: the timer sends it', HOLD_MS, 5, 0],
    ['a resting frame waits', true, 5, 1],
    ['hidden: it is dropped', null, 5, 0],
    ['shown again: the frame goes whole', true, 6, 0],
    ['a resting frame waits', true, 6, 1],
    [`a second frame, ${HOLD_MS + 10} ms after the first: they go`, true, 7, 0],
    ['refused: the next frame goes whole, at once', true, 8, 0],
    ['a resting frame waits', true, 8, 1],
    ['resized: the frame goes whole, alone', true, 9, 0],
  ]);
  const whole = (w) => `${w}x12+0@0/${w}:${w * 12 * 4}`;
  assert.deepEqual(got.sent, [
    whole(16),
    `16x12 ${Array.from({ length: HOLD_FRAMES }, (_, i) => `+${i + 1}@0/16:6 ops at ${44 * i}`).join(', ')}`,
    '16x12+5@0/16:6 ops',
    '16x12 +6@0/16:6 ops at 0, +7@0/16:6 ops at 0',
    '16x12+8@0/16:6 ops',
    whole(16),
    `16x12 +10@0/16:6 ops at 0, +11@0/16:6 ops at ${HOLD_MS + 10}`,
    whole(16),
    whole(12),
  ]);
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
        bubble: place('agent-bubble', { left: '100.5px', top: '6px', width: '180px', height: '21px' }),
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
    const pill = (r) => [...edges(r), Math.max(8, Math.round((edges(r)[3] - edges(r)[1]) / 2))];
    const want = [
      ...edges(rects.menu), Math.round(12 * ratio),
      ...edges(rects.bar), Math.round(13 * ratio),
      ...edges(rects.cancel), Math.round(13 * ratio),
      ...pill(rects.toast),
      ...pill(rects.bubble),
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
  assert.equal(frame.options.headers['x-y'], '0');
  assert.equal(frame.args.byteLength, w * hh * 4);
  // Later frames carry what changed inside the frame: whole rows, or columns of
  // them said by their first column and count, or ops coding their changes; the
  // resting pet's frames several in one body, each part said by its length, first
  // row, first column, columns, whether it is ops and when it is to be shown.
  await waitFor(page, () => window.__bridge.calls.some((c) => c.cmd === 'win7_present_frame' && c.options?.headers?.['x-parts']));
  let several = 0;
  for (const later of (await calls(page, 'win7_present_frame')).slice(1)) {
    const hd = later.options.headers;
    assert.equal(hd['x-w'], String(w));
    const parts = hd['x-parts']
      ? hd['x-parts'].split(';').map((p) => p.split(',').map(Number))
      : [[later.args.byteLength, Number(hd['x-y']), Number(hd['x-x'] ?? 0), Number(hd['x-cw'] ?? w), hd['x-ops'] === '1' ? 1 : 0, 0]];
    if (parts.length > 1) several++;
    assert.equal(parts.reduce((n, [size]) => n + size, 0), later.args.byteLength, JSON.stringify(hd));
    let before = -1;
    for (const [size, top, left, columns, ops, at] of parts) {
      assert.ok(columns >= 1 && left + columns <= w, JSON.stringify(hd));
      assert.ok(at >= before, JSON.stringify(hd));
      before = at;
      // Ops are smaller than the rectangle they code.
      if (ops === 1) {
        assert.ok(size >= 1 && size < (hh - top) * columns * 4, JSON.stringify(hd));
        continue;
      }
      assert.equal(size % (columns * 4), 0);
      assert.ok(top + size / (columns * 4) <= hh);
    }
  }
  // The pet rests here: its frames go several at a time.
  assert.ok(several >= 1, 'no body of several frames');
  assert.ok(await page.evaluate(() => document.documentElement.classList.contains('win7-ulw-mode')));
  // The canvas takes no part in the page's rendering (no box at all: a hidden one
  // still had the engine composite the page), yet it holds the pet the frames are
  // read from: thousands of opaque pixels.
  const [display, boxes, opaque] = await page.evaluate(() => {
    const c = document.getElementById('pet-canvas');
    const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 3; i < px.length; i += 4) if (px[i] === 255) n++;
    return [getComputedStyle(c).display, c.getClientRects().length, n];
  });
  assert.deepEqual([display, boxes], ['none', 0]);
  assert.ok(opaque > 1000, `${opaque} opaque pixels`);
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

// Off the screen (hidden by the program, or its window unmapped by the window
// manager on another workspace) the renderer draws nothing and nothing is sent;
// each of the two coming back alone leaves the pet off the screen while the other
// holds it there; keys reach the pet all the while, and back on the screen the
// first frame goes whole.
test('off the screen the page draws and sends nothing, and sends a whole frame when back', async () => {
  const page = await h.open({ replies: { is_win7_ulw_mode: true } });
  await waitForCall(page, 'win7_present_frame');
  const whole = (c) => c.options.headers['x-y'] === '0' && !c.options.headers['x-ops'] &&
    c.args.byteLength === Number(c.options.headers['x-w']) * Number(c.options.headers['x-h']) * 4;
  const drawing = () => page.evaluate(async () => {
    const { S } = await import('/assets/page/state.js');
    return S.engine2d.idleFrameTimer !== null || S.engine2d.rafId !== null;
  });
  const steps = [
    ['another workspace', 'mewrix-win7-mapped', false, false],
    ['hidden by the program while away', 'mewrix-win7-visibility', false, false],
    ['its workspace shown, still hidden', 'mewrix-win7-mapped', true, false],
    ['shown by the program', 'mewrix-win7-visibility', true, true],
    ['hidden by the program', 'mewrix-win7-visibility', false, false],
    ['another workspace while hidden', 'mewrix-win7-mapped', false, false],
    ['shown by the program while away', 'mewrix-win7-visibility', true, false],
    ['its workspace shown', 'mewrix-win7-mapped', true, true],
  ];
  for (const [what, event, payload, on] of steps) {
    const sent = (await calls(page, 'win7_present_frame')).length;
    await emit(page, event, payload);
    assert.equal(await drawing(), on, what);
    if (!on) {
      // A key while away reaches the pet's state and draws nothing.
      const [drawn, keyAt] = await page.evaluate(async () => {
        const { S } = await import('/assets/page/state.js');
        return [S.engine2d.framesDrawn, S.engine2d.lastAnyKeyAt];
      });
      await emit(page, 'mewrix-input', { kind: 'keyDown', vk: 70, scan: 33, repeat: false });
      assert.deepEqual(await page.evaluate(async (before) => {
        const { S } = await import('/assets/page/state.js');
        return [S.engine2d.lastAnyKeyAt > before, S.engine2d.framesDrawn, S.engine2d.idleFrameTimer, S.engine2d.rafId];
      }, keyAt), [true, drawn, null, null], what);
      await emit(page, 'mewrix-input', { kind: 'keyUp', vk: 70, scan: 33 });
      continue;
    }
    await waitForCall(page, 'win7_present_frame', sent + 1);
    const first = (await calls(page, 'win7_present_frame'))[sent];
    assert.ok(whole(first), `${what}: ${JSON.stringify(first.options.headers)}`);
  }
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
