// MewrixEngine3D: the pet as a WebGL figurine behind a 3D keyboard. This class
// holds the engine's state, the camera and every public operation (those of the
// renderer contract, engine/contract.js, and a few of its own). The work is
// done in the parts beside it: scene.js builds and frees the figure, look.js
// dresses it, loop.js runs the frames, behaviour.js poses the pet every frame,
// input.js takes keys, mouse and cursor, hits.js finds what a point hits.
import * as THREE from 'three';
import { Desk } from './desk.js';
import { FurSystem, makeFigureBasics } from './materials.js';
import { COLLAR_COLORS } from './palette.js';
import { Spring } from './springs.js';
import { makeCapGeometry } from './geometry.js';
import { SpriteTextures } from './sprites.js';
import { DrawnTextures } from './textures.js';
import { stepBehaviour, attachLocal, placeCollar } from './behaviour.js';
import { createRenderer } from './renderer.js';
import { DEFAULT_TAIL_KEY_IDS, PetBehaviour, petRules, petSound, runtime } from './shared.js';
import { NEVER, clamp } from './common.js';
import {
  cursorOverWindow, isMousing, letTailGo, moveGlobalMouse, pointerMove, pressMouse, releaseKey, releaseMouse, strikeKey,
  tapTailKey, turnWheel,
} from './input.js';
import { hitZoneAt, hitZoneMarkers, tapAt } from './hits.js';
import { isActive, runFrame, timerFired } from './loop.js';
import { applyChromaKey, applySkin } from './look.js';
import { buildFigure, disposeScene } from './scene.js';
import { FIGURE_DETAIL } from './rig.js';
import { warmUpSteps } from './warmup.js';

export { NEVER };
export { pacingInterval, pacingTier } from './loop.js';
const CAM_ANCHOR = new THREE.Vector3(0.06, 0.82, 0.36);
// Lengths in seconds of the acts an agent asks for (the shared rules count milliseconds).
const { AGENT_ACT_MS } = petRules;

// The shared mood state lives in `this.mood` (a PetBehaviour, in milliseconds);
// the pose reads it under this engine's names, times in seconds of its clock.
const MOOD_LEVELS = {
  asleep: 'asleep', sleepAmt: 'sleepAmount', annoy: 'annoy', isCross: 'isCross', crossHuffDir: 'crossHuffDir',
  idleAct: 'idleAct', yawnDoneThisIdle: 'yawnDoneThisIdle', dozeDoneThisIdle: 'dozeDoneThisIdle',
  hadHeartyPet: 'hadHeartyPet', dozeLidClose: 'dozeLidClose', dozeNod: 'dozeNod', yawnAmt: 'yawnAmount',
  stretchAmt: 'stretchAmount', groomAmt: 'groomAmount', groomLickAmt: 'groomLickAmount',
  groomEarPressL: 'groomEarPressLeft', groomEarPressR: 'groomEarPressRight', kneadAmt: 'kneadAmount',
  kneadPhase: 'kneadPhase',
};
const MOOD_TIMES = {
  lastInput: 'lastInputAt', wakeAt: 'wakeAt', curiousUntil: 'curiousUntil', crossSince: 'crossSince',
  lastPoke: 'lastPokeAt', petEndedAt: 'petEndedAt', nextIdleAct: 'nextIdleActAt',
};
// How the picture is drawn. A software GL shades every pixel on the CPU: there
// the edges go without multisampling (nor its buffers' memory), the picture is
// drawn at 0.85 of a pixel per screen pixel at most and scaled up by the page,
// and the key-cap labels take fewer anisotropic samples (with none they fade to
// smudges on the slanted board). At that ratio, even at the largest pet, no
// cap top is drawn from the label atlas's full-size level, only from the mip
// levels below it, so the atlas is kept at half size, as its first mip level:
// the same labels for a quarter of its memory (desk.js). The page's thread waits for the frame's
// rasterising before it shows the frame, and input waits behind it: 28 % fewer
// pixels shorten that wait, for edges a little softer than at one pixel each.
// Its textures and programs live in the page's memory: the canvases textures are
// drawn from draw in memory too (an accelerated canvas would bring a GPU drawing
// context of its own onto the software GL) and are let go once uploaded, and the
// translucent unlit materials take a white map so that they share the textured
// ones' program (textures.js), and the tail and the arms share one fur program
// (materials.js): each program holds a megabyte or more there.
// The GL's vertex work and each drawing's set-up run on the page's own thread
// there, where input waits for them: the arms and the tail are drawn with
// their end caps in one drawing each, the body, ears, eye patches and paws are
// divided less finely (FIGURE_DETAIL), which their outline does not show, and
// the closed parts are drawn from the front only (materials.js). The drawn
// textures come with their mip levels made here, as the GL would make them: a
// drawing sampling an sRGB texture whose levels the GL made itself waited there
// for the rasterising of all drawn before it (textures.js).
export const LOOKS = {
  gpu: {
    antialias: true, maxPixelRatio: 1.5, labelAnisotropy: 8, halvedLabels: false, releaseCanvases: false, canvasesInMemory: false,
    mapTranslucent: false, mergeLimbCaps: false, figureDetail: FIGURE_DETAIL.full, cullClosedParts: false,
    shareLimbPrograms: false, ownMipmaps: false,
  },
  softwareGl: {
    antialias: false, maxPixelRatio: 0.85, labelAnisotropy: 4, halvedLabels: true, releaseCanvases: true, canvasesInMemory: true,
    mapTranslucent: true, mergeLimbCaps: true, figureDetail: FIGURE_DETAIL.light, cullClosedParts: true,
    shareLimbPrograms: true, ownMipmaps: true,
  },
};
const normEdge = (e) => (e === 'left' || e === 'right' ? e : 'none');

export class MewrixEngine3D {
  constructor(canvas, options = {}) {
    this.canvas = canvas;
    this.embedded = !!options.embedded;
    this.disposed = false;
    // WebGL drawn on the CPU (no GPU): the picture is drawn lighter (see LOOKS)
    // and the loop keeps slower paces at rest (loop.js).
    this.softwareGl = !!options.softwareGl;
    const looks = LOOKS[this.softwareGl ? 'softwareGl' : 'gpu'];

    // The WebGL renderer: transparent, premultiplied, light on the GPU.
    const renderer = createRenderer({
      canvas,
      antialias: looks.antialias,
      alpha: true,
      stencil: false,
      premultipliedAlpha: true,
      powerPreference: 'low-power',
    });
    this.renderer = renderer;
    const dpr = typeof window !== 'undefined' && window.devicePixelRatio ? window.devicePixelRatio : 1;
    renderer.setPixelRatio(Math.min(looks.maxPixelRatio, dpr));
    renderer.setClearColor(0x000000, 0);
    renderer.outputColorSpace = THREE.SRGBColorSpace;
    renderer.toneMapping = THREE.NoToneMapping;

    // The scene and its camera (placed every frame by placeCamera).
    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(22, 1.35, 0.1, 100);
    this.camAnchor = CAM_ANCHOR;
    this.cameraKey = null;

    // Public fields and look state.
    this.showKeyBubbles = true;
    this.privacyMode = false;
    this.onDeepSleep = null;
    // Part of the renderer contract; frames of this renderer are never copied
    // out, so it is never called.
    this.onAfterRender = null;
    this.currentSkin = null;
    this.currentPalette = null;
    this.renderStyle = '3d';
    this.collarId = 'none';
    this.chromaKeyBg = null;
    this.renderScale = 1;
    this.tailKeyMode = 'smart';
    this.tailKeyIdSet = new Set(DEFAULT_TAIL_KEY_IDS);
    this.fpsCap = 0;
    this.gameActive = false;
    this.headsetOn = false;

    this._initInputState();
    this._initBehaviourState();
    this._initSprings();

    // The desk with its keyboard and toy mouse, and the fur shading shared by every body part.
    // The drawn textures are this renderer's own; on a software GL their canvases
    // are let go once uploaded (textures.js).
    this.drawn = new DrawnTextures({ release: looks.releaseCanvases, inMemory: looks.canvasesInMemory, ownMipmaps: looks.ownMipmaps });
    this.textures = new SpriteTextures(this.drawn);
    this.fur = new FurSystem({ cullClosed: looks.cullClosedParts, shareLimbs: looks.shareLimbPrograms });
    const translucentMap = looks.mapTranslucent ? this.drawn.white() : null;
    this.mergeLimbCaps = looks.mergeLimbCaps;
    this.figureDetail = looks.figureDetail;
    this.desk = new Desk(this.scene, {
      labelAnisotropy: looks.labelAnisotropy, halvedLabels: looks.halvedLabels, drawn: this.drawn, translucentMap,
    });
    this.basics = makeFigureBasics(this.textures.blush(), translucentMap);
    this.capStartGeo = makeCapGeometry(0);
    this.capEndGeo = makeCapGeometry(1);

    buildFigure(this);

    this._rafId = null;
    this._timerId = null;
    this._idleWait = false;
    this._loopGen = 0;
    this._lastTs = null;
    this._lastFrameDirect = false;
    // Whether the pending timer draws the frame itself (a paced tier) rather than
    // asking for an animation frame, and when the frame it draws is due.
    this._drawOnTimer = false;
    this._dueAt = null;
    // Whether a frame's drawing waits for its task (software GL: loop.js).
    this._drawPending = false;
    // Whether the page's window is on the screen, as its host says: a window
    // unmapped by someone else (a window manager's other workspace) leaves the
    // page visible to the browser, and its frames wait for an animation frame,
    // which the browser holds back until the display refreshes the page again.
    this.onScreen = true;
    this.vsyncMs = 16.67;
    this._vsyncSamples = 0;
    this.lastFrameError = null;
    // The pacing tier the next frame comes in ("action" at the display's rate,
    // "ambient", "idle", "sleep"), and, for measurement, a function called after each
    // frame with its tier, its time and how long its update and drawing took.
    this._tier = 'action';
    this.onFrameTiming = null;
    this._onFrame = (ts) => this.renderFrame(ts);
    this._onTimer = () => timerFired(this);
    this._onRestored = () => {
      this.drawn.redrawReleased();
      this.applyChromaKeyState();
      this.wakeRendering();
    };
    canvas.addEventListener?.('webglcontextrestored', this._onRestored);
    this.applyChromaKeyState();
    this.resize();
  }

  _initInputState() {
    this.elapsed = 0;
    this.mood = new PetBehaviour({ now: 0, embedded: !!this.embedded, random: () => this.random(), localHour: runtime.localHour });
    this._moodSituation = {};
    this.lastKey = NEVER;
    this.lastMouse = NEVER;
    this.lastMouseNX = 0.5;
    this.lastMouseNY = 0.5;
    this.lastCursorRelX = 0.5;
    this.lastCursorRelY = 0.5;
    this.leftMouseDown = false;
    this.rightMouseDown = false;
    this.cursorNdc = new THREE.Vector2(0, 0);
    this.cursorActiveAt = NEVER;
    this.strokes = [];
    this.tailTap = { keyId: null, down: false, landAt: NEVER, reach: 0, hover: 0.12, tip: new THREE.Vector3() };
  }

  _initBehaviourState() {
    Object.assign(this, {
      excite: 0,
      peekEdge: 'none', peekPreviewEdge: 'none', peekVisualEdge: 'left', peekAmt: 0, peekHover: 0, peekHoveredNow: false,
      isDragging: false, scruffDemoUntil: NEVER, scruffAmt: 0, scruffSwing: 0, scruffDragVelX: 0,
      boopStartAt: NEVER, boopUntil: NEVER, boopAmt: 0, boopCrossEye: 0, boopSneezeFired: false, boopShake: 0,
      chinUntil: NEVER, chinAmt: 0, nextHeartAt: 0,
      tailRecoil: 0, tailGlanceUntil: NEVER, tailGlanceAmt: 0, tailPokeTimes: [],
      petting: false, petUntil: NEVER, petX: 0, rub: 0,
      nextZ: 0, privacyClose: 0,
      thumpPhase: 0, thumpLift: 0, thumpLash: 0, lastSlam: NEVER,
      squintAmt: 0, nextBlink: 2.8, tailPhase: 0, blushOpacity: 0,
      bend: { x: 0, z: 0, squash: 0, bellySwell: 0 },
      headRot: { pitch: -0.04, yaw: 0, roll: 0 },
    });
  }

  _initSprings() {
    const S = (x, hz, d) => new Spring(hz, d, x);
    Object.assign(this, {
      sShift: S(0, 1.85, 0.72), sHunch: S(0, 1.75, 0.78), sSquash: S(0, 2.3, 0.54), sYaw: S(0, 2.8, 0.72),
      sPitch: S(-0.04, 2.6, 0.7), sRoll: S(0, 2.4, 0.62), sGazeX: S(0, 9.2, 0.94), sGazeY: S(0, 9.2, 0.94),
      sEars: S(0, 5.2, 0.36), sCross: S(0, 1.8, 0.88), sCurious: S(0, 3.6, 0.74), sDeskHop: S(0, 9.2, 0.34),
      sScruff: S(0, 5, 0.72), sScruffSwing: S(0, 2.9, 0.24), sTailRecoil: S(0, 7.6, 0.42), sPeek: S(0, 4.4, 0.72),
      sPeekHover: S(0, 5.8, 0.74), sHeadset: S(0, 5.4, 0.7), sOrbitAz: S(0, 4.2, 0.86), sOrbitEl: S(24.5, 4.2, 0.86),
    });
    this.orbitAzTarget = 0;
    this.orbitElTarget = 24.5;
  }

  get now() {
    return this.elapsed;
  }

  random() {
    return runtime.random();
  }

  // ---- loop ---------------------------------------------------------------

  start() {
    if (this.disposed || this._rafId !== null || this._timerId !== null) return;
    this._loopGen++;
    this._lastTs = null;
    this._lastFrameDirect = false;
    this._rafId = runtime.requestFrame(this._onFrame);
  }

  stop() {
    this._loopGen++;
    if (this._rafId !== null) runtime.cancelFrame(this._rafId);
    if (this._timerId !== null) runtime.clearTimer(this._timerId);
    this._rafId = null;
    this._timerId = null;
    this._idleWait = false;
  }

  /** The page's window came on the screen (true) or went off it (false). */
  setOnScreen(on) {
    this.onScreen = !!on;
  }

  wakeRendering() {
    if (this.disposed || this._timerId === null || !this._idleWait) return;
    runtime.clearTimer(this._timerId);
    this._timerId = null;
    this._idleWait = false;
    this._lastFrameDirect = false;
    this._rafId = runtime.requestFrame(this._onFrame);
  }

  renderFrame(timestamp) {
    runFrame(this, timestamp);
  }

  /**
   * Work to do before the renderer is first shown, in steps the caller runs one
   * per task (input is handled between them): the first drawing of each
   * material on a software GL (warmup.js). Nothing with a GPU.
   */
  warmUp() {
    return warmUpSteps(this);
  }


  /** Whether something moves, so that the loop keeps the display rate. */
  isActive() {
    return isActive(this);
  }


  update(dt) {
    stepBehaviour(this, dt);
  }

  // ---- camera -------------------------------------------------------------

  placeCamera(dt) {
    const az = this.sOrbitAz.step(this.orbitAzTarget, dt) * (1 - clamp(this.peekAmt, 0, 1));
    const el = this.sOrbitEl.step(this.orbitElTarget, dt);
    const big = this.desk.getLayoutId() === '108';
    const aspect = this.camera.aspect;
    // The camera's key, compared field by field at the rounding of its text form.
    const key = this.cameraKey;
    const r4 = (x) => Math.round(x * 1e4);
    if (key && key.az === r4(az) && key.el === r4(el) && key.big === big && key.aspect === r4(aspect) &&
        key.scale === Math.round(this.renderScale * 1e3)) return;
    this.cameraKey = { az: r4(az), el: r4(el), big, aspect: r4(aspect), scale: Math.round(this.renderScale * 1e3) };
    const base = big ? 9.7 : 8.1;
    const fit = (big ? 1.98 : 1.56) / (Math.tan((11 * Math.PI) / 180) * Math.max(0.55, aspect));
    const dist = Math.max(base, fit) / Math.max(0.25, this.renderScale);
    const a = (az * Math.PI) / 180;
    const e = (el * Math.PI) / 180;
    this.camera.position.set(
      CAM_ANCHOR.x + dist * Math.sin(a) * Math.cos(e),
      CAM_ANCHOR.y + dist * Math.sin(e),
      CAM_ANCHOR.z + dist * Math.cos(a) * Math.cos(e),
    );
    this.camera.lookAt(CAM_ANCHOR);
    this.camera.updateMatrixWorld();
  }

  resize() {
    const el = this.canvas?.parentElement ?? this.canvas;
    let w = el?.clientWidth || 0;
    let h = el?.clientHeight || 0;
    if (!w || !h) {
      w = 640;
      h = 420;
    }
    w = Math.max(1, w);
    h = Math.max(1, h);
    this.renderer.setSize(w, h, false);
    this.camera.aspect = w / h;
    this.camera.updateProjectionMatrix();
    this.cameraKey = null;
  }

  // ---- look ---------------------------------------------------------------

  setCatSkin(skin) {
    applySkin(this, skin);
    this.wakeRendering();
  }

  setRenderStyle(style) {
    this.renderStyle = typeof style === 'string' ? style : '3d';
    const shaded = this.renderStyle === '3d' ? 1 : 0;
    for (const m of this.rig.headset.shadedMaterials) m.uniforms.uIs3D.value = shaded;
    this.setCatSkin(this.currentSkin);
  }

  setCollar(id) {
    this.collarId = typeof id === 'string' ? id : 'none';
    const group = this.rig.collar.group;
    if (this.collarId === 'none') {
      group.visible = false;
    } else {
      const c = COLLAR_COLORS[this.collarId];
      if (c) this.basics.collar.color.set(c);
      group.visible = true;
      placeCollar(this);
    }
    this.wakeRendering();
  }

  setHeadphones(on) {
    const v = !!on;
    if (v === this.headsetOn) return;
    this.headsetOn = v;
    if (v) this.sHeadset.kick(1.8);
    this.wakeRendering();
  }

  setKeyboardConfig(layout, orientation) {
    this.desk.rebuildBoard(layout, orientation);
    this.applyChromaKeyState();
    this.paws.L.keyId = null;
    this.paws.R.keyId = null;
    this.paws.L.down = false;
    this.paws.R.down = false;
    this.tailTap.keyId = null;
    this.tailTap.down = false;
    this.wakeRendering();
  }

  setTailKeyConfig(mode, ids) {
    this.tailKeyMode = mode === 'custom' || mode === 'edge' || mode === 'off' ? mode : 'smart';
    const list = Array.isArray(ids) ? ids : [];
    this.tailKeyIdSet = new Set(list.map((x) => String(x).trim().toLowerCase()).filter((x) => x !== ''));
    if (this.tailKeyMode === 'off') this._tailLetGo();
    this.wakeRendering();
  }

  setRenderScale(s) {
    const v = Number(s);
    this.renderScale = clamp(Number.isFinite(v) ? v : 1, 0.2, 2);
    this.wakeRendering();
  }

  setChromaKeyBg(color) {
    this.chromaKeyBg = typeof color === 'string' && color.trim() !== '' ? color.trim() : null;
    this.applyChromaKeyState();
    this.wakeRendering();
  }

  applyChromaKeyState() {
    applyChromaKey(this);
  }

  setFpsCap(cap) {
    this.fpsCap = cap === 30 || cap === 60 ? cap : 0;
    this.wakeRendering();
  }

  setGameActive(active) {
    this.gameActive = !!active;
    this.wakeRendering();
  }

  setPrivacyMode(on) {
    this.privacyMode = !!on;
    if (this.privacyMode) {
      this.desk.releaseAllKeys();
      for (const p of [this.paws.L, this.paws.R]) {
        p.down = false;
        p.keyId = null;
      }
      this._tailLetGo();
      this._endCross();
      this.curiousUntil = NEVER;
      this.sprites.clearPopups();
    }
    this.wakeRendering();
  }

  onPrivacyTyping() {
    if (!this.privacyMode) return;
    this.sSquash.kick(0.22);
    this.wakeRendering();
  }

  // ---- wake, moods --------------------------------------------------------

  _endCross() {
    this.isCross = false;
  }

  _calmDown() {
    this.wakeAt = NEVER;
    this._endCross();
    this.annoy = 0;
  }

  _becomeCross(now) {
    this.mood.becomeCross(now * 1000, this._huffDir());
    this.thumpPhase = 0;
  }

  _huffDir() {
    return this.cursorNdc.x >= 0 ? -1 : 1;
  }

  // What the pet is going through this frame, as the shared behaviour reads it
  // (also read by pointer samples between frames).
  moodSituation(f) {
    const s = this._moodSituation;
    s.privacy = f.priv;
    s.lifted = f.lifted;
    s.peeking = f.peeking;
    s.booped = f.booping;
    s.scratched = f.scratching;
    s.petted = this.petting;
    s.keyRate = f.l;
    s.recentKeys = f.l;
    s.lastKeyAt = this.lastKey * 1000;
    s.huffDir = this._huffDir();
    return s;
  }

  wake(kind) {
    const now = this.elapsed;
    const drowsy = this.mood.isDeep(now * 1000);
    this.scruffDemoUntil = NEVER;
    this.wakeRendering();
    if (this.mood.wake(now * 1000)) this.sSquash.kick(-1.1);
    if (kind === 'abrupt' && drowsy && !this.privacyMode && !this.petting && !this.isCross) {
      this._becomeCross(now);
      this.annoy = Math.max(this.annoy, 0.44);
      this.lastPoke = now - 1.2;
      this.wakeAt = NEVER;
    }
  }

  _gentle() {
    this.wake('gentle');
    this.wakeAt = NEVER;
  }

  // ---- keys ---------------------------------------------------------------


  /** A mouse button is held or the mouse moved lately: the right paw types alone. */
  isMousing() {
    return isMousing(this);
  }


  onKeyDown(vk, repeat = false) {
    strikeKey(this, vk, repeat);
  }


  onKeyUp(vk) {
    releaseKey(this, vk);
  }


  triggerTailKey(keyId, text) {
    tapTailKey(this, keyId, text);
  }


  _tailLetGo() {
    letTailGo(this);
  }


  spawnKeyPopup(keyId, text) {
    return this.sprites.spawnKeyPopup(keyId, text, this.elapsed, this.peekAmt);
  }

  spawnFx(kind, position, velocity, size, duration) {
    return this.sprites.spawnFx(kind, position, velocity, size, duration, this.elapsed);
  }

  // ---- mouse and cursor ---------------------------------------------------


  onGlobalMouseMove(nx, ny) {
    moveGlobalMouse(this, nx, ny);
  }


  onMouseDown(button) {
    pressMouse(this, button);
  }


  onMouseUp(button) {
    releaseMouse(this, button);
  }


  onMouseWheel() {
    turnWheel(this);
  }


  onWindowCursor(relX, relY, overCat) {
    cursorOverWindow(this, relX, relY, overCat);
  }





  onPointerMove(clientX, clientY, toy, pet) {
    return pointerMove(this, clientX, clientY, toy, pet);
  }


  // ---- hit testing --------------------------------------------------------

  hitTestCatZoneAtClientPoint(x, y) {
    return hitZoneAt(this, x, y);
  }


  onCatTapAtClientPoint(x, y) {
    return tapAt(this, x, y);
  }


  getHitZoneScreenMarkers() {
    return hitZoneMarkers(this);
  }


  // ---- drag and peek ------------------------------------------------------

  setDragging(dragging, velocity = 0) {
    const now = this.elapsed;
    const lifted = this.isDragging || now < this.scruffDemoUntil;
    if (dragging) {
      this.scruffDemoUntil = NEVER;
      this._gentle();
      this._calmDown();
      this.idleAct = null;
      this.curiousUntil = NEVER;
      this.scruffDragVelX = clamp(Number(velocity) || 0, -2.8, 2.8);
      if (!lifted) {
        this.sScruff.kick(2.4);
        this.sScruffSwing.kick(1.9 * (this.random() < 0.5 ? -1 : 1));
      }
      this.isDragging = true;
    } else {
      this.scruffDemoUntil = NEVER;
      this.scruffDragVelX = 0;
      this.isDragging = false;
      if (lifted && this.scruffAmt > 0.22) this.onScruffLand();
    }
    this.wakeRendering();
  }

  updateDragVelocity(velocity) {
    if (!this.isDragging) return;
    const v = clamp(Number(velocity) || 0, -2.8, 2.8);
    this.scruffDragVelX = 0.4 * this.scruffDragVelX + 0.6 * v;
    this.sScruffSwing.kick(-2.1 * v);
    this.wakeRendering();
  }

  onScruffLand() {
    this.sSquash.kick(1.45);
    this.sDeskHop.kick(0.46);
    petSound.playSoftLand?.();
    for (const s of [-1, 1]) {
      this.spawnFx('dust', this._scratch.v1.set(this.homePos.x + s * 0.52, 0.1, this.homePos.z + 0.22),
        this._scratch.v2.set(s * 0.48, 0.26, 0.14), 0.15, 0.42);
    }
    this.wakeRendering();
  }

  setPeekEdge(edge) {
    const e = normEdge(edge);
    const hadPreview = this.peekPreviewEdge !== 'none';
    this.peekPreviewEdge = 'none';
    if (e !== this.peekEdge) {
      this.peekEdge = e;
      if (e !== 'none') {
        this.peekVisualEdge = e;
        this._endCross();
        this.annoy = 0;
        this.idleAct = null;
        this.asleep = false;
        this.sPeek.kick(1.4);
      } else {
        this.sSquash.kick(0.95);
        petSound.playSoftLand?.();
      }
      this.wakeRendering();
    } else if (hadPreview) {
      this.wakeRendering();
    }
  }

  setPeekPreview(edge) {
    const e = normEdge(edge);
    if (e === this.peekPreviewEdge) return;
    this.peekPreviewEdge = e;
    if (e !== 'none') {
      this.peekVisualEdge = e;
      this.sEars.kick(1.6);
    }
    this.wakeRendering();
  }

  getPeekEdge() {
    return this.peekEdge;
  }

  // ---- triggers (durations in milliseconds) -----------------------------------

  triggerCuriousDemo(ms = 3600) {
    this._gentle();
    this._calmDown();
    this.curiousUntil = this.elapsed + ms / 1000;
    this.sCurious.kick(2.4);
    this.sEars.kick(2.2);
  }

  triggerCrossDemo() {
    this._gentle();
    this.curiousUntil = NEVER;
    const now = this.elapsed;
    this.annoy = 0.96;
    this.lastPoke = now;
    this._becomeCross(now);
  }

  triggerSleepDemo() {
    this._endCross();
    this.annoy = 0;
    this.curiousUntil = NEVER;
    this.idleAct = null;
    this.asleep = true;
    this.lastInput = this.elapsed - 90;
    this.nextZ = this.elapsed + 0.45;
  }

  triggerHappyDemo(ms = 2600) {
    this._gentle();
    this._calmDown();
    this.curiousUntil = NEVER;
    this.petting = true;
    this.petUntil = Math.max(this.petUntil, this.elapsed + ms / 1000);
    this.sSquash.kick(0.32);
  }

  triggerWakeDemo() {
    this._gentle();
    this._calmDown();
  }

  triggerTailPatDemo() {
    this._gentle();
    this._endCross();
    const id = this.desk.getKeyById('enter') ? 'enter' : 'space';
    this.triggerTailKey(id, id === 'enter' ? 'Enter' : 'Space');
    runtime.setTimer(() => {
      if (this.disposed) return;
      if (this.tailTap.keyId === id) {
        this.tailTap.down = false;
        this.desk.setKeyDown(id, false);
      }
    }, 180);
  }

  triggerScruffDemo(ms = 2600) {
    this._gentle();
    this._calmDown();
    this.idleAct = null;
    this.curiousUntil = NEVER;
    this.scruffDemoUntil = this.elapsed + ms / 1000;
    this.sScruff.kick(2.6);
    this.sScruffSwing.kick(4.2);
  }

  triggerBoopDemo() {
    if (this.privacyMode) return;
    this._gentle();
    this._calmDown();
    this.idleAct = null;
    this.curiousUntil = NEVER;
    const now = this.elapsed;
    this.boopStartAt = now;
    this.boopUntil = now + 1.15;
    this.boopSneezeFired = false;
    this.sSquash.kick(-0.55);
    this.sPitch.kick(-1.1);
    this.sRoll.kick(1.2 * (this.random() < 0.5 ? -1 : 1));
    this.sEars.kick(1.8);
    petSound.playBoopSneeze?.();
  }

  triggerChinScratchDemo(ms = 2800) {
    if (this.privacyMode) return;
    this._gentle();
    this._calmDown();
    this.idleAct = null;
    this.curiousUntil = NEVER;
    this.chinUntil = Math.max(this.chinUntil, this.elapsed + ms / 1000);
    this.nextHeartAt = Math.min(this.nextHeartAt, this.elapsed + 0.08);
  }

  triggerTailPokeDemo() {
    if (this.privacyMode) return;
    this._gentle();
    this.idleAct = null;
    this.curiousUntil = NEVER;
    const now = this.elapsed;
    this.tailPokeTimes = this.tailPokeTimes.filter((t) => now - t <= 6);
    this.tailPokeTimes.push(now);
    this.sTailRecoil.kick(5);
    this.tailGlanceUntil = now + 1.55;
    this.sSquash.kick(-0.35);
    this.sYaw.kick(1.2);
    const tip = this.tail.fill.points[this.tail.fill.points.length - 1];
    this.spawnFx('sparkle', this._scratch.v1.copy(tip).add(this._scratch.v2.set(0, 0.14, 0.05)),
      this._scratch.v3.set(0.14, 0.34, 0.04), 0.22, 0.44);
    if (this.tailPokeTimes.length >= 3) {
      this.tailPokeTimes = [];
      petSound.playTailFlick?.(true);
      this.triggerCrossDemo();
    } else {
      petSound.playTailFlick?.(false);
    }
  }

  startIdleVignette(kind, durationMs, side) {
    this._gentle();
    this._calmDown();
    this.boopUntil = NEVER;
    this.chinUntil = NEVER;
    this.mood.startAct(kind, durationMs, side, this.elapsed * 1000);
  }

  triggerDozeDemo() { this.startIdleVignette('doze', AGENT_ACT_MS.doze); }
  triggerYawnDemo() { this.startIdleVignette('yawn', AGENT_ACT_MS.yawn); }
  triggerStretchDemo() { this.startIdleVignette('stretch', AGENT_ACT_MS.stretch); }
  triggerGroomDemo() { this.startIdleVignette('groom', AGENT_ACT_MS.groom); }
  triggerKneadDemo() { this.startIdleVignette('knead', AGENT_ACT_MS.knead); }

  // ---- orbit, status ------------------------------------------------------

  addOrbitDelta(dAz, dEl) {
    this.orbitAzTarget = clamp(this.orbitAzTarget + (Number(dAz) || 0), -165, 165);
    this.orbitElTarget = clamp(this.orbitElTarget + (Number(dEl) || 0), 6, 58);
    this.wakeRendering();
  }

  resetOrbit() {
    this.orbitAzTarget = 0;
    this.orbitElTarget = 24.5;
    this.wakeRendering();
  }

  getSleepStatus() {
    return {
      asleep: this.asleep,
      sleepAmt: this.sleepAmt,
      idleSec: Math.max(0, this.elapsed - this.lastInput),
      sleepAfterSec: petRules.sleepLimitMs(this.embedded) / 1000,
    };
  }

  getStateSummary() {
    return {
      mood: moodText(this),
      activeIdle: this.idleAct ? this.idleAct.kind : null,
      peekEdge: this.peekEdge,
      orbitAz: Math.round(this.orbitAzTarget),
      orbitEl: Math.round(this.orbitElTarget),
      collar: this.collarId,
      style: this.renderStyle,
    };
  }

  // ---- operations of the renderer contract that belong to the 2D renderer -----
  // The pages draw the tail-key picker and the layered-window frames with the 2D
  // renderer only, and give this one its look through setCatSkin.

  setCatAppearance() {}

  releaseCachedResources() {}

  getLogicalSize() {
    return null;
  }

  setTailPickerActive() {}

  setTailPickerHover() {}

  hitTestKeyAtClientPoint() {
    return null;
  }

  getKeyboardClientBounds() {
    return null;
  }

  previewTailTap() {}

  isContextLost() {
    if (this.disposed) return true;
    try {
      const gl = this.renderer.getContext();
      return !gl || gl.isContextLost();
    } catch {
      return true;
    }
  }

  dispose() {
    disposeScene(this);
  }
}

for (const [name, field] of Object.entries(MOOD_LEVELS)) {
  Object.defineProperty(MewrixEngine3D.prototype, name, {
    get() { return this.mood[field]; },
    set(v) { this.mood[field] = v; },
    configurable: true,
  });
}
for (const [name, field] of Object.entries(MOOD_TIMES)) {
  Object.defineProperty(MewrixEngine3D.prototype, name, {
    get() { return this.mood[field] / 1000; },
    set(v) { this.mood[field] = v * 1000; },
    configurable: true,
  });
}

export function moodText(e) {
  return petRules.moodOf(
    {
      privacy: e.privacyMode,
      previewEdge: e.peekPreviewEdge,
      lifted: e.isDragging || e.elapsed < e.scruffDemoUntil || e.scruffAmt > 0.35,
      peek: e.peekAmt,
      peekEdge: e.peekVisualEdge,
      boop: e.boopAmt,
      cross: e.isCross,
      tailGlance: e.tailGlanceAmt,
      chin: e.chinAmt,
      sleep: e.sleepAmt,
      act: e.idleAct?.kind ?? null,
      curious: e.elapsed < e.curiousUntil,
      petted: e.petting,
    },
    'calm3d',
  );
}

export { attachLocal };
