// Keys, mouse and cursor for the 3D pet: which paw or the tail strikes a key,
// the toy mouse, the cursor over the window and the petting it gives, and the
// pointer samples that make the pet curious.
import { clamp } from './common.js';
import { headLocal, rayAt, canvasRect } from './hits.js';
import { runtime } from './shared.js';

/** Who strikes the key: "tail", "L" or "R". */
export function routeKey(e, rec) {
  const id = rec.spec.id;
  let tail;
  if (e.tailKeyMode === 'custom') tail = e.tailKeyIdSet.has(id);
  else {
    tail = !e.isCross && e.tailKeyMode !== 'off' &&
      (e.desk.isRightEdgeTailKey(id) || (e.tailKeyMode === 'smart' && (id === 'space' || id === 'enter')));
  }
  if (tail) return 'tail';
  return isMousing(e) ? 'R' : rec.x < 0.05 ? 'L' : 'R';
}

/** A mouse button is held or the mouse moved lately: the right paw types alone. */
export function isMousing(e) {
  const now = e.elapsed;
  return !e.privacyMode && !e.asleep && (e.leftMouseDown || e.rightMouseDown || now - e.lastMouse < 1.35);
}

export function strikeKey(e, vk, repeat) {
  if (e.disposed) return;
  if (e.privacyMode) {
    if (!repeat) {
      e.sSquash.kick(0.25);
      e.wakeRendering();
    }
    return;
  }
  const rec = e.desk.resolveKey(vk);
  if (!rec) return;
  e.wake(repeat ? 'gentle' : 'abrupt');
  if (repeat) return;
  const now = e.elapsed;
  e.lastKey = now;
  e.strokes.push(now);
  while (e.strokes.length && now - e.strokes[0] > 1) e.strokes.shift();
  let recent = 0;
  for (const t of e.strokes) if (now - t <= 0.18) recent++;
  if (recent >= 4) {
    e.annoy = Math.min(1, e.annoy + 0.32);
    e.lastPoke = now;
  }
  const who = routeKey(e, rec);
  const text = rec.spec.bubble || rec.spec.label || rec.spec.id;
  if (who === 'tail') {
    tapTailKey(e, rec.spec.id, text);
    return;
  }
  const paw = e.paws[who];
  const top = e.desk.keyTopWorld(rec.spec.id, e._scratch.v1);
  paw.from.copy(paw.pos);
  paw.keyId = rec.spec.id;
  paw.t0 = now;
  paw.dur = clamp(paw.pos.distanceTo(top) * 0.085, 0.048, 0.095);
  paw.down = true;
  e.desk.setKeyDown(rec.spec.id, true);
  e.sSquash.kick(0.32);
  e.sPitch.kick(0.75);
  if (e.showKeyBubbles) e.spawnKeyPopup(rec.spec.id, text);
}

export function releaseKey(e, vk) {
  if (e.disposed) return;
  const rec = e.desk.resolveKey(vk);
  if (!rec) return;
  const id = rec.spec.id;
  if (e.tailTap.keyId === id) e.tailTap.down = false;
  e.desk.setKeyDown(id, false);
  for (const p of [e.paws.L, e.paws.R]) if (p.keyId === id) p.down = false;
  e.sprites.releaseKey(id, e.elapsed);
  e.wakeRendering();
}

/** The tail taps a key; the cap comes up 170 ms later unless the tail still holds it. */
export function tapTailKey(e, keyId, text) {
  const tt = e.tailTap;
  tt.keyId = keyId;
  tt.down = true;
  tt.landAt = e.elapsed;
  e.desk.setKeyDown(keyId, true);
  e.sSquash.kick(0.24);
  if (e.showKeyBubbles) e.spawnKeyPopup(keyId, text);
  runtime.setTimer(() => {
    if (e.disposed) return;
    if (!(tt.keyId === keyId && tt.down)) e.desk.setKeyDown(keyId, false);
  }, 170);
}

export function letTailGo(e) {
  if (e.tailTap.keyId) e.desk.setKeyDown(e.tailTap.keyId, false);
  e.tailTap.down = false;
  e.tailTap.keyId = null;
}

/** A cursor step for the shared curiosity rule (quick flicks while the keys rest). */
export function samplePointer(e, x, y) {
  e.mood.samplePointer(x, y, e.elapsed * 1000, e._moodSituation);
}

export function moveGlobalMouse(e, nx, ny) {
  if (e.disposed) return;
  const x = Number(nx);
  const y = Number(ny);
  if (!Number.isFinite(x) || !Number.isFinite(y)) return;
  const step = Math.hypot(x - e.lastMouseNX, y - e.lastMouseNY);
  const min = e.asleep || e.sleepAmt > 0.35 ? 0.006 : 0.0028;
  if (step < min) return;
  e.lastMouseNX = x;
  e.lastMouseNY = y;
  const now = e.elapsed;
  const typing = now - e.lastKey < 0.5 || e.paws.L.down || e.paws.R.down;
  if (typing && step < 0.015) return;
  e.wake('abrupt');
  samplePointer(e, x, y);
  e.desk.setMouseNormalized(clamp(x, 0, 1), clamp(y, 0, 1));
  e.lastMouse = now;
}

export function pressMouse(e, button) {
  if (e.disposed) return;
  e.wake('abrupt');
  e.lastMouse = e.elapsed;
  if (button === 'left') e.leftMouseDown = true;
  else if (button === 'right') e.rightMouseDown = true;
  else if (button === 'middle') e.desk.pulseScrollWheel();
  e.sSquash.kick(0.24);
}

export function releaseMouse(e, button) {
  if (button === 'left') e.leftMouseDown = false;
  else if (button === 'right') e.rightMouseDown = false;
  e.wakeRendering();
}

export function turnWheel(e) {
  if (e.disposed) return;
  e.wake('abrupt');
  e.lastMouse = e.elapsed;
  e.desk.pulseScrollWheel();
}

/** The cursor over the pet window: gaze, hover and petting strokes. */
export function cursorOverWindow(e, relX, relY, overCat) {
  if (e.disposed) return;
  const x = Number(relX);
  const y = Number(relY);
  if (!Number.isFinite(x) || !Number.isFinite(y)) return;
  const step = Math.hypot(x - e.lastCursorRelX, y - e.lastCursorRelY);
  e.lastCursorRelX = x;
  e.lastCursorRelY = y;
  const hover = e.peekEdge !== 'none' && !!overCat;
  if (hover !== e.peekHoveredNow) {
    e.peekHoveredNow = hover;
    e.wakeRendering();
  }
  const now = e.elapsed;
  if (step > 0.0015) {
    e.cursorNdc.set(clamp(2 * x - 1, -1.6, 1.6), clamp(1 - 2 * y, -1.4, 1.4));
    e.cursorActiveAt = now;
    e.wakeRendering();
  }
  if (overCat && !e.leftMouseDown && !e.rightMouseDown && step > 0.006) {
    if (y >= 0.44 && y <= 0.62 && x >= 0.36 && x <= 0.64) {
      e.chinUntil = Math.max(e.chinUntil, now + 0.52);
      e.nextHeartAt = Math.min(e.nextHeartAt, now + 0.14);
    } else {
      e.petting = true;
      e.petUntil = now + 0.36;
      e.petX = clamp(2 * e.cursorNdc.x, -1, 1);
      e.hadHeartyPet = true;
    }
    e._gentle();
    e._calmDown();
  }
}

/** A pointer over the canvas itself (embedded views): gaze, toy mouse, petting. */
export function pointerMove(e, clientX, clientY, toy, pet) {
  if (e.disposed) return false;
  const r = canvasRect(e);
  if (!(r.width >= 4 && r.height >= 4)) return false;
  const now = e.elapsed;
  e.cursorNdc.set(((clientX - r.left) / r.width) * 2 - 1, -(((clientY - r.top) / r.height) * 2 - 1));
  e.cursorActiveAt = now;
  e.wakeRendering();
  samplePointer(e, clientX / 1440, clientY / 1440);
  if (toy) {
    e.desk.setMouseNormalized(clamp((clientX - r.left) / r.width, 0, 1), clamp((clientY - r.top) / r.height, 0, 1));
    if (now - e.lastKey > 0.45) e.lastMouse = now;
  }
  e.peekHoveredNow = false;
  if (!(toy && pet) || e.leftMouseDown || e.rightMouseDown || e.isDragging) return false;
  rayAt(e, clientX, clientY);
  const hit = e.raycaster.intersectObjects(e.petMeshes, false)[0];
  if (!hit) return false;
  if (!(e.peekAmt > 0.35 || hit.point.y >= 0.92)) return false;
  if (e.peekAmt > 0.35) e.peekHoveredNow = true;
  const h = headLocal(e, hit.point, e._scratch.v2);
  if (Math.abs(h.x) < 0.36 && h.y > -0.52 && h.y <= -0.16 && h.z > 0.04) {
    e.chinUntil = Math.max(e.chinUntil, now + 0.45);
    e.nextHeartAt = Math.min(e.nextHeartAt, now + 0.14);
  } else if (e.peekAmt > 0.35 || hit.point.y >= 1.15) {
    e.petting = true;
    e.petUntil = now + 0.3;
    e.petX = clamp(2.5 * e.cursorNdc.x, -1, 1);
  } else {
    return false;
  }
  e._gentle();
  e._calmDown();
  return true;
}
