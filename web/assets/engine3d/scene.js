// The 3D pet's scene parts beyond the desk: the figure, its tail, arms and
// front paws, the paws' targets, the anger mark and the sprites, and the
// freeing of all of it.
import * as THREE from 'three';
import { createLimb } from './geometry.js';
import { makeToeLinesGeo } from './figure.js';
import { CatRig, HOME_POS } from './rig.js';
import { SpriteField } from './sprites.js';
import { TAIL_REST_PTS } from './behaviour.js';
import { VectorSpring } from './springs.js';
import { NEVER } from './common.js';
import { normalizeSkinContour, runtime } from './shared.js';

export function buildFigure(e) {
  // The figure: body, head, ears, face, hind paws and collar.
  e.homePos = new THREE.Vector3(HOME_POS.x, HOME_POS.y, HOME_POS.z);
  e.rig = new CatRig(e.fur, e.basics, { start: e.capStartGeo, end: e.capEndGeo }, normalizeSkinContour(null), e.textures.catShadow(), e.figureDetail);
  e.rig.buildCollar();
  e.catRoot = e.rig.catRoot;
  e.headMount = e.rig.headMount;
  e.scene.add(e.catRoot);
  e.petMeshes = [e.rig.bodyMesh, ...e.rig.ears.map((ear) => ear.mesh)];

  // The tail: a tube along a curve the behaviour step bends every frame.
  e.tailMaterial = e.fur.createMaterial('TAIL');
  e.tailPts = TAIL_REST_PTS.map((p) => new THREE.Vector3(...p));
  e.tailCurve = new THREE.CatmullRomCurve3(e.tailPts, false, 'catmullrom', 0.5);
  e.tail = createLimb(e.scene, {
    segments: 22, radial: 10, material: e.tailMaterial, capStartGeo: e.capStartGeo, capEndGeo: e.capEndGeo,
    capStart: false, capEnd: true, mergeCaps: e.mergeLimbCaps,
  });
  e.tailHitMeshes = [e.tail.fill.mesh, ...e.tail.caps.map((c) => c.mesh)];

  // Arms and front paws: a tube from each shoulder to a paw that reaches for keys and the mouse.
  e.toeGeo = makeToeLinesGeo();
  e.arms = [-1, 1].map((s) => {
    const material = e.fur.createMaterial('ARM', s);
    const limb = createLimb(e.scene, {
      segments: 16, radial: 10, material, capStartGeo: e.capStartGeo, capEndGeo: e.capEndGeo, order: 18,
      mergeCaps: e.mergeLimbCaps,
    });
    const paw = new THREE.Mesh(e.rig.pawGeo, e.rig.pawMaterial);
    paw.renderOrder = 20;
    paw.rotation.order = 'YXZ';
    const toes = new THREE.Mesh(e.toeGeo, e.basics.toe);
    toes.renderOrder = 21;
    paw.add(toes);
    e.scene.add(paw);
    return {
      side: s, limb, paw, material,
      shoulderLocal: new THREE.Vector3(s * 0.54, 0.78, 0.22),
      shoulder: new THREE.Vector3(), c1: new THREE.Vector3(), c2: new THREE.Vector3(),
      curve: new THREE.CubicBezierCurve3(new THREE.Vector3(), new THREE.Vector3(), new THREE.Vector3(), new THREE.Vector3()),
    };
  });

  // Paw targets, the anger mark, bubbles and particles, then the loop state,
  // the recovery of a restored WebGL context, the chroma background and the size.
  const pawRecord = (side) => {
    const rest = new THREE.Vector3(side * 0.28, 0.34, 0.62);
    return {
      side, pos: rest.clone(), from: rest.clone(), spring: new VectorSpring(rest, 3.6, 0.78),
      keyId: null, t0: NEVER, dur: 0.08, down: false, tuckWeight: 1,
    };
  };
  e.paws = { L: pawRecord(-1), R: pawRecord(1) };
  e.angerSprite = new THREE.Sprite(new THREE.SpriteMaterial({ map: e.textures.fx('anger'), transparent: true, depthTest: false }));
  e.angerSprite.renderOrder = 45;
  e.angerSprite.visible = false;
  e.scene.add(e.angerSprite);
  e.sprites = new SpriteField(e.scene, (id, out) => e.desk.keyTopWorld(id, out), e.textures);
  e.popups = e.sprites.popups;
  e.fxList = e.sprites.fxList;
  e.raycaster = new THREE.Raycaster();
  e._scratch = { v1: new THREE.Vector3(), v2: new THREE.Vector3(), v3: new THREE.Vector3(), v4: new THREE.Vector3(), ndc: new THREE.Vector2() };

}

export function disposeScene(e) {
  if (e.disposed) return;
  e.disposed = true;
  e.canvas.removeEventListener?.('webglcontextrestored', e._onRestored);
  e._loopGen++;
  if (e._rafId !== null) runtime.cancelFrame(e._rafId);
  if (e._timerId !== null) runtime.clearTimer(e._timerId);
  e._rafId = null;
  e._timerId = null;
  e.sprites.dispose();
  e.desk.dispose();
  const geos = new Set();
  const mats = new Set();
  e.scene.traverse((o) => {
    if (o.geometry) geos.add(o.geometry);
    const m = o.material;
    if (Array.isArray(m)) m.forEach((x) => mats.add(x));
    else if (m) mats.add(m);
  });
  for (const m of Object.values(e.basics)) mats.add(m);
  for (const m of e.rig.headset.shadedMaterials) mats.add(m);
  for (const g of geos) g.dispose();
  for (const m of mats) {
    for (const v of Object.values(m)) if (v && v.isTexture) v.dispose();
    m.dispose();
  }
  e.capStartGeo.dispose();
  e.capEndGeo.dispose();
  e.toeGeo.dispose();
  e.textures.dispose();
  e.drawn.dispose();
  try {
    e.renderer.dispose();
    e.renderer.forceContextLoss();
  } catch {
    // The context may already be gone.
  }
}
