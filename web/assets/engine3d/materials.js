// Materials of the figurine: the fur family (one shared uniform set), the eyes,
// the lit headset material and the camera pull for collar and bell.
import * as THREE from 'three';
import { FUR_VERTEX } from './shaders/fur.vert.glsl.js';
import { FUR_FRAGMENT } from './shaders/fur.frag.glsl.js';
import { EYE_VERTEX, EYE_FRAGMENT } from './shaders/eye.glsl.js';
import { SHADED_VERTEX, SHADED_FRAGMENT } from './shaders/shaded.glsl.js';
import { parseCssColor } from './palette.js';

export const MAX_SPOTS = 16;
const SPOT_FALLBACK = '#3c3634';

const col = (c) => ({ value: new THREE.Color(c) });
const num = (v) => ({ value: v });
const vecs = (n) => ({ value: Array.from({ length: n }, () => new THREE.Vector4()) });

function makeFurUniforms() {
  return {
    uFur: col('#141315'), uDark: col('#141315'), uPatchA: col('#141315'), uPatchB: col('#141315'),
    uPoint: col('#141315'), uEarOuter: col('#141315'), uEarTip: col('#141315'), uArmColor: col('#141315'),
    uTailBase: col('#141315'), uTailTip: col('#141315'),
    uLight: col('#f7f5ee'), uInner: col('#272931'), uPawColor: col('#151417'),
    uStripes: num(0), uMuzzle: num(0), uBib: num(0), uCalico: num(0), uTuxedo: num(0), uPoints: num(0),
    uInnerAmt: num(0.5), uShade: num(1), uIsDarkFur: num(1),
    uEarOuterAmt: num(0), uEarTipAmt: num(0), uArmColorAmt: num(0), uTailBaseAmt: num(0), uTailTipAmt: num(0),
    uTailStripes: num(0),
    uSpotCount: num(0), uSpotPos: vecs(MAX_SPOTS), uSpotCol: vecs(MAX_SPOTS), uSpotMeta: vecs(MAX_SPOTS),
    uBend: { value: new THREE.Vector4(0, 0, 0, 0) },
    uHeadRot: { value: new THREE.Vector3(-0.04, 0, 0) },
  };
}

const SPOT_CODES = { head: 0, body: 1, leftArm: 2 };
const SPOT_DIVISORS = { 0: [55, 45], 1: [65, 65], 2: [95, 30], 3: [95, 30] };
const finite = (v, d) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
const scratchColor = new THREE.Color();

/** Packs one spot record into its three uniform vectors. */
export function packSpot(spot, pos, colr, meta) {
  const s = spot && typeof spot === 'object' ? spot : {};
  const code = SPOT_CODES[s.part] ?? 3;
  const [dx, dy] = SPOT_DIVISORS[code];
  const x = finite(s.x, 0);
  const y = finite(s.y, 0);
  const rx = finite(s.rx, 0);
  const ry = finite(s.ry, 0);
  if (code <= 1) pos.set(x, -y, Math.max(0.06, rx / dx), Math.max(0.06, ry / dy));
  else pos.set(Math.min(0.92, Math.max(0.08, x)), y, Math.max(0.06, rx / dx), Math.max(0.06, ry / dy));
  scratchColor.set(parseCssColor(s.color, SPOT_FALLBACK).hex);
  colr.set(scratchColor.r, scratchColor.g, scratchColor.b, finite(s.opacity, 0.85));
  meta.set(code, -finite(s.rotation, 0), 0, 0);
}

/**
 * The markings a coat shows, as the fur shader's defines: a marking's code is
 * compiled in only when its uniform can pass the shader's own test, so the
 * thresholds here sit just below the shader's.
 */
export function coatDefines(u) {
  const on = (v, limit) => typeof v === 'number' && v > limit;
  const d = {};
  if (on(u.uStripes.value, 0.009)) d.COAT_STRIPES = 1;
  if (on(u.uMuzzle.value, 0.009)) d.COAT_MUZZLE = 1;
  if (on(u.uBib.value, 0.009)) d.COAT_BIB = 1;
  if (on(u.uCalico.value, 0.009)) d.COAT_CALICO = 1;
  if (on(u.uTuxedo.value, 0.009)) d.COAT_TUXEDO = 1;
  if (on(u.uPoints.value, 0.009)) d.COAT_POINTS = 1;
  if (on(u.uSpotCount.value, 0)) d.COAT_SPOTS = 1;
  if (on(u.uIsDarkFur.value, 0.5)) d.FUR_DARK = 1;
  return d;
}

const sameKeys = (a, b) => {
  const ka = Object.keys(a);
  return ka.length === Object.keys(b).length && ka.every((k) => Object.hasOwn(b, k));
};

// Fur parts that are closed surfaces, whose inside never shows in any pose or
// from any side the camera orbits to: their back faces can be culled. On a
// software GL the body's back faces were shaded in full wherever they came
// before the front that hides them; with multisampling (a GPU) they still
// touch the outline's edge samples, so there both sides are kept. An ear
// (folded, tall), a bent arm and the tail can show their inside: never culled.
const CLOSED_PARTS = new Set(['CAT_BODY', 'PAW']);

// The parts that can share one program: the tail and the arms differ only in a
// few small branches of their shading, so where each program costs dearly (a
// software GL) they are drawn by one, which tells them apart by a uniform.
const LIMB_PARTS = new Set(['TAIL', 'ARM']);

export class FurSystem {
  // cullClosed: draw the closed parts (CLOSED_PARTS) from the front only.
  // shareLimbs: the tail and the arms share one program (LIMB_PARTS).
  constructor({ cullClosed = false, shareLimbs = false } = {}) {
    this.cullClosed = cullClosed;
    this.shareLimbs = shareLimbs;
    this.uniforms = makeFurUniforms();
    this.coat = coatDefines(this.uniforms);
    this.materials = [];
  }

  /**
   * A fur material sharing this system's uniforms; `define` is one of CAT_BODY,
   * EAR, ARM, PAW, TAIL. The side is a uniform of its own, not a define: both
   * ears and both arms then share one program (each program the GL compiles
   * holds memory for as long as it lives, a megabyte or more on a software GL).
   */
  createMaterial(define, side = 0) {
    const part = this.shareLimbs && LIMB_PARTS.has(define) ? { LIMB: 1 } : { [define]: 1 };
    const material = new THREE.ShaderMaterial({
      uniforms: { ...this.uniforms, uLeft: { value: side < 0 ? 1 : 0 }, uTail: { value: define === 'TAIL' ? 1 : 0 } },
      vertexShader: FUR_VERTEX,
      fragmentShader: FUR_FRAGMENT,
      defines: { ...part, ...this.coat },
      side: this.cullClosed && CLOSED_PARTS.has(define) ? THREE.FrontSide : THREE.DoubleSide,
    });
    material.userData.part = part;
    this.materials.push(material);
    return material;
  }

  applyPalette(palette, spots = []) {
    const u = this.uniforms;
    u.uFur.value.set(palette.fur);
    u.uLight.value.set(palette.light);
    u.uDark.value.set(palette.dark);
    u.uPatchA.value.set(palette.patchA);
    u.uPatchB.value.set(palette.patchB);
    u.uPoint.value.set(palette.point);
    u.uInner.value.set(palette.inner);
    u.uPawColor.value.set(palette.paw);
    u.uStripes.value = palette.stripes;
    u.uMuzzle.value = palette.muzzle;
    u.uBib.value = palette.bib;
    u.uCalico.value = palette.calico;
    u.uTuxedo.value = palette.tuxedo;
    u.uPoints.value = palette.points;
    u.uInnerAmt.value = palette.innerAmt;
    u.uShade.value = palette.shade;
    u.uIsDarkFur.value = palette.isDarkFur ? 1 : 0;
    const optional = [
      ['earOuter', 'uEarOuter', 'uEarOuterAmt'], ['earTip', 'uEarTip', 'uEarTipAmt'],
      ['armColor', 'uArmColor', 'uArmColorAmt'], ['tailBase', 'uTailBase', 'uTailBaseAmt'],
      ['tailTip', 'uTailTip', 'uTailTipAmt'],
    ];
    for (const [field, colorName, amtName] of optional) {
      const c = palette[field];
      if (c) {
        u[colorName].value.set(c);
        u[amtName].value = 1;
      } else {
        u[amtName].value = 0;
      }
    }
    u.uTailStripes.value = palette.tailStripes ?? palette.stripes;
    const list = Array.isArray(spots) ? spots.slice(0, MAX_SPOTS) : [];
    list.forEach((s, i) => packSpot(s, u.uSpotPos.value[i], u.uSpotCol.value[i], u.uSpotMeta.value[i]));
    u.uSpotCount.value = list.length;
    const coat = coatDefines(u);
    if (sameKeys(coat, this.coat)) return;
    this.coat = coat;
    for (const m of this.materials) {
      m.defines = { ...m.userData.part, ...coat };
      m.needsUpdate = true;
    }
  }

  setBodyDeform(x, z, squash, bellySwell, pitch, yaw, roll) {
    this.uniforms.uBend.value.set(x, z, squash, bellySwell);
    this.uniforms.uHeadRot.value.set(pitch, yaw, roll);
  }
}

/** Eye material for side -1 (viewer's left) or +1. */
export function makeEyeMaterial(side) {
  return new THREE.ShaderMaterial({
    uniforms: {
      uSide: num(side),
      uScale: { value: new THREE.Vector2(0.156 / 0.175, 0.136 / 0.16) },
      uTilt: num(-0.09 * side),
      uEyeTop: col('#d7f346'), uEyeBottom: col('#bde62c'),
      uPupilCol: col('#0c0d0f'), uLashCol: col('#0b0c10'),
      uPupilCenter: { value: new THREE.Vector2(0, 0) },
      uPupilRad: { value: new THREE.Vector2(0.43, 0.67) },
      uPupilShape: num(0), uCross: num(0), uRestSquint: num(0), uCurious: num(0), uShineAmt: num(0),
      uIs3D: num(1), uLimbalAmt: num(0.28),
    },
    vertexShader: EYE_VERTEX,
    fragmentShader: EYE_FRAGMENT,
    transparent: true,
    depthTest: true,
    depthWrite: false,
    polygonOffset: true,
    polygonOffsetFactor: -2,
    polygonOffsetUnits: -2,
    side: THREE.FrontSide,
  });
}

/** Lit material of the headset parts. */
export function makeShadedMaterial(base, spec = 0.22, rimAmt = 0.24, rim = '#8ea2c4') {
  return new THREE.ShaderMaterial({
    uniforms: { uBase: col(base), uRim: col(rim), uSpec: num(spec), uRimAmt: num(rimAmt), uIs3D: num(1) },
    vertexShader: SHADED_VERTEX,
    fragmentShader: SHADED_FRAGMENT,
  });
}

/**
 * Moves every vertex d scene units towards the camera after the model-view
 * transform. The distance is a uniform, so every pulled material shares one
 * program whatever its distance.
 */
export function withCameraPull(material, d) {
  const prev = material.onBeforeCompile;
  material.onBeforeCompile = (shader, renderer) => {
    if (prev) prev.call(material, shader, renderer);
    shader.uniforms.uPull = { value: d };
    shader.vertexShader = `uniform float uPull;\n${shader.vertexShader.replace(
      '#include <project_vertex>',
      `#include <project_vertex>
      mvPosition.xyz += normalize(-mvPosition.xyz) * uPull;
      gl_Position = projectionMatrix * mvPosition;`,
    )}`;
  };
  material.customProgramCacheKey = () => 'pull';
  return material;
}

/** Plain unlit material with the polygon offset that keeps face features over the fur. */
export function makeBasic(color, opts = {}) {
  const { offset = 0, ...rest } = opts;
  const m = new THREE.MeshBasicMaterial({ color, ...rest });
  if (offset) {
    m.polygonOffset = true;
    m.polygonOffsetFactor = offset;
    m.polygonOffsetUnits = offset;
  }
  return m;
}

/**
 * The unlit materials of the face and props, by role; `translucentMap`, where
 * given, is the white map of the translucent ones (textures.js).
 */
export function makeFigureBasics(blushTexture, translucentMap = null) {
  return {
    lid: makeBasic('#d4f044', { offset: -2 }),
    squint: makeBasic('#d4f044', { offset: -2 }),
    eyebrow: makeBasic('#4a3d35', { offset: -2 }),
    nose: makeBasic('#ee8e9e', { offset: -2 }),
    mouth: makeBasic('#5c524c', { offset: -2 }),
    tongueTip: makeBasic('#f489a0', { offset: -3 }),
    whisker: makeBasic('#d4d8e0', { map: translucentMap, transparent: true, opacity: 0.62, depthWrite: false }),
    blush: makeBasic('#f4889e', { map: blushTexture, transparent: true, opacity: 0, depthWrite: false, offset: -1 }),
    toe: makeBasic('#343640'),
    yawnInside: makeBasic('#6d2c3e', { offset: -3 }),
    yawnTongue: makeBasic('#ff9bb3', { offset: -4 }),
    lickTongue: makeBasic('#ff9bb3', { offset: -4 }),
    headsetStrip: makeBasic('#d4f53d'),
    headsetMic: makeBasic('#52f7d4'),
    collar: withCameraPull(makeBasic('#d9483b'), 0.055),
    bell: withCameraPull(makeBasic('#edb938'), 0.055),
    bellSlot: withCameraPull(makeBasic('#1d1d1b', { depthTest: false }), 0.065),
    bellHighlight: withCameraPull(makeBasic('#fff6d8', { depthTest: false }), 0.065),
    bellRing: withCameraPull(makeBasic('#1d1d1b'), 0.055),
  };
}
