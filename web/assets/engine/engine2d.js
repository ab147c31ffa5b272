// MewrixEngine2D: the canvas renderer of the pet. This file holds its state,
// the frame loop with its adaptive pacing, sleep and waking, the spine on
// which the figure hangs, and the order of the per-frame update. Keys and paws
// (input2d.js), moods (moods2d.js) and the tail, peeking and dragging (tail2d.js)
// are mixed in; the drawing is plain functions (draw2d.js and its parts under
// draw/) and the sprite character (sprite2d.js) an object of its own.
// The operations the pages use are those of the renderer contract (contract.js).

import { runtime, randomBetween, runFrameGuarded, stillShown } from './runtime.js';
import { Spring, ease, clamp } from './springs.js';
import { getKeyboardLayout, KEYS_65, KEYS_108, DEFAULT_TAIL_KEY_IDS } from './keyboards.js';
import { sceneGeometry } from './scene2d.js';
import { petSound } from './sound.js';
import { inputMethods } from './input2d.js';
import { forwardMoodFields, moodMethods } from './moods2d.js';
import { PetBehaviour } from './behaviour.js';
import { tailMethods } from './tail2d.js';
import { drawFrame, forgetDrawnFrame, nerimoLayout, takeChangedRect, viewportTransform } from './draw2d.js';
import { normalizeCustomSkin } from './skins.js';
import { SpriteCharacter } from './sprite2d.js';

// Whether the page is hidden (its window unmapped): then no frame is drawn.
function pageHidden() {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

const FRAME_INTERVAL = { action: 1000 / 60, ambient: 44, idle: 66, sleep: 100 };
const CAPPED_ACTION_INTERVAL = 1000 / 30;
// The least time between two frames of a tier. A frame whose timer fired late
// is followed by one due an interval after its due time, but never closer than
// this: at the display's rate half an interval, so that timers firing up to
// 8 ms late (as they do behind the web engine's own work) keep 60 frames a second.
const MIN_GAP = { action: 8, ambient: 36, idle: 56, sleep: 85 };
const CAPPED_ACTION_GAP = 28;
// How long after the pointer last moved the pet's frames still follow it.
const POINTER_FOLLOW_MS = 150;

function paw(side, g) {
  const a = side === 'left' ? -1 : 1;
  const start = { x: g.catCenterX + 18 * a, y: g.catBaseY };
  return {
    side, shoulderNormY: 0.65, shoulderHalfX: 43 * a,
    pos: { ...start }, vel: { x: 0, y: 0 }, target: { ...start },
    mode: 'idle', idleWeight: 1, curlWeight: 0, pokeTime: 1, impactSquash: 0, lastActiveAt: -10000, smears: [],
  };
}

export class MewrixEngine2D {
  constructor(canvas, options = {}) {
    // A context kept in main memory. WebKitGTK's accelerated canvas goes on showing
    // frames of the old size after the window shrinks (a larger second pet stays
    // behind the new one until restart); the pet is small enough to draw without it.
    const ctx =
      canvas && typeof canvas.getContext === 'function' ? canvas.getContext('2d', { willReadFrequently: true }) : null;
    if (!ctx) throw new Error('Could not initialize 2D canvas context');
    this.canvas = canvas;
    this.ctx = ctx;
    this.embedded = !!(options && options.embedded);
    this.sound = (options && options.sound) || petSound;
    const now = runtime.now();

    // settings
    this.layoutId = '65';
    this.orientation = 'cat';
    this.tailKeyMode = 'smart';
    this.tailKeyIdSet = new Set(DEFAULT_TAIL_KEY_IDS);
    this.renderScale = 1;
    this.chromaKeyBg = null;
    this.headphonesOn = false;
    this.showKeyBubbles = true;
    this.privacyMode = false;
    this.onAfterRender = null;
    this.onDeepSleep = null;

    // character
    this.appearanceId = 'black';
    this.look = 'black'; // "black", "ragdoll", "custom" or "sprite"
    this.customSkin = null;
    this.nerimo = null;

    // springs
    this.eyeXSpring = new Spring(9.5, 0.96);
    this.eyeYSpring = new Spring(9.5, 0.96);
    this.earPerkSpring = new Spring(5.2, 0.36);
    this.headTiltSpring = new Spring(2.6, 0.62);
    this.faceTurnSpring = new Spring(2.9, 0.74);
    this.spineLeanSpring = new Spring(1.9, 0.72);
    this.hunchSpring = new Spring(2, 0.68);
    this.squashSpring = new Spring(2.6, 0.54);
    this.curiousSpring = new Spring(3.8, 0.72);
    this.crossSpring = new Spring(1.9, 0.86);
    this.deskHopSpring = new Spring(9.2, 0.34);
    this.headsetSpring = new Spring(5.4, 0.7);
    this.scruffSpring = new Spring(5, 0.72);
    this.scruffSwingSpring = new Spring(2.9, 0.24);
    this.tailRecoilSpring = new Spring(7.6, 0.42);
    this.peekSpring = new Spring(4.4, 0.72);
    this.peekHoverSpring = new Spring(5.8, 0.74);

    // sleep and wake (the shared mood state: see moods2d.js)
    this.mood = new PetBehaviour({ now, embedded: this.embedded, random: runtime.random, localHour: runtime.localHour });
    this.nextZAt = 0;
    this.breathPhase = 0;
    this.elapsed = 0;

    // pacing
    this.rafId = null;
    // Whether the page's window is on the screen, as its host says: a window a
    // window manager unmapped (another workspace) leaves its page "visible" to
    // the browser, so its frames would go on for nobody.
    this.onScreen = true;
    this.idleFrameTimer = null;
    this.pacingTier = 'action';
    this.lastRenderMs = 0;
    this.nextFrameAt = 0;
    this.frameDueAt = 0;
    this.lastActionAt = now;
    this.lastAmbientAt = now;
    this.lastTime = now;
    this.fpsCap = 0;
    this.gameActive = false;
    this.loopGen = 0;
    this.framesDrawn = 0;
    this.lastFrameError = null;
    // Called after each drawn frame with its tier, its time and how long its update
    // and drawing took (frame timing for measurement; nothing by default).
    this.onFrameTiming = null;

    // posture levels driven by the springs
    this.eyeLookX = 0;
    this.eyeLookY = 0;
    this.headTilt = 0;
    this.faceTurnX = 0;
    this.spineLean = 0;
    this.typingHunch = 0;
    this.curiousAmount = 0;
    this.crossAmount = 0;
    this.deskHopY = 0;
    this.scruffAmount = 0;
    this.scruffSwing = 0;
    this.tailRecoil = 0;
    this.peekAmount = 0;
    this.peekHover = 0;
    this.strikeRock = 0;
    this.strikeRockVel = 0;
    this.bodyBob = 0;
    this.kbBounce = 0;
    this.typingSway = 0;
    this.typingSwayVel = 0;
    this.typingGroovePhase = 0;
    this.lastKeyBias = 0;
    this.tailDriftPhase = 0;
    this.earTwitchLeft = 0;
    this.earTwitchRight = 0;
    this.nextBlinkAt = 2.8;
    this.blinkProgress = 0;
    this.isBlinking = false;

    // cursor
    this.cursorRelX = 0.5;
    this.cursorRelY = 0.5;
    this.hasPointerPosition = false;
    this.cursorOverCat = false;
    this.cursorKind = 'pointer';
    this.lastCursorEyeAt = -10000;

    // privacy
    this.privacyClose = 0;
    this.privacyTypingAt = -10000;
    this.fxParticles = [];

    this.initInput(now);
    this.initMoods(now);
    this.initTail(now);
    // The keyboard is drawn once into this canvas and copied while no key moves.
    this.kbCacheCanvas = null;
    this.kbCacheKey = '';
    // The toy mouse drawn once and copied while it looks the same (draw/keyboard.js).
    this.mouseLayer = null;
    // The canvas a frame drawn in two tasks is drawn on before the page's is
    // given it, and the rest of such a frame while it waits (see renderFrame).
    this.frameBuffer = null;
    this.pendingFrame = null;
    // What the canvas holds from the last frame (see drawFrame): the desk's
    // look and the box the pet covered; frames drawn only in part are counted.
    this.drawnDesk = null;
    this.deskLookNext = [];
    this.deskVersion = 0;
    this.drawnFigureBox = null;
    this.partialFrames = 0;
    // Where the canvas changed since a reader of its pixels last asked, kept
    // once one asks (takeChangedRect): the drawn content's box, then each
    // frame's change (draw2d.js).
    this.trackChanges = false;
    this.drawnContent = null;
    this.changedSinceTaken = null;
    this.syncLayoutPositions();
    this.leftPaw = paw('left', this);
    this.rightPaw = paw('right', this);

    this.onResize = () => this.resize();
    const win = typeof window !== 'undefined' ? window : null;
    if (win && typeof win.addEventListener === 'function') win.addEventListener('resize', this.onResize);
    this.resize();
  }

  get layout() {
    return getKeyboardLayout(this.layoutId);
  }

  get isSprite() {
    return this.look === 'sprite';
  }

  get capped() {
    return this.gameActive || this.fpsCap === 30;
  }

  syncLayoutPositions() {
    Object.assign(this, sceneGeometry(this.layoutId, this.isSprite));
    this.kbCacheKey = '';
  }

  // ---- sizing ---------------------------------------------------------------

  resize() {
    const win = typeof window !== 'undefined' ? window : null;
    let w;
    let h;
    if (this.embedded || !win) {
      w = this.canvas.clientWidth || 420;
      h = this.canvas.clientHeight || 440;
    } else {
      w = win.innerWidth;
      h = win.innerHeight;
    }
    const dpr = clamp((win && win.devicePixelRatio) || 1, 1, 2);
    this.canvas.width = Math.round(w * dpr);
    this.canvas.height = Math.round(h * dpr);
    forgetDrawnFrame(this);
    this.wakeAction(runtime.now());
  }

  getLogicalSize() {
    return this.layoutId === '108' ? { w: 540, h: 456 } : { w: 420, h: 440 };
  }

  // Scene pixels to canvas pixels (see draw2d.js).
  getViewportTransform() {
    return viewportTransform(this);
  }

  // The pixel rectangle {x, y, w, h} in which the canvas changed since the last
  // call, or null where no pixel did; the first call answers the whole canvas.
  takeChangedRect() {
    if (!this.trackChanges) {
      this.trackChanges = true;
      forgetDrawnFrame(this);
    }
    return takeChangedRect(this);
  }

  // What the sprite character needs to know of the scene this frame.
  buildNerimoLayout() {
    return nerimoLayout(this);
  }

  // The renderer's end: it stops drawing and no longer follows the window's size.
  dispose() {
    this.stop();
    const win = typeof window !== 'undefined' ? window : null;
    if (win && typeof win.removeEventListener === 'function') win.removeEventListener('resize', this.onResize);
  }

  // Operations of the renderer contract that belong to the 3D renderer: the 2D
  // pet takes its look from setCatAppearance, wears no collar, has one drawing
  // style and keeps its canvas context.
  setCatSkin() {}

  setRenderStyle() {}

  setCollar() {}

  isContextLost() {
    return false;
  }

  releaseCachedResources() {
    if (this.nerimo) this.nerimo.releaseSprites();
    this.kbCacheCanvas = null;
    this.kbCacheKey = '';
    this.frameBuffer = null;
    this.canvas.width = 0;
    this.canvas.height = 0;
    forgetDrawnFrame(this);
  }

  // ---- settings ---------------------------------------------------------------

  setCatAppearance(id, skin) {
    const wasSprite = this.isSprite;
    if (wasSprite && id !== 'nerimo' && this.nerimo) this.nerimo.releaseSprites();
    this.appearanceId = id;
    this.customSkin = null;
    if (id === 'nerimo') {
      this.look = 'sprite';
      if (!this.nerimo) this.nerimo = new SpriteCharacter(this);
      this.nerimo.ensureSprites();
      this.sound.setPurrIntensity(0);
    } else if ((id === 'black' || id === 'ragdoll') && (!skin || skin.builtin === true)) {
      this.look = id;
    } else if (skin) {
      this.look = 'custom';
      this.customSkin = normalizeCustomSkin(skin);
    } else {
      this.look = 'black';
    }
    this.syncLayoutPositions();
    this.wakeAction(runtime.now());
  }

  setHeadphones(on) {
    const next = !!on;
    if (next === this.headphonesOn) return;
    this.headphonesOn = next;
    this.wakeAction(runtime.now());
  }

  setKeyboardConfig(layout, orientation) {
    const id = layout === '108' ? '108' : '65';
    const ori = orientation === 'viewer' ? 'viewer' : 'cat';
    if (id === this.layoutId && ori === this.orientation) return;
    const layoutChanged = id !== this.layoutId;
    this.layoutId = id;
    this.orientation = ori;
    this.syncLayoutPositions();
    if (layoutChanged) {
      this.releaseAllHolds();
      for (const p of [this.leftPaw, this.rightPaw]) {
        const a = p.side === 'left' ? -1 : 1;
        p.pos = { x: this.catCenterX + 18 * a, y: this.catBaseY };
        p.target = { ...p.pos };
        p.mode = 'idle';
        p.idleWeight = 1;
        p.curlWeight = 0;
        p.smears = [];
      }
    }
    this.wakeAction(runtime.now());
  }

  setTailKeyConfig(mode, keyIds) {
    this.tailKeyMode = ['smart', 'custom', 'edge', 'off'].includes(mode) ? mode : 'smart';
    const ids = Array.isArray(keyIds) ? keyIds : [];
    this.tailKeyIdSet = new Set(ids.map((k) => String(k).trim().toLowerCase()).filter(Boolean));
    if (this.tailKeyMode === 'off') this.deactivateTail();
    this.wakeAction(runtime.now());
  }

  setRenderScale(scale) {
    const n = Number(scale);
    const next = clamp(Number.isFinite(n) ? n : 1, 0.2, 1.5);
    if (next === this.renderScale) return;
    this.renderScale = next;
    this.wakeAction(runtime.now());
  }

  setChromaKeyBg(colour) {
    const next = typeof colour === 'string' && colour.trim() ? colour.trim() : null;
    if (next === this.chromaKeyBg) return;
    this.chromaKeyBg = next;
    this.kbCacheKey = '';
    this.wakeAction(runtime.now());
  }

  setFpsCap(cap) {
    this.fpsCap = cap === 30 || cap === 60 ? cap : 0;
  }

  setGameActive(active) {
    this.gameActive = !!active;
  }

  // ---- frame loop -----------------------------------------------------------------

  start() {
    if (this.rafId !== null || this.idleFrameTimer !== null) return;
    const now = runtime.now();
    this.loopGen++;
    this.lastTime = now;
    this.lastActionAt = now;
    this.lastAmbientAt = now;
    this.lastRenderMs = 0;
    this.frameDueAt = 0;
    this.scheduleFrameAt('action', now);
  }

  /** The page's window came on the screen (true) or went off it (false). */
  setOnScreen(on) {
    this.onScreen = !!on;
  }

  stop() {
    this.loopGen++;
    if (this.rafId !== null) runtime.cancelFrame(this.rafId);
    if (this.idleFrameTimer !== null) runtime.clearTimer(this.idleFrameTimer);
    this.rafId = null;
    this.idleFrameTimer = null;
    const now = runtime.now();
    this.lastTime = now;
    this.lastActionAt = now;
    this.lastAmbientAt = now;
    this.lastRenderMs = 0;
    this.frameDueAt = 0;
    this.pacingTier = 'action';
  }

  // Frames come from timers aimed at each tier's own interval on the monotonic
  // clock: an animation frame waits for the display's next refresh, which would
  // put every tier on the refresh grid, behind its rate. A hidden page, or one
  // whose window is off the screen, asks for an animation frame instead, which the
  // browser holds back until it is shown again.
  scheduleFrameAt(tier, at) {
    this.pacingTier = tier;
    this.nextFrameAt = at;
    if (this.idleFrameTimer !== null) runtime.clearTimer(this.idleFrameTimer);
    this.idleFrameTimer = runtime.setTimer(() => {
      this.idleFrameTimer = null;
      const now = runtime.now();
      if (pageHidden() || !this.onScreen) {
        this.rafId = runtime.requestFrame((ts) => this.renderFrame(ts));
        return;
      }
      this.renderFrame(now, true);
    }, Math.max(0, at - runtime.now()));
  }

  // When the frame after one drawn at `ts` is due: one interval after the time the
  // drawn frame was due, so a timer that fires late does not slow the rate, yet
  // never closer than the tier's least gap; a frame far behind starts afresh.
  nextFrameDue(tier, ts) {
    const interval = this.frameInterval(tier);
    const due = this.frameDueAt > 0 && ts - this.frameDueAt < interval ? this.frameDueAt + interval : ts + interval;
    return Math.max(due, ts + this.minFrameGap(tier));
  }

  frameInterval(tier) {
    return tier === 'action' && this.capped ? CAPPED_ACTION_INTERVAL : FRAME_INTERVAL[tier];
  }

  minFrameGap(tier) {
    return tier === 'action' && this.capped ? CAPPED_ACTION_GAP : MIN_GAP[tier];
  }

  wakeAction(now) {
    this.lastActionAt = Math.max(this.lastActionAt, now);
    this.lastAmbientAt = Math.max(this.lastAmbientAt, now);
    if (this.idleFrameTimer !== null && this.pacingTier !== 'action') this.scheduleFrameAt('action', now);
  }

  wakeAmbient(now) {
    this.lastAmbientAt = Math.max(this.lastAmbientAt, now);
    if (
      this.idleFrameTimer !== null &&
      (this.pacingTier === 'idle' || this.pacingTier === 'sleep') &&
      now - this.lastRenderMs >= 38
    ) {
      this.scheduleFrameAt('ambient', now);
    }
  }

  // One frame: the step, then the drawing. A frame from its timer is drawn in
  // two tasks, the desk with the step and the pet over it in the next (see
  // drawFrame): a frame's drawing holds the page's thread for milliseconds,
  // and an input that comes meanwhile is handled between the two instead of
  // after all of it. Frames in animation frames (a hidden page's) are drawn in one task.
  renderFrame(ts, onTimer = false) {
    this.finishFrame();
    const gen = this.loopGen;
    this.rafId = null;
    const tier = this.computePacingTier(ts);
    this.pacingTier = tier;
    const since = ts - this.lastRenderMs;
    if (this.lastRenderMs > 0 && since >= 0 && since < this.minFrameGap(tier)) {
      this.scheduleFrameAt(tier, this.lastRenderMs + this.frameInterval(tier));
      return;
    }
    const began = runtime.now();
    const dt = clamp((ts - this.lastTime) / 1000, 0.001, 0.05);
    this.lastTime = ts;
    this.lastRenderMs = ts;
    this.frameDueAt = Math.min(ts, this.nextFrameAt || ts);
    let rest = null;
    const drawn = runFrameGuarded(this, 'MewrixEngine2D', () => {
      this.update(dt, ts);
      rest = drawFrame(this, false, onTimer);
    });
    if (drawn) this.framesDrawn++;
    else this.frameCutShort();
    if (rest) {
      const stepMs = runtime.now() - began;
      const W = this.canvas.width;
      const H = this.canvas.height;
      this.pendingFrame = () => {
        // Stopped or resized since: the frame is not shown, and the next is drawn whole.
        if (gen !== this.loopGen || W !== this.canvas.width || H !== this.canvas.height) {
          forgetDrawnFrame(this);
          return;
        }
        const d0 = runtime.now();
        if (!runFrameGuarded(this, 'MewrixEngine2D', rest)) this.frameCutShort();
        this.frameDone(tier, ts, stepMs + runtime.now() - d0);
      };
      runtime.nextTask(() => this.finishFrame());
    } else this.frameDone(tier, ts, runtime.now() - began);
    if (gen !== this.loopGen || this.rafId !== null || this.idleFrameTimer !== null) return;

    if (this.mood.takeDeepSleep() && typeof this.onDeepSleep === 'function') {
      this.onDeepSleep();
      if (gen !== this.loopGen || this.rafId !== null || this.idleFrameTimer !== null) return;
    }

    const next = this.computePacingTier(ts);
    this.scheduleFrameAt(next, this.nextFrameDue(next, ts));
  }

  // Draws the rest of a frame drawn in two tasks, if one waits: in its own
  // task, or before anything else is drawn.
  finishFrame() {
    const rest = this.pendingFrame;
    if (!rest) return;
    this.pendingFrame = null;
    rest();
  }

  // A frame cut short can leave saved states and a transform behind, and half a picture.
  frameCutShort() {
    for (const ctx of [this.ctx, this.frameBuffer?.ctx]) if (typeof ctx?.reset === 'function') ctx.reset();
    forgetDrawnFrame(this);
  }

  frameDone(tier, ts, ms) {
    if (typeof this.onFrameTiming === 'function') this.onFrameTiming(tier, ts, ms);
    if (typeof this.onAfterRender === 'function') this.onAfterRender();
  }

  // Whether the frame drawn now answers the user: an action frame, or one in
  // which head and eyes still follow a pointer that moved a moment ago (such
  // frames run at the ambient rate, yet a late one trails the pointer).
  answersUser(now = runtime.now()) {
    return this.pacingTier === 'action' || this.mouseBusy(now, POINTER_FOLLOW_MS);
  }

  computePacingTier(now) {
    if (this.needsActionPacing(now)) return 'action';
    if (this.sleepAmount > 0.95) return 'sleep';
    if (this.needsAmbientPacing(now)) return 'ambient';
    return 'idle';
  }

  needsActionPacing(now) {
    if (now - this.lastActionAt < 2200) return true;
    if (this.heldKeys.size > 0 || this.catTail.heldVks.size > 0) return true;
    if (this.catTail.reach > 0.02) return true;
    if (this.mouseLeftDown || this.mouseRightDown || this.mouseMiddleDown) return true;
    if (this.keyBubbles.length > 0 || this.mouseBadges.length > 0) return true;
    if (this.petEnergy > 0.12) return true;
    if (this.isCross || this.crossAmount > 0.03) return true;
    if (now < this.curiousUntil || this.curiousAmount > 0.02) return true;
    if (this.isDragging || now < this.scruffDemoUntil || this.scruffAmount > 0.02) return true;
    if (this.boopAmount > 0.02 || this.chinAmount > 0.02 || this.tailRecoil > 0.02 || this.tailGlanceAmount > 0.02) return true;
    const peekSpeed = Math.abs(this.peekSpring.v);
    if (this.peekPreviewEdge !== 'none') {
      if (Math.abs(this.peekAmount - 0.9) > 0.02 || peekSpeed > 0.02) return true;
    } else if ((this.peekAmount > 0.01 && this.peekAmount < 0.99) || peekSpeed > 0.02) return true;
    if (this.sleepAmount > 0.02 && this.sleepAmount < 0.98) return true;
    if (now - this.wakeAt < 650) return true;
    if (Math.abs(this.deskHopY) > 0.15) return true;
    const headsetTarget = this.headphonesOn ? 1 : 0;
    if (Math.abs(this.headsetSpring.v) > 0.02 || Math.abs(this.headsetSpring.x - headsetTarget) > 0.01) return true;
    // A loop, not some() with a closure made each call (see stillShown in runtime.js).
    const fx = this.fxParticles;
    for (let i = 0; i < fx.length; i++) if (fx[i].kind !== 'z') return true;
    if (this.isSprite && this.nerimo && this.nerimo.needsAction(now)) return true;
    return false;
  }

  needsAmbientPacing(now) {
    if (now - this.lastAmbientAt < 1800) return true;
    if (this.idleAct) return true;
    if (this.yawnAmount > 0.02 || this.stretchAmount > 0.02 || this.groomAmount > 0.02 || this.kneadAmount > 0.02) return true;
    if (Math.abs(this.dozeNod) > 0.02) return true;
    if ((this.peekHover > 0.01 && this.peekHover < 0.99) || Math.abs(this.peekHoverSpring.v) > 0.02) return true;
    if (this.isSprite && this.peekAmount > 0.01 && this.peekAmount < 0.99) return true;
    if (this.isBlinking || (this.isSprite && this.nerimo && this.nerimo.isBlinking(now))) return true;
    if (Math.abs(this.eyeXSpring.v) > 0.02 || Math.abs(this.eyeYSpring.v) > 0.02 || Math.abs(this.faceTurnSpring.v) > 0.05) return true;
    return false;
  }

  // ---- spine, waking, sleeping -------------------------------------------------------

  spinePoint(t, breath = 0) {
    const e = clamp(1 - t, 0, 1);
    const s = e * e * (3 - 2 * e);
    const L = this.layoutId === '108' ? 76 : 46;
    const a = 1 - Math.min(1, this.peekAmount);
    const squash = this.squashSpring.x;
    const lift = Math.min(1, this.scruffAmount);
    const x =
      this.catCenterX +
      (this.spineLean * L + this.typingSway * 25 + this.strikeRock * 10) * s * a +
      this.scruffAmount * this.scruffSwing * 30 * Math.max(0, t - 0.14) ** 1.3;
    const y =
      this.catTopY +
      t * this.catHeight +
      (this.typingHunch * 13 + this.bodyBob * 3.2 + breath) * s +
      Math.abs(this.typingSway) * 4 * s +
      this.sleepAmount * 16.5 * s +
      squash * 6.5 * s +
      this.dozeNod * 15.5 * s -
      this.yawnAmount * 6.5 * s -
      this.chinAmount * 7.5 * s +
      this.stretchAmount * (-9.5 * s + 8.5 * Math.sin(t * Math.PI)) +
      lift * (-14 + (t - 0.18) * 16) +
      Math.abs(this.spineLean) * 6 * s;
    return { x, y };
  }

  get breath() {
    return Math.sin(this.breathPhase) * (1 + 0.65 * this.sleepAmount);
  }

  isLifted(now) {
    return !this.isSprite && !this.privacyMode && this.peekPreviewEdge === 'none' && (this.isDragging || now < this.scruffDemoUntil);
  }

  wakeCat(now, kind = 'gentle', forceAction = true) {
    const mood = this.mood;
    const deep = mood.isDeep(now);
    if (forceAction || deep) this.wakeAction(now);
    else this.wakeAmbient(now);
    mood.wake(now);
    mood.postponeActs(now);
    this.scruffDemoUntil = Math.min(this.scruffDemoUntil, now);
    if (kind === 'abrupt' && deep && !this.isSprite && !this.privacyMode && this.petEnergy < 0.15 && !this.isCross) {
      this.becomeCross(now);
      mood.annoy = Math.max(mood.annoy, 0.44);
      mood.lastPokeAt = now - 1200;
      mood.wakeAt = -10000;
    }
  }

  fallAsleep(now) {
    this.mood.fallAsleep();
    this.nextZAt = now + 900;
    this.deactivateTail();
  }

  triggerSleepDemo() {
    const now = runtime.now();
    if (this.isSprite) return;
    this.lastInputAt = now - 90000;
    this.fallAsleep(now);
    this.nextZAt = now + 400;
    this.wakeAction(now);
  }

  // ---- per-frame update ----------------------------------------------------------------

  update(dt, now) {
    this.elapsed += dt;
    this.updateStaleInput(now);
    this.updateStrokeTimeout(now);
    this.updateToyMouse(dt, now);
    this.updateTypingRecord(dt, now);
    this.updatePeek(dt, now);
    this.updateScruff(dt, now);
    this.updateBoop(dt, now);
    this.updateChin(dt, now);
    this.updateTailRecoil(dt, now);
    this.updatePettingEnd(now);
    this.updateMoods(dt, now);
    this.breathPhase += (2.1 - 0.95 * this.sleepAmount) * dt;
    this.tailDriftPhase += (0.9 + 1.4 * this.typingEnergy) * dt;
    this.updatePosture(dt, now);
    this.updateHead(dt, now);
    this.updatePetEnergy(dt, now);
    this.updateSquint(dt, now);
    this.privacyClose = ease(this.privacyClose, this.privacyMode ? 1 : 0, 14, dt);
    this.updatePurr(now);
    this.updateEars(dt);
    if (this.isSprite && this.nerimo) this.nerimo.update(dt, now, this.buildNerimoLayout());
    else this.updateTail(dt, now);
    this.deskHopY = this.deskHopSpring.step(0, dt);
    this.headsetSpring.step(this.headphonesOn ? 1 : 0, dt);
    this.updateZParticles(now);
    this.updateParticles(dt, now);
    this.earTwitchLeft = Math.max(0, this.earTwitchLeft - 8 * dt);
    this.earTwitchRight = Math.max(0, this.earTwitchRight - 8 * dt);
    this.updateBlink(dt, now);
    this.updateGaze(dt, now);
    this.updateKeyCaps(dt);
    this.updatePaw(this.leftPaw, dt, now);
    this.updatePaw(this.rightPaw, dt, now);
    this.updateBubbles(dt, now);
  }

  updateZParticles(now) {
    if (this.sleepAmount > 0.68 && now >= this.nextZAt) {
      const p = this.spinePoint(0.18);
      this.spawnParticle('z', p.x + 42, p.y - 18, 9, -24, 13, 2400, now);
      this.nextZAt = now + 1350;
    }
  }

  spawnParticle(kind, x, y, vx, vy, size, lifetime, now) {
    this.fxParticles.push({ kind, x, y, vx, vy, size, createdAt: now, lifetime });
    if (this.fxParticles.length > 64) this.fxParticles.shift();
  }

  updateParticles(dt, now) {
    if (this.fxParticles.length === 0) return;
    for (const p of this.fxParticles) {
      p.x += p.vx * dt;
      p.y += p.vy * dt;
      if (p.kind === 'dust') {
        p.vx *= Math.exp(-2.2 * dt);
        p.vy *= Math.exp(-1.5 * dt);
      }
    }
    this.fxParticles = stillShown(this.fxParticles, now);
  }

  updateBlink(dt, now) {
    if (this.isCuriousNow(now) && !this.isBlinking && this.nextBlinkAt - this.elapsed < 0.2) {
      this.nextBlinkAt = this.elapsed + 0.6;
    }
    if (!this.isBlinking && this.elapsed >= this.nextBlinkAt) {
      this.isBlinking = true;
      this.blinkProgress = 0;
    }
    if (this.isBlinking) {
      this.blinkProgress += 12 * dt;
      if (this.blinkProgress >= 2) {
        this.isBlinking = false;
        this.blinkProgress = 0;
        this.nextBlinkAt = this.elapsed + 2.8 + runtime.random() * 3.6;
      }
    }
  }

  // ---- state summary ---------------------------------------------------------------

  getStateSummary() {
    const now = runtime.now();
    return { mood: this.moodText(now), activeIdle: this.idleAct ? this.idleAct.kind : null, peekEdge: this.peekEdge };
  }

  randomSign() {
    return runtime.random() < 0.5 ? -1 : 1;
  }

  randomBetween(lo, hi) {
    return randomBetween(lo, hi);
  }
}

Object.assign(MewrixEngine2D.prototype, inputMethods, moodMethods, tailMethods);
forwardMoodFields(MewrixEngine2D.prototype);

export { KEYS_65, KEYS_108 };
