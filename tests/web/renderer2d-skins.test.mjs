import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BUILTIN_SKINS,
  normalizeSkinContour,
  normalizeCustomSkin,
  colorLuma,
  isLightColor,
  parseColor,
  mixColor,
  withAlpha,
} from '../../web/assets/catEngine.js';
import { BUILTIN_PETS } from './pets2d.fixture.mjs';
import { sameColour } from '../../web/assets/engine/colours.js';
import { MewrixEngine2D } from '../../web/assets/engine/engine2d.js';
import { drawCatBody } from '../../web/assets/engine/draw/body.js';
import { drawTail } from '../../web/assets/engine/draw/tail.js';
import { fakeCanvas } from './canvas2d.fake.mjs';

test('colour brightness', () => {
  const cases = [
    ['#ffffff', 1, true],
    ['#FFF', 1, true],
    ['  #fff  ', 1, true],
    ['#000000', 0, false],
    ['#333333', 0.2, false],
    ['rgb(0, 0, 0)', 0.5, true],
    ['rgba(255,255,255,1)', 0.5, true],
    ['#12', 0.5, true],
    [null, 0.5, true],
    [42, 0.5, true],
  ];
  for (const [colour, luma, light] of cases) {
    assert.ok(Math.abs(colorLuma(colour) - luma) < 1e-9, `luma of ${colour}`);
    assert.equal(isLightColor(colour), light, `light ${colour}`);
  }
  assert.equal(isLightColor('#7a7a7a'), false); // 0.478: just below the line
  assert.equal(isLightColor('#7b7b7b'), true);
});

test('colour parsing and mixing', () => {
  assert.deepEqual(parseColor('#0a0B0c'), [10, 11, 12, 1]);
  assert.deepEqual(parseColor('rgba(214, 218, 224, 0.62)'), [214, 218, 224, 0.62]);
  assert.deepEqual(parseColor('rgb(1 2 3 / 0.5)'), [1, 2, 3, 0.5]);
  assert.equal(parseColor('red'), null);
  assert.equal(mixColor('#000000', '#ffffff', 0.5), 'rgba(128, 128, 128, 1)');
  assert.equal(withAlpha('#ff0000', 0.25), 'rgba(255, 0, 0, 0.25)');
  assert.equal(withAlpha('nonsense', 0.5), 'nonsense');
  // Each text is parsed once: its list is shared, so nobody may change it.
  const kept = parseColor('#0a0B0c');
  assert.equal(parseColor('#0a0B0c'), kept);
  assert.ok(Object.isFrozen(kept));
  // Past the texts it keeps, colours still come out right (also those it let go).
  for (let i = 0; i < 600; i++) assert.deepEqual(parseColor(`rgba(${i % 256}, 2, 3, 0.5)`), [i % 256, 2, 3, 0.5]);
  assert.deepEqual(parseColor('#0a0B0c'), [10, 11, 12, 1]);
  assert.equal(parseColor('red'), null);
  // Each mix is kept once worked out: the same two colours at another amount or
  // the other way round are mixes of their own, also past the number it keeps.
  const mixes = [
    ['#000000', '#ffffff', 0.25, 'rgba(64, 64, 64, 1)'],
    ['#ffffff', '#000000', 0.25, 'rgba(191, 191, 191, 1)'],
    ['#000000', '#ffffff', 0.5, 'rgba(128, 128, 128, 1)'],
    ['#000000', 'nonsense', 0.5, '#000000'],
  ];
  for (let round = 0; round < 2; round++) {
    for (const [a, b, t, mixed] of mixes) assert.equal(mixColor(a, b, t), mixed, `${a} to ${b} at ${t}`);
    for (let i = 0; i < 600; i++) assert.equal(mixColor('#000000', '#0000ff', i / 600), `rgba(0, 0, ${Math.round((255 * i) / 600)}, 1)`);
  }
});

test('colour texts that paint one colour', () => {
  const cases = [
    [['#141314', '#141314'], true],
    [['#888', 'rgba(136, 136, 136, 1)', '#888888'], true],
    [['rgb(1 2 3 / 0.5)', 'rgba(1, 2, 3, 0.5)'], true],
    [['red', 'red'], true],
    [['#888888', '#888889'], false],
    [['#888888', '#888888', '#888889'], false],
    [['rgba(1, 2, 3, 0.5)', 'rgb(1, 2, 3)'], false],
    [['red', '#ff0000'], false],
    [['nonsense', 'other nonsense'], false],
  ];
  for (const [colours, same] of cases) assert.equal(sameColour(...colours), same, colours.join(' / '));
});

// The pet's coat, ears, tail and eyes drawn into a context that keeps each
// gradient made with its stops' colours.
function gradientsOfLook(id, skin) {
  const e = new MewrixEngine2D(fakeCanvas(), { embedded: true, sound: new Proxy({}, { get: () => () => {} }) });
  e.setCatAppearance(id, skin);
  const base = e.ctx;
  const made = [];
  const ctx = new Proxy(base, {
    get(target, prop) {
      if (prop === 'createLinearGradient' || prop === 'createRadialGradient') {
        return () => {
          const g = { kind: prop, stops: [], addColorStop: (at, colour) => g.stops.push(colour) };
          made.push(g);
          return g;
        };
      }
      return target[prop];
    },
  });
  drawTail(e, ctx);
  drawCatBody(e, ctx, 0);
  return made;
}

test('a gradient whose stops are all one colour is painted as that colour', () => {
  const cases = [
    { name: 'the black cat (one fur colour)', id: 'black', radial: 0, linear: 0 },
    { name: 'the ragdoll (shaded coat and mask, tipped ears and tail, two-tone eyes)', id: 'ragdoll', radial: 1, linear: 6 },
    {
      name: 'one coat colour written two ways, eyes of one colour',
      skin: { id: 'grey', furColor: '#888', furSecondaryColor: 'rgb(136, 136, 136)', eyeColorTop: '#2c5594', eyeColorBottom: 'rgba(44, 85, 148, 1)' },
      radial: 0, linear: 0,
    },
    {
      name: 'a shaded coat, eyes of two colours',
      skin: { id: 'two', furColor: '#888888', furSecondaryColor: '#777777', eyeColorTop: '#2c5594', eyeColorBottom: '#a3d2f2' },
      radial: 1, linear: 2,
    },
  ];
  for (const c of cases) {
    const made = gradientsOfLook(c.skin ? c.skin.id : c.id, c.skin);
    const count = (kind) => made.filter((g) => g.kind === kind).length;
    assert.equal(count('createRadialGradient'), c.radial, `${c.name}: the coat's gradients`);
    assert.equal(count('createLinearGradient'), c.linear, `${c.name}: the ears', tail's and eyes' gradients`);
    for (const g of made) assert.ok(!sameColour(...g.stops), `${c.name}: a gradient of one colour (${g.stops.join(', ')})`);
  }
});

test('contour defaults and clamping', () => {
  const d = normalizeSkinContour(undefined);
  assert.deepEqual(d, {
    faceShape: 'round', headWidth: 1, jawSquareness: 0, earShape: 'cat', earScale: 1, earSpacing: 1,
    earTilt: 0, eyeSquint: 0, eyeScale: 1, eyeAspect: 1, eyeSpacing: 1, eyeOffsetY: 0, eyeTilt: 0,
    pupilShape: 'oval', pupilScale: 1, noseShape: 'cat', noseScale: 1, noseOffsetY: 0, mouthShape: 'w',
    mouthScale: 1, mouthOffsetY: 0, whiskerLength: 1, eyebrowStyle: 'none', blushAlways: false,
    blushScale: 1, bodyChubbiness: 1,
  });
  const cases = [
    [{ faceShape: 'Square' }, { faceShape: 'square', headWidth: 1.14, jawSquareness: 0.88 }],
    [{ faceShape: 'wide' }, { headWidth: 1.12, jawSquareness: 0.36 }],
    [{ faceShape: 'fox' }, { headWidth: 0.98, jawSquareness: 0 }],
    [{ faceShape: 'oval', jawSquareness: 0.5 }, { headWidth: 0.93, jawSquareness: 0.5 }],
    [{ faceShape: 'triangle' }, { faceShape: 'round', headWidth: 1 }],
    [{ headWidth: 2 }, { headWidth: 1.32 }],
    [{ headWidth: 0.1 }, { headWidth: 0.78 }],
    [{ headWidth: '1.2' }, { headWidth: 1 }],
    [{ headWidth: Infinity, faceShape: 'square' }, { headWidth: 1.14 }],
    [{ pupilShape: 'heart' }, { pupilShape: 'oval' }],
    [{ pupilShape: 'SLIT' }, { pupilShape: 'slit' }],
    [{ eyebrowStyle: '' }, { eyebrowStyle: 'none' }],
    [{ earShape: 'Floppy', earTilt: -3, earScale: 9 }, { earShape: 'floppy', earTilt: -0.45, earScale: 1.55 }],
    [{ mouthShape: 'blep', noseShape: 'none' }, { mouthShape: 'blep', noseShape: 'none' }],
    [{ whiskerLength: 0 }, { whiskerLength: 0 }],
    [{ bodyChubbiness: NaN }, { bodyChubbiness: 1 }],
    [{ blushAlways: 1 }, { blushAlways: true }],
    [{ blushAlways: 'yes' }, { blushAlways: true }],
    [{ blushAlways: 0 }, { blushAlways: false }],
  ];
  for (const [input, expected] of cases) {
    const c = normalizeSkinContour(input);
    for (const [k, v] of Object.entries(expected)) assert.equal(c[k], v, `${JSON.stringify(input)} ${k}`);
  }
});

test('all seven built-in pets prepare into complete drawing records', () => {
  const dark = { black: true, ragdoll: false, 'orange-tabby': false, calico: false, tuxedo: true, siamese: false, nerimo: true };
  for (const pet of BUILTIN_PETS) {
    const n = normalizeCustomSkin(pet);
    assert.equal(n.id, pet.id);
    assert.equal(n.name, pet.name);
    assert.equal(n.isDarkBase, dark[pet.id], `${pet.id} dark`);
    // the record's own colours win
    for (const key of ['furColor', 'tailColor', 'eyeColorTop', 'accentColor', 'accentSideColor', 'pawColor', 'armColor']) {
      assert.equal(n[key], pet[key], `${pet.id} ${key}`);
    }
    // listed pets carry explicit nulls: no outline, nose, paw rim or crease is invented
    for (const key of ['outlineColor', 'noseColor', 'pawOutlineColor', 'armCreaseColor']) {
      assert.equal(n[key], pet[key] ?? null, `${pet.id} ${key}`);
    }
    assert.equal(typeof n.tailFluffy, 'boolean');
    assert.equal(typeof n.tailStripes, 'boolean');
    assert.deepEqual(n.contour, normalizeSkinContour({}));
    assert.deepEqual(n.spots, []);
    for (const key of ['legLineColor', 'whiskerColor', 'eyebrowColor', 'squintColor', 'pupilColor', 'eyeColorBottom', 'rightEyeColorTop', 'rightEyeColorBottom']) {
      assert.equal(typeof n[key], 'string', `${pet.id} ${key} resolved`);
    }
  }
  const byId = Object.fromEntries(BUILTIN_PETS.map((p) => [p.id, normalizeCustomSkin(p)]));
  assert.equal(byId['orange-tabby'].tailStripes, true);
  assert.equal(byId.ragdoll.tailFluffy, true);
  assert.equal(byId.ragdoll.rightEyeColorTop, '#2c5594');
  assert.equal(byId.ragdoll.rightEyeColorBottom, '#a3d2f2');
  assert.equal(byId.black.eyeCatchlight, false);
  assert.equal(byId.nerimo.whiskerColor, 'rgba(210, 214, 220, 0.56)');
  assert.equal(byId.nerimo.eyebrowColor, '#e8e2d4');
  assert.equal(byId.calico.eyebrowColor, '#4f4640');
});

test('custom records: derived colours by coat and pattern', () => {
  const minimal = normalizeCustomSkin({ id: 'x', name: '', furColor: '#ffffff' });
  assert.equal(minimal.name, 'x');
  assert.equal(minimal.isDarkBase, false);
  assert.equal(minimal.outlineColor, '#524840');
  assert.equal(minimal.noseColor, '#ee8e9e');
  assert.equal(minimal.pawOutlineColor, '#524840');
  assert.equal(minimal.armCreaseColor, null);
  assert.equal(minimal.earInnerColor, '#efc4c8');
  assert.equal(minimal.eyeColorTop, '#5a94d6');
  assert.equal(minimal.eyeColorBottom, '#a3d2f2');
  assert.equal(minimal.eyeCatchlight, true);
  assert.equal(minimal.squintColor, '#2c2928');
  assert.equal(minimal.eyebrowColor, '#524840');
  assert.equal(minimal.accentColor, '#d2f244');
  assert.equal(minimal.pattern, 'solid');

  const nulls = normalizeCustomSkin({ id: 'x', name: 'X', furColor: '#ffffff', outlineColor: null, noseColor: '', pawOutlineColor: null, armCreaseColor: null });
  assert.equal(nulls.outlineColor, null);
  assert.equal(nulls.noseColor, null);
  assert.equal(nulls.pawOutlineColor, null);
  assert.equal(nulls.eyebrowColor, '#4a3d35');

  const noFur = normalizeCustomSkin({ id: 'x', name: 'X' });
  assert.equal(noFur.furColor, '#f2a452');
  assert.equal(noFur.isDarkBase, false);

  const darkCat = normalizeCustomSkin({ id: 'd', name: 'D', furColor: '#333333', eyeColorTop: '#ff0000' });
  assert.equal(darkCat.isDarkBase, true);
  assert.equal(darkCat.outlineColor, null);
  assert.equal(darkCat.noseColor, null);
  assert.equal(darkCat.squintColor, '#ff0000');
  assert.equal(darkCat.eyeColorBottom, '#ff0000');
  assert.equal(darkCat.pawOutlineColor, null);
  assert.equal(darkCat.armCreaseColor, 'rgba(216, 218, 222, 0.62)');
  assert.equal(darkCat.eyeCatchlight, false);
  assert.equal(darkCat.legLineColor, 'rgba(214, 218, 224, 0.62)');

  const tux = normalizeCustomSkin({ id: 't', name: 'T', furColor: '#1d1f24', pattern: 'tuxedo' });
  assert.equal(tux.pawColor, '#faf9f5');
  assert.equal(tux.bellyBibColor, '#faf9f5');
  assert.equal(tux.pawOutlineColor, '#524840', 'a light paw gets a rim');
  assert.equal(tux.armCreaseColor, null);

  const cases = [
    ['siamese', { maskColor: '#4a382c', earOuterColor: '#c0a080', tailColor: '#c0a080' }],
    ['bicolor', { maskColor: '#9e8e7f' }],
    ['tabby', { stripeColor: '#9e5318', tailStripes: true }],
    ['calico', { calicoPatchColor: '#3a3533', maskColor: null }],
    ['solid', { maskColor: null, stripeColor: null, bellyBibColor: null, tailStripes: false }],
  ];
  for (const [pattern, expected] of cases) {
    const n = normalizeCustomSkin({ id: 'p', name: 'P', furColor: '#c0a080', pattern });
    for (const [k, v] of Object.entries(expected)) assert.equal(n[k], v, `${pattern} ${k}`);
  }
  // ear and tail colours follow the record's own mask and ear colours, not derived ones
  const masked = normalizeCustomSkin({ id: 'm', name: 'M', furColor: '#c0a080', maskColor: '#112233', earTipColor: '#445566' });
  assert.equal(masked.earOuterColor, '#112233');
  assert.equal(masked.tailColor, '#112233');
  assert.equal(masked.tailTipColor, '#445566');
  const odd = normalizeCustomSkin({ id: 'o', name: 'O', furColor: '#fff', eyeColorTop: '#111111', eyeColorBottom: '#222222', rightEyeColorTop: '#333333' });
  assert.equal(odd.rightEyeColorTop, '#333333');
  assert.equal(odd.rightEyeColorBottom, '#333333');
  const spots = [{ part: 'head', x: 0, y: 0, rx: 5, ry: 5, rotation: 0, color: '#000', opacity: 1 }];
  assert.equal(normalizeCustomSkin({ id: 's', name: 'S', furColor: '#fff', spots }).spots, spots);
  assert.deepEqual(normalizeCustomSkin({ id: 's', name: 'S', furColor: '#fff', spots: 'no' }).spots, []);
  assert.equal(normalizeCustomSkin({ id: 'c', name: 'C', furColor: '#fff', faceShape: 'Square' }).contour.headWidth, 1.14);
});

test('fallback built-in records', () => {
  assert.deepEqual(BUILTIN_SKINS.map((s) => [s.id, s.name, s.furColor, s.eyeColorTop, s.accentColor, s.accentSideColor, s.builtin]), [
    ['black', '米芮斯', '#141314', '#d4f044', '#d2f244', '#8cb014', true],
    ['ragdoll', '布偶猫', '#fbf9f3', '#2c5594', '#7ac7ff', '#4690d8', true],
    ['nerimo', 'Nerimo', '#2957a4', '#2563eb', '#5cc8ff', '#2563eb', true],
  ]);
  // built in the pages, so absent keys take their defaults: the ragdoll gets an outline and a nose
  const rag = normalizeCustomSkin(BUILTIN_SKINS[1]);
  assert.equal(rag.outlineColor, '#524840');
  assert.equal(rag.noseColor, '#ee8e9e');
});
