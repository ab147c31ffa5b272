// The box the 2D renderer redraws: the stand-in context must give a box that
// holds every pixel the same drawing would touch on a canvas (the browser test
// compares whole pictures; these are the rules one by one).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BoundsContext, pixelRect } from '../../web/assets/engine/draw/bounds.js';

const box = (ctx) => ctx.box && [ctx.box.x0, ctx.box.y0, ctx.box.x1, ctx.box.y1].map((v) => Math.round(v * 1000) / 1000);

test('the box of each kind of drawing', () => {
  const cases = [
    ['a filled rectangle', (c) => { c.fillRect(10, 20, 30, 40); }, [10, 20, 40, 60]],
    ['under a scale and an offset', (c) => { c.translate(100, 50); c.scale(2, 2); c.fillRect(0, 0, 10, 5); }, [100, 50, 120, 60]],
    ['save and restore bring the transform back', (c) => { c.save(); c.translate(500, 500); c.restore(); c.fillRect(0, 0, 1, 1); }, [0, 0, 1, 1]],
    ['a path only once filled or stroked', (c) => { c.beginPath(); c.moveTo(0, 0); c.lineTo(50, 50); }, null],
    ['a stroke grows by its line width', (c) => { c.lineWidth = 4; c.beginPath(); c.moveTo(10, 10); c.lineTo(30, 10); c.stroke(); }, [6, 6, 34, 14]],
    ['a scaled stroke grows with the scale (or more)', (c) => { c.scale(2, 2); c.lineWidth = 4; c.beginPath(); c.moveTo(10, 10); c.lineTo(30, 10); c.stroke(); }, [12, 12, 68, 28]],
    ['segments meeting in a miter grow by the miter limit', (c) => { c.lineWidth = 2; c.beginPath(); c.moveTo(0, 0); c.lineTo(10, 0); c.lineTo(0, 1); c.stroke(); }, [-10, -10, 20, 11]],
    ['or by the line width with round joins', (c) => { c.lineWidth = 2; c.lineJoin = 'round'; c.beginPath(); c.moveTo(0, 0); c.lineTo(10, 0); c.lineTo(0, 1); c.stroke(); }, [-2, -2, 12, 3]],
    ['curves by their control points', (c) => { c.beginPath(); c.moveTo(0, 0); c.quadraticCurveTo(5, -20, 10, 0); c.bezierCurveTo(12, 30, 14, 0, 16, 0); c.fill(); }, [0, -20, 16, 30]],
    ['an ellipse turned', (c) => { c.beginPath(); c.ellipse(0, 0, 10, 2, Math.PI / 2); c.fill(); }, [-2, -10, 2, 10]],
    ['arcTo by its tangent points', (c) => { c.beginPath(); c.moveTo(0, 0); c.arcTo(10, 0, 10, 10, 5); c.fill(); }, [0, 0, 10, 5]],
    ['a drop shadow moved and blurred', (c) => { c.shadowColor = 'rgba(0,0,0,0.5)'; c.shadowOffsetY = 5; c.shadowBlur = 2; c.fillRect(0, 0, 10, 10); }, [-4, 0, 14, 19]],
    ['a transparent shadow adds nothing', (c) => { c.shadowColor = 'rgba(0,0,0,0)'; c.shadowOffsetY = 5; c.fillRect(0, 0, 10, 10); }, [0, 0, 10, 10]],
    ['an image by where it lands', (c) => { c.drawImage({ width: 4, height: 4 }, 1, 2, 30, 40); }, [1, 2, 31, 42]],
  ];
  // Each case on a fresh context, and on one context reused after `reset` (the
  // renderer keeps one for every frame: nothing of the last drawing may stay).
  const reused = new BoundsContext([1, 0, 0, 1, 7, 7]);
  for (const [name, draw, want] of cases) {
    const c = new BoundsContext();
    draw(c);
    assert.deepEqual(box(c), want, name);
    assert.equal(c.unbounded, false, name);
    reused.save();
    reused.shadowColor = 'red';
    reused.shadowBlur = 9;
    reused.lineWidth = 50;
    reused.lineJoin = 'bevel';
    reused.beginPath();
    reused.moveTo(-1000, -1000);
    reused.lineTo(NaN, 0);
    reused.stroke();
    reused.reset();
    draw(reused);
    assert.deepEqual(box(reused), want, `${name}, reused`);
    assert.equal(reused.unbounded, false, `${name}, reused`);
  }
});

test('text gets a box larger than its glyphs, and calls it does not know make the box unknown', () => {
  const c = new BoundsContext([1, 0, 0, 1, 100, 100]);
  c.font = '700 12px sans-serif';
  c.fillText('Esc', 0, 0);
  const b = c.box;
  assert.ok(b.x0 <= 100 - 3 * 12 && b.x1 >= 100 + 3 * 12 && b.y0 <= 100 - 12 && b.y1 >= 100 + 12, JSON.stringify(b));
  const d = new BoundsContext();
  d.putImageData({}, 0, 0);
  assert.equal(d.unbounded, true);
  const e = new BoundsContext();
  e.beginPath();
  e.moveTo(0, NaN);
  e.lineTo(1, 1);
  e.fill();
  assert.equal(e.unbounded, true, 'a point that is not a number');
});

test('the box in whole canvas pixels', () => {
  assert.deepEqual(pixelRect({ x0: 10.2, y0: 5.5, x1: 20.1, y1: 30 }, 2, 100, 100), { x: 8, y: 3, w: 15, h: 29 });
  assert.deepEqual(pixelRect({ x0: -50, y0: -50, x1: 500, y1: 500 }, 2, 100, 80), { x: 0, y: 0, w: 100, h: 80 });
  assert.equal(pixelRect({ x0: 200, y0: 0, x1: 300, y1: 10 }, 2, 100, 100), null, 'off the canvas');
  assert.equal(pixelRect(null, 2, 100, 100), null, 'nothing drawn');
});

test('a look draws markings on its coat or not', async () => {
  const { MewrixEngine2D } = await import('../../web/assets/engine/engine2d.js');
  const { hasMarkings } = await import('../../web/assets/engine/draw/body.js');
  const { palette } = await import('../../web/assets/engine/draw/paint.js');
  const { fakeCanvas } = await import('./canvas2d.fake.mjs');
  const e = new MewrixEngine2D(fakeCanvas(), { embedded: true });
  const cases = [
    ['the black cat', 'black', null, false],
    ['the ragdoll (mask, flanks)', 'ragdoll', null, true],
    ['a plain custom coat', 'plain', { id: 'plain', furColor: '#888888' }, false],
    ['a custom coat with a spot', 'spot', { id: 'spot', furColor: '#888888', spots: [{ part: 'body', x: 0, y: 0, rx: 5, ry: 5, color: '#fff' }] }, true],
    ['a tabby', 'tabby', { id: 'tabby', furColor: '#c87a3a', pattern: 'tabby', stripeColor: '#7a4016' }, true],
  ];
  for (const [name, id, record, marked] of cases) {
    e.setCatAppearance(id, record ?? undefined);
    assert.equal(hasMarkings(e, palette(e)), marked, name);
  }
  e.dispose();
});
