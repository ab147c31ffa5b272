// The figurine: a one-piece lathe body and head following the pet's contour,
// ears, eye patches fitted to the head, face features, plush paws, collar and
// bell, and the gaming headset. Everything is procedural geometry.
import * as THREE from 'three';
import { createLimb, mergeGeometries, staticTubeGeometry } from './geometry.js';
import { makeShadedMaterial } from './materials.js';

export const BODY_HEIGHT = 1.98;
export const HEAD_Y = 1.56;
export const DEPTH = 0.82;
export const COLLAR_Y = 1.32;

const lerp = (a, b, t) => a + (b - a) * t;
const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));
export function smoothstep(a, b, x) {
  const t = clamp((x - a) / (b - a), 0, 1);
  return t * t * (3 - 2 * t);
}

/** Radius-by-height profile of the body for a normalised contour. */
export function bodyProfile(c) {
  const s = c.headWidth;
  const r = c.jawSquareness;
  const a = c.bodyChubbiness;
  const fox = c.faceShape === 'fox';
  const wide = c.faceShape === 'wide';
  const oval = c.faceShape === 'oval';
  return [
    [0, 0],
    [0.46 * lerp(1, a, 0.65), 0.006],
    [0.6 * a, 0.06],
    [0.74 * a, 0.19],
    [0.8 * a, 0.43],
    [0.76 * a, 0.67],
    [0.68 * a, 0.91],
    [0.6 * lerp(a, s, 0.25), 1.12],
    [0.57 * lerp(a, s, 0.55) * (1 + 0.06 * r - (fox ? 0.08 : 0)), 1.32],
    [0.65 * s * (fox ? 0.9 : wide ? 1.04 : 1) * (1 + 0.05 * r), 1.5],
    [0.61 * s * (1 + 0.08 * r) * (oval ? 0.96 : 1), 1.69],
    [0.52 * s * (1 + 0.18 * r) * (oval ? 0.95 : 1), 1.87],
    [0.34 * s * (1 + 0.38 * r), 1.948 - 0.018 * r + (oval ? 0.025 : 0)],
    [0, 1.98 - 0.022 * r + (oval ? 0.04 : 0)],
  ];
}

const curveOf = (pts) => new THREE.CatmullRomCurve3(pts.map(([x, y]) => new THREE.Vector3(x, y, 0)), false, 'centripetal');

/** Jaw weight at height y (0 without a square jaw). */
export function jawWeight(r, y) {
  if (r <= 0.02) return 0;
  return r * smoothstep(1.24, 1.46, y) * (1 - smoothstep(1.9, 1.97, y));
}

/** The body's outline (kept for radius look-ups) and its lathe geometry. */
export class BodyShape {
  constructor(contour) {
    this.jaw = contour.jawSquareness;
    const curve = curveOf(bodyProfile(contour));
    this.curve = curve;
    this.samples = curve.getSpacedPoints(360).map((p) => [p.x, p.y]);
  }

  radiusAtY(y) {
    const yy = clamp(y, 0, BODY_HEIGHT);
    const s = this.samples;
    for (let i = 0; i < s.length - 1; i++) {
      const [r0, y0] = s[i];
      const [r1, y1] = s[i + 1];
      if ((yy >= y0 && yy <= y1) || (yy >= y1 && yy <= y0)) {
        const t = y1 === y0 ? 0 : (yy - y0) / (y1 - y0);
        return r0 + (r1 - r0) * t;
      }
    }
    return s[s.length - 1][0];
  }

  /** Depth of the head's surface at (x, y) in the head pivot's frame. */
  surfaceZ(x, y) {
    const Y = HEAD_Y + y;
    const R = Math.max(0.05, this.radiusAtY(Y));
    const u = clamp(x / R, -0.985, 0.985);
    const g = jawWeight(this.jaw, Y);
    if (g > 0.005) {
      const e = lerp(2, 4.4, g);
      return DEPTH * R * Math.pow(1 - Math.pow(Math.abs(u), e), 1 / e);
    }
    return DEPTH * R * Math.sqrt(1 - u * u);
  }

  /** The body's surface: a lathe of its profile in `rings` steps, `sides` segments around. */
  buildGeometry(sides = 56, rings = 48) {
    const profile = this.curve.getSpacedPoints(rings).map((p, i, all) => {
      const rr = i === 0 || i === all.length - 1 ? 0 : Math.max(0, p.x);
      return new THREE.Vector2(rr, p.y);
    });
    const geo = new THREE.LatheGeometry(profile, sides);
    const pos = geo.attributes.position;
    const r = this.jaw;
    for (let i = 0; i < pos.count; i++) {
      let x = pos.getX(i);
      const y = pos.getY(i);
      let z = pos.getZ(i);
      const g = jawWeight(r, y);
      const d = Math.hypot(x, z);
      if (g > 0.005 && d > 1e-5) {
        const e = lerp(2, 4.4, g);
        const f = 1 / Math.pow(Math.pow(Math.abs(x / d), e) + Math.pow(Math.abs(z / d), e), 1 / e);
        x *= lerp(1, f, 0.85);
        z *= lerp(1, f, 0.72);
      }
      pos.setXYZ(i, x, y, z * DEPTH);
    }
    geo.computeVertexNormals();
    geo.setAttribute('rest', pos.clone());
    return geo;
  }
}

export const EAR_PROFILES = {
  cat: [[0.23, -0.05], [0.21, 0.03], [0.18, 0.12], [0.135, 0.21], [0.082, 0.28], [0.036, 0.322], [0.012, 0.336], [0, 0.34]],
  round: [[0.16, -0.04], [0.21, 0.02], [0.22, 0.09], [0.2, 0.16], [0.155, 0.215], [0.09, 0.252], [0.032, 0.268], [0, 0.272]],
  tall: [[0.19, -0.05], [0.18, 0.06], [0.155, 0.18], [0.12, 0.3], [0.072, 0.4], [0.032, 0.455], [0.01, 0.472], [0, 0.478]],
  small: [[0.18, -0.04], [0.165, 0.03], [0.14, 0.1], [0.105, 0.165], [0.062, 0.215], [0.026, 0.242], [0, 0.25]],
  wide: [[0.28, -0.05], [0.26, 0.04], [0.22, 0.14], [0.165, 0.24], [0.098, 0.32], [0.04, 0.365], [0.012, 0.38], [0, 0.386]],
  folded: [[0.21, -0.04], [0.2, 0.03], [0.18, 0.11], [0.145, 0.19], [0.098, 0.25], [0.045, 0.285], [0, 0.295]],
  floppy: [[0.14, 0.04], [0.175, -0.04], [0.195, -0.15], [0.19, -0.27], [0.155, -0.37], [0.095, -0.43], [0.036, -0.458], [0, -0.465]],
};

export function buildEarGeometry(shape, sides = 26) {
  const prof = EAR_PROFILES[shape] ?? EAR_PROFILES.cat;
  const pts = [[0, prof[0][1]], ...prof];
  const lathe = curveOf(pts).getSpacedPoints(20).map((p) => new THREE.Vector2(Math.max(0, p.x), p.y));
  const geo = new THREE.LatheGeometry(lathe, sides);
  const pos = geo.attributes.position;
  for (let i = 0; i < pos.count; i++) {
    let y = pos.getY(i);
    let z = pos.getZ(i);
    if (shape === 'folded') {
      const u = smoothstep(0.06, 0.29, y);
      y -= 0.14 * u * u;
      z += 0.22 * u;
    } else if (shape === 'floppy') {
      z += 0.075 * smoothstep(0.02, -0.45, y);
    }
    pos.setY(i, y);
    pos.setZ(i, z);
  }
  geo.computeVertexNormals();
  geo.setAttribute('rest', pos.clone());
  return geo;
}

/** Ear mount, tilt and scale for a contour. */
export function earPlacement(c) {
  const r = c.jawSquareness;
  const shape = c.earShape;
  const xAdd = { round: 0.05, folded: 0.06, floppy: 0.145 }[shape] ?? 0;
  const yAdd = { round: 0.068, small: 0.065, folded: 0.025, floppy: -0.075 }[shape] ?? 0;
  const tilt = { wide: 0.24, round: 0.3, small: 0.14, folded: 0.44, floppy: 0.16 }[shape] ?? 0.06;
  return {
    x: (0.295 * lerp(1, c.headWidth, 0.78) + 0.075 * r + xAdd) * c.earSpacing,
    y: 0.255 + 0.105 * r + yAdd + (c.faceShape === 'oval' ? 0.028 : 0),
    tilt: tilt + c.earTilt,
    scale: [c.earScale, 1.04 * c.earScale, c.earScale],
  };
}

/** A plane bent onto the head's surface; texture coordinates stay those of the plane. */
export function makeCurvedFacePatchGeo(shape, cx, cy, rx, ry, lift, segments = 16) {
  const geo = new THREE.PlaneGeometry(2, 2, segments, segments);
  const pos = geo.attributes.position;
  for (let i = 0; i < pos.count; i++) {
    const x = cx + pos.getX(i) * rx;
    const y = cy + pos.getY(i) * ry;
    pos.setXYZ(i, x, y, shape.surfaceZ(x, y) + lift);
  }
  geo.computeVertexNormals();
  return geo;
}

/** A plush paw: a sphere of `around` x `down` segments, flattened underneath. */
export function makePlushPawGeo(around = 18, down = 12) {
  const geo = new THREE.SphereGeometry(1, around, down);
  const pos = geo.attributes.position;
  for (let i = 0; i < pos.count; i++) {
    const z = pos.getZ(i);
    pos.setX(i, pos.getX(i) * (1 + 0.1 * z));
    if (pos.getY(i) < 0) pos.setY(i, pos.getY(i) * 0.48);
  }
  geo.computeVertexNormals();
  return geo;
}

/** The two toe lines of a front paw, in the paw's own frame. */
export function makeToeLinesGeo() {
  const strip = new THREE.PlaneGeometry(0.024, 0.28);
  strip.rotateX(-Math.PI / 2);
  const m = (x) => new THREE.Matrix4().makeTranslation(x, 0.68, 0.7);
  const geo = mergeGeometries([{ geo: strip, matrix: m(-0.28) }, { geo: strip, matrix: m(0.28) }]);
  strip.dispose();
  return geo;
}

export function buildNoseGeometry(shapeName, scale) {
  const k = clamp(scale, 0.45, 1.9);
  const s = new THREE.Shape();
  if (shapeName === 'round') {
    s.absellipse(0, 0, 0.042 * k, 0.032 * k, 0, Math.PI * 2, false, 0);
  } else if (shapeName === 'small') {
    s.absellipse(0, 0, 0.025 * k, 0.019 * k, 0, Math.PI * 2, false, 0);
  } else if (shapeName === 'wide') {
    s.moveTo(-0.06 * k, 0.014 * k);
    s.quadraticCurveTo(0, 0.028 * k, 0.06 * k, 0.014 * k);
    s.quadraticCurveTo(0.054 * k, -0.022 * k, 0, -0.03 * k);
    s.quadraticCurveTo(-0.054 * k, -0.022 * k, -0.06 * k, 0.014 * k);
  } else {
    s.moveTo(-0.04 * k, 0.011 * k);
    s.quadraticCurveTo(0, 0.023 * k, 0.04 * k, 0.011 * k);
    s.quadraticCurveTo(0.044 * k, 0.003 * k, 0.011 * k, -0.022 * k);
    s.quadraticCurveTo(0, -0.028 * k, -0.011 * k, -0.022 * k);
    s.quadraticCurveTo(-0.044 * k, 0.003 * k, -0.04 * k, 0.011 * k);
  }
  return new THREE.ShapeGeometry(s, 10);
}

export const noseYOf = (c) => -0.042 - 0.055 * c.noseOffsetY;

/** Rebuilds the mouth tube for the contour's mouth shape. */
export function updateMouthTube(tube, shape, c) {
  const k = clamp(c.mouthScale, 0.5, 1.8);
  const base = noseYOf(c) - 0.032 - 0.048 * c.mouthOffsetY;
  const w = 0.064 * k;
  const t = 0.005 * Math.max(0.8, Math.sqrt(k));
  const mouth = c.mouthShape;
  let fx;
  let rad = t;
  if (mouth === 'smile') fx = (u) => [lerp(-1.05 * w, 1.05 * w, u), base + 0.006 - 0.034 * k * Math.sin(Math.PI * u)];
  else if (mouth === 'flat') fx = (u) => [lerp(-0.95 * w, 0.95 * w, u), base - 0.008 + 0.004 * Math.sin(Math.PI * u)];
  else if (mouth === 'open') {
    fx = (u) => [0.03 * k * Math.cos(2 * Math.PI * u), base - 0.018 * k + 0.034 * k * Math.sin(2 * Math.PI * u)];
    rad = 1.05 * t;
  } else {
    fx = (u) => {
      const x = lerp(-w, w, u);
      return [x, base - 0.02 * k * Math.sin((Math.PI * Math.abs(x)) / Math.max(0.01, w))];
    };
  }
  tube.update(
    (u, out) => {
      const [x, y] = fx(u);
      return out.set(x, y, shape.surfaceZ(x, y) + 0.024);
    },
    () => rad,
  );
}

export function buildTongueTipGeometry() {
  const s = new THREE.Shape();
  s.moveTo(-0.024, 0);
  s.bezierCurveTo(-0.028, -0.052, 0.028, -0.052, 0.024, 0);
  s.closePath();
  return new THREE.ShapeGeometry(s, 12);
}

export function buildYawnGeometries() {
  const inside = new THREE.Shape();
  inside.moveTo(0, -0.008);
  inside.quadraticCurveTo(0.036, 0.005, 0.068, -0.014);
  inside.bezierCurveTo(0.082, -0.048, 0.058, -0.104, 0, -0.104);
  inside.bezierCurveTo(-0.058, -0.104, -0.082, -0.048, -0.068, -0.014);
  inside.quadraticCurveTo(-0.036, 0.005, 0, -0.008);
  const tongue = new THREE.Shape();
  tongue.moveTo(-0.046, -0.064);
  tongue.quadraticCurveTo(0, -0.045, 0.046, -0.064);
  tongue.bezierCurveTo(0.042, -0.097, -0.042, -0.097, -0.046, -0.064);
  const tg = new THREE.ShapeGeometry(tongue, 14);
  tg.translate(0, 0, 0.004);
  return { inside: new THREE.ShapeGeometry(inside, 18), tongue: tg };
}

export function buildEyebrowsGeometry(shape, c) {
  if (c.eyebrowStyle === 'none') return null;
  const S = c.eyeScale;
  const A = c.eyeAspect;
  const a = 0.105 - 0.085 * c.eyeOffsetY + 0.136 * S * A + 0.056;
  const w = 0.095 * Math.max(0.75, S);
  const parts = [];
  for (const s of [-1, 1]) {
    const cx = s * 0.232 * c.eyeSpacing;
    let fx;
    let fr;
    switch (c.eyebrowStyle) {
      case 'thick':
        fx = (u) => [cx + s * lerp(-0.04, 0.026, u) * S, a + 0.01 * Math.sin(Math.PI * u) + s * (u - 0.5) * 0.012];
        fr = (u) => (0.014 + 0.015 * Math.sin(Math.PI * u)) * Math.max(0.75, S);
        break;
      case 'angry':
        fx = (u) => [cx + s * lerp(-w, w, u), a + lerp(-0.028, 0.032, u)];
        fr = (u) => 0.011 + 0.005 * Math.sin(Math.PI * u);
        break;
      case 'worried':
        fx = (u) => [cx + s * lerp(-w, w, u), a + lerp(0.028, -0.028, u) + 0.008 * Math.sin(Math.PI * u)];
        fr = (u) => 0.009 + 0.004 * Math.sin(Math.PI * u);
        break;
      default: // soft
        fx = (u) => [cx + s * lerp(-w, w, u), a - 0.008 + 0.028 * Math.sin(Math.PI * u)];
        fr = (u) => 0.008 + 0.003 * Math.sin(Math.PI * u);
    }
    parts.push({
      geo: staticTubeGeometry(12, 5, (u, out) => {
        const [x, y] = fx(u);
        return out.set(x, y, shape.surfaceZ(x, y) + 0.028);
      }, fr),
    });
  }
  const geo = mergeGeometries(parts);
  parts.forEach((p) => p.geo.dispose());
  return geo;
}

export function buildWhiskersGeometry(shape, c) {
  const L = c.whiskerLength;
  if (L <= 0.01) return null;
  const n = 0.38 * lerp(1, c.headWidth, 0.55);
  const parts = [];
  const p0 = new THREE.Vector3();
  const p1 = new THREE.Vector3();
  const p2 = new THREE.Vector3();
  for (const s of [-1, 1]) {
    for (let i = 0; i < 3; i++) {
      const cy = -0.085 - 0.048 * i;
      const rz = shape.surfaceZ(s * n, cy) + 0.012;
      const root = [s * n, cy, rz];
      const mid = [s * (n + 0.1 * L), cy - (0.008 + 0.006 * i) * L, rz - 0.03 * L];
      const end = [s * (n + 0.2 * L), cy - (0.022 + 0.016 * i) * L, rz - 0.09 * L];
      p0.fromArray(root);
      p1.fromArray(mid);
      p2.fromArray(end);
      const curve = new THREE.QuadraticBezierCurve3(p0.clone(), p1.clone(), p2.clone());
      parts.push({ geo: staticTubeGeometry(8, 4, (u, out) => curve.getPoint(u, out), (u) => 0.0042 * (1 - 0.35 * u)) });
    }
  }
  const geo = mergeGeometries(parts);
  parts.forEach((p) => p.geo.dispose());
  return geo;
}

/** The contour key: geometry that depends on the contour is rebuilt only when it changes. */
export function contourKey(c) {
  const f = (v) => (typeof v === 'number' ? v.toFixed(3) : String(v));
  return [
    c.faceShape, c.headWidth, c.jawSquareness, c.earShape, c.earScale, c.earSpacing, c.earTilt, c.eyeScale,
    c.eyeAspect, c.eyeSpacing, c.eyeOffsetY, c.noseShape, c.noseScale, c.noseOffsetY, c.mouthShape, c.mouthScale,
    c.mouthOffsetY, c.whiskerLength, c.eyebrowStyle, c.blushScale, c.bodyChubbiness,
  ].map(f).join('|');
}

/** Centre and patch half-sizes of the eye on side s. */
export function eyeLayout(c, s) {
  const S = c.eyeScale;
  const A = c.eyeAspect;
  return {
    cx: s * 0.232 * c.eyeSpacing,
    cy: 0.105 - 0.085 * c.eyeOffsetY,
    rx: 0.175 * Math.max(1, 1.05 * S),
    ry: 0.16 * Math.max(1, 1.05 * S * A),
  };
}

/** The collar's centre line for radius R. */
export function collarPoint(R, u, out) {
  const phi = lerp(-1.35, 1.35, u);
  return out.set(Math.sin(phi) * (R + 0.012), 0.012 * (1 - Math.cos(phi)), DEPTH * Math.cos(phi) * (R + 0.012));
}
export const collarRadius = (u) => 0.032 * (0.28 + 0.72 * smoothstep(0, 0.22, Math.min(u, 1 - u)));

/** Collar band and bell; returns the group and the bell group. */
export function buildCollar(shape, mats, capStartGeo, capEndGeo) {
  const group = new THREE.Group();
  const R = shape.radiusAtY(COLLAR_Y);
  const limb = createLimb(group, { segments: 38, radial: 8, material: mats.collar, capStartGeo, capEndGeo, order: 2 });
  limb.update((u, out) => collarPoint(R, u, out), collarRadius);
  const bellGroup = new THREE.Group();
  bellGroup.position.set(0, -0.012, DEPTH * (R + 0.044));
  const bellInner = new THREE.Group();
  bellInner.position.y = -0.084;
  bellGroup.add(bellInner);
  const add = (geo, mat, setup) => {
    const m = new THREE.Mesh(geo, mat);
    setup?.(m);
    bellInner.add(m);
    return m;
  };
  add(new THREE.SphereGeometry(0.068, 20, 14), mats.bell);
  add(new THREE.PlaneGeometry(0.068, 0.012), mats.bellSlot, (m) => {
    m.position.set(0, -0.02, 0.067);
    m.rotation.x = -0.33;
  });
  add(new THREE.CircleGeometry(0.014, 12), mats.bellHighlight, (m) => {
    m.position.set(-0.02, 0.022, 0.063);
    m.rotation.set(-0.35, -0.35, 0);
  });
  add(new THREE.TorusGeometry(0.019, 0.006, 8, 16), mats.bellRing, (m) => {
    m.position.y = 0.077;
  });
  group.add(bellGroup);
  return { group, bellGroup, limb };
}

const HEADSET_BAND = [
  [-0.675, 0.09, -0.015], [-0.635, 0.33, -0.068], [-0.36, 0.495, -0.106], [0, 0.535, -0.114],
  [0.36, 0.495, -0.106], [0.635, 0.33, -0.068], [0.675, 0.09, -0.015],
];
const BOOM = [[-0.64, -0.065, 0.075], [-0.585, -0.148, 0.31], [-0.415, -0.168, 0.495], [-0.235, -0.132, 0.562]];

function composed(pos, rot, scale) {
  const m = new THREE.Matrix4();
  m.compose(
    new THREE.Vector3(...pos),
    new THREE.Quaternion().setFromEuler(new THREE.Euler(...(rot ?? [0, 0, 0]))),
    new THREE.Vector3(...(scale ?? [1, 1, 1])),
  );
  return m;
}

/** The gaming headset on the head pivot; hidden until worn. */
export function buildGamingHeadset(lightMats) {
  const mats = {
    shell: makeShadedMaterial('#242934', 0.28, 0.28, '#8da4c9'),
    padding: makeShadedMaterial('#384050', 0.12, 0.16, '#7f8da6'),
    metal: makeShadedMaterial('#a2afc4', 0.58, 0.34, '#e6f0ff'),
    boom: makeShadedMaterial('#202530', 0.2, 0.2, '#7889a6'),
  };
  const parts = { shell: [], padding: [], metal: [], light: [] };
  const temp = [];
  const keep = (g) => (temp.push(g), g);
  const band = new THREE.CatmullRomCurve3(HEADSET_BAND.map((p) => new THREE.Vector3(...p)), false, 'centripetal');
  const bandGeo = keep(new THREE.TubeGeometry(band, 28, 0.046, 10, false));
  const bp = bandGeo.attributes.position;
  for (let i = 0; i < bp.count; i++) bp.setZ(i, bp.getZ(i) - 0.012 * smoothstep(0.18, 0.52, bp.getY(i)));
  bandGeo.computeVertexNormals();
  parts.shell.push({ geo: bandGeo });

  const cushionPts = [];
  for (let i = 0; i < 13; i++) {
    const p = band.getPointAt(lerp(0.24, 0.76, i / 12));
    cushionPts.push(new THREE.Vector3(0.96 * p.x, p.y - 0.036, p.z + 0.012));
  }
  parts.padding.push({ geo: keep(new THREE.TubeGeometry(new THREE.CatmullRomCurve3(cushionPts, false, 'centripetal'), 16, 0.032, 8, false)) });
  for (const ts of [[0.02, 0.09, 0.16], [0.98, 0.91, 0.84]]) {
    const c = new THREE.CatmullRomCurve3(ts.map((t) => band.getPointAt(t)), false, 'centripetal');
    parts.metal.push({ geo: keep(new THREE.TubeGeometry(c, 8, 0.052, 8, false)) });
  }
  for (const s of [-1, 1]) {
    const frame = composed([0.652 * s, 0.045, 0.012], [0, 0.08 * s, -0.1 * s]);
    const at = (pos, rot, scale) => frame.clone().multiply(composed(pos, rot, scale));
    const sideways = [0, Math.PI / 2, 0];
    parts.padding.push({ geo: keep(new THREE.TorusGeometry(0.145, 0.058, 12, 20)), matrix: at([0, 0, 0], sideways, [0.94, 1.18, 0.95]) });
    parts.shell.push({ geo: keep(new THREE.SphereGeometry(0.185, 16, 12)), matrix: at([0.048 * s, 0, 0], null, [0.56, 1.12, 0.9]) });
    parts.metal.push({ geo: keep(new THREE.TorusGeometry(0.155, 0.022, 10, 20)), matrix: at([0.068 * s, 0, 0], sideways, [0.91, 1.12, 0.85]) });
    parts.metal.push({ geo: keep(new THREE.CylinderGeometry(0.068, 0.078, 0.032, 14)), matrix: at([0.132 * s, 0, 0], [0, 0, Math.PI / 2], [1.08, 1, 0.92]) });
    parts.light.push({ geo: keep(new THREE.TorusGeometry(0.112, 0.015, 8, 22)), matrix: at([0.138 * s, 0, 0], sideways, [0.92, 1.1, 1]) });
    parts.light.push({ geo: keep(new THREE.SphereGeometry(0.024, 10, 8)), matrix: at([0.15 * s, 0, 0], null, [0.45, 1, 1]) });
    parts.metal.push({ geo: keep(new THREE.CylinderGeometry(0.036, 0.042, 0.09, 10)), matrix: at([0.032 * s, 0.195, -0.025], [0, 0, 0.16 * s]) });
  }
  parts.metal.push({ geo: keep(new THREE.SphereGeometry(0.032, 12, 10)), matrix: composed([-0.645, -0.062, 0.072]) });
  parts.padding.push({ geo: keep(new THREE.SphereGeometry(0.044, 14, 10)), matrix: composed([-0.222, -0.128, 0.568], [0, -0.35, 0.22], [1.32, 0.88, 0.88]) });

  const group = new THREE.Group();
  group.visible = false;
  const meshes = {};
  for (const [name, list] of Object.entries(parts)) {
    const mat = name === 'light' ? lightMats.strip : mats[name];
    meshes[name] = new THREE.Mesh(mergeGeometries(list), mat);
    group.add(meshes[name]);
  }
  const boomCurve = new THREE.CatmullRomCurve3(BOOM.map((p) => new THREE.Vector3(...p)), false, 'centripetal');
  meshes.boom = new THREE.Mesh(new THREE.TubeGeometry(boomCurve, 16, 0.017, 8, false), mats.boom);
  group.add(meshes.boom);
  meshes.mic = new THREE.Mesh(new THREE.SphereGeometry(0.014, 10, 8), lightMats.mic);
  meshes.mic.position.set(-0.172, -0.118, 0.588);
  group.add(meshes.mic);
  temp.forEach((g) => g.dispose());
  return { group, meshes, shadedMaterials: Object.values(mats) };
}
