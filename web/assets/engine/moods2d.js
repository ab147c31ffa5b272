// Moods and reactions of the 2D cat: annoyance and crossness, curiosity, the
// idle acts, petting and purring, taps (boop, chin scratch, tail poke), the
// head, gaze and ears, privacy mode, the agent actions and the one-line
// summary of what the pet is doing.

import { runtime } from './runtime.js';
import { ease, clamp, smooth, inEllipse } from './springs.js';
import {
  AGENT_ACT_MS, CALM_IDLE_ACTS, DOZE_BEFORE_SLEEP_MS, IDLE_ACT_AFTER_MS, IDLE_ACT_MS, KNEAD_AFTER_PETTING_MS,
  RICH_IDLE_ACTS, RICH_IDLE_AFTER_MS, dozeAfterMs, isNightHour, moodOf, sleepLimitMs, yawnAfterMs,
} from './petRules.js';
const STROKE_MIN = 14;

export const moodMethods = {
  initMoods(now) {
    this.annoy = 0;
    this.lastPokeAt = -10000;
    this.isCross = false;
    this.crossSince = -10000;
    this.crossHuffDir = -1;
    this.thumpPhase = 0;
    this.curiousUntil = -10000;
    this.pointerSamples = [];
    this.lastPointerSample = null;
    this.idleAct = null;
    this.nextIdleActAt = now + 4500;
    this.yawnDoneThisIdle = false;
    this.dozeDoneThisIdle = false;
    this.dozeJolted = false;
    this.groomSparkled = false;
    this.dozeLidClose = 0;
    this.dozeNod = 0;
    this.yawnAmount = 0;
    this.stretchAmount = 0;
    this.groomAmount = 0;
    this.groomLickAmount = 0;
    this.groomEarPressLeft = 0;
    this.groomEarPressRight = 0;
    this.kneadAmount = 0;
    this.kneadPhase = 0;
    this.slowBlinkClose = 0;
    this.actGazeX = 0;
    this.actGazeY = 0;
    this.actGazeWeight = 0;
    this.actFaceTurn = 0;
    this.actHeadTilt = 0;
    this.actEarWiggle = 0;
    this.tailSwish = 0;
    this.petEnergy = 0;
    this.squintAmount = 0;
    this.hadHeartyPet = false;
    this.petEndedAt = -10000;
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

  // ---- annoyance and crossness -------------------------------------------------

  pokeAnnoy(amount, now) {
    if (this.isSprite || this.privacyMode) return;
    this.annoy = clamp(this.annoy + amount, 0, 1);
    this.lastPokeAt = now;
  },

  becomeCross(now) {
    this.isCross = true;
    this.crossSince = now;
    this.crossHuffDir = this.cursorRelX >= 0.5 ? -1 : 1;
    this.thumpPhase = 0;
    this.curiousUntil = -10000;
    this.idleAct = null;
  },

  endCross() {
    this.isCross = false;
    this.annoy = 0;
  },

  updateAnnoyance(dt, now) {
    if (this.isSprite || this.privacyMode || this.asleep || this.isLifted(now)) {
      this.isCross = false;
      this.annoy = Math.max(0, this.annoy - 0.35 * dt);
    } else {
      const recent = this.recentKeyTimes.filter((t) => now - t <= 950);
      const F = recent.length / 0.95;
      if (F > 8.5) this.pokeAnnoy((F - 8.5) * 0.055 * dt, now);
      else if (this.isCross && recent.length >= 4 && now - this.lastAnyKeyAt < 900) this.lastPokeAt = now;
      if (now - this.lastPokeAt > 2200) this.annoy = Math.max(0, this.annoy - 0.15 * dt);
      if (!this.isCross && this.annoy >= 0.62) this.becomeCross(now);
      else if (this.isCross && this.annoy < 0.26 && now - this.crossSince > 3200) this.isCross = false;
    }
    this.crossAmount = this.crossSpring.step(this.isCross ? 1 : 0, dt);
  },

  // ---- curiosity ------------------------------------------------------------------

  samplePointer(nx, ny, now) {
    if (this.isSprite || this.privacyMode) return;
    const prev = this.lastPointerSample;
    this.lastPointerSample = { t: now, nx, ny };
    if (prev) {
      const gap = now - prev.t;
      const d = Math.hypot(nx - prev.nx, ny - prev.ny);
      if (gap >= 0 && gap <= 140 && d > 0.0015 && d < 0.45) this.pointerSamples.push({ t: now, dist: d });
    }
    this.pointerSamples = this.pointerSamples.filter((s) => now - s.t <= 220);
    const total = this.pointerSamples.reduce((s, p) => s + p.dist, 0);
    if (
      total / 0.22 > 0.92 &&
      this.pointerSamples.length >= 4 &&
      now - this.lastAnyKeyAt > 900 &&
      this.curiosityAllowed(now, false)
    ) {
      this.curiousUntil = Math.max(this.curiousUntil, now + 2200);
    }
  },

  curiosityAllowed(now, allowChin) {
    return (
      !this.isSprite &&
      !this.asleep &&
      !this.privacyMode &&
      !this.isCross &&
      !this.isLifted(now) &&
      now >= this.boopUntil &&
      (allowChin || this.chinAmount <= 0.25)
    );
  },

  isCuriousNow(now) {
    return now < this.curiousUntil && this.curiosityAllowed(now, true);
  },

  updateCuriosity(dt, now) {
    this.curiousAmount = this.curiousSpring.step(this.isCuriousNow(now) ? 1 : 0, dt);
  },

  // ---- idle acts --------------------------------------------------------------------

  startIdleVignette(kind, durationMs, side) {
    const now = runtime.now();
    this.wakeCat(now, 'gentle', false);
    this.wakeAt = -10000;
    this.isCross = false;
    this.curiousUntil = -10000;
    this.boopUntil = Math.min(this.boopUntil, now);
    this.chinScratchEnergy = 0;
    this.beginAct(kind, durationMs, side ?? this.randomSign(), now);
    this.nextIdleActAt = now + durationMs + 3600 + runtime.random() * 4000;
  },

  beginAct(kind, dur, side, now) {
    this.idleAct = { kind, t0: now, dur, side };
    this.dozeJolted = false;
    this.groomSparkled = false;
    this.wakeAmbient(now);
  },

  updateIdleActs(dt, now) {
    if (this.idleAct && now - this.idleAct.t0 >= this.idleAct.dur) this.idleAct = null;
    const k = now - this.lastInputAt;
    const free =
      !this.idleAct &&
      !this.isSprite &&
      !this.asleep &&
      !this.privacyMode &&
      !this.isLifted(now) &&
      this.peekAmount <= 0.22 &&
      this.peekEdge === 'none' &&
      now >= this.boopUntil &&
      this.chinAmount <= 0.25 &&
      this.petEnergy < 0.15 &&
      !this.isCross &&
      !this.isCuriousNow(now);
    if (free) {
      const night = isNightHour(runtime.localHour());
      const limit = sleepLimitMs(this.embedded);
      const dozeAt = dozeAfterMs(this.embedded, night);
      const yawnAt = yawnAfterMs(this.embedded, night);
      const sincePet = now - this.petEndedAt;
      if (this.hadHeartyPet && sincePet >= KNEAD_AFTER_PETTING_MS.from && sincePet <= KNEAD_AFTER_PETTING_MS.to) {
        this.hadHeartyPet = false;
        this.beginAct('knead', IDLE_ACT_MS.knead, 1, now);
        this.nextIdleActAt = now + 5600;
      } else if (!this.dozeDoneThisIdle && k >= dozeAt && k <= limit - DOZE_BEFORE_SLEEP_MS) {
        this.dozeDoneThisIdle = true;
        this.beginAct('doze', IDLE_ACT_MS.doze, this.randomSign(), now);
        this.nextIdleActAt = now + 4800;
      } else if (!this.yawnDoneThisIdle && k >= yawnAt && k < dozeAt) {
        this.yawnDoneThisIdle = true;
        this.beginAct('yawn', IDLE_ACT_MS.yawn, this.randomSign(), now);
        this.nextIdleActAt = now + 4200;
      } else if (now >= this.nextIdleActAt && k > IDLE_ACT_AFTER_MS) {
        const list = k > RICH_IDLE_AFTER_MS ? RICH_IDLE_ACTS : CALM_IDLE_ACTS;
        const kind = list[Math.floor(runtime.random() * list.length)];
        const dur = IDLE_ACT_MS[kind];
        this.beginAct(kind, dur, this.randomSign(), now);
        this.nextIdleActAt = now + dur + 3200 + runtime.random() * 4400;
      }
    }
    this.updateActLevels(dt, now);
  },

  updateActLevels(dt, now) {
    const act = this.idleAct;
    const q = act ? clamp((now - act.t0) / act.dur, 0, 1) : 0;
    const side = act ? act.side : 1;
    const J = smooth;
    let lid = 0, nod = 0, yawn = 0, stretch = 0, groom = 0, lick = 0, pressL = 0, pressR = 0, knead = 0;
    this.actHeadTilt = 0;
    this.actGazeWeight = 0;
    this.actFaceTurn = 0;
    this.actEarWiggle = 0;
    this.slowBlinkClose = 0;
    this.tailSwish = 0;
    if (act) {
      const M = J(0, 0.25, q) * (1 - J(0.7, 1, q));
      switch (act.kind) {
        case 'doze':
          if (q < 0.54) {
            const F = q / 0.54;
            const Z = F < 0.42 ? 0.45 * Math.sin((F / 0.42) * Math.PI) : J(0.38, 1, F);
            lid = Math.min(0.86, 0.25 + 0.65 * Z);
            nod = Z;
            this.actHeadTilt = side * 0.14 * Z;
          } else {
            if (!this.dozeJolted) {
              this.dozeJolted = true;
              this.squashSpring.kick(-2.2);
              this.headTiltSpring.kick(-side * 1.6);
              this.earPerkSpring.kick(2.6);
              this.earTwitchLeft = 1;
              this.earTwitchRight = 1;
            }
            const F = (q - 0.54) / 0.46;
            lid = F > 0.72 ? 0.75 * Math.sin(((F - 0.72) / 0.28) * Math.PI) : 0;
            nod = -0.18 * (1 - J(0, 0.35, F));
            this.actHeadTilt = -side * 0.12 * Math.sin(Math.min(1, F / 0.55) * Math.PI);
            this.actGazeX = 0.72 * Math.sin(Math.min(1, F / 0.65) * 2 * Math.PI);
            this.actGazeY = -0.14;
            this.actGazeWeight = 1;
          }
          break;
        case 'yawn':
          yawn = J(0.06, 0.34, q) * (1 - J(0.68, 0.94, q));
          if (q > 0.82 && q < 0.96) this.actHeadTilt = 0.08 * Math.sin((q - 0.82) * 58) * (1 - (q - 0.82) / 0.14);
          break;
        case 'stretch':
          stretch = J(0.06, 0.28, q) * (1 - J(0.74, 0.96, q));
          break;
        case 'groom':
          groom = J(0, 0.14, q) * (1 - J(0.86, 1, q));
          if (q >= 0.12 && q < 0.44) {
            const F = ((q - 0.12) / 0.32) * 2;
            lick = Math.sin((F % 1) * Math.PI);
            this.actHeadTilt = side * 0.13;
          } else if (q >= 0.44 && q < 0.84) {
            const Z = (((q - 0.44) / 0.4) * 2) % 1;
            const press = Math.sin(J(0.18, 0.78, Z) * Math.PI);
            if (side < 0) pressL = press;
            else pressR = press;
            this.actHeadTilt = side * (-0.1 + 0.18 * Math.sin(Z * Math.PI));
          } else if (q >= 0.84 && !this.groomSparkled) {
            this.groomSparkled = true;
            const head = this.spinePoint(0.24);
            for (let i = 0; i < 2; i++) {
              this.spawnParticle('sparkle', head.x + side * (34 + 14 * i), head.y - 10 + 16 * i, side * (10 + 6 * i), -18 - 8 * i, 10 - 2 * i, 640, now);
            }
          }
          break;
        case 'knead':
          knead = J(0, 0.14, q) * (1 - J(0.84, 1, q));
          this.kneadPhase += 4.4 * dt;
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
    }
    this.dozeLidClose = ease(this.dozeLidClose, lid, 12, dt);
    this.yawnAmount = ease(this.yawnAmount, yawn, 12, dt);
    this.groomAmount = ease(this.groomAmount, groom, 12, dt);
    this.dozeNod = ease(this.dozeNod, nod, 9, dt);
    this.kneadAmount = ease(this.kneadAmount, knead, 9, dt);
    this.stretchAmount = ease(this.stretchAmount, stretch, 8, dt);
    this.groomLickAmount = ease(this.groomLickAmount, lick, 18, dt);
    this.groomEarPressLeft = ease(this.groomEarPressLeft, pressL, 16, dt);
    this.groomEarPressRight = ease(this.groomEarPressRight, pressR, 16, dt);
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
    this.wakeCat(now, 'gentle', true);
    this.endCross();
    this.wakeAt = -10000;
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
    this.wakeCat(now, 'gentle', true);
    this.wakeAt = -10000;
    this.endCross();
    this.idleAct = null;
    this.curiousUntil = -10000;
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
    this.wakeCat(now, 'gentle', true);
    this.wakeAt = -10000;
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
    this.wakeCat(now, 'gentle', true);
    this.wakeAt = -10000;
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
    this.wakeCat(now, 'gentle', true);
    this.wakeAt = -10000;
    this.earTwitchLeft = 1;
    this.earTwitchRight = 0.8;
    this.petEnergy = Math.max(this.petEnergy, 0.55);
    this.squashSpring.kick(1.2);
  },

  tapBody(now) {
    this.wakeCat(now, 'gentle', true);
    this.wakeAt = -10000;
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

  updateEars(dt, now) {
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

  gentleTrigger(now) {
    this.wakeCat(now, 'gentle', true);
    this.wakeAt = -10000;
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
    const act = this.idleAct ? this.idleAct.kind : null;
    const peeking = this.peekAmount > 0.45;
    return moodOf(
      {
        privacy: () => this.privacyMode,
        previewLeft: () => this.peekPreviewEdge === 'left',
        previewRight: () => this.peekPreviewEdge === 'right',
        lifted: () => this.isDragging || now < this.scruffDemoUntil || this.scruffAmount > 0.35,
        peekLeft: () => peeking && this.peekVisualEdge !== 'right',
        peekRight: () => peeking && this.peekVisualEdge === 'right',
        boop: () => this.boopAmount > 0.15,
        cross: () => this.isCross,
        tailGlance: () => this.tailGlanceAmount > 0.25,
        chin: () => this.chinAmount > 0.25,
        asleep: () => this.sleepAmount > 0.5,
        doze: () => act === 'doze',
        yawn: () => act === 'yawn',
        stretch: () => act === 'stretch',
        groom: () => act === 'groom',
        knead: () => act === 'knead',
        curious: () => this.isCuriousNow(now),
        purring: () => this.squintAmount > 0.35,
      },
      'calm',
    );
  },
};

export { inEllipse };
