// Moods and reactions of the 2D cat: annoyance and crossness, curiosity, the
// idle acts, petting and purring, taps (boop, chin scratch, tail poke), the
// head, gaze and ears, privacy mode, the agent actions and the one-line
// summary of what the pet is doing.

import { runtime } from './runtime.js';
import { ease, clamp, inEllipse } from './springs.js';
import { AGENT_ACT_MS, moodOf } from './petRules.js';
const STROKE_MIN = 14;

// The mood state the renderers share lives in `this.mood` (a PetBehaviour);
// these names on the engine read and write it, so the drawing and the input
// code keep their words for it.
export const SHARED_MOOD_FIELDS = Object.freeze([
  'lastInputAt', 'asleep', 'sleepAmount', 'wakeAt', 'annoy', 'lastPokeAt', 'isCross', 'crossSince', 'crossHuffDir',
  'curiousUntil', 'idleAct', 'nextIdleActAt', 'yawnDoneThisIdle', 'dozeDoneThisIdle', 'hadHeartyPet', 'petEndedAt',
  'dozeLidClose', 'dozeNod', 'yawnAmount', 'stretchAmount', 'groomAmount', 'groomLickAmount', 'groomEarPressLeft',
  'groomEarPressRight', 'kneadAmount', 'kneadPhase',
]);

export function forwardMoodFields(proto) {
  for (const name of SHARED_MOOD_FIELDS) {
    Object.defineProperty(proto, name, {
      get() {
        return this.mood[name];
      },
      set(v) {
        this.mood[name] = v;
      },
      configurable: true,
    });
  }
}

export const moodMethods = {
  initMoods() {
    this.thumpPhase = 0;
    this.actGazeX = 0;
    this.actGazeY = 0;
    this.actGazeWeight = 0;
    this.actFaceTurn = 0;
    this.actHeadTilt = 0;
    this.actEarWiggle = 0;
    this.slowBlinkClose = 0;
    this.tailSwish = 0;
    this.petEnergy = 0;
    this.squintAmount = 0;
    this.lastPetEndCheckAt = -10000;
    this.resetStrokes();
    this.lastPetMoveAt = -10000;
    this.lastCursorPt = null;
    this.boopStartAt = -10000;
    this.boopUntil = -10000;
    this.boopAmount = 0;
    this.boopCrossEye = 0;
    this.boopShake = 0;
    this.boopSneezeFired = true;
    this.chinScratchEnergy = 0;
    this.chinAmount = 0;
    this.nextHeartAt = 0;
    this.tailRecoil = 0;
    this.tailGlanceUntil = -10000;
    this.tailGlanceAmount = 0;
    this.tailPokeTimes = [];
  },

  // What the pet is going through, as the behaviour model reads it.
  moodSituation(now) {
    const s = this._moodSituation || (this._moodSituation = {});
    let recent = 0;
    for (const t of this.recentKeyTimes) if (now - t <= 950) recent++;
    s.sprite = this.isSprite;
    s.privacy = this.privacyMode;
    s.lifted = this.isLifted(now);
    s.peeking = this.peekEdge !== 'none' || this.peekPreviewEdge !== 'none' || this.peekAmount > 0.22;
    s.booped = now < this.boopUntil;
    s.scratched = this.chinAmount > 0.25 || this.chinScratchEnergy > 0.22;
    s.petted = this.petEnergy >= 0.15;
    s.recentKeys = recent;
    s.keyRate = recent / 0.95;
    s.lastKeyAt = this.lastAnyKeyAt;
    s.huffDir = this.huffDir();
    return s;
  },

  huffDir() {
    return this.cursorRelX >= 0.5 ? -1 : 1;
  },

  // ---- annoyance and crossness -------------------------------------------------

  pokeAnnoy(amount, now) {
    if (this.isSprite || this.privacyMode) return;
    this.mood.pokeAnnoy(amount, now);
  },

  becomeCross(now) {
    this.mood.becomeCross(now, this.huffDir());
    this.thumpPhase = 0;
  },

  endCross() {
    this.mood.calmDown();
  },

  // ---- the shared behaviour and what the 2D pet makes of it ------------------------

  // Sleep, curiosity, crossness and the idle acts for this frame, then the springs
  // and head, gaze and ear terms the drawing takes from them.
  updateMoods(dt, now) {
    const wasCross = this.isCross;
    const f = this.mood.step(now, dt, this.moodSituation(now));
    if (f.fellAsleep) {
      this.nextZAt = now + 900;
      this.deactivateTail();
    }
    if (this.asleep && this.catTail.active) this.deactivateTail();
    if (this.isCross && !wasCross) this.thumpPhase = 0;
    this.curiousAmount = this.curiousSpring.step(f.curious ? 1 : 0, dt);
    this.crossAmount = this.crossSpring.step(f.cross ? 1 : 0, dt);
    if (f.actStarted) this.wakeAmbient(now);
    this.applyActTerms(f, now);
  },

  samplePointer(nx, ny, now) {
    if (this.isSprite || this.privacyMode) return;
    this.mood.samplePointer(nx, ny, now, this.moodSituation(now));
  },

  isCuriousNow(now) {
    return this.mood.isCurious(now, this.moodSituation(now));
  },

  // ---- idle acts --------------------------------------------------------------------

  startIdleVignette(kind, durationMs, side) {
    const now = runtime.now();
    this.wakeCat(now, 'gentle', false);
    this.wakeAt = -10000;
    this.boopUntil = Math.min(this.boopUntil, now);
    this.chinScratchEnergy = 0;
    this.mood.startAct(kind, durationMs, side, now);
    this.wakeAmbient(now);
  },

  // The act's head, gaze, ear, lid and tail terms in the 2D figure's proportions,
  // and its one-off jolts and sparkles.
  applyActTerms(f, now) {
    const side = f.side;
    const q = f.progress;
    const M = f.envelope;
    this.actHeadTilt = 0;
    this.actGazeWeight = 0;
    this.actFaceTurn = 0;
    this.actEarWiggle = 0;
    this.slowBlinkClose = 0;
    this.tailSwish = 0;
    switch (f.act) {
      case 'doze':
        if (f.dozeJolt) {
          this.squashSpring.kick(-2.2);
          this.headTiltSpring.kick(-side * 1.6);
          this.earPerkSpring.kick(2.6);
          this.earTwitchLeft = 1;
          this.earTwitchRight = 1;
        }
        if (f.dozeStartle < 0) {
          this.actHeadTilt = side * 0.14 * f.dozeDrowse;
        } else {
          const F = f.dozeStartle;
          this.actHeadTilt = -side * 0.12 * Math.sin(Math.min(1, F / 0.55) * Math.PI);
          this.actGazeX = 0.72 * Math.sin(Math.min(1, F / 0.65) * 2 * Math.PI);
          this.actGazeY = -0.14;
          this.actGazeWeight = 1;
        }
        break;
      case 'yawn':
        this.actHeadTilt = 0.08 * f.yawnShake;
        break;
      case 'groom':
        if (f.groomWipe >= 0) this.actHeadTilt = side * (-0.1 + 0.18 * Math.sin(f.groomWipe * Math.PI));
        else if (q >= 0.12 && q < 0.44) this.actHeadTilt = side * 0.13;
        if (f.groomSparkle) {
          const head = this.spinePoint(0.24);
          for (let i = 0; i < 2; i++) {
            this.spawnParticle('sparkle', head.x + side * (34 + 14 * i), head.y - 10 + 16 * i, side * (10 + 6 * i), -18 - 8 * i, 10 - 2 * i, 640, now);
          }
        }
        break;
      case 'tilt':
        this.actHeadTilt = side * 0.19 * M;
        break;
      case 'look':
        this.actGazeX = side * 0.85;
        this.actGazeY = -0.22;
        this.actGazeWeight = M;
        this.actFaceTurn = side * 5.5 * M;
        break;
      case 'ear':
        this.actEarWiggle = 0.24 * Math.sin(3 * Math.PI * q) * (1 - q);
        break;
      case 'slowBlink':
        this.slowBlinkClose = 0.92 * Math.sin(Math.PI * q);
        break;
      case 'tail':
        this.tailSwish = 7.5 * Math.sin(2 * Math.PI * q);
        break;
      default:
        break;
    }
  },

  // ---- cursor and petting ------------------------------------------------------------

  resetStrokes() {
    this.stroke = { anchor: null, dir: null, forward: 0, reverse: 0, count: 0 };
  },

  updateStrokeTimeout(now) {
    if (this.stroke.anchor && now - this.lastPetMoveAt > 2200) this.resetStrokes();
  },

  onWindowCursor(relX, relY, overCat, kind = 'pointer') {
    const now = runtime.now();
    if (!Number.isFinite(relX) || !Number.isFinite(relY)) return;
    let over = !!overCat;
    if (!over && kind === 'pointer' && this.isSprite && this.isCursorNearNerimoPeekHead(relX, relY)) over = true;
    const moved = Math.hypot(relX - this.cursorRelX, relY - this.cursorRelY);
    const changed = !this.hasPointerPosition || moved > 0 || over !== this.cursorOverCat || kind !== this.cursorKind;
    const prevX = this.cursorRelX;
    const prevY = this.cursorRelY;
    const hadPos = this.hasPointerPosition;
    const wasOver = this.cursorOverCat;
    this.cursorRelX = relX;
    this.cursorRelY = relY;
    this.hasPointerPosition = true;
    this.cursorOverCat = over;
    this.cursorKind = kind;
    if (changed && !(this.asleep && this.sleepAmount > 0.92 && !over)) this.wakeAmbient(now);
    if (moved > 0.0015) this.lastCursorEyeAt = now;
    if (!over || (wasOver && !over)) {
      this.resetStrokes();
      return;
    }
    if (this.mouseLeftDown || this.mouseRightDown || !hadPos) return;
    const P = { x: prevX * this.logicalW, y: prevY * this.logicalH };
    const N = { x: relX * this.logicalW, y: relY * this.logicalH };
    const d = Math.hypot(N.x - P.x, N.y - P.y);
    if (!(d > 1.5 && d < 80)) return;
    this.petMove(P, N, d, now);
  },

  petMove(P, N, d, now) {
    const s = this.stroke;
    this.lastPetMoveAt = now;
    if (!s.anchor) s.anchor = P;
    const ux = (N.x - P.x) / d;
    const uy = (N.y - P.y) / d;
    if (!s.dir) {
      const fromAnchor = Math.hypot(N.x - s.anchor.x, N.y - s.anchor.y);
      if (fromAnchor >= STROKE_MIN) {
        s.dir = { x: (N.x - s.anchor.x) / fromAnchor, y: (N.y - s.anchor.y) / fromAnchor };
        s.forward = fromAnchor;
      }
    } else if (ux * s.dir.x + uy * s.dir.y >= 0.35) {
      s.forward += d;
      s.reverse = Math.max(0, s.reverse - d / 2);
    } else {
      s.reverse += d;
      if (s.forward >= STROKE_MIN && s.reverse >= STROKE_MIN) {
        s.count++;
        s.dir = { x: ux, y: uy };
        s.forward = s.reverse;
        s.reverse = 0;
        s.anchor = P;
      }
    }
    if (s.count < 2 || this.isSprite || this.privacyMode) return;
    const zone = this.hitTestCatZoneLogical(N.x, N.y);
    if (zone === 'chin') {
      this.chinScratchEnergy = Math.min(1.4, this.chinScratchEnergy + d * 0.018);
      this.nextHeartAt = Math.min(this.nextHeartAt, now + 180);
    } else {
      this.petEnergy = Math.min(1, this.petEnergy + d * 0.015);
      if (this.petEnergy > 0.55) this.hadHeartyPet = true;
    }
    this.gentleTrigger(now);
    this.endCross();
  },

  updatePetEnergy(dt) {
    this.petEnergy = Math.max(0, this.petEnergy - (this.cursorOverCat ? 0.22 : 1.15) * dt);
  },

  updatePettingEnd(now) {
    if (this.hadHeartyPet && this.petEnergy < 0.14 && this.petEndedAt < this.lastPetMoveAt && now - this.lastPetEndCheckAt >= 8000) {
      this.petEndedAt = now;
      this.lastPetEndCheckAt = now;
    }
  },

  updateSquint(dt, now) {
    const want =
      (this.petEnergy > 0.3 || this.chinAmount > 0.25 || this.kneadAmount > 0.3) && !this.isCross && !this.isLifted(now);
    this.squintAmount = ease(this.squintAmount, want ? 1 : 0, 12, dt);
  },

  updatePurr(now) {
    let level = 0;
    let tone = 'normal';
    if (!this.isSprite && !this.privacyMode && !this.isLifted(now)) {
      if (this.chinAmount > 0.25) {
        level = this.chinAmount;
        tone = 'chin';
      } else if (this.petEnergy > 0.3 && this.squintAmount > 0.25) {
        level = this.squintAmount;
      } else if (this.kneadAmount > 0.25) {
        level = 0.72 * this.kneadAmount;
        tone = 'knead';
      }
    }
    this.purrLevel = level;
    this.purrTone = tone;
    this.sound.setPurrIntensity(level, tone);
  },

  // ---- taps ----------------------------------------------------------------------

  triggerBoopDemo() {
    const now = runtime.now();
    if (this.isSprite) return;
    this.takeAttention(now);
    this.boopStartAt = now;
    this.boopUntil = now + 1150;
    this.boopSneezeFired = false;
    this.squashSpring.kick(-1.5);
    this.headTiltSpring.kick(1.15 * this.randomSign());
    this.earTwitchLeft = 1;
    this.earTwitchRight = 1;
    this.sound.playBoopSneeze();
  },

  updateBoop(dt, now) {
    this.boopAmount = ease(this.boopAmount, now < this.boopUntil ? 1 : 0, now < this.boopUntil ? 18 : 8, dt);
    const m = (now - this.boopStartAt) / 1000;
    this.boopCrossEye = m >= 0 && m < 0.78 ? Math.sin((Math.min(1, m / 0.12) * Math.PI) / 2) * (1 - Math.max(0, (m - 0.52) / 0.26)) : 0;
    if (!this.boopSneezeFired && m >= 0.3) {
      this.boopSneezeFired = true;
      this.squashSpring.kick(2.6);
      const head = this.spinePoint(0.24);
      for (let i = -1; i <= 1; i++) {
        this.spawnParticle('sneeze', head.x + 0.7 * this.faceTurnX + 7 * i, head.y + 14, 46 * i + (runtime.random() < 0.5 ? -7 : 7), 12 + runtime.random() * 14, 7.5 - 1.4 * Math.abs(i), 380, now);
      }
    }
    this.boopShake = m >= 0.3 && m < 0.72 ? 0.22 * Math.sin((m - 0.3) * 44) * (1 - (m - 0.3) / 0.42) : 0;
  },

  triggerChinScratchDemo(ms = 2800) {
    const now = runtime.now();
    if (this.isSprite) return;
    this.gentleTrigger(now);
    this.chinScratchEnergy = Math.max(this.chinScratchEnergy, Math.min(3.5, 0.9 + ms / 1100));
    this.nextHeartAt = Math.min(this.nextHeartAt, now + 80);
  },

  updateChin(dt, now) {
    this.chinScratchEnergy = Math.max(0, this.chinScratchEnergy - (this.cursorOverCat ? 0.2 : 0.95) * dt);
    const on = this.chinScratchEnergy > 0.22 && !this.isCross && !this.isLifted(now);
    this.chinAmount = ease(this.chinAmount, on ? 1 : 0, 10, dt);
    if (this.chinAmount > 0.42 && now >= this.nextHeartAt) {
      const head = this.spinePoint(0.24);
      const side = this.randomSign();
      this.spawnParticle('heart', head.x + side * (36 + runtime.random() * 14), head.y + 4 + runtime.random() * 10, side * 8, -32 - runtime.random() * 12, 12 + runtime.random() * 3, 1450, now);
      this.nextHeartAt = now + 440 + runtime.random() * 240;
    }
  },

  triggerTailPokeDemo() {
    const now = runtime.now();
    if (this.isSprite) return;
    this.gentleTrigger(now);
    this.tailRecoilSpring.kick(5.2);
    this.tailGlanceUntil = now + 1550;
    this.earTwitchRight = 1;
    this.squashSpring.kick(-0.9);
    const tip = this.liveTailCurvePts.length ? this.liveTailCurvePts[this.liveTailCurvePts.length - 1] : this.spinePoint(0.84);
    this.spawnParticle('sparkle', tip.x, tip.y - 8, 14, -26, 10, 420, now);
    this.tailPokeTimes = this.tailPokeTimes.filter((t) => now - t < 6000);
    this.tailPokeTimes.push(now);
    if (this.tailPokeTimes.length >= 3) {
      this.tailPokeTimes = [];
      this.sound.playTailFlick(true);
      this.triggerCrossDemo();
    } else {
      this.sound.playTailFlick(false);
    }
  },

  updateTailRecoil(dt, now) {
    this.tailRecoil = this.tailRecoilSpring.step(0, dt);
    this.tailGlanceAmount = ease(this.tailGlanceAmount, now < this.tailGlanceUntil ? 1 : 0, 12, dt);
  },

  tapHead(now) {
    this.gentleTrigger(now);
    this.earTwitchLeft = 1;
    this.earTwitchRight = 0.8;
    this.petEnergy = Math.max(this.petEnergy, 0.55);
    this.squashSpring.kick(1.2);
  },

  tapBody(now) {
    this.gentleTrigger(now);
    this.squashSpring.kick(1.8);
    if (runtime.random() < 0.5) this.earTwitchLeft = 1;
    else this.earTwitchRight = 1;
  },

  // ---- head, gaze, ears -------------------------------------------------------------

  cursorAxes() {
    const AX = Math.tanh(2.15 * (this.cursorRelX - this.catCenterX / this.logicalW));
    const AY = Math.tanh(2.05 * (this.cursorRelY - (this.catTopY + 0.24 * this.catHeight) / this.logicalH));
    return { AX, AY };
  },

  updateHead(dt, now) {
    const { AX } = this.cursorAxes();
    const curious = this.curiousAmount;
    const cross = this.crossAmount;
    const glance = this.tailGlanceAmount;
    const lift = Math.min(1, this.scruffAmount);
    const D = this.typingGazeWeight(now);
    this.faceTurnX = this.faceTurnSpring.step(
      AX * (5.2 + 3.8 * curious) * (1 - 0.75 * cross) * (1 - 0.7 * glance) +
        7.5 * cross * this.crossHuffDir +
        this.actFaceTurn +
        7 * glance +
        8 * this.spineLean +
        8.5 * this.typingSway +
        1.5 * D,
      dt,
    );
    const chinBob = 0.1 * Math.sin(3.4 * this.elapsed) * this.chinAmount;
    let tilt =
      0.18 * this.typingSway +
      this.typingHunch * (0.065 * this.strikeRock - 0.02) +
      0.085 * this.spineLean +
      this.actHeadTilt +
      0.16 * curious * AX +
      0.08 * this.sleepAmount +
      chinBob -
      0.16 * lift * this.scruffSwing;
    const s = (now - this.wakeAt) / 1000;
    if (s >= 0 && s < 0.55) tilt += 0.18 * Math.sin(36 * s) * (1 - s / 0.55);
    tilt += this.boopShake;
    this.headTilt = this.headTiltSpring.step(tilt, dt);
  },

  typingGazeWeight(now) {
    const recentPointer = now - this.lastCursorEyeAt < 2400 || now - this.lastMouseMoveAt < 2400;
    return recentPointer || this.isCuriousNow(now) ? 0 : this.typingHunch;
  },

  updateGaze(dt, now) {
    const { AX, AY } = this.cursorAxes();
    const D = this.typingGazeWeight(now);
    let x = AX * (1 - 0.45 * D) + D * clamp(0.55 * this.typingSway + 0.32 * this.lastKeyBias, -1, 1);
    let y = AY * (1 - 0.45 * D) + 0.72 * D;
    if (this.actGazeWeight > 0) {
      x += (this.actGazeX - x) * this.actGazeWeight;
      y += (this.actGazeY - y) * this.actGazeWeight;
    }
    const glance = this.tailGlanceAmount;
    x += (0.92 - x) * 0.85 * glance;
    y += (0.35 - y) * 0.6 * glance;
    const cross = this.crossAmount;
    x = x * (1 - 0.62 * cross) + 0.62 * 0.72 * this.crossHuffDir * cross;
    this.eyeLookX = clamp(this.eyeXSpring.step(x, dt), -1.05, 1.05);
    this.eyeLookY = clamp(this.eyeYSpring.step(y, dt), -1.05, 1.05);
  },

  updateEars(dt) {
    const lift = Math.min(1, this.scruffAmount);
    const cross = this.crossAmount;
    const target = this.isSprite
      ? 0
      : 0.12 * this.typingEnergy * (1 - cross) +
        0.16 * this.curiousAmount +
        0.14 * Math.min(1, this.peekAmount) * (0.4 + 0.6 * this.peekHover) -
        0.18 * this.squintAmount -
        0.58 * cross -
        0.22 * lift -
        0.26 * this.yawnAmount -
        0.22 * this.stretchAmount -
        0.12 * this.sleepAmount;
    this.earPerk = this.earPerkSpring.step(target, dt);
  },

  // ---- privacy --------------------------------------------------------------------

  setPrivacyMode(on) {
    const now = runtime.now();
    const next = !!on;
    this.privacyMode = next;
    this.wakeAction(now);
    if (this.nerimo) this.nerimo.onPrivacyModeChanged(next);
    if (next) {
      this.releaseAllHolds();
      this.deactivateTail();
      this.keyBubbles = [];
      for (const anim of this.keyAnims.values()) {
        anim.pressed = false;
      }
      this.isCross = false;
      this.idleAct = null;
      this.asleep = false;
    }
  },

  onPrivacyTyping() {
    const now = runtime.now();
    this.privacyTypingAt = now;
    this.wakeAction(now);
    if (this.isSprite && this.nerimo) this.nerimo.onPrivacyTyping();
  },

  // ---- agent actions ------------------------------------------------------------------

  // A gentle touch or an agent's nudge wakes the pet.
  gentleTrigger(now) {
    this.wakeCat(now, 'gentle', true);
    this.wakeAt = -10000;
  },

  // A touch that has the pet's whole attention (a boop, being lifted): woken
  // gently, no longer cross, its idle act and curiosity ended.
  takeAttention(now) {
    this.gentleTrigger(now);
    this.endCross();
    this.idleAct = null;
    this.curiousUntil = -10000;
  },

  triggerCuriousDemo(ms = 3500) {
    const now = runtime.now();
    this.gentleTrigger(now);
    this.curiousUntil = now + ms;
    this.endCross();
    this.curiousSpring.kick(2.4);
    this.earPerkSpring.kick(2.2);
  },

  triggerCrossDemo() {
    const now = runtime.now();
    if (this.isSprite) return;
    this.gentleTrigger(now);
    this.annoy = 0.95;
    this.lastPokeAt = now;
    if (!this.isCross) this.becomeCross(now);
  },

  triggerHappyDemo(ms = 2600) {
    const now = runtime.now();
    this.gentleTrigger(now);
    this.endCross();
    this.petEnergy = Math.max(this.petEnergy, Math.min(3.5, 0.8 + ms / 1000));
  },

  triggerWakeDemo() {
    const now = runtime.now();
    this.gentleTrigger(now);
    this.endCross();
  },

  triggerTailPatDemo() {
    this.onKeyDown(13, false);
    runtime.setTimer(() => this.onKeyUp(13), 170);
  },

  triggerDozeDemo() {
    this.startIdleVignette('doze', AGENT_ACT_MS.doze);
  },
  triggerYawnDemo() {
    this.startIdleVignette('yawn', AGENT_ACT_MS.yawn);
  },
  triggerStretchDemo() {
    this.startIdleVignette('stretch', AGENT_ACT_MS.stretch);
  },
  triggerGroomDemo() {
    this.startIdleVignette('groom', AGENT_ACT_MS.groom);
  },
  triggerKneadDemo() {
    this.startIdleVignette('knead', AGENT_ACT_MS.knead);
  },

  // ---- summary ----------------------------------------------------------------------

  moodText(now) {
    return moodOf(
      {
        privacy: this.privacyMode,
        previewEdge: this.peekPreviewEdge,
        lifted: this.isDragging || now < this.scruffDemoUntil || this.scruffAmount > 0.35,
        peek: this.peekAmount,
        peekEdge: this.peekVisualEdge,
        boop: this.boopAmount,
        cross: this.isCross,
        tailGlance: this.tailGlanceAmount,
        chin: this.chinAmount,
        sleep: this.sleepAmount,
        act: this.idleAct?.kind ?? null,
        curious: this.isCuriousNow(now),
        purring: this.squintAmount > 0.35,
      },
      'calm',
    );
  },
};

export { inEllipse };
