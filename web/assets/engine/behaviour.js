// The pet's behaviour, the same for both renderers: annoyance and the cross
// state, curiosity, the idle acts a lonely pet plays and the levels they drive,
// and falling asleep. Everything here counts milliseconds of the caller's clock;
// nothing here draws. Each frame a renderer tells `step` what the pet is going
// through (lifted, peeking, petted, ...) and reads the frame record it answers;
// the 2D drawing and the 3D pose turn that record into pictures with their own
// springs and proportions.

import { clamp, ease, smooth } from './springs.js';
import {
  CALM_IDLE_ACTS, DOZE_BEFORE_SLEEP_MS, IDLE_ACT_AFTER_MS, IDLE_ACT_MS, KNEAD_AFTER_PETTING_MS, RESTFUL_ACTS,
  RICH_IDLE_ACTS, RICH_IDLE_AFTER_MS, dozeAfterMs, isNightHour, sleepLimitMs, yawnAfterMs,
} from './petRules.js';

// "Long ago": a time stamp that no rule counts as recent.
export const NEVER = -1e9;

const SAMPLE_WINDOW_MS = 220;
const HOUR_READ_EVERY_MS = 10000;

// What a renderer tells the model each frame. Missing fields read as false / none.
//   privacy, lifted, peeking    the pet's situation (peeking includes a preview)
//   booped, scratched, petted   a reaction in progress (petted: being stroked now)
//   keyRate                     key presses per second over the last second
//   recentKeys                  the number of those presses
//   lastKeyAt                   time of the last key press
//   sprite                      the sprite character, which has moods of its own
export class PetBehaviour {
  constructor({ now = 0, embedded = false, random = Math.random, localHour = () => new Date().getHours() } = {}) {
    this.embedded = embedded;
    this.random = random;
    this.localHour = localHour;
    this.hourReadAt = NEVER;
    this.night = false;

    this.lastInputAt = now;
    this.asleep = false;
    this.sleepAmount = 0;
    this.wakeAt = NEVER;
    this.deepSleepTold = false;

    this.annoy = 0;
    this.lastPokeAt = NEVER;
    this.isCross = false;
    this.crossSince = NEVER;
    this.crossHuffDir = -1;

    this.curiousUntil = NEVER;
    this.pointerSamples = [];
    this.lastPointerSample = null;

    this.idleAct = null;
    this.nextIdleActAt = now + 4500;
    this.yawnDoneThisIdle = false;
    this.dozeDoneThisIdle = false;
    this.dozeJolted = false;
    this.groomSparkled = false;
    this.hadHeartyPet = false;
    this.petEndedAt = NEVER;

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

    this.frame = emptyFrame();
  }

  randomSign() {
    return this.random() < 0.5 ? -1 : 1;
  }

  // ---- waking, sleeping ----------------------------------------------------------

  // Whether a wake now finds the pet deep in sleep (or only just woken from it).
  isDeep(now) {
    return this.asleep || this.sleepAmount >= 0.45 || now - this.wakeAt < 1200;
  }

  // Any input: the idle period starts over, and a sleeping pet wakes (its head
  // shakes for a moment after `wakeAt`). Answers whether it was asleep.
  wake(now) {
    const wasAsleep = this.asleep;
    if (wasAsleep) this.wakeAt = now;
    this.asleep = false;
    this.lastInputAt = now;
    this.yawnDoneThisIdle = false;
    this.dozeDoneThisIdle = false;
    return wasAsleep;
  }

  // The pet falls asleep at once, as if left alone for a long time.
  sleepNow(now) {
    this.endCross();
    this.annoy = 0;
    this.curiousUntil = NEVER;
    this.idleAct = null;
    this.asleep = true;
    this.lastInputAt = now - 90000;
  }

  // True once per sleep, when the pet has sunk into deep sleep (the pages trim
  // memory then); armed again when it has all but woken.
  takeDeepSleep() {
    if (this.sleepAmount > 0.96 && !this.deepSleepTold) {
      this.deepSleepTold = true;
      return true;
    }
    if (this.sleepAmount < 0.2) this.deepSleepTold = false;
    return false;
  }

  fallAsleep() {
    this.asleep = true;
    this.isCross = false;
    this.idleAct = null;
  }

  // ---- crossness ---------------------------------------------------------------

  pokeAnnoy(amount, now) {
    this.annoy = clamp(this.annoy + amount, 0, 1);
    this.lastPokeAt = now;
  }

  // huffDir: the side the pet turns away to (-1 when the cursor is on its right).
  becomeCross(now, huffDir) {
    this.isCross = true;
    this.crossSince = now;
    this.crossHuffDir = huffDir;
    this.curiousUntil = NEVER;
    this.idleAct = null;
  }

  endCross() {
    this.isCross = false;
  }

  calmDown() {
    this.isCross = false;
    this.annoy = 0;
  }

  // ---- curiosity -------------------------------------------------------------------

  // A pointer position in screen fractions. Quick flicks while the keys rest make
  // the pet curious; `s` is the situation as in `step`.
  samplePointer(nx, ny, now, s = {}) {
    const prev = this.lastPointerSample;
    this.lastPointerSample = { t: now, nx, ny };
    if (prev) {
      const gap = now - prev.t;
      const d = Math.hypot(nx - prev.nx, ny - prev.ny);
      if (gap > 0 && gap <= 140 && d > 0.0015 && d < 0.45) this.pointerSamples.push({ t: now, dist: d });
    }
    this.checkCuriosity(now, s);
  }

  checkCuriosity(now, s) {
    const samples = this.pointerSamples;
    while (samples.length && now - samples[0].t > SAMPLE_WINDOW_MS) samples.shift();
    if (samples.length < 4 || s.sprite || !this.curiosityAllowed(s) || s.scratched) return;
    let dist = 0;
    for (const p of samples) dist += p.dist;
    if (dist / (SAMPLE_WINDOW_MS / 1000) > 0.92 && now - (s.lastKeyAt ?? NEVER) > 900) {
      this.curiousUntil = Math.max(this.curiousUntil, now + 2200);
    }
  }

  curiosityAllowed(s) {
    return !this.asleep && !s.privacy && !this.isCross && !s.lifted && !s.booped;
  }

  isCurious(now, s = {}) {
    return now < this.curiousUntil && !s.sprite && this.curiosityAllowed(s);
  }

  makeCurious(now, ms) {
    this.curiousUntil = now + ms;
    this.calmDown();
  }

  // ---- idle acts ---------------------------------------------------------------------

  beginAct(kind, dur, side, now) {
    this.idleAct = { kind, t0: now, dur, side };
    this.dozeJolted = false;
    this.groomSparkled = false;
    this.kneadPhase = 0;
  }

  // An act asked for from outside (an agent): it starts at once, whatever the pet
  // was doing, and the next act of its own comes a while after it ends.
  startAct(kind, durationMs, side, now) {
    this.isCross = false;
    this.curiousUntil = NEVER;
    this.beginAct(kind, durationMs, side ?? this.randomSign(), now);
    this.nextIdleActAt = now + durationMs + 3600 + this.random() * 4000;
  }

  // The next act of its own comes no sooner than this (after a wake).
  postponeActs(now) {
    this.idleAct = null;
    this.nextIdleActAt = now + 4200 + this.random() * 4200;
  }

  isNight(now) {
    if (now - this.hourReadAt > HOUR_READ_EVERY_MS || now < this.hourReadAt) {
      this.hourReadAt = now;
      this.night = isNightHour(this.localHour());
    }
    return this.night;
  }

  // A hearty petting ended: a knead follows soon if nothing else comes first.
  pettingEnded(now) {
    this.petEndedAt = now;
  }

  chooseAct(now, s, f) {
    if (this.idleAct && now - this.idleAct.t0 >= this.idleAct.dur) this.idleAct = null;
    const free =
      !this.idleAct && !s.sprite && !this.asleep && !s.privacy && !s.lifted && !s.peeking && !s.booped &&
      !s.scratched && !s.petted && !this.isCross && !this.isCurious(now, s);
    if (!free) return;
    const before = this.idleAct;
    this.chooseFreshAct(now);
    if (f && this.idleAct !== before) f.actStarted = true;
  }

  chooseFreshAct(now) {
    const k = now - this.lastInputAt;
    const night = this.isNight(now);
    const dozeAt = dozeAfterMs(this.embedded, night);
    const yawnAt = yawnAfterMs(this.embedded, night);
    const sincePet = now - this.petEndedAt;
    if (this.hadHeartyPet && sincePet >= KNEAD_AFTER_PETTING_MS.from && sincePet <= KNEAD_AFTER_PETTING_MS.to) {
      this.hadHeartyPet = false;
      this.beginAct('knead', IDLE_ACT_MS.knead, 1, now);
      this.nextIdleActAt = now + 5600;
    } else if (!this.dozeDoneThisIdle && k >= dozeAt && k <= sleepLimitMs(this.embedded) - DOZE_BEFORE_SLEEP_MS) {
      this.dozeDoneThisIdle = true;
      this.beginAct('doze', IDLE_ACT_MS.doze, this.randomSign(), now);
      this.nextIdleActAt = now + 4800;
    } else if (!this.yawnDoneThisIdle && k >= yawnAt && k < dozeAt) {
      this.yawnDoneThisIdle = true;
      this.beginAct('yawn', IDLE_ACT_MS.yawn, this.randomSign(), now);
      this.nextIdleActAt = now + 4200;
    } else if (now >= this.nextIdleActAt && k > IDLE_ACT_AFTER_MS) {
      const list = k > RICH_IDLE_AFTER_MS ? RICH_IDLE_ACTS : CALM_IDLE_ACTS;
      const kind = list[Math.min(list.length - 1, Math.floor(this.random() * list.length))];
      const dur = IDLE_ACT_MS[kind];
      this.beginAct(kind, dur, this.randomSign(), now);
      this.nextIdleActAt = now + dur + 3200 + this.random() * 4400;
    }
  }

  // The running act's shape: targets for the levels, eased towards them, and
  // the act's own signals for the head and eyes in the frame record.
  shapeAct(now, dt, f) {
    const act = this.idleAct;
    const q = act ? clamp((now - act.t0) / act.dur, 0, 1) : 0;
    const J = smooth;
    let lid = 0, nod = 0, yawn = 0, stretch = 0, groom = 0, lick = 0, pressL = 0, pressR = 0, knead = 0;
    if (act) {
      f.act = act.kind;
      f.side = act.side;
      f.progress = q;
      f.envelope = J(0, 0.25, q) * (1 - J(0.7, 1, q));
      switch (act.kind) {
        case 'doze':
          if (q < 0.54) {
            const F = q / 0.54;
            const Z = F < 0.42 ? 0.45 * Math.sin((F / 0.42) * Math.PI) : J(0.38, 1, F);
            lid = Math.min(0.86, 0.25 + 0.65 * Z);
            nod = Z;
            f.dozeDrowse = Z;
          } else {
            if (!this.dozeJolted) {
              this.dozeJolted = true;
              f.dozeJolt = true;
            }
            const F = (q - 0.54) / 0.46;
            lid = F > 0.72 ? 0.75 * Math.sin(((F - 0.72) / 0.28) * Math.PI) : 0;
            nod = -0.18 * (1 - J(0, 0.35, F));
            f.dozeStartle = F;
          }
          break;
        case 'yawn':
          yawn = J(0.06, 0.34, q) * (1 - J(0.68, 0.94, q));
          if (q > 0.82 && q < 0.96) f.yawnShake = Math.sin((q - 0.82) * 58) * (1 - (q - 0.82) / 0.14);
          break;
        case 'stretch':
          stretch = J(0.06, 0.28, q) * (1 - J(0.74, 0.96, q));
          break;
        case 'groom':
          groom = J(0, 0.14, q) * (1 - J(0.86, 1, q));
          if (q >= 0.12 && q < 0.44) {
            const F = ((q - 0.12) / 0.32) * 2;
            lick = Math.sin((F - Math.floor(F)) * Math.PI);
            f.groomLick = lick;
          } else if (q >= 0.44 && q < 0.84) {
            const F = ((q - 0.44) / 0.4) * 2;
            const Z = F - Math.floor(F);
            const press = Math.sin(J(0.18, 0.78, Z) * Math.PI);
            if (act.side < 0) pressL = press;
            else pressR = press;
            f.groomWipe = Z;
          } else if (q >= 0.84 && !this.groomSparkled) {
            this.groomSparkled = true;
            f.groomSparkle = true;
          }
          break;
        case 'knead':
          knead = J(0, 0.14, q) * (1 - J(0.84, 1, q));
          this.kneadPhase += 4.4 * dt;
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
  }

  // ---- the frame --------------------------------------------------------------------

  // One frame: dt in seconds (the easing rates are per second), now in ms.
  // Answers the frame record (the same object every frame).
  step(now, dt, s = {}) {
    const f = resetFrame(this.frame);
    this.stepSleep(now, dt, s, f);
    this.checkCuriosity(now, s);
    f.curious = this.isCurious(now, s);
    this.stepAnnoyance(now, dt, s);
    this.chooseAct(now, s, f);
    this.shapeAct(now, dt, f);
    f.cross = this.isCross;
    f.asleep = this.asleep;
    f.sleep = this.sleepAmount;
    return f;
  }

  stepSleep(now, dt, s, f) {
    if (s.sprite || s.privacy) {
      this.asleep = false;
    } else if (!this.asleep && !s.lifted) {
      const busy =
        s.peeking || s.booped || s.scratched || s.petted || (this.idleAct && RESTFUL_ACTS.includes(this.idleAct.kind));
      if (now - this.lastInputAt > sleepLimitMs(this.embedded) && !busy) {
        this.fallAsleep();
        f.fellAsleep = true;
      }
    }
    const sleeping = this.asleep && !s.lifted;
    this.sleepAmount = ease(this.sleepAmount, sleeping ? 1 : 0, sleeping ? 1.5 : 6.5, dt);
    if (this.sleepAmount < 0.002) this.sleepAmount = 0;
  }

  stepAnnoyance(now, dt, s) {
    if (s.sprite || s.privacy || this.asleep || s.lifted) {
      this.isCross = false;
      this.annoy = Math.max(0, this.annoy - 0.35 * dt);
      return;
    }
    const rate = s.keyRate ?? 0;
    if (rate > 8.5) this.pokeAnnoy((rate - 8.5) * 0.055 * dt, now);
    else if (this.isCross && (s.recentKeys ?? 0) >= 4 && now - (s.lastKeyAt ?? NEVER) < 900) this.lastPokeAt = now;
    if (now - this.lastPokeAt > 2200) this.annoy = Math.max(0, this.annoy - 0.15 * dt);
    if (!this.isCross && this.annoy >= 0.62) this.becomeCross(now, s.huffDir ?? -1);
    else if (this.isCross && this.annoy < 0.26 && now - this.crossSince > 3200) this.isCross = false;
  }
}

// The frame record's fields and their values when nothing happens.
function emptyFrame() {
  return resetFrame({});
}

function resetFrame(f) {
  f.act = null; // the running idle act's kind
  f.actStarted = false; // the pet chose a new act in this frame
  f.side = 1; // its side, -1 or 1
  f.progress = 0; // its progress 0..1
  f.envelope = 0; // its rise and fall, for the tilt and look acts
  f.dozeDrowse = 0; // the first part of a doze: how far the head sinks 0..1
  f.dozeStartle = -1; // after the doze's jolt: its progress 0..1 (-1 before or without)
  f.dozeJolt = false; // the doze's jolt comes in this frame
  f.yawnShake = 0; // the head shake at a yawn's end, -1..1
  f.groomLick = 0; // the licking wave of a groom 0..1
  f.groomWipe = -1; // the ear wipe's phase 0..1 (-1 outside it)
  f.groomSparkle = false; // the groom ends with a sparkle in this frame
  f.curious = false;
  f.cross = false;
  f.asleep = false;
  f.sleep = 0;
  f.fellAsleep = false; // the pet fell asleep in this frame
  return f;
}
