// The desk: a 3D keyboard of key caps (one mesh) with a drawn label atlas, a toy
// mouse whose buttons light up, floor shadows and the privacy plate.
import * as THREE from 'three';
import { VectorSpring } from './springs.js';
import { mergeGeometries, staticTubeGeometry } from './geometry.js';
import { DrawnTextures } from './textures.js';
import { drawRadial } from './sprites.js';
import { KEYCAP_VERTEX, KEYCAP_FRAGMENT } from './shaders/keycap.glsl.js';
import { getKeyboardLayout, resolveKeyForVk } from './shared.js';

const BOARD_POS = new THREE.Vector3(0.24, 0.015, 1.08);
const CAP_DEPTH_MAX = 0.032;
const SIDE_COLORS = { orange: '#c4741a', mod: '#c4c0b4' };
const CELL = 96;
const INSET = 7.5;

const ease = (x, t, rate, dt) => x + (t - x) * (1 - Math.exp(-rate * dt));
const smoothstep = (a, b, x) => {
  const t = Math.min(1, Math.max(0, (x - a) / (b - a)));
  return t * t * (3 - 2 * t);
};

/** Label text of a key cap. */
export const capLabel = (spec) => (spec.id === 'space' ? '' : spec.id === 'esc' ? 'Esc' : spec.label);
const familyOf = (spec) => (spec.accent === 'orange' || spec.accent === 'mod' ? spec.accent : 'base');

/**
 * The label atlas for a layout and orientation: every label and family once,
 * the orange keys in rows of their own. `drawn` makes its texture (textures.js);
 * `halved` keeps it at half its width and height, as its first mip level (where
 * no cap top is drawn from its full-size level).
 */
export function makeKeycapAtlas(layoutId, keys, catOrientation, { anisotropy = 8, halved = false, drawn = new DrawnTextures() } = {}) {
  const key = `${layoutId}|${catOrientation ? 'cat' : 'viewer'}|${anisotropy}`;
  const seen = new Set();
  const normal = [];
  const orange = [];
  for (const spec of keys) {
    const fam = familyOf(spec);
    const entry = `${capLabel(spec)}|${fam}`;
    if (seen.has(entry)) continue;
    seen.add(entry);
    (fam === 'orange' ? orange : normal).push({ label: capLabel(spec), fam, entry });
  }
  const cols = normal.length <= 56 ? 8 : 12;
  const normalRows = Math.ceil(normal.length / cols);
  const rows = normalRows + (orange.length ? Math.ceil(orange.length / cols) : 0);
  const width = cols * CELL;
  const height = Math.max(1, rows) * CELL;
  const cells = [
    ...normal.map((e, i) => ({ ...e, left: (i % cols) * CELL, top: Math.floor(i / cols) * CELL })),
    ...orange.map((e, i) => ({ ...e, left: (i % cols) * CELL, top: (normalRows + Math.floor(i / cols)) * CELL })),
  ];
  const rects = new Map();
  for (const c of cells) {
    rects.set(c.entry, [(c.left + INSET) / width, 1 - (c.top + CELL - INSET) / height, (CELL - 2 * INSET) / width, (CELL - 2 * INSET) / height]);
  }
  const draw = (ctx) => {
    ctx.fillStyle = '#f9f8f3';
    ctx.fillRect(0, 0, width, height);
    if (orange.length) {
      ctx.fillStyle = '#f59b2e';
      ctx.fillRect(0, normalRows * CELL, width, height - normalRows * CELL);
    }
    for (const { left, top, fam, label } of cells) {
      ctx.fillStyle = fam === 'orange' ? '#f59b2e' : fam === 'mod' ? '#e6e4db' : '#f9f8f3';
      ctx.fillRect(left, top, CELL, CELL);
      const g = ctx.createLinearGradient(0, top + INSET, 0, top + CELL - INSET);
      g.addColorStop(0, 'rgba(255,255,255,0.28)');
      g.addColorStop(1, 'rgba(0,0,0,0.08)');
      ctx.fillStyle = g;
      ctx.fillRect(left, top, CELL, CELL);
      const len = [...label].length;
      // Large enough to stay legible at a few screen pixels (the longest label, "Ctrl", still fits).
      const size = len <= 1 ? 52 : len === 2 ? 42 : len === 3 ? 33 : 27;
      ctx.save();
      ctx.translate(left + CELL / 2, top + CELL / 2);
      if (catOrientation) ctx.rotate(Math.PI);
      ctx.font = `700 ${size}px "Segoe UI", system-ui, sans-serif`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillStyle = fam === 'orange' ? '#ffffff' : '#2b2d34';
      ctx.fillText(label, 0, 1.5);
      ctx.restore();
    }
  };
  const texture = (halved ? drawn.makeHalved : drawn.make).call(drawn, width, height, draw, (t) => {
    // A cap top covers some 17 x 12 screen pixels at scale 1, five to eight times
    // fewer than its cell: sampled from the full-size atlas alone the labels break
    // up into smudges. The mip chain holds a level near the cap's size on screen at
    // any device pixel ratio and scale, and anisotropic filtering keeps the labels
    // sharp across the board's slant (where the caller can afford it).
    t.generateMipmaps = true;
    t.minFilter = THREE.LinearMipmapLinearFilter;
    t.anisotropy = anisotropy;
    t.magFilter = THREE.LinearFilter;
  });
  return { key, texture, rects, width, height };
}

function roundedSlab(w, d, radius, thickness) {
  const s = new THREE.Shape();
  const x0 = -w / 2;
  const y0 = -d / 2;
  s.moveTo(x0 + radius, y0);
  s.lineTo(x0 + w - radius, y0);
  s.quadraticCurveTo(x0 + w, y0, x0 + w, y0 + radius);
  s.lineTo(x0 + w, y0 + d - radius);
  s.quadraticCurveTo(x0 + w, y0 + d, x0 + w - radius, y0 + d);
  s.lineTo(x0 + radius, y0 + d);
  s.quadraticCurveTo(x0, y0 + d, x0, y0 + d - radius);
  s.lineTo(x0, y0 + radius);
  s.quadraticCurveTo(x0, y0, x0 + radius, y0);
  const geo = new THREE.ExtrudeGeometry(s, { depth: thickness, bevelEnabled: false, curveSegments: 6 });
  geo.rotateX(-Math.PI / 2);
  return geo;
}

// A key cap in its own unit box: its sides slope in from the foot (corners
// 0-3, half-width 0.5) to the top's edge (corners 4-7, half-width 0.4, height
// 1); the top (corners 8-11) carries the label.
const CAP_CORNERS = [[-1, 1], [1, 1], [1, -1], [-1, -1]];
const CAP_FOOT = 0.5;
const CAP_TOP = 0.4;
const CAP_TOP_CORNERS = [[-1, -1, 0, 1], [1, -1, 1, 1], [-1, 1, 0, 0], [1, 1, 1, 0]];
const CAP_VERTS = 12;
const CAP_INDEX = (() => {
  const idx = [];
  for (let i = 0; i < 4; i++) {
    const j = (i + 1) % 4;
    idx.push(i, j, 4 + j, i, 4 + j, 4 + i);
  }
  idx.push(8, 10, 9, 10, 11, 9);
  return idx;
})();
const CAP_LOCAL = [
  ...CAP_CORNERS.map(([x, z]) => [x * CAP_FOOT, 0, z * CAP_FOOT]),
  ...CAP_CORNERS.map(([x, z]) => [x * CAP_TOP, 1, z * CAP_TOP]),
  ...CAP_TOP_CORNERS.map(([x, z]) => [x * CAP_TOP, 1, z * CAP_TOP]),
];

/**
 * Every key cap of a board in one geometry (one drawing: on a software GL each
 * drawing, and each instance of an instanced one, costs the page's thread its
 * own set-up). Positions and tints change as keys are struck (Desk._placeCap).
 */
function capsGeometry(n) {
  const geo = new THREE.BufferGeometry();
  const index = new Uint16Array(n * CAP_INDEX.length);
  for (let k = 0; k < n; k++) CAP_INDEX.forEach((v, i) => { index[k * CAP_INDEX.length + i] = k * CAP_VERTS + v; });
  const label = new Float32Array(n * CAP_VERTS);
  for (let k = 0; k < n; k++) label.fill(1, k * CAP_VERTS + 8, (k + 1) * CAP_VERTS);
  geo.setIndex(new THREE.BufferAttribute(index, 1));
  geo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(n * CAP_VERTS * 3), 3).setUsage(THREE.DynamicDrawUsage));
  geo.setAttribute('uv', new THREE.BufferAttribute(new Float32Array(n * CAP_VERTS * 2), 2));
  geo.setAttribute('aTint', new THREE.BufferAttribute(new Float32Array(n * CAP_VERTS * 3).fill(1), 3).setUsage(THREE.DynamicDrawUsage));
  geo.setAttribute('aLabel', new THREE.BufferAttribute(label, 1));
  return geo;
}

function planeOnDesk(w, d, mat, y = 0.002) {
  const m = new THREE.Mesh(new THREE.PlaneGeometry(w, d), mat);
  m.rotation.x = -Math.PI / 2;
  m.position.y = y;
  return m;
}

export class Desk {
  // labelAnisotropy: the anisotropic filtering of the key-cap labels;
  // halvedLabels: the label atlas kept at half size (makeKeycapAtlas); drawn:
  // what makes its drawn textures (textures.js; the renderer's own);
  // translucentMap: the white map of its translucent unlit materials, or null.
  constructor(scene, { labelAnisotropy = 8, halvedLabels = false, drawn = new DrawnTextures(), translucentMap = null } = {}) {
    this.scene = scene;
    this.translucentMap = translucentMap;
    this.labelAnisotropy = labelAnisotropy;
    this.halvedLabels = halvedLabels;
    this.drawn = drawn;
    this.atlas = null;
    this.deskGroup = new THREE.Group();
    this.boardGroup = new THREE.Group();
    this.mouseGroup = new THREE.Group();
    this.deskGroup.add(this.boardGroup, this.mouseGroup);
    scene.add(this.deskGroup);
    this.layoutId = '65';
    this.orientation = 'cat';
    this.boardWidth = 2.4;
    this.boardH = 0.112;
    this.capH = 0.056;
    this.keys = new Map();
    this.activeKeys = new Set();
    this.hitColor = new THREE.Color('#d4f044');
    this.rightBtnColor = new THREE.Color('#ff7b3b');
    this.mouseHome = new THREE.Vector3(-1.16, 0.015, 0.96);
    this.mouseTarget = new THREE.Vector3();
    this.mouseOffset = new THREE.Vector3();
    this.mouseSpring = new VectorSpring(this.mouseOffset, 5.5, 0.78);
    this.leftPress = 0;
    this.rightPress = 0;
    this.wheelGlow = 0;
    this.privacyPlate = null;
    this.floorShadows = [];
    this.textures = new Map();
    this._hop = 0;
    this._built = false;
    this._white = new THREE.Color(1, 1, 1);
    this._wheelBase = new THREE.Color('#555966');
    this._tmpColor = new THREE.Color();
    this._tmpMat = new THREE.Matrix4();
    this._tmpPos = new THREE.Vector3();
    this._tmpScale = new THREE.Vector3();
    this._quat = new THREE.Quaternion();

    this.capMat = new THREE.ShaderMaterial({
      uniforms: { uAtlas: { value: null } },
      vertexShader: KEYCAP_VERTEX,
      fragmentShader: KEYCAP_FRAGMENT,
    });
    this.boardGroup.position.copy(BOARD_POS);
    this.boardGroup.rotation.set(0.06, -0.042, 0);
    this._buildMouse();
    this.rebuildBoard('65', 'cat');
  }

  texture(key, make) {
    let t = this.textures.get(key);
    if (!t) {
      t = make();
      this.textures.set(key, t);
    }
    return t;
  }

  /** The label atlas of a layout and orientation (one kept; a new one frees the old). */
  keycapAtlas(layout, catOrientation) {
    const key = `${layout.id}|${catOrientation ? 'cat' : 'viewer'}|${this.labelAnisotropy}`;
    if (this.atlas?.key === key) return this.atlas;
    this.atlas?.texture.dispose();
    this.atlas = makeKeycapAtlas(layout.id, layout.keys, catOrientation, {
      anisotropy: this.labelAnisotropy, halved: this.halvedLabels, drawn: this.drawn,
    });
    return this.atlas;
  }

  deskShadowTexture() {
    return this.texture('shadow:desk', () =>
      this.drawn.make(256, 256, (ctx) =>
        drawRadial(ctx, 256, 22, 122, [[0, 'rgba(0, 0, 0, 0.44)'], [0.55, 'rgba(0, 0, 0, 0.20)'], [1, 'rgba(0, 0, 0, 0)']])),
    );
  }

  privacyTexture() {
    return this.texture('privacy:shield', () => this.drawn.make(512, 160, (ctx) => {
      ctx.fillStyle = 'rgba(15, 20, 32, 0.88)';
      ctx.fillRect(0, 0, 512, 160);
      ctx.strokeStyle = 'rgba(244, 114, 182, 0.65)';
      ctx.lineWidth = 6;
      ctx.strokeRect(6, 6, 500, 148);
      ctx.font = 'bold 34px "Segoe UI", "PingFang SC", sans-serif';
      ctx.fillStyle = '#fbcfe8';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText('🔒 密码防偷窥 · 已隐藏按键', 256, 80);
    }));
  }

  mouseLabelTexture(letter) {
    return this.texture(`mouse:${letter}:1`, () => this.drawn.make(64, 64, (ctx) => {
      ctx.translate(32, 32);
      ctx.rotate(Math.PI);
      ctx.font = '800 36px "Segoe UI", system-ui, sans-serif';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillStyle = 'rgba(42, 46, 56, 0.56)';
      ctx.fillText(letter, 0, 0);
    }));
  }

  shadowMaterial(opacity) {
    return new THREE.MeshBasicMaterial({ map: this.deskShadowTexture(), transparent: true, opacity, depthWrite: false });
  }

  _buildMouse() {
    const e = 0.165;
    const h = 0.098;
    const l = 0.228;
    const g = (x, z) => 0.012 + h * (1 - (0.12 * z) / l) * Math.sqrt(Math.max(0, 1 - (x / (e * (1 - (0.07 * z) / l))) ** 2 - (z / l) ** 2));
    this.mouseGroup.rotation.y = -0.1;
    const shape = new THREE.Group();
    shape.rotation.y = Math.PI; // the buttons face the pet
    this.mouseShape = shape;
    this.mouseGroup.add(shape);

    const shadow = planeOnDesk(3.1 * e, 2.8 * l, this.shadowMaterial(0.78));
    shadow.position.z = 0.012;
    shape.add(shadow);
    this.floorShadows.push(shadow);

    // The base, the body, its seams and the wheel: one mesh of vertex colours,
    // drawn in that order (one drawing where four cost a software GL four set-ups).
    const baseGeo = new THREE.CylinderGeometry(0.96 * e, 0.92 * e, 0.018, 24);
    const bodyGeo = new THREE.SphereGeometry(1, 28, 16, 0, Math.PI * 2, 0, Math.PI / 2);
    const bp = bodyGeo.attributes.position;
    const colors = new Float32Array(bp.count * 3);
    const lo = new THREE.Color('#cbc8be');
    const hi = new THREE.Color('#f7f7f2');
    const c = new THREE.Color();
    for (let i = 0; i < bp.count; i++) {
      const z = bp.getZ(i);
      bp.setX(i, bp.getX(i) * (1 - 0.07 * z));
      bp.setY(i, bp.getY(i) * (1 - 0.12 * z));
      c.copy(lo).lerp(hi, smoothstep(0.08, 0.76, bp.getY(i)));
      c.toArray(colors, i * 3);
    }
    bodyGeo.setAttribute('color', new THREE.BufferAttribute(colors, 3));
    bodyGeo.computeVertexNormals();
    this._bodyShade = colors;
    const centre = staticTubeGeometry(12, 4, (u, out) => {
      const z = -0.01 + u * (0.95 * l + 0.01);
      return out.set(0, g(0, z) + 0.003, z);
    }, () => 0.0038);
    const cross = staticTubeGeometry(14, 4, (u, out) => {
      const x = -0.94 * e + u * 1.88 * e;
      const z = -0.01 + 0.012 * Math.cos(Math.PI * (u - 0.5));
      return out.set(x, g(x, z) + 0.003, z);
    }, () => 0.0036);
    const wheelGeo = new THREE.SphereGeometry(1, 14, 8);
    const place = (x, y, z, sx, sy, sz) => new THREE.Matrix4().compose(new THREE.Vector3(x, y, z), this._quat, new THREE.Vector3(sx, sy, sz));
    const parts = [
      { geo: baseGeo, matrix: place(0, 0.008, 0, 1, 1, l / e), color: '#b7b5ac' },
      { geo: bodyGeo, matrix: place(0, 0.012, 0, e, h, l) },
      { geo: centre, color: '#8e9099' },
      { geo: cross, color: '#8e9099' },
      { geo: wheelGeo, matrix: place(0, g(0, 0.44 * l) + 0.005, 0.44 * l, 0.016, 0.013, 0.036), color: this._wheelBase },
    ];
    // Where the body's and the wheel's vertices are in the merged mesh: [first, count].
    const counts = parts.map((part) => part.geo.attributes.position.count);
    this.mouseParts = { body: [counts[0], counts[1]], wheel: [counts[0] + counts[1] + counts[2] + counts[3], counts[4]] };
    this.mouseMesh = new THREE.Mesh(mergeGeometries(parts), new THREE.MeshBasicMaterial({ color: 0xffffff, vertexColors: true }));
    for (const part of parts) part.geo.dispose();
    this._wheelShown = this._wheelBase.clone();
    shape.add(this.mouseMesh);

    const glowGeo = (sign) => {
      const geo = new THREE.PlaneGeometry(1, 1, 8, 8);
      const p = geo.attributes.position;
      for (let i = 0; i < p.count; i++) {
        const X = p.getX(i);
        const Y = p.getY(i);
        const a = (0.5 - Y) * 0.46 * Math.PI;
        const q = 0.08 + 0.85 * (X + 0.5);
        const x = sign * Math.max(0.01, 0.92 * e * q * Math.cos(a));
        const z = Math.max(0.004, 0.92 * l * q * Math.sin(a));
        p.setXYZ(i, x, g(x, z) + 0.004, z);
      }
      geo.computeVertexNormals();
      return geo;
    };
    const glowMat = (color) => new THREE.MeshBasicMaterial({
      color, map: this.translucentMap, transparent: true, opacity: 0, side: THREE.DoubleSide, depthWrite: false,
    });
    this.leftGlow = new THREE.Mesh(glowGeo(1), glowMat(this.hitColor.clone()));
    this.rightGlow = new THREE.Mesh(glowGeo(-1), glowMat(this.rightBtnColor.clone()));
    for (const m of [this.leftGlow, this.rightGlow]) {
      m.renderOrder = 5;
      m.visible = false;
      shape.add(m);
    }
    for (const [letter, sx] of [['L', 1], ['R', -1]]) {
      const label = new THREE.Mesh(
        new THREE.PlaneGeometry(0.068, 0.068),
        new THREE.MeshBasicMaterial({ map: this.mouseLabelTexture(letter), transparent: true, depthWrite: false }),
      );
      label.rotation.x = -Math.PI / 2;
      label.position.set(sx * 0.42 * e, g(0.42 * e, 0.48 * l) + 0.009, 0.48 * l);
      label.renderOrder = 8;
      shape.add(label);
    }
  }

  _clearBoard() {
    this.keys.clear();
    this.activeKeys.clear();
    for (const child of [...this.boardGroup.children]) {
      this.boardGroup.remove(child);
      if (child.geometry) child.geometry.dispose();
      if (child.material && child.material !== this.capMat) child.material.dispose();
    }
    this.floorShadows = this.floorShadows.filter((m) => m.parent);
  }

  rebuildBoard(layoutId, orientation) {
    const orient = orientation === 'viewer' ? 'viewer' : 'cat';
    const layout = getKeyboardLayout(layoutId);
    if (this._built && layout.id === this.layoutId && orient === this.orientation) return false;
    this._clearBoard();
    this._built = true;
    this.layoutId = layout.id;
    this.orientation = orient;
    const big = layout.id === '108';
    const p = big ? 0.122 : 0.15;
    const W = layout.totalUnits * p + 0.14;
    const D = layout.totalRows * p + 0.14;
    this.pitch = p;
    this.boardWidth = W;
    this.boardDepth = D;
    this.boardH = 0.112;
    this.capH = big ? 0.048 : 0.056;
    this.mouseHome.set(big ? -1.46 : -1.16, 0.015, 0.96);

    const shadow = planeOnDesk(W * 1.18, D * 1.38, this.shadowMaterial(0.72));
    shadow.position.z = 0.025;
    this.boardGroup.add(shadow);
    this.floorShadows.push(shadow);

    const s1 = roundedSlab(W, D, 0.068, this.boardH);
    const s2 = roundedSlab(W - 0.014, D - 0.014, 0.06, 0.014);
    const s3 = roundedSlab(W - 0.062, D - 0.062, 0.044, 0.008);
    const caseGeo = mergeGeometries([
      { geo: s1, color: '#202229' },
      { geo: s2, matrix: new THREE.Matrix4().makeTranslation(0, this.boardH - 0.008, 0), color: '#2c2f38' },
      { geo: s3, matrix: new THREE.Matrix4().makeTranslation(0, this.boardH + 0.004, 0), color: '#181a20' },
    ]);
    [s1, s2, s3].forEach((g) => g.dispose());
    this.boardGroup.add(new THREE.Mesh(caseGeo, new THREE.MeshBasicMaterial({ color: 0xffffff, vertexColors: true })));

    const cat = orient === 'cat';
    const atlas = this.keycapAtlas(layout, cat);
    this.capMat.uniforms.uAtlas.value = atlas.texture;
    const n = layout.keys.length;
    const caps = capsGeometry(n);
    this.capMesh = new THREE.Mesh(caps, this.capMat);
    this.capMesh.frustumCulled = false;
    const uv = caps.getAttribute('uv');
    const tint = caps.getAttribute('aTint');
    layout.keys.forEach((spec, index) => {
      const top = spec.rowY ?? spec.row;
      const span = spec.rowSpan ?? 1;
      let ux = spec.uStart + spec.uWidth / 2;
      let uy = top + span / 2;
      if (cat) {
        ux = layout.totalUnits - ux;
        uy = layout.totalRows - uy;
      }
      const rec = {
        spec,
        index,
        x: (ux - layout.totalUnits / 2) * p,
        z: (uy - layout.totalRows / 2) * p,
        scaleX: Math.max(0.06, spec.uWidth * p - 0.13 * p),
        scaleY: this.capH,
        scaleZ: Math.max(0.06, span * p - 0.13 * p),
        down: false,
        depth: 0,
        glow: 0,
      };
      this.keys.set(spec.id, rec);
      this._placeCap(rec);
      this._tmpColor.set(SIDE_COLORS[spec.accent] ?? '#dad7cd');
      for (let v = 0; v < 8; v++) tint.setXYZ(index * CAP_VERTS + v, this._tmpColor.r, this._tmpColor.g, this._tmpColor.b);
      const [rx, ry, rw, rh] = atlas.rects.get(`${capLabel(spec)}|${familyOf(spec)}`) ?? [0, 0, 0.1, 0.1];
      CAP_TOP_CORNERS.forEach(([, , u, v], i) => uv.setXY(index * CAP_VERTS + 8 + i, rx + u * rw, ry + v * rh));
    });
    this.boardGroup.add(this.capMesh);

    // The plate's picture is drawn the first time it shows (update): its text
    // needs fonts that nothing else of the scene draws with, which stay loaded
    // for the page's life once used. Until then it wears what the other
    // translucent unlit materials do.
    const plateMat = new THREE.MeshBasicMaterial({
      map: this.textures.get('privacy:shield') ?? this.translucentMap, transparent: true, opacity: 0, depthTest: false,
    });
    this.privacyPlate = planeOnDesk(W - 0.08, D - 0.08, plateMat, this.boardH + this.capH + 0.025);
    this.privacyPlate.renderOrder = 30;
    this.privacyPlate.visible = false;
    this.boardGroup.add(this.privacyPlate);
    return true;
  }

  _placeCap(rec) {
    const pos = this.capMesh.geometry.getAttribute('position');
    const y0 = this.boardH + 0.008 - rec.depth;
    CAP_LOCAL.forEach(([x, y, z], i) => {
      pos.setXYZ(rec.index * CAP_VERTS + i, rec.x + x * rec.scaleX, y0 + y * rec.scaleY, rec.z + z * rec.scaleZ);
    });
  }

  // A struck cap's top leans towards the accent colour as it glows.
  _tintCap(rec) {
    const tint = this.capMesh.geometry.getAttribute('aTint');
    this._tmpColor.copy(this._white).lerp(this.hitColor, 0.9 * rec.glow);
    for (let v = 8; v < CAP_VERTS; v++) tint.setXYZ(rec.index * CAP_VERTS + v, this._tmpColor.r, this._tmpColor.g, this._tmpColor.b);
  }

  getLayoutId() {
    return this.layoutId;
  }

  resolveKey(vk) {
    const spec = resolveKeyForVk(vk, this.layoutId);
    return spec ? this.keys.get(spec.id) ?? null : null;
  }

  getKeyById(id) {
    return this.keys.get(id) ?? null;
  }

  setKeyDown(id, down) {
    const rec = this.keys.get(id);
    if (!rec) return;
    rec.down = !!down;
    this.activeKeys.add(rec);
  }

  releaseAllKeys() {
    for (const rec of this.keys.values()) {
      if (rec.down) {
        rec.down = false;
        this.activeKeys.add(rec);
      }
    }
  }

  keyTopWorld(id, out) {
    const rec = this.keys.get(id);
    if (!rec) return out.set(0.24, this.boardH + this.capH, 1.08);
    this.deskGroup.updateMatrixWorld();
    out.set(rec.x, this.boardH + 0.008 - rec.depth + rec.scaleY, rec.z);
    return this.boardGroup.localToWorld(out);
  }

  isRightEdgeTailKey(id) {
    const rec = this.keys.get(id);
    return !!rec && rec.x >= 0.22 * this.boardWidth;
  }

  setMouseNormalized(nx, ny) {
    this.mouseTarget.set((nx - 0.5) * 0.22, 0, (ny - 0.5) * 0.14);
  }

  pulseScrollWheel() {
    this.wheelGlow = 1;
  }

  mouseTopWorld(out) {
    this.deskGroup.updateMatrixWorld();
    out.set(0, 0.115, -0.05);
    return this.mouseShape.localToWorld(out);
  }

  setAccentColors(accent, right) {
    this.hitColor.set(accent);
    this.rightBtnColor.set(right);
    this.leftGlow.material.color.copy(this.hitColor);
    this.rightGlow.material.color.copy(this.rightBtnColor);
  }

  // Paints the mouse's vertices [first, count] one colour.
  _paintMouse([first, count], color) {
    const attr = this.mouseMesh.geometry.getAttribute('color');
    for (let i = first; i < first + count; i++) attr.setXYZ(i, color.r, color.g, color.b);
    attr.needsUpdate = true;
  }

  /** The toy mouse's body shaded top to bottom ('3d'), or flat. */
  setStyle(style) {
    if (style === '3d') {
      const attr = this.mouseMesh.geometry.getAttribute('color');
      attr.array.set(this._bodyShade, this.mouseParts.body[0] * 3);
      attr.needsUpdate = true;
    } else {
      this._paintMouse(this.mouseParts.body, this._tmpColor.set('#f4f4f0'));
    }
  }

  update(dt, leftDown, rightDown, hop, privacyAmount) {
    if (hop !== this._hop) {
      this._hop = hop;
      this.deskGroup.position.y = hop;
    }
    if (this.activeKeys.size) {
      let changed = false;
      for (const rec of this.activeKeys) {
        rec.depth = ease(rec.depth, rec.down ? CAP_DEPTH_MAX : 0, rec.down ? 62 : 24, dt);
        rec.glow = ease(rec.glow, rec.down ? 1 : 0, rec.down ? 44 : 6.5, dt);
        if (!rec.down && rec.depth < 0.00025 && rec.glow < 0.002) {
          rec.depth = 0;
          rec.glow = 0;
          this.activeKeys.delete(rec);
        }
        this._placeCap(rec);
        this._tintCap(rec);
        changed = true;
      }
      if (changed) {
        const caps = this.capMesh.geometry;
        caps.getAttribute('position').needsUpdate = true;
        caps.getAttribute('aTint').needsUpdate = true;
      }
    }
    if (this.privacyPlate) {
      const plate = this.privacyPlate;
      plate.visible = privacyAmount > 0.02;
      plate.material.opacity = privacyAmount;
      if (plate.visible && plate.material.map === this.translucentMap) {
        plate.material.map = this.privacyTexture();
        plate.material.needsUpdate = true;
      }
    }
    const decay = Math.exp(-1.6 * dt);
    this.mouseTarget.multiplyScalar(decay);
    this.mouseSpring.step(this.mouseTarget, dt);
    this.mouseOffset.set(this.mouseSpring.x.x, this.mouseSpring.x.y, this.mouseSpring.x.z);
    this.mouseGroup.position.copy(this.mouseHome).add(this.mouseOffset);

    this.leftPress = ease(this.leftPress, leftDown ? 1 : 0, 32, dt);
    this.rightPress = ease(this.rightPress, rightDown ? 1 : 0, 32, dt);
    if (this.leftPress < 0.002) this.leftPress = 0;
    if (this.rightPress < 0.002) this.rightPress = 0;
    this.leftGlow.material.opacity = 0.88 * this.leftPress;
    this.leftGlow.visible = this.leftPress > 0.005;
    this.rightGlow.material.opacity = 0.88 * this.rightPress;
    this.rightGlow.visible = this.rightPress > 0.005;
    this.wheelGlow = Math.max(0, this.wheelGlow - 3.8 * dt);
    this._tmpColor.copy(this._wheelBase).lerp(this.hitColor, this.wheelGlow);
    if (!this._tmpColor.equals(this._wheelShown)) {
      this._wheelShown.copy(this._tmpColor);
      this._paintMouse(this.mouseParts.wheel, this._tmpColor);
    }
    const q = Math.max(this.leftPress, this.rightPress);
    this.mouseShape.scale.set(1 + 0.03 * q, 1 - 0.1 * q, 1);
  }

  dispose() {
    this._clearBoard();
    this.scene.remove(this.deskGroup);
    this.deskGroup.traverse((o) => {
      if (o.geometry) o.geometry.dispose();
      if (o.material) o.material.dispose();
    });
    this.capMat.dispose();
    this.atlas?.texture.dispose();
    this.atlas = null;
    for (const t of this.textures.values()) t.dispose();
    this.textures.clear();
  }
}
