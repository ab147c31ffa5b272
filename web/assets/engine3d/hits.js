// Hit testing of the 3D pet: rays from client points into the scene, the zone
// of the pet under a point and the reaction to a tap there.
export function canvasRect(e) {
  const r = e.canvas.getBoundingClientRect?.();
  if (r) return r;
  return { left: 0, top: 0, width: e.canvas.width || 0, height: e.canvas.height || 0 };
}

/** Aims the ray caster through a client point; null when the canvas is too small. */
export function rayAt(e, clientX, clientY) {
  const r = canvasRect(e);
  if (!(r.width >= 4 && r.height >= 4)) return null;
  const ndc = e._scratch.ndc.set(((clientX - r.left) / r.width) * 2 - 1, -(((clientY - r.top) / r.height) * 2 - 1));
  e.camera.updateMatrixWorld();
  e.raycaster.setFromCamera(ndc, e.camera);
  return ndc;
}

/** A world point in the head's frame. */
export function headLocal(e, point, out) {
  e.headMount.updateMatrixWorld(true);
  return e.headMount.worldToLocal(out.copy(point));
}

export function hitZoneAt(e, x, y) {
  if (e.disposed || !rayAt(e, x, y)) return null;
  e.scene.updateMatrixWorld();
  if (e.peekAmt < 0.5 && e.tail.fill.mesh.visible) {
    // The tail tube is rewritten every frame: its bounds must follow before a ray test.
    e.tail.fill.geometry.computeBoundingSphere();
    if (e.raycaster.intersectObjects(e.tailHitMeshes, false).length) return 'tail';
  }
  const hit = e.raycaster.intersectObjects(e.petMeshes, false)[0];
  if (!hit) return null;
  const h = headLocal(e, hit.point, e._scratch.v2);
  if (Math.abs(h.x) < 0.23 && h.y > -0.16 && h.y < 0.15 && h.z > 0.08) return 'nose';
  if (Math.abs(h.x) < 0.38 && h.y > -0.54 && h.y <= -0.16 && h.z > 0.04) return 'chin';
  if (h.y >= -0.05) return 'head';
  return 'body';
}

export function tapAt(e, x, y) {
  const zone = e.hitTestCatZoneAtClientPoint(x, y);
  if (!zone || e.privacyMode) return zone;
  switch (zone) {
    case 'nose':
      e.triggerBoopDemo();
      break;
    case 'tail':
      e.triggerTailPokeDemo();
      break;
    case 'chin':
      e.triggerChinScratchDemo(1.8);
      break;
    case 'head':
      e.triggerHappyDemo(1.1);
      e.sEars.kick(1.4);
      break;
    default:
      e._gentle();
      e.sSquash.kick(0.55);
  }
  return zone;
}

/** Screen points of the head, nose, chin and tail (for tests and tools). */
export function hitZoneMarkers(e) {
  const r = canvasRect(e);
  if (!(r.width >= 4 && r.height >= 4)) return [];
  e.scene.updateMatrixWorld();
  e.camera.updateMatrixWorld();
  const out = [];
  const v = e._scratch.v3;
  const push = (zone) => {
    v.project(e.camera);
    out.push({ zone, x: (v.x * 0.5 + 0.5) * r.width, y: (-v.y * 0.5 + 0.5) * r.height });
  };
  for (const [zone, p] of [['head', [0, 0.28, 0.36]], ['nose', [0, -0.03, 0.5]], ['chin', [0, -0.34, 0.44]]]) {
    e.headMount.localToWorld(v.set(...p));
    push(zone);
  }
  v.copy(e.tailPts[4] ?? e.tailPts[e.tailPts.length - 1]);
  push('tail');
  return out;
}
