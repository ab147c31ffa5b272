// The 3D desk: boards per layout and orientation, key caps, toy mouse, atlas.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { Desk, makeKeycapAtlas, capLabel } from '../../web/assets/engine3d/desk.js';
import { getKeyboardLayout } from '../../web/assets/catEngine.js';
import { DrawnTextures, halveInLinearLight } from '../../web/assets/engine3d/textures.js';
import { setCanvasFactory } from '../../web/assets/engine3d/canvas.js';
import { installStubCanvas } from './engine3d_fixture.mjs';

installStubCanvas();

test('boards: sizes, mirroring and rebuild only on change', () => {
  const desk = new Desk(new THREE.Scene());
  assert.ok(Math.abs(desk.boardWidth - 2.39) < 1e-9);
  const caps = desk.capMesh;
  assert.equal(desk.rebuildBoard('65', 'cat'), false);
  assert.equal(desk.capMesh, caps);
  const catX = desk.getKeyById('esc').x;
  assert.ok(catX > 0, 'facing the pet: Esc on the viewer right');
  assert.equal(desk.rebuildBoard('65', 'viewer'), true);
  assert.ok(Math.abs(desk.getKeyById('esc').x + catX) < 1e-9, 'viewer: mirrored');
  assert.equal(desk.rebuildBoard('108', 'weird'), true);
  assert.equal(desk.orientation, 'cat');
  assert.ok(Math.abs(desk.boardWidth - (22.7 * 0.122 + 0.14)) < 1e-9);
  assert.equal(desk.capH, 0.048);
  assert.equal(desk.keys.size, 108);
  assert.equal(desk.resolveKey(269).spec.id, 'np_ent');
  assert.equal(desk.resolveKey(124), null);
  assert.equal(desk.rebuildBoard('nope', 'cat'), true, 'unknown ids fall back to the 65 % board');
  assert.equal(desk.getLayoutId(), '65');
  // Tail edge keys: centre at least 0.22 of the width right of the middle.
  for (const rec of desk.keys.values()) assert.equal(desk.isRightEdgeTailKey(rec.spec.id), rec.x >= 0.22 * desk.boardWidth);
  assert.equal(desk.isRightEdgeTailKey('nope'), false);
  const out = desk.keyTopWorld('missing', new THREE.Vector3());
  assert.deepEqual(out.toArray().map((v) => +v.toFixed(4)), [0.24, +(0.112 + 0.056).toFixed(4), 1.08]);
  desk.dispose();
});

test('key caps press, glow and settle; the toy mouse follows and lights up', () => {
  const desk = new Desk(new THREE.Scene());
  const top0 = desk.keyTopWorld('a', new THREE.Vector3()).y;
  desk.setKeyDown('a', true);
  desk.setKeyDown('nope', true);
  for (let i = 0; i < 20; i++) desk.update(1 / 60, true, false, 0, 0);
  const rec = desk.getKeyById('a');
  assert.ok(rec.depth > 0.03 && rec.glow > 0.9);
  assert.ok(desk.keyTopWorld('a', new THREE.Vector3()).y < top0);
  assert.ok(desk.leftGlow.visible && desk.leftGlow.material.opacity > 0.8);
  assert.ok(desk.mouseShape.scale.y < 1);
  desk.releaseAllKeys();
  for (let i = 0; i < 240; i++) desk.update(1 / 60, false, false, 0, 0);
  assert.equal(desk.activeKeys.size, 0);
  assert.deepEqual([rec.depth, rec.glow], [0, 0]);
  assert.equal(desk.leftGlow.visible, false);
  desk.setMouseNormalized(1, 1);
  desk.update(0.2, false, false, 0, 0);
  assert.ok(desk.mouseGroup.position.x > desk.mouseHome.x);
  desk.pulseScrollWheel();
  assert.equal(desk.wheelGlow, 1);
  desk.update(0.1, false, false, 0.3, 0.5);
  assert.ok(Math.abs(desk.wheelGlow - 0.62) < 1e-9);
  assert.equal(desk.deskGroup.position.y, 0.3);
  assert.equal(desk.privacyPlate.visible, true);
  desk.dispose();
});

test('every key cap is in one mesh: a struck cap sinks and its top glows, the others stay', () => {
  const desk = new Desk(new THREE.Scene());
  const caps = desk.capMesh.geometry;
  assert.equal(desk.boardGroup.children.filter((o) => o.geometry === caps).length, 1);
  assert.equal(caps.index.count, desk.keys.size * 30, 'a cap: eight side triangles and a two-triangle top');
  const pos = caps.getAttribute('position');
  const tint = caps.getAttribute('aTint');
  const label = caps.getAttribute('aLabel');
  const before = { pos: pos.array.slice(), tint: tint.array.slice() };
  const a = desk.getKeyById('a');
  // The cap's box: foot at the board's top, top one cap height up, spanning its scale.
  const ys = Array.from({ length: 12 }, (_, i) => pos.getY(a.index * 12 + i));
  assert.deepEqual([Math.min(...ys), Math.max(...ys)].map((v) => +v.toFixed(6)), [+(desk.boardH + 0.008).toFixed(6), +(desk.boardH + 0.008 + desk.capH).toFixed(6)]);
  const xs = Array.from({ length: 12 }, (_, i) => pos.getX(a.index * 12 + i));
  assert.ok(Math.abs(Math.max(...xs) - Math.min(...xs) - a.scaleX) < 1e-6);
  assert.deepEqual(Array.from({ length: 12 }, (_, i) => label.getX(a.index * 12 + i)), [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1]);
  desk.setKeyDown('a', true);
  for (let i = 0; i < 20; i++) desk.update(1 / 60, false, false, 0, 0);
  const changed = (arr, was, size) => {
    const verts = new Set();
    for (let i = 0; i < arr.length; i++) if (arr[i] !== was[i]) verts.add(Math.floor(i / size));
    return [...verts].sort((x, y) => x - y);
  };
  const own = Array.from({ length: 12 }, (_, i) => a.index * 12 + i);
  assert.deepEqual(changed(pos.array, before.pos, 3), own, 'only its own corners move');
  for (const v of own) assert.ok(Math.abs(pos.getY(v) - (before.pos[v * 3 + 1] - a.depth)) < 1e-6, 'down by its depth');
  assert.deepEqual(changed(tint.array, before.tint, 3), own.slice(8), 'only its top is tinted');
  const lit = new THREE.Color(1, 1, 1).lerp(desk.hitColor, 0.9 * a.glow);
  assert.ok(Math.abs(tint.getX(own[8]) - lit.r) < 1e-6 && Math.abs(tint.getZ(own[8]) - lit.b) < 1e-6);
  desk.releaseAllKeys();
  for (let i = 0; i < 240; i++) desk.update(1 / 60, false, false, 0, 0);
  assert.deepEqual([...pos.array], [...before.pos], 'back where it was');
  assert.deepEqual([...tint.array], [...before.tint]);
  desk.dispose();
});

test('the toy mouse is one mesh: the wheel lights up and fades, the body shaded or flat', () => {
  const desk = new Desk(new THREE.Scene());
  const colors = desk.mouseMesh.geometry.getAttribute('color');
  const at = ([first, count], i = 0) => new THREE.Color().fromBufferAttribute(colors, first + Math.min(i, count - 1));
  const close = (c, want) => Math.abs(c.r - want.r) + Math.abs(c.g - want.g) + Math.abs(c.b - want.b) < 1e-6;
  const { body, wheel } = desk.mouseParts;
  const wheelBase = new THREE.Color('#555966');
  assert.ok(close(at(wheel), wheelBase) && close(at(wheel, wheel[1] - 1), wheelBase));
  const shaded = [at(body), at(body, body[1] - 1)];
  assert.ok(!close(shaded[0], shaded[1]), 'shaded top to bottom');
  desk.pulseScrollWheel();
  desk.update(0.05, false, false, 0, 0);
  const lit = wheelBase.clone().lerp(desk.hitColor, desk.wheelGlow);
  assert.ok(close(at(wheel), lit) && close(at(wheel, wheel[1] - 1), lit));
  assert.ok(close(at([wheel[0] - 1, 1]), new THREE.Color('#8e9099')), 'the seams before it stay');
  desk.update(1, false, false, 0, 0);
  assert.ok(close(at(wheel), wheelBase), 'faded back');
  desk.setStyle('flat');
  const flat = new THREE.Color('#f4f4f0');
  assert.ok(close(at(body), flat) && close(at(body, body[1] - 1), flat));
  desk.setStyle('3d');
  assert.ok(close(at(body), shaded[0]) && close(at(body, body[1] - 1), shaded[1]));
  desk.dispose();
});

test('the privacy plate is drawn the first time it shows, then kept for every board', () => {
  // Until then it wears the translucent materials' white map, where they have one.
  const white = new THREE.DataTexture(new Uint8Array([255, 255, 255, 255]), 1, 1);
  for (const translucentMap of [null, white]) {
    const desk = new Desk(new THREE.Scene(), { translucentMap });
    const plate = () => desk.privacyPlate.material;
    desk.update(1 / 60, false, false, 0, 0);
    assert.equal(desk.textures.has('privacy:shield'), false, 'nothing of it drawn while privacy is off');
    assert.equal(plate().map, translucentMap);
    const version = plate().version;
    desk.update(1 / 60, false, false, 0, 0.5);
    const shield = desk.textures.get('privacy:shield');
    assert.ok(shield, 'drawn once it shows');
    assert.equal(plate().map, shield);
    assert.ok(plate().version > version, 'the renderer is told the material changed');
    desk.rebuildBoard('108', 'cat');
    assert.equal(plate().map, shield, 'a new board takes the drawn picture');
    desk.dispose();
  }
});

test('label atlas: one entry per label and family, orange in its own row', () => {
  const layout = getKeyboardLayout('65');
  const desk = new Desk(new THREE.Scene());
  const atlas = desk.keycapAtlas(layout, true);
  assert.equal(desk.keycapAtlas(layout, true), atlas, 'cached');
  const entries = new Set(layout.keys.map((k) => `${capLabel(k)}|${k.accent ?? 'base'}`));
  assert.equal(atlas.rects.size, entries.size);
  const nonOrange = [...entries].filter((e) => !e.endsWith('|orange')).length;
  assert.equal(atlas.width, (nonOrange <= 56 ? 8 : 12) * 96);
  const [u, v, w, h] = atlas.rects.get('Esc|orange');
  assert.ok(Math.abs(w - 81 / atlas.width) < 1e-12 && Math.abs(h - 81 / atlas.height) < 1e-12);
  assert.ok(Math.abs(v - (1 - (atlas.height - 7.5) / atlas.height)) < 1e-12, 'orange keys fill the last row');
  assert.ok(Math.abs(u - 7.5 / atlas.width) < 1e-12);
  assert.ok(atlas.rects.has('|base'), 'the space bar has no label');
  // A cap top shows its cell five to eight times smaller: without a mip chain the
  // labels are sampled into unreadable smudges.
  assert.equal(atlas.texture.generateMipmaps, true);
  assert.equal(atlas.texture.minFilter, THREE.LinearMipmapLinearFilter);
  assert.ok(atlas.texture.anisotropy > 1);
  const big = desk.keycapAtlas(getKeyboardLayout('108'), false);
  assert.notEqual(big, atlas);
  assert.equal(big.width, 12 * 96);
  const small = makeKeycapAtlas('x', layout.keys.slice(0, 10), true);
  assert.equal(small.width, 8 * 96);
  // Halved: the same cells in a picture of half the width and height.
  const half = makeKeycapAtlas('65', layout.keys, true, { halved: true });
  assert.deepEqual([half.texture.image.width, half.texture.image.height], [atlas.width / 2, atlas.height / 2]);
  assert.deepEqual([...half.rects], [...atlas.rects]);
  assert.equal(half.texture.minFilter, THREE.LinearMipmapLinearFilter);
  desk.dispose();
});

test('a halved picture holds what the GL makes of its first mip level: each 2 x 2 block averaged in linear light', () => {
  const halve = (pixels, width) => {
    const src = { data: Uint8ClampedArray.from(pixels.flat()), width, height: pixels.length / width };
    const dst = { data: new Uint8ClampedArray(pixels.length), width: width / 2, height: src.height / 2 };
    halveInLinearLight(src, dst);
    return [...dst.data];
  };
  const white = [255, 255, 255, 255];
  const black = [0, 0, 0, 255];
  const cases = [
    // what, 2 x 2 source pixels (rows), the one pixel made of them
    ['black and white give the linear mean, lighter than the codes\' mean', [black, white, white, black], [188, 188, 188, 255]],
    ['channels apart', [[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], black], [137, 137, 137, 255]],
    ['alpha is averaged as it is', [[10, 20, 30, 0], [10, 20, 30, 255], [10, 20, 30, 255], [10, 20, 30, 0]], [10, 20, 30, 128]],
  ];
  for (const [what, pixels, want] of cases) assert.deepEqual(halve(pixels, 2), want, what);
  // A block of one code keeps it, for every code.
  for (let v = 0; v < 256; v++) assert.deepEqual(halve(Array(4).fill([v, v, v, v]), 2), [v, v, v, v], `code ${v}`);
  // Each output pixel takes its own block: a 4 x 2 picture of two blocks.
  const grey = [119, 119, 119, 255];
  assert.deepEqual(halve([white, white, grey, grey, white, white, grey, grey], 4), [...white, ...grey]);
});

// Canvases that keep their pixels, for what reads drawn pictures back.
function pixelCanvas(width, height) {
  const canvas = { width, height, pixels: new Uint8ClampedArray(width * height * 4) };
  const image = (w, h, data = new Uint8ClampedArray(w * h * 4)) => ({ data, width: w, height: h });
  canvas.getContext = () => ({
    canvas,
    createImageData: (w, h) => image(w, h),
    getImageData: (x, y, w, h) => image(w, h, canvas.pixels.slice()),
    putImageData: (img) => canvas.pixels.set(img.data),
    fillRect() {
      canvas.pixels.fill(255);
    },
  });
  return canvas;
}

test('with its own mip levels a drawn texture holds the whole chain, each level made in linear light, and lets every level go once uploaded', () => {
  setCanvasFactory(pixelCanvas);
  try {
    const drawn = new DrawnTextures({ release: true, ownMipmaps: true });
    const sizes = (t) => t.mipmaps.map((c) => `${c.width}x${c.height}`);
    // A picture of odd sizes: each level half the one above, rounded down, at least one pixel.
    const odd = drawn.make(5, 3, (ctx) => ctx.fillRect());
    assert.equal(odd.generateMipmaps, false, 'the GL makes no levels of its own');
    assert.deepEqual(sizes(odd), ['5x3', '2x1', '1x1']);
    assert.deepEqual([...odd.mipmaps[2].pixels], [255, 255, 255, 255]);
    // Black and white stripes: each level below the picture is the linear mean.
    const striped = drawn.make(4, 4, (ctx) => {
      const img = ctx.createImageData(4, 4);
      for (let i = 0; i < 16; i++) img.data.set(i % 2 ? [255, 255, 255, 255] : [0, 0, 0, 255], i * 4);
      ctx.putImageData(img, 0, 0);
    });
    assert.deepEqual(sizes(striped), ['4x4', '2x2', '1x1']);
    assert.deepEqual([...striped.mipmaps[1].pixels.slice(0, 4)], [188, 188, 188, 255]);
    assert.deepEqual([...striped.mipmaps[2].pixels], [188, 188, 188, 255]);
    // A texture sampled without mip levels, and one whose setup turns them off, get none.
    const flat = drawn.make(8, 8, () => {}, (t) => { t.minFilter = THREE.LinearFilter; });
    const off = drawn.make(8, 8, () => {}, (t) => { t.generateMipmaps = false; });
    assert.deepEqual([flat.mipmaps.length, off.mipmaps.length], [0, 0]);
    // Uploaded, every level's canvas is let go; a restored context has them drawn again.
    striped.onUpdate();
    assert.ok(striped.mipmaps.every((c) => c.width === 0 && c.height === 0));
    striped.userData.redraw();
    assert.deepEqual(sizes(striped), ['4x4', '2x2', '1x1']);
    assert.deepEqual([...striped.mipmaps[2].pixels], [188, 188, 188, 255]);
    // Without the option the GL makes the levels, as before.
    const gl = new DrawnTextures().make(4, 4, () => {});
    assert.deepEqual([gl.generateMipmaps, gl.mipmaps.length], [true, 0]);
  } finally {
    installStubCanvas();
  }
});
