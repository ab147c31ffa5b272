// The 3D pet in headless Chromium (WebGL on SwiftShader), loaded from the built
// bundle: materials compile, every pet draws, context loss and disposal.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, openPage, webDist } from './engine3d_harness.mjs';

const PETS = ['black', 'ragdoll', 'orange-tabby', 'calico', 'tuxedo', 'siamese', 'nerimo'];
const CUSTOM = {
  id: 'my-cat', builtin: false, furColor: 'rgb(120, 130, 150)', pattern: 'bicolor', earShape: 'folded',
  faceShape: 'square', eyebrowStyle: 'angry', mouthShape: 'blep', pupilShape: 'star', tailFluffy: true,
  spots: [{ part: 'head', x: 0.3, y: -0.4, rx: 12, ry: 10, color: '#333' }, { part: 'rightArm', x: 0.5, rx: 20, ry: 5 }],
};

let server;
let browser;
let page;
let errors;
const shotDir = process.env.MEWRIX_3D_SHOTS; // optional: where to keep screenshots for a look

test.before(async () => {
  const dist = webDist();
  assert.ok(fs.existsSync(path.join(dist, 'assets/catEngine3d.js')), `built bundle in ${dist}`);
  server = await startServer(dist);
  browser = await launch();
  ({ page, errors } = await openPage(browser.browser, server));
  // Helpers inside the page: a fresh canvas per engine, one drawn frame, pixel counts.
  await page.evaluate(() => {
    window.freshEngine = (skin, opts) => {
      document.getElementById('c')?.remove();
      const c = document.createElement('canvas');
      c.id = 'c';
      document.getElementById('wrap').appendChild(c);
      const e = new window.MewrixEngine3D(c, opts ?? {});
      if (skin) e.setCatSkin(skin);
      window.eng = e;
      return e;
    };
    // Draws one frame and counts opaque pixels in a box (fractions of the canvas).
    window.drawAndCount = (box = [0.25, 0.05, 0.75, 0.6], steps = 20) => {
      const e = window.eng;
      for (let i = 0; i < steps; i++) e.update(1 / 60);
      e.renderer.render(e.scene, e.camera);
      const gl = e.renderer.getContext();
      const w = gl.drawingBufferWidth;
      const h = gl.drawingBufferHeight;
      const px = new Uint8Array(w * h * 4);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
      let inBox = 0;
      for (let y = Math.floor(box[1] * h); y < box[3] * h; y++) {
        for (let x = Math.floor(box[0] * w); x < box[2] * w; x++) {
          const row = h - 1 - y; // read-back rows start at the bottom
          if (px[(row * w + x) * 4 + 3] > 200) inBox++;
        }
      }
      return { inBox, w, h };
    };
  });
});

test.after(async () => {
  await page?.evaluate(() => window.eng?.dispose());
  await browser?.close();
  server?.close();
});

test('every fur, eye and lit material compiles', async () => {
  const result = await page.evaluate(() => {
    const e = window.freshEngine({ id: 'calico', builtin: true });
    e.setHeadphones(true);
    e.setCollar('red');
    for (let i = 0; i < 60; i++) e.update(1 / 60);
    e.renderer.compile(e.scene, e.camera);
    e.renderer.render(e.scene, e.camera);
    const programs = e.renderer.info.programs.map((p) => ({ name: p.name, ok: !p.diagnostics || p.diagnostics.runnable }));
    return { programs, lost: e.isContextLost() };
  });
  assert.equal(result.lost, false);
  assert.ok(result.programs.length >= 8, `programs: ${result.programs.length}`);
  assert.deepEqual(result.programs.filter((p) => !p.ok), []);
  assert.deepEqual(errors.filter((e) => /THREE|shader|WebGL/i.test(e)), []);
});

test('the engine draws every built-in pet and a custom one', async () => {
  for (const id of [...PETS, 'custom']) {
    const skin = id === 'custom' ? CUSTOM : { id, builtin: true };
    const { inBox, w, h } = await page.evaluate((s) => {
      window.freshEngine(s);
      return window.drawAndCount();
    }, skin);
    assert.ok(w >= 420 && h >= 440, `${id}: drawing buffer ${w}x${h}`);
    // The pet fills a good part of the upper middle of the window.
    assert.ok(inBox > 0.25 * (0.5 * w) * (0.55 * h), `${id}: ${inBox} pet pixels`);
    if (shotDir) await page.screenshot({ path: path.join(shotDir, `pet-${id}.png`) });
  }
  // Transparent around the pet: the top corners stay clear.
  const corner = await page.evaluate(() => window.drawAndCount([0, 0, 0.08, 0.08]));
  assert.equal(corner.inBox, 0);
  assert.deepEqual(errors, []);
});

test('moods and poses draw without errors', async () => {
  const n = await page.evaluate(() => {
    const e = window.freshEngine({ id: 'tuxedo', builtin: true });
    const counts = [];
    const acts = [
      () => e.triggerSleepDemo(), () => e.triggerCrossDemo(), () => e.triggerGroomDemo(), () => e.triggerYawnDemo(),
      () => e.triggerStretchDemo(), () => e.triggerKneadDemo(), () => e.triggerBoopDemo(), () => e.triggerScruffDemo(),
      () => e.setPeekEdge('left'), () => e.setKeyboardConfig('108', 'viewer'), () => e.setRenderStyle('flat'),
      () => e.setChromaKeyBg('#00ff00'),
    ];
    for (const act of acts) {
      act();
      counts.push(window.drawAndCount([0, 0, 1, 1], 40).inBox);
    }
    return counts;
  });
  assert.ok(n.every((c) => c > 1000), JSON.stringify(n));
  if (shotDir) await page.screenshot({ path: path.join(shotDir, 'chroma-108.png') });
  assert.deepEqual(errors, []);
});

// A software GL runs both sides of every branch, so the fur is compiled with only
// the markings its coat shows. That may not change a pixel: each pet is drawn as
// it is and again with every marking compiled in.
test('fur draws the same with only its coat\'s markings compiled in', async () => {
  const FOLDED = { ...CUSTOM, id: 'folded', earShape: 'folded', earTilt: 0.65, earScale: 1.55, pattern: 'tabby' };
  const cases = [
    { skin: { id: 'black', builtin: true }, coat: ['FUR_DARK'] },
    { skin: { id: 'calico', builtin: true } },
    { skin: { id: 'tuxedo', builtin: true } },
    { skin: { id: 'siamese', builtin: true } },
    { skin: { id: 'orange-tabby', builtin: true } },
    { skin: CUSTOM },
    { skin: FOLDED },
  ];
  for (const { skin, coat } of cases) {
    for (const orbit of [0, 150]) {
      const r = await page.evaluate(({ skin, orbit }) => {
        const e = window.freshEngine(skin);
        e.addOrbitDelta(orbit, orbit ? 20 : 0);
        for (let i = 0; i < 60; i++) e.update(1 / 60);
        const read = () => {
          e.renderer.render(e.scene, e.camera);
          const gl = e.renderer.getContext();
          const px = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
          gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, px);
          return px;
        };
        const mats = e.fur.materials;
        const defines = mats.map((m) => Object.keys(m.defines).filter((k) => /^(COAT_|FUR_DARK)/.test(k)).sort());
        const drawn = read();
        const every = ['COAT_STRIPES', 'COAT_MUZZLE', 'COAT_BIB', 'COAT_CALICO', 'COAT_TUXEDO', 'COAT_POINTS', 'COAT_SPOTS'];
        const dark = e.fur.uniforms.uIsDarkFur.value > 0.5 ? ['FUR_DARK'] : [];
        for (const m of mats) {
          m.defines = { ...m.userData.part, ...Object.fromEntries([...every, ...dark].map((k) => [k, 1])) };
          m.needsUpdate = true;
        }
        const reference = read();
        let differing = 0;
        for (let i = 0; i < drawn.length; i++) if (drawn[i] !== reference[i]) differing++;
        let opaque = 0;
        for (let i = 3; i < drawn.length; i += 4) if (drawn[i] > 200) opaque++;
        return { defines: defines[0], same: defines.every((d) => d.join() === defines[0].join()), parts: mats.length, differing, opaque };
      }, { skin, orbit });
      const what = `${skin.id} at ${orbit} degrees`;
      assert.equal(r.differing, 0, `${what}: ${r.differing} bytes differ`);
      assert.ok(r.opaque > 10000, `${what}: ${r.opaque} pixels drawn`);
      assert.ok(r.same, `${what}: the fur parts share one coat`);
      assert.ok(r.parts >= 7, `${what}: ${r.parts} fur materials`);
      if (coat) assert.deepEqual(r.defines, coat, what);
      else assert.ok(r.defines.length < 8, `${what}: ${r.defines}`);
    }
  }
  assert.deepEqual(errors, []);
});

// The body and the paws are drawn front faces only: no pose, face shape or
// side the camera orbits to may show their inside (a hole where it would).
test('the body and the paws look the same drawn from the front only as from both sides', async () => {
  const SQUARE = { ...CUSTOM, id: 'square', faceShape: 'square', tailFluffy: false };
  const FOX = { ...CUSTOM, id: 'fox', faceShape: 'fox', earShape: 'tall' };
  const cases = [
    ['orange-tabby, typing', { id: 'orange-tabby', builtin: true }, 'typing'],
    ['square face, stretching', SQUARE, 'triggerStretchDemo'],
    ['fox face, grooming', FOX, 'triggerGroomDemo'],
    ['calico, scruffed', { id: 'calico', builtin: true }, 'triggerScruffDemo'],
    ['siamese, kneading', { id: 'siamese', builtin: true }, 'triggerKneadDemo'],
  ];
  const orbits = [[0, 0], [-165, -18], [-90, 34], [90, -18], [165, 34]];
  for (const [what, skin, pose] of cases) {
    const r = await page.evaluate(({ skin, pose, orbits }) => {
      const e = window.freshEngine(skin, { softwareGl: true });
      for (let i = 0; i < 20; i++) e.update(1 / 30);
      if (pose === 'typing') for (const k of [65, 66, 67]) e.onKeyDown(k);
      else e[pose]();
      for (let i = 0; i < 20; i++) e.update(1 / 30);
      const gl = e.renderer.getContext();
      const read = () => {
        e.renderer.render(e.scene, e.camera);
        const px = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
        gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, px);
        return px;
      };
      const closed = [e.rig.bodyMaterial, e.rig.pawMaterial];
      const out = [];
      for (const [az, el] of orbits) {
        e.resetOrbit();
        e.addOrbitDelta(az, el);
        for (let i = 0; i < 40; i++) e.update(1 / 30);
        const culled = read();
        const sides = closed.map((m) => m.side);
        for (const m of closed) { m.side = 2; m.needsUpdate = true; }
        const both = read();
        closed.forEach((m, i) => { m.side = sides[i]; m.needsUpdate = true; });
        let differing = 0;
        for (let i = 0; i < culled.length; i++) if (culled[i] !== both[i]) differing++;
        out.push({ az, el, differing, sides });
      }
      return out;
    }, { skin, pose, orbits });
    for (const { az, el, differing, sides } of r) {
      assert.deepEqual(sides, [0, 0], `${what}: front faces only`);
      assert.equal(differing, 0, `${what} at ${az}/${el} degrees: ${differing} bytes differ`);
    }
  }
  assert.deepEqual(errors, []);
});

// On a software GL the tail and the arms are drawn by one fur program, told
// apart by a uniform. Each coat's limb markings (stripes, points, a tuxedo's
// mitts, arm spots, the tail's own colours) must come out as from their own
// programs, on both sides.
test('the tail and the arms draw the same from one shared program as from their own', async () => {
  const LIMBS = {
    ...CUSTOM, id: 'limbs', pattern: 'tabby', armColor: '#c08040', tailBase: '#402010', tailTip: '#f0f0f0',
    spots: [{ part: 'leftArm', x: 0.6, rx: 18, ry: 6, color: '#222' }, { part: 'rightArm', x: 0.4, rx: 20, ry: 5 }],
  };
  const cases = [
    ['orange-tabby', { id: 'orange-tabby', builtin: true }],
    ['tuxedo', { id: 'tuxedo', builtin: true }],
    ['siamese', { id: 'siamese', builtin: true }],
    ['calico', { id: 'calico', builtin: true }],
    ['black', { id: 'black', builtin: true }],
    ['limb colours and arm spots', LIMBS],
  ];
  for (const [what, skin] of cases) {
    const r = await page.evaluate(({ skin }) => {
      const e = window.freshEngine(skin, { softwareGl: true });
      e.triggerStretchDemo();
      for (let i = 0; i < 30; i++) e.update(1 / 30);
      const gl = e.renderer.getContext();
      const limbs = e.fur.materials.filter((m) => m.defines.LIMB);
      const out = [];
      for (const [az, el] of [[0, 0], [150, 20], [-120, -10]]) {
        e.resetOrbit();
        e.addOrbitDelta(az, el);
        for (let i = 0; i < 40; i++) e.update(1 / 30);
        const read = () => {
          e.renderer.render(e.scene, e.camera);
          const px = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
          gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, px);
          return px;
        };
        const shared = read();
        const programs = new Set(limbs.map((m) => e.renderer.properties.get(m).currentProgram));
        const parts = new Map(limbs.map((m) => [m, m.defines]));
        for (const m of limbs) {
          const coat = Object.fromEntries(Object.entries(m.defines).filter(([k]) => k !== 'LIMB'));
          m.defines = { ...coat, [m.uniforms.uTail.value ? 'TAIL' : 'ARM']: 1 };
          m.needsUpdate = true;
        }
        const own = read();
        for (const [m, d] of parts) { m.defines = d; m.needsUpdate = true; }
        let differing = 0;
        for (let i = 0; i < shared.length; i++) if (shared[i] !== own[i]) differing++;
        out.push({ az, differing, programs: programs.size });
      }
      return { limbs: limbs.length, out };
    }, { skin });
    assert.equal(r.limbs, 3, `${what}: the tail and both arms share the limb program`);
    for (const { az, differing, programs } of r.out) {
      assert.equal(programs, 1, `${what} at ${az} degrees: ${programs} programs for the limbs`);
      assert.equal(differing, 0, `${what} at ${az} degrees: ${differing} bytes differ`);
    }
  }
  assert.deepEqual(errors, []);
});

test('survives a lost and restored WebGL context', async () => {
  const r = await page.evaluate(async () => {
    const e = window.freshEngine({ id: 'siamese', builtin: true });
    const before = window.drawAndCount().inBox;
    const ext = e.renderer.getContext().getExtension('WEBGL_lose_context');
    const restored = new Promise((resolve) => e.canvas.addEventListener('webglcontextrestored', resolve, { once: true }));
    ext.loseContext();
    await new Promise((res) => setTimeout(res, 50));
    const lostSeen = e.isContextLost();
    ext.restoreContext();
    await restored;
    await new Promise((res) => setTimeout(res, 50));
    const after = window.drawAndCount().inBox;
    return { before, lostSeen, lostAfter: e.isContextLost(), after };
  });
  assert.equal(r.lostSeen, true);
  assert.equal(r.lostAfter, false);
  assert.ok(r.after > 0.9 * r.before, JSON.stringify(r));
});

test('a bubble or particle after the last one went needs no new program', async () => {
  // Every sprite shares one program: freed along with the last sprite's
  // material, it was compiled again for the next one, a long frame on a software GL.
  const r = await page.evaluate(() => {
    const e = window.freshEngine({ id: 'black', builtin: true }, { softwareGl: true });
    for (const warming = e.warmUp(); !warming.next().done;);
    const draw = (seconds) => {
      for (let t = 0; t < seconds; t += 1 / 30) {
        e.update(1 / 30);
        e.renderer.render(e.scene, e.camera);
      }
    };
    const at = { x: 0, y: 1, z: 0.5 };
    const still = { x: 0, y: 0, z: 0 };
    const newPrograms = (make) => {
      const known = new Set(e.renderer.info.programs);
      make();
      draw(1 / 30);
      return e.renderer.info.programs.filter((p) => !known.has(p)).length;
    };
    const moments = {
      'after the warm-up': () => {},
      'after a pause in typing': () => {
        e.onKeyDown(65);
        draw(0.1);
        e.onKeyUp(65);
        draw(2);
      },
      'after a particle faded': () => {
        e.spawnFx('heart', at, still, 0.2, 0.3);
        draw(1);
      },
    };
    const out = {};
    for (const [what, before] of Object.entries(moments)) {
      before();
      out[what] = {
        left: e.popups.length + e.fxList.length,
        bubble: newPrograms(() => e.spawnKeyPopup('b', 'B')),
        particle: newPrograms(() => e.spawnFx('sparkle', at, still, 0.2, 0.3)),
      };
      draw(2);
    }
    e.dispose();
    return { out, programsAfterDispose: e.renderer.info.programs.length };
  });
  for (const [what, got] of Object.entries(r.out)) assert.deepEqual(got, { left: 0, bubble: 0, particle: 0 }, what);
  assert.equal(r.programsAfterDispose, 0, 'the kept sprites are freed with the engine');
});

test('dispose releases its GPU objects', async () => {
  const r = await page.evaluate(() => {
    const e = window.freshEngine({ id: 'orange-tabby', builtin: true });
    e.setHeadphones(true);
    e.setCollar('green');
    for (let i = 0; i < 5; i++) e.onKeyDown(65 + i);
    e.triggerChinScratchDemo();
    window.drawAndCount();
    const info = e.renderer.info;
    const before = { geometries: info.memory.geometries, textures: info.memory.textures, programs: info.programs.length };
    e.dispose();
    const after = { geometries: info.memory.geometries, textures: info.memory.textures, programs: info.programs.length };
    e.dispose();
    return { before, after, lost: e.isContextLost() };
  });
  assert.ok(r.before.geometries > 20 && r.before.textures >= 3, JSON.stringify(r.before));
  assert.deepEqual(r.after, { geometries: 0, textures: 0, programs: 0 });
  assert.equal(r.lost, true);
});
