// The 3D pet's per-frame step: moods, sleep, idle acts and the pose they give
// (body bend, head, eyes, ears, tail, paws and arms), in a fixed order.
import * as THREE from 'three';
import { FIGURE_SCALE } from './rig.js';
import { petSound } from './shared.js';
import { NEVER, clamp } from './common.js';

const lerp = (a, b, t) => a + (b - a) * t;
const ease = (x, t, rate, dt) => x + (t - x) * (1 - Math.exp(-rate * dt));
const frac = (x) => x - Math.floor(x);
export function smoothstep(a, b, x) {
  const t = clamp((x - a) / (b - a), 0, 1);
  return t * t * (3 - 2 * t);
}
const spineW = (y) => Math.pow(smoothstep(0.14, 1.75, y), 1.45);
const sinkK = (y) => smoothstep(0.18, 1.98, y);

export const TAIL_REST_PTS = [[0.56, 0.24, -0.14], [0.84, 0.16, -0.18], [1.1, 0.24, -0.2], [1.26, 0.42, -0.18], [1.36, 0.56, -0.16], [1.48, 0.62, -0.14]];
export const TAIL_SLEEP_PTS = [[0.56, 0.12, -0.14], [0.96, 0.1, 0.02], [1.14, 0.1, 0.3], [1.04, 0.1, 0.58], [0.82, 0.1, 0.72], [0.56, 0.1, 0.76]];
export const TAIL_THUMP_PTS = [[0.56, 0.24, -0.14], [0.84, 0.12, -0.12], [1.08, 0.06, -0.02], [1.26, 0.05, 0.1], [1.42, 0.05, 0.18], [1.56, 0.06, 0.22]];
export const TAIL_STRETCH_PTS = [[0.54, 0.28, -0.16], [0.76, 0.56, -0.24], [0.92, 0.92, -0.28], [0.98, 1.24, -0.26], [0.9, 1.46, -0.2], [0.76, 1.54, -0.14]];
export const TAIL_SCRUFF_PTS = [[0.5, 0.14, -0.16], [0.68, -0.06, -0.18], [0.78, -0.26, -0.16], [0.82, -0.44, -0.12], [0.76, -0.56, -0.06], [0.66, -0.62, 0]];
export const TAIL_RECOIL_PTS = [[0.52, 0.16, -0.12], [0.68, 0.12, 0.04], [0.72, 0.1, 0.22], [0.62, 0.1, 0.36], [0.46, 0.1, 0.42], [0.32, 0.1, 0.42]];

const PAW_NAMES = ['L', 'R'];

/** A point of the figure's frame carried by the bent body into the world. */
export function attachLocal(e, p, out) {
  const b = e.bend;
  const w = spineW(p.y);
  const swell = 1 + b.bellySwell * smoothstep(1.3, 0.65, p.y) * smoothstep(0, 0.25, p.y);
  out.set(p.x * swell + b.x * w, p.y * (1 - b.squash * sinkK(p.y)), p.z * swell + b.z * w);
  return e.catRoot.localToWorld(out);
}

/** World x at which a point of height y and depth z projects to the horizontal screen coordinate ndcX. */
export function frustumEdgeX(e, ndcX, y, z) {
  const m = e._pv.multiplyMatrices(e.camera.projectionMatrix, e.camera.matrixWorldInverse).elements;
  const a1 = m[0];
  const b1 = m[4] * y + m[8] * z + m[12];
  const a2 = m[3];
  const b2 = m[7] * y + m[11] * z + m[15];
  const den = ndcX * a2 - a1;
  if (Math.abs(den) < 1e-6) return e.camAnchor.x;
  return (b1 - ndcX * b2) / den;
}

function headPoint(e, x, y, z, out) {
  return e.headMount.localToWorld(out.set(x, y, z));
}

function scratch(e) {
  if (!e._pose) {
    const V = () => new THREE.Vector3();
    e._pose = {
      a: V(), b: V(), c: V(), d: V(), target: V(), local: V(), world: V(), moved: V(),
      path: Array.from({ length: 5 }, V), root: V(), keyTop: V(), hand: V(), tmp: V(),
      stripColor: new THREE.Color(), micColor: new THREE.Color(),
      frame: {},
    };
    // Tube callbacks are made once; they read the pose from fields set each frame.
    e._tailPointAt = (u, out) => e.tailCurve.getPoint(u, out);
    e._tailRadiusAt = (u) => lerp(0.068, 0.044, u) * (e.rig.tailFluffy ? 1.38 : 1) * (1 - 0.12 * Math.sin(Math.PI * u));
    for (const arm of e.arms) {
      arm.pose = { t: 0, F: 0, h: 0 };
      arm.pointAt = (u, out) => arm.curve.getPoint(u, out);
      arm.radiusAt = (u) => {
        const { t, F, h } = arm.pose;
        return lerp(0.118, lerp(0.082, 0.094, h), smoothstep(0, 0.88, u)) * lerp(1, 0.76, t * (1 - 0.4 * u)) *
          lerp(1, 0.88, F * (1 - 0.35 * u)) * lerp(1, 0.96, h);
      };
    }
    e._pv = new THREE.Matrix4();
    e._blink = 0;
    e._tailReach = 0;
  }
  return e._pose;
}

// The per-frame step. Each section below reads the engine's state and the
// frame record `f` that earlier sections filled, and writes its part of the
// pose; the order is fixed because later sections read what earlier ones set.
// Fields of `f`: now, dt; priv, previewing, demo, lifted, peeking, h (peek
// amount 0..1), o (1 - h), v (lift amount 0..1); l (keys in the last second);
// booping, scratching; p (being petted); curious, k (curiosity level); r (cross
// level); ia, g, env (the idle act, its progress and envelope) and the act
// shape's head terms; typing, mousing, leading, leadX; edge, peekY, peekZ,
// swingA; the head's gaze targets and the gaze gzx, gzy; blink.
export function stepBehaviour(e, dt) {
  const S = scratch(e);
  const f = S.frame;
  f.dt = dt;
  f.now = e.elapsed + dt;
  e.elapsed = f.now;

  e.placeCamera(dt);
  stepExcitement(e, f);
  stepPeekAndLift(e, f);
  stepBoop(e, f, S);
  stepChinScratch(e, f, S);
  stepTailPoke(e, f);
  stepMood(e, f, S);
  stepSquint(e, f);
  stepDesk(e, f);
  bendBody(e, f, S);
  placeFigure(e, f);
  placeHindPaws(e, f);
  turnHead(e, f);
  placeHead(e);
  shapeMouth(e);
  showHeadset(e, f, S);
  moveGazeAndEars(e, f);
  stepBlink(e, f);
  chooseEyeState(e, f);
  stepBlush(e, f);
  stepPurr(e, f);
  updateEyes(e, f);
  thumpTail(e, f, S);
  updateTail(e, S, dt, f.now, f);
  updatePawsAndArms(e, S, dt, f.now, f);
  e.sprites.agePopups(f.now, dt);
  showAngerMark(e, f);
  puffSleepZ(e, f, S);
  e.sprites.ageFx(f.now, dt);
}

// Typing excitement from the keys of the last second.
function stepExcitement(e, f) {
  const { now, dt } = f;
  while (e.strokes.length && now - e.strokes[0] > 1) e.strokes.shift();
  f.l = e.strokes.length;
  e.excite = ease(e.excite, Math.min(1, f.l / 7.5), 7.5, dt);
}

// Peeking from a screen edge (or its preview while dragged there) and the lift by the scruff.
function stepPeekAndLift(e, f) {
  const { now, dt } = f;
  const priv = e.privacyMode;
  const previewing = !priv && e.peekPreviewEdge !== 'none';
  const demo = now < e.scruffDemoUntil;
  const lifted = !priv && !previewing && (e.isDragging || demo);
  const peeking = !priv && (previewing || (e.peekEdge !== 'none' && !lifted));
  e.peekAmt = clamp(e.sPeek.step(previewing ? 0.9 : peeking ? 1 : 0, dt), 0, 1.06);
  const h = clamp(e.peekAmt, 0, 1);
  const hoverOn = previewing || (peeking && (e.peekHoveredNow || e.petting || now < e.chinUntil));
  e.peekHover = clamp(e.sPeekHover.step(hoverOn ? 1 : 0, dt), 0, 1);
  if (e.scruffDemoUntil !== NEVER && now >= e.scruffDemoUntil && !e.isDragging) {
    e.scruffDemoUntil = NEVER;
    if (e.scruffAmt > 0.25) e.onScruffLand();
  }
  e.scruffAmt = clamp(e.sScruff.step(lifted ? 1 : 0, dt), 0, 1.12);
  const swingTarget = lifted ? clamp(-1.05 * e.scruffDragVelX + Math.sin(3.9 * now) * (demo ? 1.05 : 0.44), -2, 2) : 0;
  e.scruffSwing = clamp(e.sScruffSwing.step(swingTarget, dt), -2.2, 2.2);
  e.scruffDragVelX *= Math.exp(-5.5 * dt);
  Object.assign(f, { priv, previewing, demo, lifted, peeking, h, o: 1 - h, v: clamp(e.scruffAmt, 0, 1) });
}

// A boop on the nose: crossed eyes, then a sneeze with three puffs and a head shake.
function stepBoop(e, f, S) {
  const { now, dt } = f;
  const booping = !f.priv && !f.lifted && now < e.boopUntil;
  const bs = now - e.boopStartAt;
  e.boopAmt = ease(e.boopAmt, booping ? 1 : 0, booping ? 18 : 8, dt);
  if (!booping && e.boopAmt < 0.004) e.boopAmt = 0;
  e.boopCrossEye = booping && bs >= 0 && bs < 0.78
    ? Math.sin((Math.min(1, bs / 0.12) * Math.PI) / 2) * (1 - Math.max(0, (bs - 0.52) / 0.26)) : 0;
  if (booping && !e.boopSneezeFired && bs >= 0.3) {
    e.boopSneezeFired = true;
    e.sSquash.kick(0.85);
    e.sPitch.kick(1.2);
    for (const i of [-1, 0, 1]) {
      e.spawnFx('sneeze', headPoint(e, 0.08 * i, -0.05, 0.56, S.a), S.b.set(0.45 * i, -0.1 + 0.12 * e.random(), 0.42), 0.16 - 0.03 * Math.abs(i), 0.38);
    }
  }
  e.boopShake = booping && bs >= 0.3 && bs < 0.72 ? Math.sin((bs - 0.3) * 44) * 0.22 * (1 - (bs - 0.3) / 0.42) : 0;
  f.booping = booping;
}

// A chin scratch: the level rises and hearts float up beside the head.
function stepChinScratch(e, f, S) {
  const { now, dt } = f;
  const scratching = !f.priv && !e.isCross && !f.lifted && now < e.chinUntil;
  e.chinAmt = ease(e.chinAmt, scratching ? 1 : 0, 10, dt);
  if (!scratching && e.chinAmt < 0.004) e.chinAmt = 0;
  if (scratching && e.chinAmt > 0.42 && now >= e.nextHeartAt) {
    e.nextHeartAt = now + 0.44 + 0.24 * e.random();
    const side = e.random() < 0.5 ? -1 : 1;
    e.spawnFx('heart', headPoint(e, side * (0.42 + 0.14 * e.random()), 0.06 + 0.12 * e.random(), 0.26, S.a), S.b.set(0.08 * side, 0.44, 0.02), 0.22, 1.45);
  }
  f.scratching = scratching;
}

// A poked tail flinches, and the pet glances at it for a while.
function stepTailPoke(e, f) {
  const { now, dt } = f;
  e.tailRecoil = clamp(e.sTailRecoil.step(0, dt), 0, 1.2);
  const glancing = !f.priv && !e.isCross && !f.lifted && now < e.tailGlanceUntil;
  e.tailGlanceAmt = ease(e.tailGlanceAmt, glancing ? 1 : 0, 12, dt);
  if (!glancing && e.tailGlanceAmt < 0.004) e.tailGlanceAmt = 0;
}

// The shared behaviour (sleep, curiosity, crossness and the idle acts), stepped
// on the engine clock in milliseconds; then what the 3D pose takes from it: the
// cross and curious springs, the idle act's head terms, its jolt and sparkles.
function stepMood(e, f, S) {
  const { now, dt, priv, lifted } = f;
  if (e.petting && now > e.petUntil) {
    e.petting = false;
    if (e.hadHeartyPet) e.mood.pettingEnded(now * 1000);
  }
  const s = e.moodSituation(f);
  const wasCross = e.isCross;
  const m = e.mood.step(now * 1000, dt, s);
  if (m.fellAsleep) e.nextZ = now + 0.9;
  if (e.isCross && !wasCross) e.thumpPhase = 0;
  e.privacyClose = ease(e.privacyClose, priv ? 1 : 0, 14, dt);
  f.p = e.petting && !priv && !e.isCross && !lifted;
  f.curious = m.curious;
  f.k = clamp(e.sCurious.step(m.curious ? 1 : 0, dt), 0, 1);
  f.r = clamp(e.sCross.step(m.cross ? 1 : 0, dt), 0, 1);

  const ia = e.idleAct;
  const side = m.side;
  let groomPitch = 0, groomRoll = 0, actRoll = 0;
  if (m.act === 'doze') {
    if (m.dozeJolt) {
      e.sSquash.kick(-0.62);
      e.sPitch.kick(-1.55);
      e.sEars.kick(2.4);
    }
    actRoll = m.dozeStartle < 0 ? side * 0.14 * m.dozeDrowse : -side * 0.12 * Math.sin(Math.min(1, m.dozeStartle / 0.55) * Math.PI);
  } else if (m.act === 'yawn') {
    actRoll = 0.09 * m.yawnShake;
  } else if (m.act === 'groom') {
    if (m.groomWipe >= 0) {
      groomRoll = side * (-0.12 + 0.18 * Math.sin(m.groomWipe * Math.PI));
    } else if (m.progress >= 0.12 && m.progress < 0.44) {
      groomPitch = 0.16 * m.groomLick;
      groomRoll = side * 0.14;
    }
    if (m.groomSparkle) {
      for (const i of [0, 1]) {
        e.spawnFx('sparkle', headPoint(e, side * (0.44 + 0.14 * i), 0.16 - 0.16 * i, 0.32, S.a), S.b.set(0.12 * side, 0.26, 0.04), 0.22 - 0.04 * i, 0.65);
      }
    }
  }
  Object.assign(f, { ia, g: m.progress, env: m.envelope, groomPitch, groomRoll, actRoll, dozeU: m.dozeStartle });
}

// The contented squint of a petted, scratched or kneading pet.
function stepSquint(e, f) {
  const content = (f.p || e.chinAmt > 0.25 || e.kneadAmt > 0.3) && !f.priv && !e.isCross && !f.lifted;
  e.squintAmt = ease(e.squintAmt, content ? 1 : 0, 12, f.dt);
}

// The desk hops, sinks away while the pet peeks, and the pet's shadow hides with it.
function stepDesk(e, f) {
  const { h, dt } = f;
  const hop = e.sDeskHop.step(0, dt);
  e.desk.update(dt, e.leftMouseDown, e.rightMouseDown, hop - 1.65 * h, e.privacyClose);
  e.desk.deskGroup.visible = h < 0.85;
  e.rig.catShadow.visible = !e.chromaKeyBg && h < 0.35;
}

// The body leans towards the paw at work, hunches over the keys and squashes
// with sleep, breath and the acts.
function bendBody(e, f, S) {
  const { now, dt, v, k, p, h, o } = f;
  const mousing = e.isMousing();
  const { L: pawL, R: pawR } = e.paws;
  const typing = now - e.lastKey < 0.65 || pawL.down || pawR.down;
  let leading = null;
  if (pawL.down && (!pawR.down || pawL.t0 > pawR.t0)) leading = pawL;
  else if (pawR.down) leading = pawR;
  const leadX = leading && leading.keyId ? e.desk.keyTopWorld(leading.keyId, S.keyTop).x : 0;
  let lean = 0;
  if (v > 0.08) lean = -0.19 * e.scruffSwing * v;
  else if (f.peeking) lean = 0;
  else if (mousing) lean = -0.24;
  else if (leading) lean = clamp((leadX - 0.14) * 0.15, -0.22, 0.22);
  else if (e._tailReach > 0.1) lean = 0.08 * e._tailReach;
  else if (e.kneadAmt > 0.05) lean = Math.sin(e.kneadPhase) * 0.06 * e.kneadAmt;
  let hunch;
  if (v > 0.1) hunch = -0.04 * v;
  else if (f.peeking) hunch = 0;
  else if (typing) hunch = 0.09 + 0.08 * e.excite;
  else hunch = 0.07 * k + 0.16 * e.stretchAmt + 0.06 * e.kneadAmt - (p ? 0.05 : 0);
  const squashT = (0.2 * e.sleepAmt + (p ? 0.06 : 0) + 0.07 * e.dozeNod - 0.04 * k - 0.06 * e.yawnAmt - 0.12 * e.stretchAmt - 0.07 * v) * o
    + (p ? 0.025 * h : 0) + 0.014 * Math.sin(2 * now);
  const bend = e.bend;
  bend.x = e.sShift.step(lean * o, dt) * o;
  bend.z = e.sHunch.step(hunch * o, dt) * o;
  bend.squash = e.sSquash.step(squashT, dt);
  bend.bellySwell = (0.095 * e.sleepAmt + (typing ? 0.035 : 0) - 0.16 * v - 0.05 * e.stretchAmt) * o;
  Object.assign(f, { mousing, typing, leading, leadX });
}

// Where the figure stands: swinging when lifted, tilted round the screen edge when peeking.
function placeFigure(e, f) {
  const { v, h } = f;
  const swingA = clamp(0.21 * v * e.scruffSwing, -0.38, 0.38);
  const hp = e.homePos;
  let px = hp.x + 1.32 * Math.sin(swingA);
  let py = hp.y + 0.08 * v + 0.55 * (1 - Math.cos(swingA));
  let pz = hp.z;
  let tilt = swingA;
  const edge = e.peekVisualEdge === 'right' ? 1 : -1;
  const peekY = e.camAnchor.y + 0.08;
  const peekZ = hp.z + 0.35;
  if (h > 0.004) {
    e.camera.updateMatrixWorld();
    const H = 1.56 * FIGURE_SCALE;
    const ang = edge * 1.28;
    const ex = frustumEdgeX(e, edge, peekY, peekZ) - edge * (0.34 + 0.12 * e.peekHover) + Math.sin(ang) * H;
    const ey = peekY - Math.cos(ang) * H;
    px = lerp(px, ex, h);
    py = lerp(py, ey, h);
    pz = lerp(pz, peekZ, h);
    tilt = lerp(tilt, ang, h);
  }
  e.catRoot.position.set(px, py, pz);
  e.catRoot.rotation.set(0, 0, tilt);
  e.catRoot.updateMatrixWorld();
  Object.assign(f, { swingA, edge, peekY, peekZ });
}

// The hind paws dangle while lifted and hide while peeking.
function placeHindPaws(e, f) {
  const { v, h } = f;
  const dSwing = clamp(e.scruffSwing, -1.6, 1.6);
  for (const hpaw of e.rig.hindPaws) {
    hpaw.visible = h < 0.3;
    const base = hpaw.userData.base;
    hpaw.position.set(base.x * (1 - 0.28 * v) + 0.04 * v * dSwing, base.y - 0.1 * v + 0.015 * Math.abs(dSwing) * v, base.z + 0.05 * v);
    hpaw.rotation.x = 0.45 * v;
    hpaw.rotation.z = 0.14 * v * dSwing;
  }
}

// The head's turn and the gaze targets: from the strongest of sleep, lift,
// scratch, petting, cursor and the paw at work, then the idle act, the tail
// glance and crossness on top; the fur shader follows body and head.
function turnHead(e, f) {
  const { now, dt, v, k, r, p, ia, env } = f;
  const gx = Math.tanh(1.45 * e.cursorNdc.x);
  const gy = Math.tanh(1.35 * e.cursorNdc.y);
  const recent = now - e.cursorActiveAt < 2.5;
  let yaw = 0, pitch = -0.03, roll = 0, gazeX = 0, gazeY = 0;
  if (e.asleep || f.priv) {
    pitch = 0.16;
    roll = 0.08;
  } else if (v > 0.15) {
    pitch = -0.08;
    roll = -0.1 * e.scruffSwing * v;
    gazeX = clamp(0.45 * e.scruffSwing, -0.75, 0.75);
    gazeY = 0.15;
  } else if (e.chinAmt > 0.2) {
    e.rub += 3.6 * dt;
    pitch = -0.22 * e.chinAmt;
    roll = Math.sin(e.rub) * 0.11 * e.chinAmt;
  } else if (p) {
    e.rub += 4.5 * dt;
    yaw = 0.16 * e.petX;
    pitch = -0.1;
    roll = 0.14 * Math.sin(e.rub);
  } else if (recent && (f.curious || now - e.lastKey > 0.65)) {
    yaw = gx * (0.2 + 0.14 * k);
    pitch = -0.04 - 0.14 * gy;
    roll = gx * (0.05 + 0.13 * k);
    gazeX = gx;
    gazeY = gy;
  } else if (f.leading) {
    const q = clamp((f.leadX - 0.12) * 0.42, -1, 1);
    yaw = 0.18 * q;
    pitch = 0.04;
    roll = 0.07 * q;
    gazeX = 0.68 * q;
    gazeY = -0.52;
  }
  if (ia) {
    const side = ia.side;
    switch (ia.kind) {
      case 'tilt':
        roll += side * 0.19 * env;
        break;
      case 'look':
        yaw += side * 0.22 * env;
        gazeX = lerp(gazeX, side * 0.85, env);
        break;
      case 'doze':
        pitch += 0.3 * e.dozeNod;
        roll += f.actRoll;
        if (f.dozeU >= 0) {
          gazeX = 0.78 * Math.sin(Math.min(1, f.dozeU / 0.65) * 2 * Math.PI);
          gazeY = 0.12;
        }
        break;
      case 'yawn':
        pitch -= 0.22 * e.yawnAmt;
        roll += f.actRoll;
        break;
      case 'stretch':
        pitch -= 0.16 * e.stretchAmt;
        break;
      case 'groom':
        pitch += f.groomPitch;
        roll += f.groomRoll;
        break;
      case 'knead':
        pitch += 0.06 * e.kneadAmt;
        roll += Math.sin(e.kneadPhase) * 0.08 * e.kneadAmt;
        break;
      default:
    }
  }
  if (e.tailGlanceAmt > 0.05) {
    const t = e.tailGlanceAmt;
    yaw = lerp(yaw, 0.3, 0.82 * t);
    gazeX = lerp(gazeX, 0.9, 0.85 * t);
    gazeY = lerp(gazeY, -0.32, 0.6 * t);
  }
  if (r > 0.05) {
    yaw = lerp(yaw, 0.2 * e.crossHuffDir, 0.65 * r);
    gazeX = lerp(gazeX, 0.72 * e.crossHuffDir, 0.65 * r);
  }
  const ws = now - e.wakeAt;
  const wakeShake = ws >= 0 && ws < 0.55 ? 0.2 * Math.sin(36 * ws) * (1 - ws / 0.55) : 0;
  const hr = e.headRot;
  hr.pitch = e.sPitch.step(pitch, dt);
  hr.yaw = e.sYaw.step(yaw, dt);
  hr.roll = e.sRoll.step(roll, dt) + wakeShake + e.boopShake;
  const bend = e.bend;
  e.fur.setBodyDeform(bend.x, bend.z, bend.squash, bend.bellySwell, hr.pitch, hr.yaw, hr.roll);
  f.gazeX = gazeX;
  f.gazeY = gazeY;
}

// The head sits on the bent body; the collar hugs the neck below it.
function placeHead(e) {
  const bend = e.bend;
  const hr = e.headRot;
  const w156 = spineW(1.56);
  e.headMount.position.set(bend.x * w156, 1.56 * (1 - bend.squash * sinkK(1.56)), bend.z * w156);
  e.headMount.rotation.set(hr.pitch, hr.yaw, hr.roll, 'YXZ');
  placeCollar(e);
}

// The yawning mouth, the licking tongue and the nose lifted by boop and yawn.
function shapeMouth(e) {
  const rig = e.rig;
  if (e.yawnAmt > 0.04) {
    const y = Math.min(1, e.yawnAmt);
    rig.yawnGroup.visible = true;
    rig.yawnGroup.scale.set(0.45 + 0.55 * y, 0.14 + 0.86 * y, 1);
    rig.mouth.visible = e.mouthShown && e.yawnAmt < 0.18;
    rig.tongueTip.visible = e.tongueShown && e.yawnAmt < 0.18;
  } else {
    rig.yawnGroup.visible = false;
    rig.mouth.visible = !!e.mouthShown;
    rig.tongueTip.visible = !!e.tongueShown;
  }
  if (e.groomLickAmt > 0.08) {
    const s = 0.4 + 0.65 * Math.min(1, e.groomLickAmt);
    rig.lickTongue.visible = true;
    rig.lickTongue.scale.set(0.88 * s, 1.08 * s, 1);
  } else {
    rig.lickTongue.visible = false;
  }
  rig.nose.position.y = rig.noseY + 0.018 * e.boopCrossEye + 0.014 * e.yawnAmt;
}

// The gaming headset drops onto the head with a little pop; its lights cycle.
function showHeadset(e, f, S) {
  const { now, dt } = f;
  const hsa = clamp(e.sHeadset.step(e.headsetOn ? 1 : 0, dt), 0, 1.18);
  const headset = e.rig.headset.group;
  if (hsa > 0.015) {
    headset.visible = true;
    headset.position.y = 0.42 * (1 - Math.min(1, hsa));
    headset.scale.setScalar(lerp(0.84, 1, Math.min(1, hsa)) + 0.14 * Math.max(0, hsa - 1));
    const m = 0.5 + 0.5 * Math.sin(2.3 * now + 2 * e.excite);
    const br = 0.88 + 0.12 * Math.sin(5.2 * now) + 0.16 * e.excite;
    S.stripColor.setRGB(
      clamp(lerp(0.83, 0.24, 0.58 * m) * br, 0, 1),
      clamp(lerp(0.96, 0.95, 0.58 * m) * br, 0, 1),
      clamp(lerp(0.24, 0.92, 0.58 * m) * br, 0, 1),
      THREE.SRGBColorSpace,
    );
    e.basics.headsetStrip.color.copy(S.stripColor);
    const mp = 0.78 + 0.22 * Math.sin(3.8 * now);
    S.micColor.setRGB(0.22 * mp, 0.97 * mp, 0.82 * mp, THREE.SRGBColorSpace);
    e.basics.headsetMic.color.copy(S.micColor);
  } else {
    headset.visible = false;
  }
}

// The gaze follows its targets; the ears perk, flatten, twitch and get washed.
function moveGazeAndEars(e, f) {
  const { dt, k, r, v, h, p, ia, g } = f;
  f.gzx = e.sGazeX.step(f.gazeX, dt);
  f.gzy = e.sGazeY.step(f.gazeY, dt);
  const perk = 0.12 * e.excite * (1 - r) + 0.16 * k + 0.14 * h * (0.4 + 0.6 * e.peekHover) - (p ? 0.15 : 0)
    - 0.56 * r - 0.22 * v - 0.24 * e.yawnAmt - 0.2 * e.stretchAmt - 0.1 * e.sleepAmt;
  const earPerk = e.sEars.step(perk, dt);
  const rig = e.rig;
  const place = rig.earPlace;
  for (const ear of rig.ears) {
    const s = ear.side;
    const q = s < 0 ? e.groomEarPressL : e.groomEarPressR;
    const twitch = ia && ia.kind === 'ear' && ia.side === s ? 0.22 * Math.sin(2 * Math.PI * g) : 0;
    const flatten = 0.56 * r + 0.16 * v + 0.52 * q;
    ear.group.rotation.z = -s * (place.tilt + flatten - 0.28 * earPerk + twitch);
    ear.group.rotation.x = -0.06 - 0.14 * r - 0.16 * e.yawnAmt + 0.1 * k;
    ear.group.position.set(s * (place.x + 0.06 * r + 0.02 * v), place.y - 0.045 * r - 0.035 * q, -0.015);
  }
}

// Blinks every few seconds, put off while the pet is curious, lifted or booped.
function stepBlink(e, f) {
  const { now, ia, g } = f;
  if ((f.curious || f.lifted || f.booping) && e.nextBlink > now && e.nextBlink - now < 0.25) e.nextBlink = now + 0.65;
  let blink = 0;
  if (now >= e.nextBlink) {
    const t = (now - e.nextBlink) / 0.14;
    if (t < 1) blink = Math.sin(t * Math.PI);
    else e.nextBlink = now + 2.8 + 3.8 * e.random();
  }
  if (ia && ia.kind === 'slowBlink') blink = Math.max(blink, Math.sin(Math.PI * g));
  e._blink = blink;
  f.blink = blink;
}

// Which eyes show: closed, happy arcs, squint slits or open.
function chooseEyeState(e, f) {
  const { blink } = f;
  let eyeState = 'open';
  if (e.sleepAmt > 0.45 || e.privacyClose > 0.45) eyeState = 'closed';
  else if (Math.min(1, 1.45 * e.yawnAmt) > 0.48 || Math.min(1, 1.25 * e.stretchAmt) > 0.52 || (e.chinAmt > 0.36 && blink < 0.3)) eyeState = 'happy';
  else if ((e.squintAmt > 0.38 || Math.min(0.85, 0.95 * e.groomAmt) > 0.48) && blink < 0.3) eyeState = 'squint';
  else if (blink > 0.58) eyeState = 'closed';
  e.eyeState = eyeState;
  for (const eye of e.rig.eyes) {
    eye.patch.visible = eyeState === 'open';
    eye.closed.visible = eyeState === 'closed';
    eye.happy.visible = eyeState === 'happy';
    eye.squint.visible = eyeState === 'squint';
  }
}

// Blushing cheeks while scratched, petted or kneading (always a little for some pets).
function stepBlush(e, f) {
  const { dt, p } = f;
  const rig = e.rig;
  const blushT = Math.max(rig.contour.blushAlways ? 0.38 : 0,
    e.chinAmt > 0.22 ? 0.58 : p ? 0.46 : e.kneadAmt > 0.25 ? 0.36 : 0);
  e.blushOpacity = ease(e.blushOpacity, blushT, 8, dt);
  if (blushT === 0 && e.blushOpacity < 0.004) e.blushOpacity = 0;
  e.basics.blush.opacity = e.blushOpacity;
  for (const eye of rig.eyes) eye.blush.visible = e.blushOpacity > 0.004;
}

// The purr's level and tone.
function stepPurr(e, f) {
  if (!f.priv && !f.lifted) {
    if (e.chinAmt > 0.25) petSound.setPurrIntensity?.(e.chinAmt, 'chin');
    else if (f.p) petSound.setPurrIntensity?.(0.85, 'normal');
    else if (e.kneadAmt > 0.25) petSound.setPurrIntensity?.(0.72 * e.kneadAmt, 'knead');
    else petSound.setPurrIntensity?.(0);
  } else {
    petSound.setPurrIntensity?.(0);
  }
}

// A cross pet thumps its tail on the desk: three beats and a rest, a slam on each beat.
function thumpTail(e, f, S) {
  const { now, dt, r } = f;
  const reach0 = e.tailTap.reach;
  let liftT = 0;
  let lashT = 0;
  if (r > 0.08 && reach0 < 0.25) {
    const before = e.thumpPhase;
    e.thumpPhase += 2.55 * dt;
    const n = Math.floor(e.thumpPhase);
    const fr = e.thumpPhase - n;
    if (n % 4 !== 3) {
      liftT = fr < 0.58 ? smoothstep(0, 0.58, fr) : fr < 0.72 ? 1 - ((fr - 0.58) / 0.14) ** 2 : 0;
      if (e.isCross && before < n + 0.72 && e.thumpPhase >= n + 0.72) slam(e, S, now);
    }
    lashT = Math.sin((e.thumpPhase * Math.PI) / 2);
  }
  e.thumpLift = ease(e.thumpLift, liftT, 38, dt);
  e.thumpLash = ease(e.thumpLash, lashT, 18, dt);
}

// The anger mark over a cross pet's head, pulsing, bigger just after a slam.
function showAngerMark(e, f) {
  const { now, r } = f;
  if (r > 0.25) {
    e.angerSprite.visible = true;
    headPoint(e, -0.52, 0.44, 0.18, e.angerSprite.position);
    const sc = 0.3 * (1 + 0.1 * Math.sin(14 * now) + (now - e.lastSlam < 0.22 ? 0.16 : 0)) * smoothstep(0.25, 0.65, r);
    e.angerSprite.scale.set(sc, sc, 1);
  } else {
    e.angerSprite.visible = false;
  }
}

// A "z" rises from a sleeping pet now and then.
function puffSleepZ(e, f, S) {
  const { now } = f;
  if (e.sleepAmt > 0.65 && now >= e.nextZ) {
    e.nextZ = now + 1.35;
    e.spawnFx('z', headPoint(e, 0.46, 0.42, 0.16, S.a), S.b.set(0.08, 0.36, 0), 0.22, 2.3);
  }
}

function slam(e, S, now) {
  e.lastSlam = now;
  e.sDeskHop.kick(0.7);
  e.sSquash.kick(0.32);
  const tip = e.tail.fill.points[e.tail.fill.points.length - 1];
  e.spawnFx('bang', S.a.copy(tip).add(S.tmp.set(0, 0.08, 0.04)), S.b.set(0, 0.08, 0), 0.34, 0.22);
  for (const s of [-1, 1]) {
    e.spawnFx('dust', S.a.copy(tip).add(S.tmp.set(s * 0.07, 0.05, 0.06)), S.b.set(s * 0.45, 0.36, 0.16), 0.13, 0.38);
  }
}

export function placeCollar(e) {
  const collar = e.rig.collar;
  if (!collar || !collar.group.visible) return;
  const b = e.bend;
  const pitch = e.headRot.pitch;
  const n = 1.32 - 0.18 * clamp(pitch + 0.06, 0, 0.45);
  const shape = e.rig.shape;
  const sx = shape.radiusAtY(n) / Math.max(0.05, shape.radiusAtY(1.32));
  collar.group.scale.set(sx, 1, sx);
  const w = spineW(n);
  collar.group.position.set(b.x * w, n * (1 - b.squash * sinkK(n)), b.z * w);
  const slope = (spineW(n + 0.01) - spineW(n - 0.01)) / 0.02;
  const rx = clamp(0.45 * Math.atan(b.z * slope), -0.16, 0.16);
  const rz = clamp(-0.45 * Math.atan(b.x * slope), -0.16, 0.16);
  collar.group.rotation.set(rx, 0, rz);
  collar.bellGroup.rotation.set(-rx, 0, -rz);
}

function updateEyes(e, { k, v, r, blink, gzx, gzy, typing }) {
  const pal = e.currentPalette;
  const m = Math.max(k, 0.75 * v, 0.65 * e.boopCrossEye);
  const shine = pal && pal.eyeCatchlight ? 1 + 0.2 * m : Math.min(1.16, 1.25 * m);
  const c = e.rig.contour;
  const Sc = c.eyeScale;
  const A = c.eyeAspect;
  const P = c.pupilScale * Sc;
  const lid = Math.max(0.8 * blink, 0.86 * e.dozeLidClose);
  const q = 1 - 0.22 * e.boopCrossEye;
  const W = 0.156 * Sc * (1 + 0.06 * k + 0.09 * v);
  const N = Math.max(0.018, 0.136 * Sc * A * (1 + 0.09 * k + 0.13 * v) * (1 - lid));
  const ex = e.excite;
  let X;
  let Y;
  switch (c.pupilShape) {
    case 'round': {
      const z = (0.076 + 0.036 * k + 0.03 * v + 0.006 * ex) * P * (1 - 0.24 * r) * q;
      X = clamp(z, 0.028, W - 0.016);
      Y = clamp(z, 0.028, N - 0.008);
      break;
    }
    case 'slit':
      X = clamp((0.03 + 0.048 * k + 0.04 * v + 0.004 * ex) * P * (1 - 0.35 * r) * q, 0.016, W - 0.018);
      Y = clamp((0.104 + 0.016 * k + 0.018 * v) * P * A * q, 0.036, N - 0.006);
      break;
    case 'dot': {
      const z = (0.04 + 0.018 * k + 0.016 * v) * P * q;
      X = clamp(z, 0.018, W - 0.018);
      Y = clamp(z, 0.018, N - 0.008);
      break;
    }
    default:
      X = clamp((0.064 + 0.048 * k + 0.036 * v + 0.008 * ex) * P * (1 - 0.32 * r) * q, 0.026, W - 0.018);
      Y = clamp((0.094 + 0.02 * k + 0.022 * v) * P * A * (1 - 0.08 * r) * q, 0.034, N - 0.008);
  }
  // clamp() with lo > hi (tiny eyes) keeps the upper bound, which is what the room allows.
  const roomX = Math.max(0.02, W - X - 0.012);
  const roomY = Math.max(0.014, N - Y - 0.008);
  const cross = Math.max(r, 0.42 * e.tailGlanceAmt);
  const curiousU = Math.max(k, 0.55 * v);
  for (const eye of e.rig.eyes) {
    const s = eye.side;
    const u = eye.material.uniforms;
    const dx = clamp(lerp(gzx, -0.94 * s, e.boopCrossEye) * roomX, -roomX, roomX);
    const dy = clamp(lerp(gzy, -0.45, e.boopCrossEye) * roomY, -roomY, roomY);
    u.uScale.value.set(W / eye.layout.rx, N / eye.layout.ry);
    u.uTilt.value = -s * ((0.06 + (typing ? 0.06 : 0)) * (1 - 0.8 * v) + c.eyeTilt);
    u.uPupilCenter.value.set(dx / W, dy / N);
    u.uPupilRad.value.set(X / W, Y / N);
    u.uCross.value = cross;
    u.uCurious.value = curiousU;
    u.uShineAmt.value = shine;
  }
}

// The tail's shape: rest or sleep curl, blended towards stretch, lift, flinch
// and thump, with a wag on top; the root follows the bent body, the tip does not.
function updateTail(e, S, dt, now, { v, r, k, h, env, ia }) {
  const speed = lerp(1, 2.5, e.excite) * (1 - 0.75 * e.sleepAmt);
  e.tailPhase += speed * dt;
  const b = (1 - 0.7 * e.sleepAmt) * (1 + 0.42 * k) + (ia && ia.kind === 'tail' ? 1.35 * env : 0);
  const root = e.catRoot.position;
  const pts = e.tailPts;
  for (let i = 0; i < 6; i++) {
    const u = i / 5;
    const L = S.local;
    const [rx, ry, rz] = TAIL_REST_PTS[i];
    const [sx, sy, sz] = TAIL_SLEEP_PTS[i];
    L.set(lerp(rx, sx, e.sleepAmt), lerp(ry, sy, e.sleepAmt), lerp(rz, sz, e.sleepAmt));
    if (e.stretchAmt > 0.01) {
      const [x, y, z] = TAIL_STRETCH_PTS[i];
      L.lerp(S.tmp.set(x + 0.05 * Math.sin(18 * now) * u * e.stretchAmt, y, z), e.stretchAmt);
    }
    if (v > 0.01) {
      const [x, y, z] = TAIL_SCRUFF_PTS[i];
      L.lerp(S.tmp.set(x + 0.48 * e.scruffSwing * u * v, y, z), v);
    }
    if (e.tailRecoil > 0.01) {
      const [x, y, z] = TAIL_RECOIL_PTS[i];
      L.lerp(S.tmp.set(x, y, z), Math.min(1, e.tailRecoil));
    }
    if (r > 0.01) {
      const [x, y, z] = TAIL_THUMP_PTS[i];
      L.lerp(S.tmp.set(x - 0.18 * e.thumpLift * u * u, y + 1.02 * e.thumpLift * Math.pow(u, 1.4), z + 0.34 * e.thumpLash * Math.pow(u, 1.5)), r);
    }
    L.x += 0.045 * Math.sin(1.5 * e.tailPhase + 0.68 * i) * u * b;
    L.y += 0.05 * Math.sin(1.25 * e.tailPhase + 0.85 * i) * u * u * b;
    attachLocal(e, L, S.world);
    S.moved.copy(root).add(L);
    pts[i].copy(S.world).lerp(S.moved, smoothstep(0.1, 0.7, u));
  }

  // The tail reaches for a key it taps and bends its last points onto it.
  const tt = e.tailTap;
  const holding = tt.down || now - tt.landAt < 0.28;
  tt.reach = ease(tt.reach, holding && tt.keyId ? 1 : 0, holding ? 24 : 9, dt);
  tt.hover = ease(tt.hover, tt.down ? 0 : 0.095, 34, dt);
  e._tailReach = tt.reach;
  if (tt.reach > 0.01 && tt.keyId) {
    const T = e.desk.keyTopWorld(tt.keyId, S.keyTop);
    T.y += tt.hover + 0.045;
    const R0 = pts[0];
    S.path[0].set(R0.x + 0.36, 0.28, R0.z + 0.22);
    S.path[1].set(T.x + 0.36, 0.3, lerp(R0.z, T.z, 0.52));
    S.path[2].set(T.x + 0.26, 0.32, T.z - 0.06);
    S.path[3].set(T.x + 0.12, lerp(0.32, T.y + 0.02, 0.5), T.z + 0.02);
    S.path[4].copy(T);
    for (let i = 1; i < 6; i++) pts[i].lerp(S.path[i - 1], tt.reach);
    tt.tip.copy(pts[5]);
  }

  // The tube is rebuilt along the curve only while it shows (a peeking pet hides it).
  const show = h < 0.5;
  e.tail.fill.mesh.visible = show;
  for (const c of e.tail.caps) c.mesh.visible = show;
  if (show) e.tail.update(e._tailPointAt, e._tailRadiusAt);
}

function updatePawsAndArms(e, S, dt, now, { v, h, o, mousing, edge, peekY, peekZ, swingA, ia, g }) {
  const priv = e.privacyMode;
  const hp = e.homePos;
  for (const name of PAW_NAMES) {
    const paw = e.paws[name];
    const side = paw.side;
    const onMouse = name === 'L' && mousing && v < 0.12 && h < 0.25;
    const onKey = !!paw.keyId && (paw.down || now - paw.t0 < 0.52) && !e.asleep && !priv && v < 0.12 && h < 0.25;
    const lifted = v > 0.14 && !priv;
    const gripping = !lifted && h > 0.22;
    const grooming = !lifted && !gripping && !onKey && !onMouse && ia && ia.kind === 'groom' && ia.side === side && e.groomAmt > 0.08;
    const free = !lifted && !gripping && !onKey && !onMouse && !grooming;
    const stretching = free && e.stretchAmt > 0.1;
    const kneading = free && !stretching && e.kneadAmt > 0.1;
    const tucked = free && !stretching && !kneading;
    paw.tuckWeight = ease(paw.tuckWeight, tucked ? 1 : 0, tucked ? 6.5 : 20, dt);
    const T = S.target;
    let placed = false;
    if (lifted) {
      const d = clamp(e.scruffSwing, -1.6, 1.6);
      attachLocal(e, S.local.set(
        side * 0.31 + d * 0.045 + 0.02 * Math.sin(5.2 * now + 0.7 * side),
        0.46 - 0.06 * v + 0.016 * Math.abs(d) + 0.012 * Math.cos(4.6 * now + side),
        0.6), T);
    } else if (gripping) {
      const near = (side > 0) === (edge > 0);
      const y = peekY + (near ? 0.64 : -0.55) + 0.008 * Math.sin(2.4 * now + (near ? 0 : Math.PI));
      const z = peekZ + 0.34;
      T.set(frustumEdgeX(e, edge, y, z) - 0.055 * edge, y, z);
    } else if (grooming) {
      if (g < 0.44) {
        const lick = g >= 0.12 ? Math.sin(frac(((g - 0.12) / 0.32) * 2) * Math.PI) : 0;
        headPoint(e, side * 0.16, -0.11 + 0.06 * lick, 0.56, T);
      } else {
        const c = frac(Math.min(1.999, ((g - 0.44) / 0.4) * 2));
        if (c < 0.35) {
          const t = c / 0.35;
          headPoint(e, side * lerp(0.16, 0.44, t), lerp(-0.1, 0.36, t), lerp(0.56, 0.38, t), T);
        } else {
          const t = (c - 0.35) / 0.65;
          headPoint(e, side * lerp(0.44, 0.24, t), lerp(0.36, -0.06, t), lerp(0.38, 0.56, t), T);
        }
      }
    } else if (stretching) {
      const s = e.stretchAmt;
      T.set(hp.x + side * (0.28 + 0.26 * s), 0.18 + 0.06 * (1 - s), hp.z + 0.54 + 0.62 * s);
    } else if (kneading) {
      const ph = e.kneadPhase + (side > 0 ? Math.PI : 0);
      const sn = Math.sin(ph);
      T.set(hp.x + 0.3 * side, 0.19 + 0.14 * Math.max(0, sn) - 0.03 * Math.max(0, -sn), hp.z + 0.86);
    } else if (onMouse) {
      e.desk.mouseTopWorld(T);
    } else if (onKey) {
      const top = e.desk.keyTopWorld(paw.keyId, S.keyTop);
      if (paw.down) {
        const t = clamp((now - paw.t0) / paw.dur, 0, 1);
        T.copy(paw.from).lerp(top, smoothstep(0, 1, t));
        T.y += 0.22 * Math.sin(Math.PI * t);
        paw.spring.x.x = T.x;
        paw.spring.x.y = T.y;
        paw.spring.x.z = T.z;
        paw.spring.v.x = 0;
        paw.spring.v.y = 0;
        paw.spring.v.z = 0;
        placed = true;
      } else {
        T.set(top.x, top.y + 0.14, top.z - 0.05);
      }
    } else {
      attachLocal(e, S.local.set(side * 0.24, 0.16 - 0.06 * e.sleepAmt, 0.54), T);
    }
    if (!placed) paw.spring.step(T, dt);
    paw.pos.set(paw.spring.x.x, paw.spring.x.y, paw.spring.x.z);
  }

  const F = v * o;
  for (const arm of e.arms) {
    const s = arm.side;
    const paw = s < 0 ? e.paws.L : e.paws.R;
    const shoulder = attachLocal(e, arm.shoulderLocal, arm.shoulder);
    const hand = S.hand.copy(paw.pos);
    const t = paw.tuckWeight;
    const mouseArm = s < 0 && mousing;
    const d = shoulder.distanceTo(hand);
    const spread = (1 - 0.85 * t) * (1 - 0.86 * F);
    const q = lerp(0.24, 0.06, clamp((d - 0.85) / 0.85, 0, 1)) * (1 - 0.65 * t) * (1 - 0.85 * F) * o;
    arm.c1.copy(shoulder).lerp(hand, 0.36).add(S.tmp.set(
      s * (mouseArm ? 0.09 : 0.14 * spread) * o,
      (-0.06 - 0.05 * F) * o + 0.32 * q,
      (lerp(0.18, 0.02, t) * (1 - 0.65 * F) + 0.05 * F) * o));
    arm.c2.copy(shoulder).lerp(hand, 0.72).add(S.tmp.set(
      s * (mouseArm ? 0.05 : 0.05 * (1 - t) * (1 - 0.85 * F)) * o,
      0.85 * q - 0.02 * F * o,
      (lerp(0.12, 0.02, t) * (1 - 0.65 * F) + 0.03 * F) * o));
    if (h > 0.004) {
      const E = frustumEdgeX(e, edge, hand.y, hand.z);
      arm.c1.lerp(S.tmp.set(E + 0.34 * edge, hand.y, hand.z - 0.02), h);
      arm.c2.lerp(S.tmp.set(E + 0.12 * edge, hand.y, hand.z), h);
    }
    const curve = arm.curve;
    curve.v0.copy(shoulder);
    curve.v1.copy(arm.c1);
    curve.v2.copy(arm.c2);
    curve.v3.copy(hand);
    arm.pose.t = t;
    arm.pose.F = F;
    arm.pose.h = h;
    arm.limb.update(arm.pointAt, arm.radiusAt);
    const pm = arm.paw;
    pm.position.set(hand.x, hand.y - 0.01 * o, hand.z + 0.014 * o);
    const sc = lerp(1, 0.94, t);
    pm.scale.set(lerp(lerp(0.126, 0.114, F), 0.102, h) * sc, lerp(lerp(0.08, 0.094, F), 0.142, h) * sc, lerp(0.118, 0.112, F) * sc);
    pm.rotation.x = 0.64 * F;
    pm.rotation.y = 0.42 * Math.atan2(hand.x - arm.c2.x, Math.max(0.1, hand.z - arm.c2.z)) * o * (1 - 0.65 * F);
    pm.rotation.z = h > 0.01 ? (edge * Math.PI * h) / 2 : 0.72 * swingA * F;
  }
}
