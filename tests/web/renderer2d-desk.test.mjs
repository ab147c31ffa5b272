// The 2D desk between frames: the toy mouse drawn once into a layer and copied
// while it looks the same, and the desk's look that decides whether a frame
// can be drawn in part. (A browser test checks that the copy sets the same
// pixels as drawing the mouse: tests/browser/renderer2d.test.mjs.)
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { MewrixEngine2D, createVirtualRuntime, resetRuntime } from '../../web/assets/catEngine.js';
import { drawDesk } from '../../web/assets/engine/draw/keyboard.js';
import { drawFrame, forgetDrawnFrame, stillDeskLook, viewportTransform } from '../../web/assets/engine/draw2d.js';
import { fakeCanvas } from './canvas2d.fake.mjs';

const silent = new Proxy({}, { get: () => () => {} });

// Canvases made off the screen, each counting the calls made on it and keeping
// the options its context was asked for; `made` lists the mouse's layers, which
// are as tall as the pet's canvas (the keyboard's picture, made off the screen
// too, is of its own size).
function offscreenCanvases(layerHeight = fakeCanvas().height) {
  const all = [];
  // The canvas the engine draws its frames on before the page's is not a layer.
  const layers = () => all.filter((c) => c.height === layerHeight && !c.frames);
  const made = {
    get length() {
      return layers().length;
    },
    set length(n) {
      all.length = n;
    },
    at: (i) => layers().at(i),
    calls: () => layers().reduce((n, c) => n + c.counter.calls, 0),
    all,
  };
  class Offscreen {
    constructor(width, height) {
      const c = fakeCanvas({ width, height });
      Object.assign(this, { width, height, counter: c.counter, context: c.getContext(), options: null });
      all.push(this);
    }

    getContext(type, options) {
      this.options = { type, ...options };
      return this.context;
    }
  }
  return { made, Offscreen };
}

let clock;
let saved;
beforeEach(() => {
  clock = createVirtualRuntime({ seed: 7, start: 1000 }).install();
  saved = globalThis.OffscreenCanvas;
});
afterEach(() => {
  resetRuntime();
  if (saved === undefined) delete globalThis.OffscreenCanvas;
  else globalThis.OffscreenCanvas = saved;
});

function settledEngine(canvas = fakeCanvas()) {
  const e = new MewrixEngine2D(canvas, { embedded: true, sound: silent });
  e.start();
  clock.advance(3000);
  e.stop();
  // The line settings a real context starts with (the stand-in keeps the last ones set).
  Object.assign(canvas.getContext(), { lineCap: 'butt', lineJoin: 'miter', miterLimit: 10 });
  return { e, canvas };
}

const transformOf = (e) => {
  const vt = viewportTransform(e);
  return [vt.uniformScale, 0, 0, vt.uniformScale, vt.offsetX, vt.offsetY];
};

test('the toy mouse is copied from its layer while it looks the same, and drawn while it changes', () => {
  const { made, Offscreen } = offscreenCanvases();
  globalThis.OffscreenCanvas = Offscreen;
  // Each case changes one thing the mouse's drawing reads, after two desks alike.
  const cases = [
    { name: 'nothing', change: () => {}, changes: false },
    { name: 'a key pressed on the keyboard', change: (e) => e.onKeyDown(65, false), changes: false },
    { name: 'a mouse button glowing', change: (e) => { e.mouseLeftPress = 0.8; }, changes: true },
    { name: 'the wheel flashing', change: (e) => { e.mouseScrollFlash = 0.5; }, changes: true },
    { name: 'the desk hopping', change: (e) => { e.deskHopY = 2.5; }, changes: true },
    { name: 'the toy mouse pushed', change: (e) => { e.mouseOffsetX = 3; }, changes: true },
    { name: 'peeking', p: 0.3, change: () => {}, changes: true },
    { name: 'another scale', change: (e) => e.setRenderScale(1.3), changes: true },
    { name: 'the ragdoll\'s accent colours', change: (e) => e.setCatAppearance('ragdoll'), changes: true },
    { name: 'round line ends left on the canvas', change: (e, ctx) => { ctx.lineCap = 'round'; }, changes: true },
    { name: 'the canvas resized', change: (e) => { e.canvas.width = 500; }, changes: true, newLayer: true },
  ];
  for (const c of cases) {
    const { e, canvas } = settledEngine();
    const ctx = canvas.getContext();
    forgetDrawnFrame(e);
    made.length = 0;
    const count = () => ({
      drawn: canvas.counter.byName.ellipse || 0,
      copied: canvas.counter.byName.drawImage || 0,
      layer: made.calls(),
    });
    const desk = (p = 0) => {
      const before = count();
      drawDesk(e, ctx, p, true, true, transformOf(e));
      const after = count();
      // The keyboard's picture is copied as well.
      return { drawn: after.drawn > before.drawn, copied: after.copied - before.copied === 2, layerDrawn: after.layer > before.layer };
    };
    assert.deepEqual(desk(), { drawn: true, copied: false, layerDrawn: false }, `${c.name}: a first desk draws the mouse`);
    assert.deepEqual(desk(), { drawn: false, copied: true, layerDrawn: true }, `${c.name}: the same mouse again fills the layer`);
    assert.equal(made.length, 1, `${c.name}: one layer`);
    c.change(e, ctx);
    const changed = c.changes ? { drawn: true, copied: false, layerDrawn: false } : { drawn: false, copied: true, layerDrawn: false };
    assert.deepEqual(desk(c.p), changed, `${c.name}: the desk after the change`);
    assert.deepEqual(desk(c.p), { drawn: false, copied: true, layerDrawn: c.changes }, `${c.name}: the desk after that`);
    assert.equal(made.length, c.newLayer ? 2 : 1, `${c.name}: layers made`);
    if (c.newLayer) assert.equal(made.at(-1).width, 500, `${c.name}: the layer follows the canvas`);
  }
});

test('the toy mouse is drawn on the canvas where no layer serves', () => {
  const cases = [
    { name: 'no canvas to make a layer of', offscreen: false, onClear: true },
    { name: 'not onto cleared pixels (a chroma key, the sprite)', offscreen: true, onClear: false },
  ];
  for (const c of cases) {
    const { made, Offscreen } = offscreenCanvases();
    if (c.offscreen) globalThis.OffscreenCanvas = Offscreen;
    else delete globalThis.OffscreenCanvas;
    const { e, canvas } = settledEngine();
    forgetDrawnFrame(e);
    made.length = 0;
    for (let i = 0; i < 3; i++) {
      const before = canvas.counter.byName.ellipse || 0;
      drawDesk(e, canvas.getContext(), 0, true, true, c.onClear ? transformOf(e) : null);
      assert.equal((canvas.counter.byName.ellipse || 0) > before, true, `${c.name}: drawn on the canvas (${i})`);
    }
    assert.equal(made.length, 0, `${c.name}: no layer`);
    assert.equal(e.mouseLayer?.canvas ?? null, null, `${c.name}: no layer kept`);
  }
});

test('a frame cut short or a resize forgets the layer', () => {
  const { made, Offscreen } = offscreenCanvases();
  globalThis.OffscreenCanvas = Offscreen;
  const { e, canvas } = settledEngine();
  forgetDrawnFrame(e);
  made.length = 0;
  const twice = () => {
    drawDesk(e, canvas.getContext(), 0, true, true, transformOf(e));
    drawDesk(e, canvas.getContext(), 0, true, true, transformOf(e));
  };
  twice();
  assert.ok(e.mouseLayer);
  forgetDrawnFrame(e);
  assert.equal(e.mouseLayer, null);
  twice();
  assert.equal(made.length, 2);
});

test('a frame is drawn in part while the desk looks the same, and whole once it changes', () => {
  const { e } = settledEngine();
  const cases = [
    { name: 'nothing', change: () => {}, same: true },
    { name: 'a key pressed', change: (x) => { x.keyAnims.get(x.layout.keys[3].id).pressAmount = 0.5; }, same: false },
    { name: 'a cap barely moved (not drawn)', change: (x) => { x.keyAnims.get(x.layout.keys[3].id).pressAmount = 0.005; }, same: true },
    { name: 'the keyboard bouncing', change: (x) => { x.kbBounce = 0.4; }, same: false },
    { name: 'a mouse button glowing', change: (x) => { x.mouseLeftPress = 0.8; }, same: false },
    { name: 'the privacy cover', change: (x) => { x.privacyClose = 0.5; }, same: false },
    { name: 'the ragdoll\'s accent colours', change: (x) => x.setCatAppearance('ragdoll'), same: false },
    { name: 'a value that is not a number, both times', before: (x) => { x.mouseScrollFlash = NaN; }, change: () => {}, same: true },
  ];
  for (const c of cases) {
    e.setCatAppearance('black');
    for (const a of e.keyAnims.values()) a.pressAmount = 0;
    Object.assign(e, { kbBounce: 0, privacyClose: 0, mouseScrollFlash: 0, mouseLeftPress: 0 });
    c.before?.(e);
    drawFrame(e);
    drawFrame(e);
    const before = e.partialFrames;
    c.change(e);
    drawFrame(e);
    assert.equal(e.partialFrames - before, c.same ? 1 : 0, c.name);
  }
  e.setCatAppearance('nerimo');
  assert.equal(stillDeskLook(e, viewportTransform(e), 0, []), false, 'the sprite character draws its own desk');
});

// A frame drawn in part still says the whole canvas changed, by a fill that
// paints nothing: the web engine then updates the page from a buffer of the
// canvas's size that it keeps, instead of one of a new size every frame.
test('a frame drawn in part ends with a fill of the whole canvas that paints nothing', () => {
  const { e, canvas } = settledEngine();
  const ctx = canvas.getContext();
  let fills = [];
  ctx.fillRect = (x, y, w, h) => {
    const { fillStyle, globalAlpha, shadowColor, shadowBlur, shadowOffsetX, shadowOffsetY } = ctx;
    fills.push({ rect: [x, y, w, h], fillStyle, globalAlpha, shadowColor, shadowBlur, shadowOffsetX, shadowOffsetY });
  };
  const whole = [0, 0, canvas.width, canvas.height];
  const cases = [
    { name: 'the first frame, drawn whole', partial: false },
    { name: 'the second frame, drawn whole', partial: false },
    { name: 'a frame at rest, drawn in part', partial: true },
    { name: 'with a shadow left on the canvas', before: () => Object.assign(ctx, { shadowColor: '#000', shadowBlur: 8, shadowOffsetY: 3 }), partial: true },
    { name: 'on a chroma-key fill', before: () => e.setChromaKeyBg('#00ff00'), partial: true },
  ];
  forgetDrawnFrame(e);
  for (const c of cases) {
    if (c.before) {
      // A changed desk is drawn whole twice before frames are drawn in part again.
      c.before();
      drawFrame(e);
      drawFrame(e);
    }
    fills = [];
    const partial = e.partialFrames;
    drawFrame(e);
    assert.equal(e.partialFrames - partial, c.partial ? 1 : 0, c.name);
    const last = fills.at(-1);
    if (!c.partial) {
      assert.ok(!last || last.fillStyle !== 'rgba(0,0,0,0)', `${c.name}: no fill of no colour`);
      continue;
    }
    assert.deepEqual(last.rect, whole, c.name);
    assert.equal(last.fillStyle, 'rgba(0,0,0,0)', c.name);
    assert.equal(last.globalAlpha, 1, c.name);
    assert.ok(last.shadowBlur === 0 && last.shadowOffsetX === 0 && last.shadowOffsetY === 0, `${c.name}: no shadow`);
  }
});

// At rest the pet breathes over a desk that stays the same: a frame drawn in
// part copies the desk from a layer drawn once, instead of drawing the
// keyboard's picture turned into its rectangle every frame. (The browser test
// "a frame drawn in part equals the same frame drawn whole" checks the pixels.)
test('a still desk is copied from its layer in frames drawn in part', () => {
  const cases = [
    { name: 'at rest', frames: [{}, {}, {}, {}, {}, {}], expect: ['whole', 'whole', 'drawn', 'layer', 'copy', 'copy'] },
    {
      name: 'a key pressed, then still again',
      frames: [{}, {}, {}, {}, { change: (e) => { e.keyAnims.get(e.layout.keys[3].id).pressAmount = 0.5; } }, {}, {}, {}, {}],
      expect: ['whole', 'whole', 'drawn', 'layer', 'whole', 'whole', 'drawn', 'layer', 'copy'],
    },
    {
      name: 'round line joins left on the canvas',
      frames: [{}, {}, {}, {}, { change: (e, ctx) => { ctx.lineJoin = 'round'; } }, {}],
      expect: ['whole', 'whole', 'drawn', 'layer', 'drawn', 'layer'],
      after: (e) => assert.equal(e.deskLayer.ctx.lineJoin, 'round', 'the layer drawn with the canvas\'s line joins'),
    },
    { name: 'a chroma-key background', before: (e) => e.setChromaKeyBg('#00ff00'), frames: [{}, {}, {}, {}, {}], expect: ['whole', 'whole', 'drawn', 'drawn', 'drawn'] },
    { name: 'peeking far from an edge (no desk drawn)', before: (e) => { e.peekAmount = 0.9; }, frames: [{}, {}, {}, {}, {}], expect: ['whole', 'whole', 'none', 'none', 'none'] },
    {
      name: 'the drawn frame forgotten',
      frames: [{}, {}, {}, {}, { change: (e) => forgetDrawnFrame(e) }, {}, {}, {}, {}],
      expect: ['whole', 'whole', 'drawn', 'layer', 'whole', 'whole', 'drawn', 'layer', 'copy'],
    },
  ];
  for (const c of cases) {
    const { made, Offscreen } = offscreenCanvases();
    globalThis.OffscreenCanvas = Offscreen;
    const { e, canvas } = settledEngine();
    if (e.frameBuffer) e.frameBuffer.canvas.frames = true;
    c.before?.(e);
    forgetDrawnFrame(e);
    const ctx = canvas.getContext();
    // What each frame put on the pet's canvas: the desk's layer copied, or the keyboard's picture drawn.
    let sources = [];
    ctx.drawImage = (source) => { sources.push(source); };
    const got = c.frames.map((f) => {
      f.change?.(e, ctx);
      sources = [];
      const partial = e.partialFrames;
      const layerCalls = made.calls();
      drawFrame(e);
      const layer = e.deskLayer?.canvas;
      const fromLayer = layer !== undefined && sources.includes(layer);
      const keyboard = sources.some((x) => x === e.kbCacheCanvas);
      if (e.partialFrames === partial) return 'whole';
      if (fromLayer && keyboard) return 'both';
      if (fromLayer) return made.calls() > layerCalls ? 'layer' : 'copy';
      return keyboard ? 'drawn' : 'none';
    });
    assert.deepEqual(got, c.expect, c.name);
    c.after?.(e);
  }
});

// Each canvas the 2D engine draws on is asked for a context kept in main
// memory: in WebKitGTK a single accelerated canvas brings the engine's GPU
// drawing into the page's process, which on software GL holds tens of MiB for
// the life of the page.
test('every canvas of the 2D engine keeps its pixels in main memory', () => {
  const { made, Offscreen } = offscreenCanvases();
  globalThis.OffscreenCanvas = Offscreen;
  const canvas = fakeCanvas();
  const own = canvas.getContext();
  let asked = null;
  canvas.getContext = (type, options) => {
    asked ??= { type, ...options };
    return own;
  };
  const { e } = settledEngine(canvas);
  forgetDrawnFrame(e);
  drawDesk(e, own, 0, true, true, transformOf(e));
  drawDesk(e, own, 0, true, true, transformOf(e));
  const named = new Map([[e.frameBuffer.canvas, 'the canvas a frame is drawn on in two tasks'], [e.mouseLayer.canvas, 'the toy mouse\'s layer']]);
  const cases = [
    { name: 'the pet\'s canvas', options: asked },
    ...made.all.map((c) => ({
      name: named.get(c) ?? (c.height === canvas.height ? 'a layer' : `the ${c.width}x${c.height} keyboard picture`), options: c.options,
    })),
  ];
  const kinds = new Set(cases.map((c) => c.name.replace(/ \d+x\d+/, '')));
  assert.deepEqual([...kinds].filter((k) => k !== 'a layer').sort(),
    ['the canvas a frame is drawn on in two tasks', 'the keyboard picture', 'the pet\'s canvas', 'the toy mouse\'s layer']);
  for (const c of cases) assert.deepEqual(c.options, { type: '2d', willReadFrequently: true }, c.name);
});

// A frame drawn whole by its timer (as while typing) draws the desk with its
// step and the pet in a task of its own after it, so a key that comes during
// the step is handled before the pet is drawn; the page's canvas is given the
// frame only once all of it is drawn, so the web engine never shows half of
// one. The key's bubble, born after the frame's time, is drawn with its look at
// age zero.
test('a timer frame drawn whole draws the pet in a task after its step, and the page gets only whole frames', () => {
  const { Offscreen } = offscreenCanvases();
  globalThis.OffscreenCanvas = Offscreen;
  const canvas = fakeCanvas();
  const e = new MewrixEngine2D(canvas, { embedded: true, sound: silent });
  e.start();
  clock.advance(3000);
  const order = [];
  const page = canvas.getContext();
  const copy = page.drawImage;
  page.drawImage = (source, ...rest) => {
    if (source === e.frameBuffer?.canvas) order.push('shown');
    return copy(source, ...rest);
  };
  let keyAt = null;
  let stopAfterStep = false;
  const update = e.update.bind(e);
  e.update = (dt, ts) => {
    update(dt, ts);
    order.push('step');
    if (stopAfterStep) {
      stopAfterStep = false;
      e.stop();
    } else if (keyAt === null) {
      keyAt = order.length;
      // Drawn whole, as while typing (the desk moves): the pet drawn from the live state.
      forgetDrawnFrame(e);
      // A key the page gets while the step runs: a task queued now.
      clock.impl.setTimer(() => {
        order.push('key');
        e.frameBuffer.canvas.counter.texts.length = 0;
        e.onKeyDown(65, false);
      }, 0);
    }
  };
  for (let i = 0; i < 100 && !order.includes('shown'); i++) clock.advance(5);
  assert.deepEqual(order.slice(keyAt - 1, keyAt + 2), ['step', 'key', 'shown'], 'the key handled before the pet is drawn');
  const bubble = e.frameBuffer.canvas.counter.texts.find((t) => t.text === 'A' && t.font.startsWith('700 12px'));
  assert.ok(bubble, 'the bubble drawn in the frame the key came in');
  assert.equal(Math.hypot(bubble.matrix[0], bubble.matrix[1]) / e.currentScale, 0.625, 'the bubble at its size at age zero');
  // Every frame is drawn in part on the page's canvas, or shown once after its
  // drawing; a loop stopped after a step shows nothing of that frame and draws
  // the next one whole.
  const count = (kind) => order.filter((o) => o === kind).length;
  const partial = e.partialFrames;
  clock.advance(200);
  assert.equal(count('shown') + e.partialFrames - partial, count('step'));
  forgetDrawnFrame(e);
  stopAfterStep = true;
  for (let i = 0; i < 100 && stopAfterStep; i++) clock.advance(5);
  clock.advance(200);
  assert.equal(count('step') - count('shown') - (e.partialFrames - partial), 1, 'the stopped frame not shown');
  const before = e.partialFrames;
  const shown = count('shown');
  e.start();
  clock.advance(20);
  assert.equal(e.partialFrames, before, 'the frame after the stop drawn whole');
  assert.ok(count('shown') > shown, 'and shown');
});
