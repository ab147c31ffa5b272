// Springs, tubes, merged shapes and the figure's contour-driven geometry.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { Spring, VectorSpring } from '../../web/assets/engine3d/springs.js';
import { mergeGeometries, TubeMesh, createLimb, makeCapGeometry } from '../../web/assets/engine3d/geometry.js';
import {
  BodyShape, bodyProfile, buildEarGeometry, earPlacement, buildNoseGeometry, buildWhiskersGeometry,
  buildEyebrowsGeometry, contourKey, buildGamingHeadset, makePlushPawGeo, collarPoint,
} from '../../web/assets/engine3d/figure.js';
import { CatRig } from '../../web/assets/engine3d/rig.js';
import { FurSystem, makeFigureBasics } from '../../web/assets/engine3d/materials.js';
import { installStubCanvas } from './engine3d_fixture.mjs';

// The defaults every contour field takes (a round face).
export const DEFAULT_CONTOUR = Object.freeze({
  faceShape: 'round', headWidth: 1, jawSquareness: 0, earShape: 'cat', earScale: 1, earSpacing: 1, earTilt: 0,
  eyeSquint: 0, eyeScale: 1, eyeAspect: 1, eyeSpacing: 1, eyeOffsetY: 0, eyeTilt: 0, pupilShape: 'oval', pupilScale: 1,
  noseShape: 'cat', noseScale: 1, noseOffsetY: 0, mouthShape: 'w', mouthScale: 1, mouthOffsetY: 0, whiskerLength: 1,
  eyebrowStyle: 'none', blushAlways: false, blushScale: 1, bodyChubbiness: 1,
});

test('springs settle on their target, sub-stepping long frames', () => {
  const s = new Spring(2, 0.7, 0);
  for (let i = 0; i < 300; i++) s.step(1, 1 / 60);
  assert.ok(Math.abs(s.x - 1) < 1e-3);
  const v0 = s.v;
  s.kick(5);
  assert.equal(s.v, v0 + 5);
  s.set(-2);
  assert.deepEqual([s.x, s.v], [-2, 0]);
  // A 0.5 s frame is cut into 120 sub-steps and stays stable.
  const stiff = new Spring(9.2, 0.34, 0);
  stiff.step(1, 0.5);
  assert.ok(Number.isFinite(stiff.x) && Math.abs(stiff.x) < 3);
  const vs = new VectorSpring({ x: 0, y: 0, z: 0 }, 3.6, 0.78);
  for (let i = 0; i < 300; i++) vs.step({ x: 1, y: -1, z: 2 }, 1 / 60);
  assert.ok(Math.abs(vs.x.x - 1) < 1e-3 && Math.abs(vs.x.y + 1) < 1e-3 && Math.abs(vs.x.z - 2) < 1e-3);
});

test('mergeGeometries concatenates, colours and leaves inputs untouched', () => {
  const a = new THREE.BoxGeometry(1, 1, 1);
  const b = new THREE.BufferGeometry();
  b.setAttribute('position', new THREE.Float32BufferAttribute([0, 0, 0, 1, 0, 0, 0, 1, 0], 3));
  const before = a.attributes.position.array.slice();
  const m = mergeGeometries([{ geo: a, color: '#ff0000' }, { geo: b, matrix: new THREE.Matrix4().makeTranslation(5, 0, 0) }]);
  assert.equal(m.attributes.position.count, a.attributes.position.count + 3);
  assert.deepEqual(a.attributes.position.array, before);
  assert.equal(m.index.count, a.index.count + 3);
  assert.equal(m.index.array[a.index.count], a.attributes.position.count); // offset added
  assert.ok(m.index.array instanceof Uint16Array);
  const last = a.attributes.position.count;
  assert.equal(m.attributes.position.getX(last), 5);
  assert.deepEqual([m.attributes.color.getX(0), m.attributes.color.getX(last)], [1, 1]);
  assert.equal(m.attributes.color.getY(0), 0);
  assert.equal(mergeGeometries([{ geo: a }]).attributes.color, undefined);
  // An entry without a colour keeps its own vertex colours beside a coloured one.
  b.setAttribute('color', new THREE.Float32BufferAttribute([0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9], 3));
  const own = mergeGeometries([{ geo: a, color: '#ff0000' }, { geo: b }]).attributes.color;
  assert.deepEqual([own.getX(last), own.getY(last + 1), own.getZ(last + 2)].map((v) => +v.toFixed(4)), [0.1, 0.5, 0.9]);
  const big = new THREE.SphereGeometry(1, 300, 250);
  assert.ok(mergeGeometries([{ geo: big }]).index.array instanceof Uint32Array);
});

test('TubeMesh rewrites its buffers in place and follows its centre line', () => {
  const tube = new TubeMesh(8, 6, null, 3);
  const posArray = tube.geometry.attributes.position.array;
  tube.update((u, out) => out.set(u, 0, 0), () => 0.1);
  assert.equal(tube.geometry.attributes.position.array, posArray);
  assert.equal(tube.mesh.renderOrder, 3);
  assert.equal(tube.mesh.frustumCulled, false);
  // Every ring vertex lies 0.1 from the axis.
  const p = tube.geometry.attributes.position;
  for (let i = 0; i < p.count; i++) assert.ok(Math.abs(Math.hypot(p.getY(i), p.getZ(i)) - 0.1) < 1e-6);
  assert.equal(tube.geometry.attributes.along.getX(p.count - 1), 1);
  // A vertical tube (tangent along up) still gets a frame; tiny radii are floored.
  tube.update((u, out) => out.set(0, u, 0), () => 0);
  for (let i = 0; i < p.count; i++) assert.ok(Number.isFinite(p.getX(i)) && Math.abs(Math.hypot(p.getX(i), p.getZ(i)) - 0.0008) < 1e-6);
  const parent = new THREE.Group();
  const limb = createLimb(parent, { segments: 4, radial: 5, material: null, capStartGeo: makeCapGeometry(0), capEndGeo: makeCapGeometry(1), capStart: false });
  limb.update((u, out) => out.set(0, 0, u * 2), (u) => 0.05 + u * 0.05);
  assert.equal(parent.children.length, 2);
  assert.equal(limb.caps[0].mesh.position.z, 2);
  assert.ok(Math.abs(limb.caps[0].mesh.scale.x - 0.1) < 1e-9);
});

// A limb drawn in one piece holds what the tube and its cap meshes hold: every
// cap vertex where the cap mesh would put it, with the same normal and `along`.
test('a limb with its caps merged draws the same tube and caps in one mesh', () => {
  const pointAt = (u, out) => out.set(0.3 * u, 0.5 * u * u, u);
  const radiusAt = (u) => 0.04 + 0.03 * u;
  const cases = [
    // capStart, capEnd
    [true, true], [false, true], [true, false], [false, false],
  ];
  for (const [capStart, capEnd] of cases) {
    const what = `caps ${capStart}/${capEnd}`;
    const opts = { segments: 6, radial: 5, material: null, capStartGeo: makeCapGeometry(0), capEndGeo: makeCapGeometry(1), capStart, capEnd };
    const apart = new THREE.Group();
    const sep = createLimb(apart, opts);
    sep.update(pointAt, radiusAt);
    const together = new THREE.Group();
    const one = createLimb(together, { ...opts, mergeCaps: true });
    one.update(pointAt, radiusAt);
    assert.equal(together.children.length, 1, what);
    assert.equal(apart.children.length, 1 + sep.caps.length, what);
    assert.equal(one.caps.length, 0, what);
    // Triangles: the tube's own first, then each cap's, as the separate meshes draw them.
    const triangles = (geo) => geo.index.count / 3;
    const merged = one.fill.geometry;
    assert.equal(triangles(merged), [sep.fill.geometry, ...sep.caps.map((c) => c.mesh.geometry)].reduce((n, g) => n + triangles(g), 0), what);
    const tubeCount = sep.fill.geometry.attributes.position.count;
    const attr = (name, i) => new THREE.Vector3().fromBufferAttribute(merged.attributes[name], i);
    for (let i = 0; i < tubeCount; i++) {
      assert.ok(attr('position', i).distanceTo(new THREE.Vector3().fromBufferAttribute(sep.fill.geometry.attributes.position, i)) < 1e-9, what);
    }
    let first = tubeCount;
    let firstIndex = sep.fill.geometry.index.count;
    for (const cap of sep.caps) {
      cap.mesh.updateMatrixWorld(true);
      const g = cap.mesh.geometry;
      for (let j = 0; j < g.attributes.position.count; j++) {
        const want = new THREE.Vector3().fromBufferAttribute(g.attributes.position, j).applyMatrix4(cap.mesh.matrixWorld);
        assert.ok(attr('position', first + j).distanceTo(want) < 1e-6, `${what}: cap vertex ${j}`);
        assert.ok(attr('normal', first + j).distanceTo(new THREE.Vector3().fromBufferAttribute(g.attributes.normal, j)) < 1e-9, what);
        assert.equal(merged.attributes.along.getX(first + j), g.attributes.along.getX(j), what);
      }
      for (let k = 0; k < g.index.count; k++) assert.equal(merged.index.getX(firstIndex + k), first + g.index.getX(k), what);
      first += g.attributes.position.count;
      firstIndex += g.index.count;
    }
    assert.equal(merged.attributes.position.count, first, what);
    // Moved, the caps follow: the last cap's centre is the limb's end.
    one.update((u, out) => out.set(-2 * u, 0, 0), () => 0.05);
    if (sep.caps.length) {
      const n = sep.caps.at(-1).mesh.geometry.attributes.position.count;
      const box = new THREE.Box3();
      for (let j = first - n; j < first; j++) box.expandByPoint(attr('position', j));
      const centre = box.getCenter(new THREE.Vector3());
      assert.ok(centre.distanceTo(new THREE.Vector3(sep.caps.at(-1).u ? -2 : 0, 0, 0)) < 1e-3, what);
    }
  }
});

test('body profile, radius and head surface', () => {
  const prof = bodyProfile(DEFAULT_CONTOUR);
  assert.deepEqual(prof[9].map((x) => +x.toFixed(4)), [0.65, 1.5]);
  assert.deepEqual(prof[13], [0, 1.98]);
  const shape = new BodyShape(DEFAULT_CONTOUR);
  assert.equal(shape.samples.length, 361);
  assert.ok(Math.abs(shape.radiusAtY(1.5) - 0.65) < 0.01);
  assert.ok(shape.radiusAtY(1.32) < shape.radiusAtY(1.5)); // the neck narrows
  assert.ok(Math.abs(shape.radiusAtY(5) - shape.radiusAtY(1.98)) < 1e-9);
  assert.ok(Math.abs(shape.surfaceZ(0, 0) - 0.82 * shape.radiusAtY(1.56)) < 1e-9);
  const geo = shape.buildGeometry();
  assert.ok(geo.attributes.rest);
  let maxZ = 0;
  let maxX = 0;
  for (let i = 0; i < geo.attributes.position.count; i++) {
    maxZ = Math.max(maxZ, geo.attributes.position.getZ(i));
    maxX = Math.max(maxX, geo.attributes.position.getX(i));
  }
  assert.ok(Math.abs(maxZ / maxX - 0.82) < 0.02, 'depth squashed to 0.82');
  // A square jaw widens the cheeks towards a rounded square.
  const square = new BodyShape({ ...DEFAULT_CONTOUR, faceShape: 'square', headWidth: 1.14, jawSquareness: 0.88 });
  const r = square.radiusAtY(1.5);
  assert.ok(square.surfaceZ(0.7 * r, 0) > 0.82 * r * Math.sqrt(1 - 0.49));
});

test('ears: folded tips fold forward and down, floppy ears hang', () => {
  const tipOf = (geo) => {
    const p = geo.attributes.position;
    let best = 0;
    for (let i = 0; i < p.count; i++) if (Math.abs(p.getY(i)) > Math.abs(p.getY(best))) best = i;
    return [p.getY(best), p.getZ(best)];
  };
  const [catY] = tipOf(buildEarGeometry('cat'));
  const folded = buildEarGeometry('folded');
  const p = folded.attributes.position;
  let top = -1;
  for (let i = 0; i < p.count; i++) top = Math.max(top, p.getY(i));
  assert.ok(top < catY);
  let maxZ = -1;
  for (let i = 0; i < p.count; i++) maxZ = Math.max(maxZ, p.getZ(i));
  assert.ok(maxZ > 0.2, 'folded tip moves forward');
  const [floppyY] = tipOf(buildEarGeometry('floppy'));
  assert.ok(floppyY < -0.4);
  assert.ok(buildEarGeometry('unknown').attributes.rest);
  assert.deepEqual(earPlacement(DEFAULT_CONTOUR), { x: 0.295, y: 0.255, tilt: 0.06, scale: [1, 1.04, 1] });
  const floppy = earPlacement({ ...DEFAULT_CONTOUR, earShape: 'floppy', earTilt: 0.1 });
  assert.ok(Math.abs(floppy.x - 0.44) < 1e-9 && Math.abs(floppy.y - 0.18) < 1e-9 && Math.abs(floppy.tilt - 0.26) < 1e-9);
});

test('face features follow the contour', () => {
  const shape = new BodyShape(DEFAULT_CONTOUR);
  assert.equal(buildWhiskersGeometry(shape, { ...DEFAULT_CONTOUR, whiskerLength: 0 }), null);
  assert.equal(buildEyebrowsGeometry(shape, DEFAULT_CONTOUR), null);
  for (const style of ['soft', 'thick', 'angry', 'worried']) assert.ok(buildEyebrowsGeometry(shape, { ...DEFAULT_CONTOUR, eyebrowStyle: style }).attributes.position.count > 0);
  assert.equal(buildWhiskersGeometry(shape, DEFAULT_CONTOUR).attributes.position.count, 6 * 9 * 4);
  for (const n of ['cat', 'round', 'small', 'wide']) {
    const g = buildNoseGeometry(n, 5); // scale clamped to 1.9
    g.computeBoundingBox();
    assert.ok(g.boundingBox.max.x <= 0.06 * 1.9 + 1e-9, n);
  }
  assert.ok(makePlushPawGeo().attributes.position.count > 0);
  const p = collarPoint(0.5, 0.5, new THREE.Vector3());
  assert.ok(Math.abs(p.z - 0.82 * 0.512) < 1e-9 && Math.abs(p.x) < 1e-9);
});

test('contour geometry is rebuilt only when the contour key changes', () => {
  installStubCanvas();
  const fur = new FurSystem();
  const rig = new CatRig(fur, makeFigureBasics(null), { start: makeCapGeometry(0), end: makeCapGeometry(1) }, DEFAULT_CONTOUR);
  rig.buildCollar();
  const bodyGeo = rig.bodyMesh.geometry;
  assert.equal(rig.applyContour({ ...DEFAULT_CONTOUR, pupilShape: 'slit', eyeSquint: 0.5, blushAlways: true }, true), false);
  assert.equal(rig.bodyMesh.geometry, bodyGeo);
  assert.equal(rig.tailFluffy, true);
  assert.equal(rig.contour.pupilShape, 'slit');
  assert.equal(rig.applyContour({ ...DEFAULT_CONTOUR, earShape: 'tall' }, false), true);
  assert.notEqual(rig.bodyMesh.geometry, bodyGeo);
  assert.notEqual(contourKey(DEFAULT_CONTOUR), contourKey({ ...DEFAULT_CONTOUR, headWidth: 1.0004 + 0.001 }));
  assert.equal(contourKey(DEFAULT_CONTOUR), contourKey({ ...DEFAULT_CONTOUR, headWidth: 1.0001 }));
  assert.equal(rig.whiskers.visible, true);
  rig.applyContour({ ...DEFAULT_CONTOUR, whiskerLength: 0, eyebrowStyle: 'angry', mouthShape: 'open' }, false);
  assert.equal(rig.whiskers.visible, false);
  assert.equal(rig.eyebrows.visible, true);
  const headset = buildGamingHeadset({ strip: null, mic: null });
  assert.equal(headset.group.visible, false);
  assert.deepEqual(Object.keys(headset.meshes).sort(), ['boom', 'light', 'metal', 'mic', 'padding', 'shell']);
});
