// Palettes, the CSS colour reader and the fur uniforms of the 3D pet.
import test from 'node:test';
import assert from 'node:assert/strict';
import { parseCssColor, buildPalette, accentRightFor, linearLuma } from '../../web/assets/engine3d/palette.js';
import { FurSystem, makeEyeMaterial, makeShadedMaterial, withCameraPull, makeBasic } from '../../web/assets/engine3d/materials.js';

// The seven built-in records as the native pet list sends them (colour keys only).
const BUILTINS = {
  black: { furColor: '#141314', pattern: 'solid', earOuterColor: '#141314', tailColor: '#141314', eyeColorTop: '#d4f044', eyeColorBottom: '#d4f044', eyeCatchlight: false, squintColor: '#d4f044', whiskerColor: 'rgba(205, 208, 214, 0.54)', accentColor: '#d2f244' },
  ragdoll: { furColor: '#fbf9f3', pattern: 'bicolor', maskColor: '#9e8e7f', bellyBibColor: '#fbf9f3', accentColor: '#7ac7ff' },
  'orange-tabby': { furColor: '#f2a452', pattern: 'tabby', stripeColor: '#b85d19', accentColor: '#ffb347' },
  calico: { furColor: '#fcfaf5', pattern: 'calico', maskColor: '#ea9446', calicoPatchColor: '#3c3634', accentColor: '#ffa6c1' },
  tuxedo: { furColor: '#1d1f24', pattern: 'tuxedo', bellyBibColor: '#faf9f5', accentColor: '#7ee8a6' },
  siamese: { furColor: '#f3eadb', pattern: 'siamese', maskColor: '#4a382c', accentColor: '#72c4ff' },
  nerimo: {
    furColor: '#2957a4', pattern: 'solid', furSecondaryColor: '#1d3269', tailColor: '#2957a4', tailTipColor: '#5cc8ff',
    eyeColorTop: '#2563eb', eyeColorBottom: '#5cc8ff', pupilColor: '#101b36', squintColor: '#1e293b', blushColor: '#ff6e94',
    armColor: '#232745', pawColor: '#fde7df', accentColor: '#5cc8ff', noseColor: null, mouthColor: null, whiskerColor: null,
  },
};

test('parseCssColor reads hex and rgb()/rgba() and falls back otherwise', () => {
  const cases = [
    [undefined, { hex: '#abc' }],
    ['', { hex: '#abc' }],
    ['  #FfA  ', { hex: '#FfA' }],
    ['#12ab9C', { hex: '#12ab9C' }],
    ['rgba(300, 0, 16, 0.05)', { hex: '#ff0010', opacity: 0.15 }],
    ['RGB(1,2,3)', { hex: '#010203' }],
    ['rgb(10, 20, 30, 0.5)', { hex: '#0a141e', opacity: 0.5 }],
    ['rgba(10,20,30)', { hex: '#0a141e' }],
    ['rgba(10, 20, 30, 7)', { hex: '#0a141e', opacity: 1 }],
    ['red', { hex: '#abc' }],
    ['#12345', { hex: '#abc' }],
    ['rgb(-1, 2, 3)', { hex: '#abc' }],
    [42, { hex: '#abc' }],
  ];
  for (const [input, want] of cases) assert.deepEqual(parseCssColor(input, '#abc'), want, String(input));
});

test('accentRight: warm accents get the blue right button', () => {
  const cases = [['#ff7b3b', '#58c7ff'], ['#d4f044', '#ff7b3b'], ['#FFB347', '#58c7ff'], ['#f2a452', '#58c7ff'], ['#e8a0ff', '#58c7ff'], ['#7ac7ff', '#ff7b3b'], ['rgb(1,2,3)', '#ff7b3b']];
  for (const [accent, want] of cases) assert.equal(accentRightFor(accent), want, accent);
  assert.equal(buildPalette({ id: 'black', builtin: true }, '3d').accentRight, '#ff7b3b');
  assert.equal(buildPalette({ id: 'x', accentColor: '#ff7b3b' }, '3d').accentRight, '#58c7ff');
});

test('fixed palettes for six built-in pets ignore the record colours but keep the accent', () => {
  const fixed = {
    black: { fur: '#0d0d0f', isDarkFur: true, eyeCatchlight: false, nose: null, mouth: null, stripes: 0, shade: 1, innerAmt: 0.42 },
    ragdoll: { fur: '#f7f3ea', points: 1, tuxedo: 1, muzzle: 1, isDarkFur: false, shade: 0.85 },
    'orange-tabby': { fur: '#ef9e4b', stripes: 1, nose: '#ee8d98', shade: 0.88 },
    calico: { patchB: '#262324', calico: 1, shade: 0.82 },
    tuxedo: { fur: '#191a1f', tuxedo: 1, isDarkFur: true, whiskerOpacity: 0.64 },
    siamese: { point: '#3d2c22', points: 1, nose: '#2d201a' },
  };
  for (const [id, want] of Object.entries(fixed)) {
    const pal = buildPalette({ id, builtin: true, ...BUILTINS[id] }, '3d');
    for (const [k, v] of Object.entries(want)) assert.equal(pal[k], v, `${id}.${k}`);
    assert.equal(pal.id, id);
    assert.equal(pal.earOuter, null);
    assert.equal(pal.tailBase, null);
    assert.equal(pal.accent, BUILTINS[id].accentColor);
    for (const absent of ['earTip', 'tailTip', 'armColor', 'blush', 'eyebrow', 'rightEyeTop']) assert.equal(pal[absent], undefined, `${id}.${absent}`);
  }
  // Flat style: no shading, and the black pet's inner ear goes flat too.
  const flat = buildPalette({ id: 'black' }, '2d');
  assert.equal(flat.shade, 0);
  assert.equal(flat.innerAmt, 0);
  assert.equal(buildPalette({ id: 'ragdoll' }, 'flat').innerAmt, 0.92);
});

test('a built-in id with builtin false gets a palette derived from its own colours', () => {
  const own = buildPalette({ id: 'black', builtin: false, furColor: '#f2a452' }, '3d');
  assert.equal(own.fur, '#f2a452');
  assert.equal(own.isDarkFur, false);
  assert.equal(buildPalette({ id: 'black', furColor: '#f2a452' }, '3d').fur, '#0d0d0f');
});

test('derived palette: nerimo and custom records', () => {
  const n = buildPalette({ id: 'nerimo', builtin: true, ...BUILTINS.nerimo }, '3d');
  assert.equal(n.fur, '#2957a4');
  assert.equal(n.isDarkFur, true); // linear luma well below 0.16
  assert.equal(n.nose, null);
  assert.equal(n.mouth, null);
  assert.equal(n.eyebrow, '#e8e2d4');
  assert.equal(n.whisker, '#d8dce4');
  assert.equal(n.tailTip, '#5cc8ff');
  assert.equal(n.tailBase, null); // same as the fur
  assert.equal(n.armColor, '#232745');
  assert.equal(n.paw, '#fde7df');
  assert.equal(n.blush, '#ff6e94');
  assert.equal(n.shade, 0.86);

  // A dark grey of sRGB 51 is dark: no nose or mouth unless given, pale brows and whiskers.
  const grey = buildPalette({ id: 'g', furColor: '#333333' }, '3d');
  assert.ok(linearLuma('#333333') < 0.16);
  assert.deepEqual([grey.isDarkFur, grey.nose, grey.mouth, grey.eyebrow, grey.whisker], [true, null, null, '#e8e2d4', '#d8dce4']);
  const greyNose = buildPalette({ furColor: '#333333', noseColor: 'rgb(200, 100, 100)' }, '3d');
  assert.equal(greyNose.nose, '#c86464');
  assert.equal(greyNose.id, 'custom');

  const light = buildPalette({ furColor: 'rgb(240, 230, 220)', outlineColor: 'rgba(1, 2, 3, 0.5)', whiskerColor: 'rgba(84, 76, 70, 0.56)' }, '3d');
  assert.equal(light.fur, '#f0e6dc');
  assert.equal(light.isDarkFur, false);
  assert.equal(light.nose, '#ee8e9e');
  assert.equal(light.mouth, '#5e5550');
  assert.equal(light.eyebrow, '#010203'); // the outline as written, read as a colour
  assert.equal(light.whisker, '#544c46');
  assert.equal(light.whiskerOpacity, 0.56);

  // Outer ear equal to the fur in other letter case is off; tip compared to the outer ear.
  const ears = buildPalette({ furColor: '#aabbcc', earOuterColor: '#AABBCC', earTipColor: '#aabbcc' }, '3d');
  assert.equal(ears.earOuter, null);
  assert.equal(ears.earTip, null);
  const ears2 = buildPalette({ furColor: '#aabbcc', earOuterColor: '#112233', earTipColor: '#aabbcc' }, '3d');
  assert.deepEqual([ears2.earOuter, ears2.earTip], ['#112233', '#aabbcc']);

  const eyes = buildPalette({ eyeColorTop: '#010101', rightEyeColorBottom: '#020202' }, '3d');
  assert.deepEqual([eyes.eyeTop, eyes.eyeBottom, eyes.rightEyeTop, eyes.rightEyeBottom], ['#010101', '#010101', undefined, '#020202']);
  assert.equal(buildPalette({ eyeCatchlight: false }, '3d').eyeCatchlight, false);
  assert.equal(buildPalette(null, '3d').fur, '#f2a452');
});

test('derived palette: pattern switches', () => {
  const cases = [
    ['solid', { stripes: 0, muzzle: 0, bib: 0, calico: 0, tuxedo: 0, points: 0, tailStripes: 0 }],
    ['tabby', { stripes: 1, muzzle: 1, bib: 0, calico: 0, tuxedo: 0, points: 0, tailStripes: 1 }],
    ['bicolor', { stripes: 0, muzzle: 1, bib: 1, calico: 0, tuxedo: 1, points: 1 }],
    ['tuxedo', { muzzle: 1, bib: 1, tuxedo: 1, points: 0 }],
    ['calico', { calico: 1, bib: 0 }],
    ['siamese', { points: 1, tuxedo: 0 }],
    ['plaid', { stripes: 0, muzzle: 0, bib: 0, calico: 0, tuxedo: 0, points: 0 }],
  ];
  for (const [pattern, want] of cases) {
    const pal = buildPalette({ pattern }, '3d');
    for (const [k, v] of Object.entries(want)) assert.equal(pal[k], v, `${pattern}.${k}`);
  }
  assert.equal(buildPalette({ bellyBibColor: '#fff' }, '3d').bib, 1);
  assert.equal(buildPalette({ tailStripes: true }, '3d').tailStripes, 1);
  assert.equal(buildPalette({ pattern: 'calico' }, 'flat').shade, 0);
});

test('FurSystem shares one uniform set and packs spots', () => {
  const fur = new FurSystem();
  const body = fur.createMaterial('CAT_BODY');
  const ear = fur.createMaterial('EAR', -1);
  const earR = fur.createMaterial('EAR', 1);
  for (const name of Object.keys(fur.uniforms)) {
    assert.equal(body.uniforms[name], fur.uniforms[name], name);
    assert.equal(ear.uniforms[name], fur.uniforms[name], name);
  }
  // The side is each material's own uniform: both ears share one program.
  assert.deepEqual([body, ear, earR].map((m) => m.uniforms.uLeft.value), [0, 1, 0]);
  // Before a palette the uniforms hold a plain dark coat.
  assert.deepEqual(ear.defines, { EAR: 1, FUR_DARK: 1 });
  assert.deepEqual(earR.defines, { EAR: 1, FUR_DARK: 1 });

  const spots = [
    { part: 'head', x: 0.5, y: -0.5, rx: 11, ry: 9, color: '#102030', opacity: 0.5, rotation: 0.3 },
    { part: 'body', x: 0, y: 0, rx: 1, ry: 1, color: 'not a colour' },
    { part: 'leftArm', x: 1.5, y: undefined, rx: 19, ry: 6 },
    { part: 'rightArm', x: -1, y: 0.2, rx: 1, ry: 1 },
    ...Array.from({ length: 20 }, () => ({ part: 'body' })),
  ];
  const version = earR.version;
  fur.applyPalette(buildPalette({ id: 'calico' }, '3d'), spots);
  const u = fur.uniforms;
  // Each part keeps its own defines and gains the markings of the new coat.
  assert.deepEqual(ear.defines, earR.defines);
  assert.equal(earR.defines.COAT_CALICO, 1);
  assert.equal(earR.defines.COAT_SPOTS, 1);
  assert.ok(earR.version > version, 'the program is rebuilt for the new coat');
  assert.deepEqual(Object.keys(body.defines).sort(), Object.keys(earR.defines).map((k) => (k === 'EAR' ? 'CAT_BODY' : k)).sort());
  assert.equal(u.uSpotCount.value, 16);
  const head = u.uSpotPos.value[0];
  // On the viewer's right, above the head's centre (shader +y is up).
  assert.deepEqual([head.x, head.y, head.z, head.w].map((x) => +x.toFixed(4)), [0.5, 0.5, 0.2, 0.2]);
  assert.deepEqual([u.uSpotMeta.value[0].x, +u.uSpotMeta.value[0].y.toFixed(2)], [0, -0.3]);
  assert.equal(u.uSpotCol.value[0].w, 0.5);
  const body1 = u.uSpotPos.value[1];
  assert.deepEqual([body1.z, body1.w], [0.06, 0.06]);
  assert.equal(u.uSpotCol.value[1].w, 0.85);
  const fallback = u.uSpotCol.value[1];
  const expect = makeBasic('#3c3634').color;
  assert.ok(Math.abs(fallback.x - expect.r) < 1e-6 && Math.abs(fallback.z - expect.b) < 1e-6);
  assert.deepEqual([u.uSpotPos.value[2].x, u.uSpotPos.value[2].y, +u.uSpotPos.value[2].z.toFixed(4), u.uSpotMeta.value[2].x], [0.92, 0, 0.2, 2]);
  assert.deepEqual([u.uSpotPos.value[3].x, u.uSpotMeta.value[3].x], [0.08, 3]);
  assert.equal(u.uCalico.value, 1);
  assert.equal(u.uTailStripes.value, 0);
  fur.applyPalette(buildPalette({ id: 'x', tailColor: '#123456', furColor: '#ffffff' }, '3d'), 'nope');
  assert.equal(u.uSpotCount.value, 0);
  assert.equal(u.uTailBaseAmt.value, 1);
  assert.equal(u.uEarOuterAmt.value, 0);
  assert.equal(u.uIsDarkFur.value, 0);

  fur.setBodyDeform(1, 2, 3, 4, 5, 6, 7);
  assert.deepEqual(u.uBend.value.toArray(), [1, 2, 3, 4]);
  assert.deepEqual(u.uHeadRot.value.toArray(), [5, 6, 7]);
});

test('eye, lit and pulled materials carry their settings', () => {
  const eye = makeEyeMaterial(-1);
  assert.equal(eye.uniforms.uSide.value, -1);
  assert.ok(Math.abs(eye.uniforms.uTilt.value - 0.09) < 1e-12);
  assert.equal(eye.transparent, true);
  assert.equal(eye.depthWrite, false);
  assert.equal(eye.polygonOffsetFactor, -2);
  const lit = makeShadedMaterial('#242934', 0.28);
  assert.equal(lit.uniforms.uSpec.value, 0.28);
  assert.equal(lit.uniforms.uRimAmt.value, 0.24);
  // Pulled materials share one program whatever their distance, which each
  // carries as a uniform.
  const pulls = [0.055, 0.065].map((d) => withCameraPull(makeBasic('#fff'), d));
  const shaders = pulls.map((m) => {
    const shader = { uniforms: {}, vertexShader: 'a\n#include <project_vertex>\nb' };
    m.onBeforeCompile(shader);
    return shader;
  });
  assert.deepEqual(shaders.map((s) => s.uniforms.uPull.value), [0.055, 0.065]);
  assert.equal(shaders[0].vertexShader, shaders[1].vertexShader);
  assert.match(shaders[0].vertexShader, /^uniform float uPull;/);
  assert.match(shaders[0].vertexShader, /mvPosition\.xyz \+= normalize\(-mvPosition\.xyz\) \* uPull/);
  assert.equal(pulls[0].customProgramCacheKey(), pulls[1].customProgramCacheKey());
});
