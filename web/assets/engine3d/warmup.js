// The 3D pet's first drawing, done ahead and in small steps. Where WebGL is
// drawn on the CPU, the first use of a material costs a long pause: its shader
// program is compiled and linked, the rasteriser generates code for it, and its
// textures are uploaded. Drawn in one frame, that holds the page for a second or
// more under load, and a key typed meanwhile waits for all of it; the same
// happens again at the first key bubble and sparkle. So before the 3D canvas is
// first shown, the scene as it will be drawn, with a bubble and a particle of
// each kind, is drawn one material at a time, each in a task of its own. Parts
// hidden at the start that come while the pet rests (dozing eyes, the yawn)
// are left to their first use: each compiled program stays in memory. Those
// that come while it is in use are drawn ahead with the rest: its blinks and
// squint (their unlit program is the nose's, but the first drawing of their
// lines held a frame 10-13 ms while typing), its happy eyes and the anger mark.
import { FX_KINDS } from './sprites.js';

const drawable = (o) => o.isMesh || o.isSprite || o.isLine || o.isPoints;

/**
 * The steps of the warm-up: run one per task, before the canvas is shown. Each
 * draws the objects of one material; after the last, every material is as
 * before and the sprites made for it are gone. None with a GPU.
 */
export function* warmUpSteps(e) {
  if (!e.softwareGl || e.disposed) return;
  // The pose and camera of a first frame, so that nothing is out of view.
  e.update(0.001);
  e.sprites.spawnKeyPopup(null, 'A', e.elapsed);
  const still = e._scratch.v4.set(0, 0, 0);
  for (const kind of FX_KINDS) e.sprites.spawnFx(kind, e.homePos, still, 0.2, 1, e.elapsed);
  const inUse = [...e.rig.eyes.flatMap((eye) => [eye.closed, eye.squint, eye.happy]), e.angerSprite];
  const hidden = inUse.filter((o) => !o.visible);
  for (const o of hidden) o.visible = true;
  // One material at a time drawn: a hidden material hides its object but not
  // the object's children.
  const materials = new Map();
  e.scene.traverseVisible((o) => {
    if (!drawable(o)) return;
    for (const m of [o.material].flat()) if (m && !materials.has(m)) materials.set(m, m.visible);
  });
  try {
    for (const m of materials.keys()) {
      if (e.disposed) return;
      for (const other of materials.keys()) other.visible = other === m;
      e.renderer.render(e.scene, e.camera);
      yield;
    }
  } finally {
    for (const [m, v] of materials) m.visible = v;
    for (const o of hidden) o.visible = false;
    if (!e.disposed) e.sprites.clear();
  }
}
