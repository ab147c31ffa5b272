// The 2D renderer in a real browser: every built-in pet and a custom one draws
// its coat where the body is, a pressed key changes the drawn keyboard, the
// embedded sounds decode, and the sprite frames decode. Screenshots of each
// pet go to $MEWRIX_SHOTS (or a temporary folder) for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchWithProfile } from './chromium.mjs';
import { startServer } from './serve2d.mjs';
import { BUILTIN_PETS } from '../web/pets2d.fixture.mjs';

let server;
let base;
let chrome;
let page;
const shots = process.env.MEWRIX_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-2d-shots-'));

const CUSTOM = {
  id: 'plum', name: 'Plum', builtin: false, furColor: '#8e5bd6', furSecondaryColor: '#6f43b3', outlineColor: '#3a2460',
  pattern: 'solid', eyeColorTop: '#ffcf4a', eyeColorBottom: '#ff8a3d', pawColor: '#f3e9ff', accentColor: '#c58bff',
  accentSideColor: '#7d47c9', faceShape: 'wide', earShape: 'round', pupilShape: 'star', eyebrowStyle: 'thick',
  spots: [{ part: 'body', x: 0.3, y: -0.2, rx: 14, ry: 10, rotation: 0.3, color: '#ffffff', opacity: 0.8 }],
};

before(async () => {
  ({ server, url: base } = await startServer());
  chrome = await launchWithProfile({ viewport: { width: 420, height: 440 } });
  page = await chrome.browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${base}/fixtures/renderer2d.html`);
  await page.waitForFunction(() => window.ready === true, null, { timeout: 15000 });
  assert.deepEqual(errors, []);
  // Resolves once the renderer has drawn `n` more frames.
  await page.evaluate(() => {
    window.framesAfter = (n) => new Promise((resolve) => {
      const target = window.pet.framesDrawn + n;
      const check = () => (window.pet.framesDrawn >= target ? resolve() : requestAnimationFrame(check));
      check();
    });
  });
});

after(async () => {
  await chrome?.close();
  server?.close();
});

// Shows a pet, lets it settle, and returns the colours around its forehead
// and the canvas's count of painted pixels.
async function showPet(id, record) {
  return page.evaluate(
    async ([id, record]) => {
      const pet = window.pet;
      pet.setCatAppearance(id, record ?? undefined);
      await window.framesAfter(8);
      const ctx = pet.canvas.getContext('2d');
      const vt = pet.getViewportTransform();
      const head = pet.spinePoint(0.24, pet.breath);
      const at = (x, y) => {
        const px = Math.round(x * vt.uniformScale + vt.offsetX);
        const py = Math.round(y * vt.uniformScale + vt.offsetY);
        return [...ctx.getImageData(px, py, 1, 1).data];
      };
      const samples = [[20, -24], [0, -22], [-22, -20], [30, -5], [0, 62]].map(([dx, dy]) => at(head.x + dx, head.y + dy));
      const all = ctx.getImageData(0, 0, pet.canvas.width, pet.canvas.height).data;
      let painted = 0;
      for (let i = 3; i < all.length; i += 4) if (all[i] > 0) painted++;
      return { samples, painted, total: all.length / 4, look: pet.look };
    },
    [id, record],
  );
}

function hexRgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function near(sample, rgb, tol) {
  return sample[3] > 200 && sample.slice(0, 3).every((v, i) => Math.abs(v - rgb[i]) <= tol);
}

test('every built-in pet and a custom one draws its coat', async () => {
  const pets = [...BUILTIN_PETS.filter((p) => p.id !== 'nerimo'), CUSTOM];
  for (const pet of pets) {
    const r = await showPet(pet.id, pet);
    await page.screenshot({ path: path.join(shots, `pet-${pet.id}.png`) });
    assert.ok(r.painted > r.total * 0.15, `${pet.id}: a scene is drawn (${r.painted} px)`);
    const fur = hexRgb(pet.furColor);
    assert.ok(r.samples.some((s) => near(s, fur, 40)), `${pet.id}: coat colour near the head, got ${JSON.stringify(r.samples)}`);
  }
  // the hand-drawn looks of the fallback records
  for (const id of ['black', 'ragdoll']) {
    const r = await showPet(id, null);
    assert.equal(r.look, id);
    await page.screenshot({ path: path.join(shots, `pet-${id}-builtin.png`) });
  }
});

test('the sprite character draws from its decoded frames', async () => {
  const nerimo = BUILTIN_PETS.find((p) => p.id === 'nerimo');
  await showPet('nerimo', nerimo);
  const info = await page.evaluate(async () => {
    const { SPRITE_FRAME_URLS } = window.mewrix;
    const sizes = {};
    for (const [name, url] of Object.entries(SPRITE_FRAME_URLS)) {
      const img = new Image();
      img.src = url;
      await img.decode();
      sizes[name] = [img.naturalWidth, img.naturalHeight];
    }
    const pet = window.pet;
    // The renderer decodes its frames on its own; once all four are in, one more drawn frame shows them.
    for (let i = 0; i < 600 && Object.keys(pet.nerimo.frames || {}).length < 4; i++) await window.framesAfter(1);
    await window.framesAfter(2);
    const loaded = Object.keys(pet.nerimo.frames || {}).sort();
    const ctx = pet.canvas.getContext('2d');
    const vt = pet.getViewportTransform();
    const px = Math.round(192 * vt.uniformScale + vt.offsetX);
    const py = Math.round(150 * vt.uniformScale + vt.offsetY);
    return { sizes, loaded, pixel: [...ctx.getImageData(px, py, 1, 1).data] };
  });
  assert.deepEqual(info.sizes, { idle: [224, 278], blink: [224, 278], shy: [224, 278], happy: [224, 278] });
  assert.deepEqual(info.loaded, ['blink', 'happy', 'idle', 'shy']);
  assert.ok(info.pixel[3] > 200, `the figure is drawn (${info.pixel})`);
  await page.screenshot({ path: path.join(shots, 'pet-nerimo.png') });
});

test('a pressed key changes the drawn keyboard', async () => {
  await showPet('black', null);
  const diff = await page.evaluate(async () => {
    const pet = window.pet;
    const ctx = pet.canvas.getContext('2d');
    const b = pet.getKeyboardClientBounds();
    const k = pet.canvas.width / pet.canvas.getBoundingClientRect().width;
    const grab = () => ctx.getImageData(Math.round(b.left * k), Math.round(b.top * k), Math.round(b.width * k), Math.round(b.height * k)).data;
    pet.setTailKeyConfig('off', []);
    // Every key cap back up and every bubble gone, then drawn so.
    const settled = () => [...pet.keyAnims.values()].every((a) => a.pressAmount === 0) && pet.keyBubbles.length === 0;
    for (let i = 0; i < 600 && !settled(); i++) await window.framesAfter(1);
    await window.framesAfter(2);
    const released = grab();
    pet.onKeyDown(65, false);
    await window.framesAfter(6);
    const pressed = grab();
    const hit = pet.hitTestKeyAtClientPoint(b.left + b.width / 2, b.top + b.height / 2);
    let changed = 0;
    for (let i = 0; i < released.length; i += 4) {
      if (Math.abs(released[i] - pressed[i]) + Math.abs(released[i + 1] - pressed[i + 1]) + Math.abs(released[i + 2] - pressed[i + 2]) > 60) changed++;
    }
    return { changed, pressed: pet.keyAnims.get('a').pressed, hit: hit && hit.id };
  });
  await page.screenshot({ path: path.join(shots, 'key-pressed.png') });
  await page.evaluate(() => window.pet.onKeyUp(65));
  assert.equal(diff.pressed, true);
  assert.ok(diff.changed > 40, `pixels changed on the keyboard: ${diff.changed}`);
  assert.equal(typeof diff.hit, 'string', 'the board centre is a key');
});

test('every embedded sound decodes', async () => {
  const result = await page.evaluate(async () => {
    // The page loads its recordings on first use; here they are asked for at once.
    const { TYPING_SAMPLES, PURR_MP3_BASE64 } = await window.mewrix.petSound.loadSounds();
    const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)).buffer;
    const out = {};
    for (const [name, b64] of [...Object.entries(TYPING_SAMPLES), ['purr', PURR_MP3_BASE64]]) {
      const ctx = new OfflineAudioContext(1, 44100, 44100);
      const buf = await ctx.decodeAudioData(bytes(b64));
      const data = buf.getChannelData(0);
      let peak = 0;
      for (const v of data) peak = Math.max(peak, Math.abs(v));
      out[name] = { ms: Math.round(buf.duration * 1000), peak };
    }
    return out;
  });
  assert.equal(Object.keys(result).length, 22);
  for (const [name, { ms, peak }] of Object.entries(result)) {
    if (name === 'purr') assert.ok(ms > 7000 && ms < 7800, `purr lasts ${ms} ms`);
    else assert.ok(ms >= 18 && ms <= 56, `${name} lasts ${ms} ms`);
    assert.ok(peak > 0.3, `${name} is audible (${peak})`);
  }
});

// A frame drawn only where the pet moved must leave the canvas exactly as a
// frame drawn whole would: after each step (a frame of a situation, with the
// changes the case makes before some of them) the canvas is grabbed, the same
// state drawn whole, and the two compared pixel for pixel. A frame drawn in
// part plays the pet from its recording; one drawn whole runs the drawing code
// itself, so a recording that plays back differently fails here, as does a
// frame drawn on a canvas of its own (as in two tasks) and copied that differs. Parts that shrink or
// go (a headset taken off, bubbles fading, a Z floating away) leave pixels
// only the previous frame's box covers. Each case runs twice: as the
// see-through window draws, and as the layered window's does, where a reader
// of the canvas asks where it changed (every frame's pet recorded, frames drawn
// whole too); there every pixel that changed must lie in the rectangle the
// renderer answered.
test('a frame drawn in part equals the same frame drawn whole, and lies where the renderer says it changed', async () => {
  const pets = BUILTIN_PETS.filter((p) => p.id !== 'nerimo');
  const typing = [0, 3, 6, 9, 12].flatMap((i) => [[i, 'keyDown', 65 + i], [i + 2, 'keyUp', 65 + i]]);
  const cases = [
    ...pets.map((pet) => ({ name: `${pet.id} at rest`, pet, frames: 24 })),
    { name: 'custom pet at rest', pet: CUSTOM, frames: 24 },
    { name: 'falling asleep, Zs floating away', frames: 150, at: [[0, 'sleep']] },
    { name: 'woken by petting', frames: 40, at: [[0, 'sleep'], [90, 'wake']] },
    { name: 'typing, then the bubbles fade', frames: 90, at: typing },
    { name: 'a key held then let go', frames: 40, at: [[2, 'keyDown', 70], [12, 'keyUp', 70]] },
    { name: 'toy mouse clicked', frames: 30, at: [[1, 'mouseDown', 'left'], [5, 'mouseUp', 'left']] },
    { name: 'cross', frames: 40, at: [[0, 'cross']] },
    { name: 'headset put on, then taken off', frames: 80, at: [[1, 'headset', true], [40, 'headset', false]] },
    { name: 'privacy cover', frames: 30, at: [[1, 'privacy', true]] },
    { name: 'another look between two frames', frames: 4, at: [[2, 'look', 'ragdoll']] },
    { name: 'another scale between two frames', frames: 4, at: [[2, 'scale', 1.3]] },
    { name: 'the other keyboard between two frames', frames: 4, at: [[2, 'keyboard', '108', 'cat']] },
    { name: 'the board turned between two frames', frames: 4, at: [[2, 'keyboard', '65', 'viewer']] },
    { name: 'a chroma-key background', frames: 12, at: [[0, 'chroma', '#00ff00']] },
    { name: 'the canvas resized', frames: 4, at: [[2, 'resize']] },
    { name: 'peeking from an edge and back', frames: 90, at: [[1, 'peek', 'left'], [45, 'peek', 'none']] },
    // The toy mouse inside the pet's box: frames drawn in part must draw it too.
    { name: 'the toy mouse under the pet', frames: 24, at: [[0, 'toyMouse', 70]] },
  ];
  const results = await page.evaluate(async ([cases, custom]) => {
    const { drawFrame } = await import('/assets/engine/draw2d.js');
    const pet = window.pet;
    pet.stop();
    const ctx = pet.canvas.getContext('2d');
    let clock = performance.now();
    const actions = {
      sleep: () => pet.triggerSleepDemo(),
      wake: () => pet.wakeCat(clock, 'gentle'),
      keyDown: (vk) => pet.onKeyDown(vk, false),
      keyUp: (vk) => pet.onKeyUp(vk),
      mouseDown: (b) => pet.onMouseDown(b),
      mouseUp: (b) => pet.onMouseUp(b),
      cross: () => pet.becomeCross(clock),
      headset: (on) => pet.setHeadphones(on),
      privacy: (on) => pet.setPrivacyMode(on),
      look: (id) => pet.setCatAppearance(id),
      scale: (s) => pet.setRenderScale(s),
      keyboard: (layout, orientation) => pet.setKeyboardConfig(layout, orientation),
      chroma: (colour) => pet.setChromaKeyBg(colour),
      resize: () => pet.resize(),
      peek: (edge) => pet.setPeekEdge(edge),
      toyMouse: (dx) => { pet.mouseBaseX = mouseHome + dx; },
    };
    const mouseHome = pet.mouseBaseX;
    const grab = () => ctx.getImageData(0, 0, pet.canvas.width, pet.canvas.height).data;
    // Each frame as the loop draws it: one drawn whole in two parts, on a
    // canvas of its own and copied onto the page's.
    const frame = () => {
      clock += 1000 / 60;
      pet.lastRenderMs = clock;
      pet.update(1 / 60, clock);
      drawFrame(pet, false, true)?.();
    };
    const reset = () => {
      actions.toyMouse(0);
      pet.setCatAppearance('black');
      for (const [name, ...args] of [['scale', 1], ['keyboard', '65', 'cat'], ['chroma', null], ['headset', false],
        ['privacy', false], ['peek', 'none']]) actions[name](...args);
      pet.releaseAllHolds();
      for (let i = 0; i < 240; i++) frame();
    };
    const out = [];
    for (const tracking of [false, true]) for (const c of cases) {
      pet.trackChanges = tracking;
      reset();
      if (c.pet) pet.setCatAppearance(c.pet.id, c.pet.id === custom.id ? custom : c.pet);
      for (let i = 0; i < 30; i++) frame();
      drawFrame(pet, true);
      // Read back once, so the canvas holds this whole frame before the first
      // frame drawn in part, as it holds the last one before each later frame:
      // the browser rasterises a canvas's drawing when it is read, and a frame
      // rasterised in one batch with the whole one before it came out a shade
      // off in places (one step in a channel, gradients of the ragdoll's coat).
      let last = grab();
      if (tracking) pet.takeChangedRect();
      const r = { name: `${c.name}${tracking ? ', its changes asked for' : ''}`, diff: 0, partial: 0, outside: 0, less: 0 };
      const W = pet.canvas.width;
      for (let i = 0; i < c.frames; i++) {
        for (const [at, name, ...args] of c.at || []) if (at === i) actions[name](...args);
        const before = pet.partialFrames;
        frame();
        r.partial += pet.partialFrames - before;
        const area = tracking ? pet.takeChangedRect() : null;
        const part = grab();
        if (tracking) {
          // The size may have changed with the frame: then the whole canvas counts.
          if (part.length !== last.length) last = new Uint8ClampedArray(part.length).fill(1);
          const inside = (k) => area && (k >> 2) % W >= area.x && (k >> 2) % W < area.x + area.w
            && Math.floor((k >> 2) / W) >= area.y && Math.floor((k >> 2) / W) < area.y + area.h;
          for (let k = 0; k < part.length; k++) if (part[k] !== last[k] && !inside(k)) r.outside++;
          if (area && area.w * area.h < W * pet.canvas.height) r.less++;
        }
        drawFrame(pet, true);
        if (tracking) pet.takeChangedRect();
        const whole = grab();
        for (let k = 0; k < part.length; k++) if (part[k] !== whole[k]) r.diff++;
        last = whole;
      }
      out.push(r);
    }
    pet.trackChanges = false;
    reset();
    pet.start();
    return out;
  }, [cases, CUSTOM]);
  for (const r of results) {
    assert.equal(r.diff, 0, `${r.name}: ${r.diff} bytes differ from the whole frame`);
    assert.equal(r.outside, 0, `${r.name}: ${r.outside} bytes changed outside the rectangle the renderer answered`);
  }
  // Typing draws every frame whole, yet a reader reads only where the pet and the desk are.
  for (const r of results.filter((x) => x.name.startsWith('typing') && x.name.endsWith('asked for'))) {
    assert.ok(r.less > 0, `${r.name}: every frame changed the whole canvas`);
  }
  // At rest the desk stands still, so those frames are drawn in part.
  for (const r of results.filter((x) => x.name.endsWith('at rest'))) assert.ok(r.partial > 0, `${r.name}: no frame was drawn in part`);
});

// The toy mouse is drawn once into a layer and copied from there while it looks
// the same: the copy must set the very pixels drawing the mouse sets, the first
// time and when the layer is reused, whatever the mouse shows.
test('the toy mouse copied from its layer equals the mouse drawn', async () => {
  const cases = [
    { name: 'at rest' },
    { name: 'buttons glowing', set: { mouseLeftPress: 0.9, mouseRightPress: 0.4, mouseMiddlePress: 0.5 } },
    { name: 'the wheel flashing', set: { mouseScrollFlash: 0.7 } },
    { name: 'the desk hopping', set: { deskHopY: 2.37 } },
    { name: 'peeking', p: 0.3 },
    { name: 'scaled', scale: 1.3 },
    { name: 'the ragdoll\'s colours', look: 'ragdoll' },
    { name: 'round line ends left on the canvas', lineCap: 'round' },
  ];
  const results = await page.evaluate(async (cases) => {
    const { drawDesk } = await import('/assets/engine/draw/keyboard.js');
    const pet = window.pet;
    pet.stop();
    const W = pet.canvas.width;
    const H = pet.canvas.height;
    const out = [];
    for (const c of cases) {
      pet.setCatAppearance(c.look ?? 'black');
      pet.setRenderScale(c.scale ?? 1);
      const kept = {};
      for (const [k, v] of Object.entries(c.set ?? {})) {
        kept[k] = pet[k];
        pet[k] = v;
      }
      const vt = pet.getViewportTransform();
      const T = [vt.uniformScale, 0, 0, vt.uniformScale, vt.offsetX, vt.offsetY];
      const draw = (onClear) => {
        const canvas = document.createElement('canvas');
        canvas.width = W;
        canvas.height = H;
        const ctx = canvas.getContext('2d', { willReadFrequently: true });
        ctx.lineCap = c.lineCap ?? 'butt';
        ctx.setTransform(...T);
        drawDesk(pet, ctx, c.p ?? 0, true, false, onClear);
        return ctx.getImageData(0, 0, W, H).data;
      };
      pet.mouseLayer = null;
      const drawn = draw(null);
      const copied = draw(T);
      const layered = pet.mouseLayer !== null;
      const again = draw(T);
      const r = { name: c.name, layered, painted: 0, first: 0, again: 0 };
      for (let i = 0; i < drawn.length; i++) {
        if (drawn[i]) r.painted++;
        if (drawn[i] !== copied[i]) r.first++;
        if (drawn[i] !== again[i]) r.again++;
      }
      Object.assign(pet, kept);
      out.push(r);
    }
    pet.setCatAppearance('black');
    pet.setRenderScale(1);
    pet.mouseLayer = null;
    pet.start();
    return out;
  }, cases);
  for (const r of results) {
    assert.ok(r.layered, `${r.name}: the mouse came from its layer`);
    assert.ok(r.painted > 1000, `${r.name}: the mouse was drawn (${r.painted} bytes)`);
    assert.equal(r.first, 0, `${r.name}: ${r.first} bytes differ from the mouse drawn`);
    assert.equal(r.again, 0, `${r.name}: ${r.again} bytes differ once the layer is reused`);
  }
});

// The recorder behind frames drawn in part: a drawing recorded and played into
// a canvas must leave the pixels the same drawing leaves when made on the
// canvas itself, for each kind of call the pet's drawing makes and the one
// value it reads back (the global alpha, which the canvas keeps in 0..1 and
// brings back on restore). One recorder is reused for every case, after a
// recording of its own, as the renderer reuses it frame after frame.
test('a recorded drawing played into a canvas equals the drawing itself', async () => {
  const results = await page.evaluate(async () => {
    const { FrameRecorder } = await import('/assets/engine/draw/record.js');
    const picture = document.createElement('canvas');
    picture.width = 12;
    picture.height = 8;
    const p = picture.getContext('2d');
    p.fillStyle = '#3a6';
    p.fillRect(0, 0, 12, 8);
    p.fillStyle = '#c33';
    p.fillRect(3, 2, 5, 4);
    const cases = {
      'gradients and their stops': (c) => {
        const lin = c.createLinearGradient(10, 10, 90, 60);
        lin.addColorStop(0, '#f80');
        c.fillStyle = lin;
        lin.addColorStop(1, 'rgba(20, 40, 200, 0.6)');
        c.fillRect(10, 10, 80, 50);
        const rad = c.createRadialGradient(120, 120, 4, 125, 130, 50);
        rad.addColorStop(0, '#fff');
        rad.addColorStop(0.7, '#222');
        c.strokeStyle = rad;
        c.lineWidth = 9;
        c.beginPath();
        c.arc(120, 120, 40, 0, 5);
        c.stroke();
      },
      'alpha multiplied, brought back by restore, a value outside 0..1 ignored': (c) => {
        c.fillStyle = '#1a5';
        c.globalAlpha = 0.8;
        c.save();
        c.globalAlpha *= 0.5;
        c.fillRect(10, 10, 60, 60);
        c.restore();
        c.globalAlpha *= 1.5;
        c.globalAlpha *= 0.5;
        c.fillRect(40, 40, 60, 60);
        c.globalAlpha = NaN;
        c.globalAlpha = -1;
        c.fillRect(90, 90, 40, 40);
      },
      'text measured in its font, aligned, with and without a width limit': (c) => {
        c.font = '700 14px sans-serif';
        c.textAlign = 'center';
        c.textBaseline = 'middle';
        const w = c.measureText('Shift').width + 13;
        c.fillStyle = '#eee';
        c.fillRect(80 - w / 2, 40, w, 24);
        c.fillStyle = '#123';
        c.fillText('Shift', 80, 52);
        c.fillText('Backspace', 80, 90, 30);
        c.strokeStyle = '#a00';
        c.strokeText('Z', 150, 150);
        c.strokeText('Zz', 150, 170, 8);
      },
      'transforms set, composed, saved and reset': (c) => {
        c.fillStyle = '#47c';
        c.translate(100, 100);
        c.rotate(0.4);
        c.scale(1.5, 0.75);
        c.fillRect(-20, -20, 40, 40);
        c.save();
        c.transform(1, 0.2, -0.3, 1, 10, 5);
        c.fillRect(0, 0, 30, 10);
        c.restore();
        c.fillRect(30, 30, 10, 10);
        c.setTransform(2, 0, 0, 2, 5, 5);
        c.fillRect(0, 0, 10, 10);
        c.resetTransform();
        c.fillRect(170, 5, 20, 20);
      },
      'curves, arcs and ellipses, closed, filled and clipped by rule': (c) => {
        c.fillStyle = '#b5f';
        c.beginPath();
        c.moveTo(10, 100);
        c.quadraticCurveTo(50, 10, 90, 100);
        c.bezierCurveTo(100, 150, 60, 190, 20, 150);
        c.arcTo(5, 130, 10, 100, 12);
        c.closePath();
        c.fill();
        c.beginPath();
        c.ellipse(140, 60, 40, 20, 0.5, 0, Math.PI * 2);
        c.ellipse(140, 60, 20, 10, 0, 0, Math.PI * 2);
        c.fill('evenodd');
        c.beginPath();
        c.ellipse(60, 170, 30, 15, 0, 0, 5, true);
        c.fill();
        c.save();
        c.beginPath();
        c.rect(100, 100, 60, 60);
        c.arc(130, 130, 20, 0, Math.PI * 2);
        c.clip('evenodd');
        c.fillRect(90, 90, 90, 90);
        c.restore();
        c.save();
        c.beginPath();
        c.arc(40, 40, 25, 0, Math.PI * 2);
        c.clip();
        c.fillStyle = '#0a0';
        c.fillRect(0, 0, 60, 60);
        c.restore();
      },
      'strokes, shadows and rectangles': (c) => {
        c.shadowColor = 'rgba(0, 0, 0, 0.5)';
        c.shadowBlur = 6;
        c.shadowOffsetX = 3;
        c.shadowOffsetY = 5;
        c.strokeStyle = '#e60';
        c.lineWidth = 7;
        c.lineCap = 'round';
        c.lineJoin = 'miter';
        c.miterLimit = 3;
        c.beginPath();
        c.moveTo(20, 20);
        c.lineTo(100, 40);
        c.lineTo(30, 60);
        c.stroke();
        c.lineJoin = 'bevel';
        c.strokeRect(120, 20, 50, 40);
        c.shadowColor = 'rgba(0,0,0,0)';
        c.fillStyle = '#28d';
        c.fillRect(40, 100, 120, 80);
        c.clearRect(60, 120, 30, 30);
      },
      'a picture in each of its three forms': (c) => {
        c.drawImage(picture, 10, 10);
        c.drawImage(picture, 40, 10, 60, 40);
        c.drawImage(picture, 2, 1, 8, 6, 20, 80, 120, 90);
      },
    };
    const size = 200;
    const canvasCtx = () => {
      const canvas = document.createElement('canvas');
      canvas.width = size;
      canvas.height = size;
      return canvas.getContext('2d');
    };
    const recorder = new FrameRecorder([1, 0, 0, 1, 0, 0], canvasCtx());
    const out = [];
    for (const [name, draw] of Object.entries(cases)) {
      const direct = canvasCtx();
      draw(direct);
      const played = canvasCtx();
      recorder.measurer = played;
      recorder.reset([1, 0, 0, 1, 0, 0]);
      cases['strokes, shadows and rectangles'](recorder);
      recorder.reset([1, 0, 0, 1, 0, 0]);
      draw(recorder);
      const unbounded = recorder.unbounded;
      recorder.replay(played);
      const a = direct.getImageData(0, 0, size, size).data;
      const b = played.getImageData(0, 0, size, size).data;
      let diff = 0;
      let painted = 0;
      for (let k = 0; k < a.length; k++) {
        if (a[k] !== b[k]) diff++;
        if (a[k] !== 0) painted++;
      }
      out.push({ name, diff, painted, unbounded });
    }
    // A call the recorder does not follow: the recording is not to be played.
    recorder.reset([1, 0, 0, 1, 0, 0]);
    recorder.putImageData(new ImageData(1, 1), 0, 0);
    return { out, unknown: recorder.unbounded };
  });
  for (const r of results.out) {
    assert.equal(r.unbounded, false, r.name);
    assert.ok(r.painted > 0, `${r.name}: the drawing painted nothing`);
    assert.equal(r.diff, 0, `${r.name}: ${r.diff} bytes differ from the drawing itself`);
  }
  assert.equal(results.unknown, true);
});
