// Geometry building blocks: merging shapes into one mesh and tubes that are
// rebuilt in place every frame from a centre line and a radius.
import * as THREE from 'three';

/**
 * Merges {geo, matrix?, color?} entries into one indexed geometry; the inputs are
 * left untouched. Where any entry has a colour, an entry without one keeps its
 * geometry's own vertex colours, or is white.
 */
export function mergeGeometries(entries) {
  const withColor = entries.some((e) => e.color !== undefined && e.color !== null);
  const copies = entries.map((e) => {
    const g = e.geo.clone();
    if (e.matrix) g.applyMatrix4(e.matrix);
    if (!g.attributes.normal) g.computeVertexNormals();
    return g;
  });
  let vertexCount = 0;
  let indexCount = 0;
  for (const g of copies) {
    vertexCount += g.attributes.position.count;
    indexCount += g.index ? g.index.count : g.attributes.position.count;
  }
  const pos = new Float32Array(vertexCount * 3);
  const nor = new Float32Array(vertexCount * 3);
  const colors = withColor ? new Float32Array(vertexCount * 3) : null;
  const index = vertexCount > 65535 ? new Uint32Array(indexCount) : new Uint16Array(indexCount);
  const c = new THREE.Color();
  let vo = 0;
  let io = 0;
  copies.forEach((g, k) => {
    const p = g.attributes.position;
    const n = g.attributes.normal;
    for (let i = 0; i < p.count; i++) {
      pos[(vo + i) * 3] = p.getX(i);
      pos[(vo + i) * 3 + 1] = p.getY(i);
      pos[(vo + i) * 3 + 2] = p.getZ(i);
      nor[(vo + i) * 3] = n.getX(i);
      nor[(vo + i) * 3 + 1] = n.getY(i);
      nor[(vo + i) * 3 + 2] = n.getZ(i);
    }
    if (colors) {
      const given = entries[k].color;
      const own = g.attributes.color;
      if ((given === undefined || given === null) && own) {
        for (let i = 0; i < p.count; i++) c.fromBufferAttribute(own, i).toArray(colors, (vo + i) * 3);
      } else {
        c.set(given === undefined || given === null ? 0xffffff : given);
        for (let i = 0; i < p.count; i++) c.toArray(colors, (vo + i) * 3);
      }
    }
    if (g.index) {
      for (let i = 0; i < g.index.count; i++) index[io + i] = g.index.getX(i) + vo;
      io += g.index.count;
    } else {
      for (let i = 0; i < p.count; i++) index[io + i] = i + vo;
      io += p.count;
    }
    vo += p.count;
    g.dispose();
  });
  const out = new THREE.BufferGeometry();
  out.setAttribute('position', new THREE.BufferAttribute(pos, 3));
  out.setAttribute('normal', new THREE.BufferAttribute(nor, 3));
  if (colors) out.setAttribute('color', new THREE.BufferAttribute(colors, 3));
  out.setIndex(new THREE.BufferAttribute(index, 1));
  return out;
}

const UP = new THREE.Vector3(0, 1, 0);
const SIDE = new THREE.Vector3(1, 0, 0);

/**
 * A tube of n segments and m sides whose buffers are rewritten in place on every
 * update. `caps` ({ geo, u }: a unit cap sphere and the end it sits on, 0 or 1)
 * are drawn in the same buffers, placed and sized as a cap mesh of their own
 * would be (see createLimb): one drawing instead of one per piece.
 */
export class TubeMesh {
  constructor(n, m, material, order = 0, caps = []) {
    this.n = n;
    this.m = m;
    const rings = (n + 1) * m;
    const count = rings + caps.reduce((s, c) => s + c.geo.attributes.position.count, 0);
    const geo = new THREE.BufferGeometry();
    this.positions = new Float32Array(count * 3);
    this.normals = new Float32Array(count * 3);
    const along = new Float32Array(count);
    for (let i = 0; i <= n; i++) for (let k = 0; k < m; k++) along[i * m + k] = i / n;
    const index = [];
    for (let i = 0; i < n; i++) {
      for (let k = 0; k < m; k++) {
        const a = i * m + k;
        const b = i * m + ((k + 1) % m);
        const c = (i + 1) * m + k;
        const d = (i + 1) * m + ((k + 1) % m);
        index.push(a, b, c, b, d, c);
      }
    }
    let first = rings;
    this.caps = caps.map(({ geo: cap, u }) => {
      const unit = cap.attributes.position.array;
      const count = cap.attributes.position.count;
      const capAlong = cap.attributes.along;
      for (let j = 0; j < count; j++) along[first + j] = capAlong ? capAlong.getX(j) : u;
      const ci = cap.index ? cap.index.array : Array.from({ length: count }, (_, j) => j);
      for (const j of ci) index.push(first + j);
      this.normals.set(cap.attributes.normal.array, first * 3);
      const placed = { u, unit, count, first };
      first += count;
      return placed;
    });
    geo.setAttribute('position', new THREE.BufferAttribute(this.positions, 3).setUsage(THREE.DynamicDrawUsage));
    geo.setAttribute('normal', new THREE.BufferAttribute(this.normals, 3).setUsage(THREE.DynamicDrawUsage));
    geo.setAttribute('along', new THREE.BufferAttribute(along, 1));
    geo.setIndex(index);
    this.geometry = geo;
    this.mesh = new THREE.Mesh(geo, material);
    this.mesh.frustumCulled = false;
    this.mesh.renderOrder = order;
    this.cos = new Float32Array(m);
    this.sin = new Float32Array(m);
    for (let k = 0; k < m; k++) {
      this.cos[k] = Math.cos((2 * Math.PI * k) / m);
      this.sin[k] = Math.sin((2 * Math.PI * k) / m);
    }
    this.points = Array.from({ length: n + 1 }, () => new THREE.Vector3());
    this._t = new THREE.Vector3();
    this._n = new THREE.Vector3();
    this._b = new THREE.Vector3();
  }

  update(pointAt, radiusAt) {
    const { n, m, points, positions, normals } = this;
    for (let i = 0; i <= n; i++) pointAt(i / n, points[i]);
    const T = this._t;
    const N = this._n;
    const B = this._b;
    for (let i = 0; i <= n; i++) {
      T.subVectors(points[Math.min(n, i + 1)], points[Math.max(0, i - 1)]);
      if (T.lengthSq() < 1e-14) T.set(0, 0, 1);
      T.normalize();
      if (i === 0) {
        N.crossVectors(T, Math.abs(T.dot(UP)) > 0.9 ? SIDE : UP).normalize();
      } else {
        B.crossVectors(N, T);
        N.crossVectors(T, B);
        if (N.lengthSq() < 1e-14) N.crossVectors(T, Math.abs(T.dot(UP)) > 0.9 ? SIDE : UP);
        N.normalize();
      }
      B.crossVectors(T, N).normalize();
      const r = Math.max(0.0008, radiusAt(i / n));
      const P = points[i];
      for (let k = 0; k < m; k++) {
        const nx = N.x * this.cos[k] + B.x * this.sin[k];
        const ny = N.y * this.cos[k] + B.y * this.sin[k];
        const nz = N.z * this.cos[k] + B.z * this.sin[k];
        const o = (i * m + k) * 3;
        positions[o] = P.x + r * nx;
        positions[o + 1] = P.y + r * ny;
        positions[o + 2] = P.z + r * nz;
        normals[o] = nx;
        normals[o + 1] = ny;
        normals[o + 2] = nz;
      }
    }
    for (const c of this.caps) {
      const P = points[Math.round(c.u * n)];
      const r = Math.max(0.002, radiusAt(c.u));
      for (let j = 0, o = c.first * 3; j < c.count * 3; j += 3, o += 3) {
        positions[o] = P.x + r * c.unit[j];
        positions[o + 1] = P.y + r * c.unit[j + 1];
        positions[o + 2] = P.z + r * c.unit[j + 2];
      }
    }
    this.geometry.attributes.position.needsUpdate = true;
    this.geometry.attributes.normal.needsUpdate = true;
  }
}

/** The cap sphere of a limb end; `along` is constant so the fur pattern matches the tube's end. */
export function makeCapGeometry(along) {
  const geo = new THREE.SphereGeometry(1, 10, 8);
  geo.setAttribute('along', new THREE.BufferAttribute(new Float32Array(geo.attributes.position.count).fill(along), 1));
  return geo;
}

/**
 * A tube plus optional end caps, all added to `parent`: the caps as meshes of
 * their own, or with `mergeCaps` in the tube's buffers (one drawing for the
 * whole limb, `caps` then empty).
 */
export function createLimb(parent, opts) {
  const { segments, radial, material, capStartGeo, capEndGeo, order = 0, capStart = true, capEnd = true, mergeCaps = false } = opts;
  const ends = [capStart && capStartGeo && { geo: capStartGeo, u: 0 }, capEnd && capEndGeo && { geo: capEndGeo, u: 1 }].filter(Boolean);
  const fill = new TubeMesh(segments, radial, material, order, mergeCaps ? ends : []);
  parent.add(fill.mesh);
  const caps = [];
  const mkCap = ({ geo, u }) => {
    const mesh = new THREE.Mesh(geo, material);
    mesh.renderOrder = order;
    mesh.frustumCulled = false;
    parent.add(mesh);
    caps.push({ mesh, u });
  };
  if (!mergeCaps) ends.forEach(mkCap);
  const tmp = new THREE.Vector3();
  return {
    fill,
    caps,
    update(pointAt, radiusAt) {
      fill.update(pointAt, radiusAt);
      for (const c of caps) {
        pointAt(c.u, tmp);
        c.mesh.position.copy(tmp);
        c.mesh.scale.setScalar(Math.max(0.002, radiusAt(c.u)));
      }
    },
  };
}

/** Geometry of a tube built once (brows, whiskers, seams): a TubeMesh's buffers, detached. */
export function staticTubeGeometry(n, m, pointAt, radiusAt) {
  const t = new TubeMesh(n, m, null);
  t.update(pointAt, radiusAt);
  return t.geometry;
}
