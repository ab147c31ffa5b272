// MewrixEngine3D: the pet as a WebGL figurine behind a 3D keyboard. This file
// holds construction, the frame loop and its pacing, the camera, and every
// public operation; the per-frame behaviour and pose live in behaviour.js. The
// operations the pages use are those of the renderer contract (engine/contract.js).
import * as THREE from 'three';
import { Desk } from './desk.js';
import { FurSystem, makeFigureBasics } from './materials.js';
import { buildPalette, COLLAR_COLORS } from './palette.js';
import { Spring, VectorSpring } from './springs.js';
import { createLimb, makeCapGeometry, TubeMesh } from './geometry.js';
import { makeToeLinesGeo } from './figure.js';
import { CatRig, HOME_POS } from './rig.js';
import { SpriteField, getBlushTexture, getFxTexture, disposeSpriteTextures } from './sprites.js';
import { stepBehaviour, TAIL_REST_PTS, attachLocal, placeCollar } from './behaviour.js';
import { createRenderer } from './renderer.js';
import { DEFAULT_TAIL_KEY_IDS, normalizeSkinContour, petRules, petSound, runtime, runFrameGuarded } from './shared.js';

export const NEVER = -100;
const CAM_ANCHOR = new THREE.Vector3(0.06, 0.82, 0.36);
// Lengths in seconds of the acts an agent asks for (the shared rules count milliseconds).
const AGENT_ACT_SECONDS = Object.fromEntries(Object.entries(petRules.AGENT_ACT_MS).map(([k, ms]) => [k, ms / 1000]));
const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));
const normEdge = (e) => (e === 'left' || e === 'right' ? e : 'none');

export class MewrixEngine3D {
  constructor(canvas, options = {}) {
    this.canvas = canvas;
    this.embedded = !!options.embedded;
    this.disposed = false;

    // The WebGL renderer: transparent, premultiplied, light on the GPU.
    const renderer = createRenderer({
      canvas,
      antialias: true,
      alpha: true,
      stencil: false,
      premultipliedAlpha: true,
      powerPreference: 'low-power',
    });
    this.renderer = renderer;
    const dpr = typeof window !== 'undefined' && window.devicePixelRatio ? window.devicePixelRatio : 1;
    renderer.setPixelRatio(Math.min(1.5, dpr));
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
    this.fur = new FurSystem();
    this.desk = new Desk(this.scene);
    this.basics = makeFigureBasics(getBlushTexture());
    this.capStartGeo = makeCapGeometry(0);
    this.capEndGeo = makeCapGeometry(1);

    // The figure: body, head, ears, face, hind paws and collar.
    this.homePos = new THREE.Vector3(HOME_POS.x, HOME_POS.y, HOME_POS.z);
    this.rig = new CatRig(this.fur, this.basics, { start: this.capStartGeo, end: this.capEndGeo }, normalizeSkinContour(null));
    this.rig.buildCollar();
    this.catRoot = this.rig.catRoot;
    this.headMount = this.rig.headMount;
    this.scene.add(this.catRoot);
    this.petMeshes = [this.rig.bodyMesh, ...this.rig.ears.map((e) => e.mesh)];

    // The tail: a tube along a curve the behaviour step bends every frame.
    this.tailMaterial = this.fur.createMaterial('TAIL');
    this.tailPts = TAIL_REST_PTS.map((p) => new THREE.Vector3(...p));
    this.tailCurve = new THREE.CatmullRomCurve3(this.tailPts, false, 'catmullrom', 0.5);
    this.tail = createLimb(this.scene, {
      segments: 22, radial: 10, material: this.tailMaterial, capStartGeo: this.capStartGeo, capEndGeo: this.capEndGeo,
      capStart: false, capEnd: true,
    });
    this.tailHitMeshes = [this.tail.fill.mesh, ...this.tail.caps.map((c) => c.mesh)];

    // Arms and front paws: a tube from each shoulder to a paw that reaches for keys and the mouse.
    this.toeGeo = makeToeLinesGeo();
    this.arms = [-1, 1].map((s) => {
      const material = this.fur.createMaterial('ARM', s);
      const limb = createLimb(this.scene, {
        segments: 16, radial: 10, material, capStartGeo: this.capStartGeo, capEndGeo: this.capEndGeo, order: 18,
      });
      const paw = new THREE.Mesh(this.rig.pawGeo, this.rig.pawMaterial);
      paw.renderOrder = 20;
      paw.rotation.order = 'YXZ';
      const toes = new THREE.Mesh(this.toeGeo, this.basics.toe);
      toes.renderOrder = 21;
      paw.add(toes);
      this.scene.add(paw);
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
    this.paws = { L: pawRecord(-1), R: pawRecord(1) };
    this.angerSprite = new THREE.Sprite(new THREE.SpriteMaterial({ map: getFxTexture('anger'), transparent: true, depthTest: false }));
    this.angerSprite.renderOrder = 45;
    this.angerSprite.visible = false;
    this.scene.add(this.angerSprite);
    this.sprites = new SpriteField(this.scene, (id, out) => this.desk.keyTopWorld(id, out));
    this.popups = this.sprites.popups;
    this.fxList = this.sprites.fxList;
    this.raycaster = new THREE.Raycaster();
    this._scratch = { v1: new THREE.Vector3(), v2: new THREE.Vector3(), v3: new THREE.Vector3(), v4: new THREE.Vector3(), ndc: new THREE.Vector2() };

    this._rafId = null;
    this._timerId = null;
    this._idleWait = false;
    this._loopGen = 0;
    this._lastTs = null;
    this._lastFrameDirect = false;
    this.vsyncMs = 16.67;
    this._vsyncSamples = 0;
    this._deepSleepArmed = true;
    this.lastFrameError = null;
    this._onFrame = (ts) => this.renderFrame(ts);
    this._onTimer = () => {
      this._timerId = null;
      this._idleWait = false;
      if (this.disposed) return;
      this._rafId = runtime.requestFrame(this._onFrame);
    };
    this._onRestored = () => {
      this.applyChromaKeyState();
      this.wakeRendering();
    };
    canvas.addEventListener?.('webglcontextrestored', this._onRestored);
    this.applyChromaKeyState();
    this.resize();
  }

  _initInputState() {
    this.elapsed = 0;
    this.lastInput = 0;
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
    this.pointerSamples = [];
    this.lastSampleX = null;
    this.lastSampleY = null;
    this.lastSampleT = NEVER;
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
      petting: false, petUntil: NEVER, petX: 0, rub: 0, hadHeartyPet: false, petEndedAt: NEVER,
      asleep: false, sleepAmt: 0, wakeAt: NEVER, nextZ: 0, privacyClose: 0,
      curiousUntil: NEVER, annoy: 0, lastPoke: NEVER, isCross: false, crossSince: NEVER, crossHuffDir: -1,
      thumpPhase: 0, thumpLift: 0, thumpLash: 0, lastSlam: NEVER,
      idleAct: null, nextIdleAct: 4.5, dozeLidClose: 0, dozeNod: 0, dozeJoltFired: false, yawnAmt: 0, stretchAmt: 0,
      groomAmt: 0, groomLickAmt: 0, groomEarPressL: 0, groomEarPressR: 0, groomSparkleFired: false,
      kneadAmt: 0, kneadPhase: 0, yawnDoneThisIdle: false, dozeDoneThisIdle: false,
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

  wakeRendering() {
    if (this.disposed || this._timerId === null || !this._idleWait) return;
    runtime.clearTimer(this._timerId);
    this._timerId = null;
    this._idleWait = false;
    this._lastFrameDirect = false;
    this._rafId = runtime.requestFrame(this._onFrame);
  }

  renderFrame(timestamp) {
    if (this.disposed) return;
    this._rafId = null;
    const gen = this._loopGen;
    const t0 = runtime.now();
    if (this._lastTs !== null && this._vsyncSamples < 8 && this._lastFrameDirect) {
      const iv = timestamp - this._lastTs;
      if (iv >= 3.2 && iv <= 25) {
        this.vsyncMs = this._vsyncSamples === 0 ? iv : Math.min(this.vsyncMs, iv);
        this._vsyncSamples++;
      }
    }
    const dt = this._lastTs === null ? 1 / 60 : clamp((timestamp - this._lastTs) / 1000, 0.001, 0.05);
    this._lastTs = timestamp;
    runFrameGuarded(this, 'MewrixEngine3D', () => {
      this.update(dt);
      this.renderer.render(this.scene, this.camera);
    });
    if (gen !== this._loopGen || this._rafId !== null || this._timerId !== null || this.disposed) return;

    const active = this.isActive();
    if (this.sleepAmt > 0.96 && this._deepSleepArmed) {
      this._deepSleepArmed = false;
      if (typeof this.onDeepSleep === 'function') this.onDeepSleep();
    } else if (this.sleepAmt < 0.2) {
      this._deepSleepArmed = true;
    }
    const capped = this.gameActive || this.fpsCap === 30;
    if (active && (this._vsyncSamples < 8 || (!capped && this.vsyncMs >= 13.5))) {
      this._lastFrameDirect = true;
      this._rafId = runtime.requestFrame(this._onFrame);
      return;
    }
    const target = pacingInterval(active, capped, this.sleepAmt);
    const spent = runtime.now() - t0;
    const delay = Math.max(4, Math.round(target - spent - 0.35 * this.vsyncMs));
    this._idleWait = !active;
    this._lastFrameDirect = false;
    this._timerId = runtime.setTimer(this._onTimer, delay);
  }

  /** Whether something moves, so that the loop keeps the display rate. */
  isActive() {
    const now = this.elapsed;
    return (
      now - this.lastInput < 3 ||
      now - this.cursorActiveAt < 2.4 ||
      this.isCross ||
      this.petting ||
      this.idleAct !== null ||
      this.scruffAmt > 0.02 ||
      (this.peekAmt > 0.01 && this.peekAmt < 0.99) ||
      moving(this.sPeek, 0.02) ||
      moving(this.sPeekHover, 0.02) ||
      this.boopAmt > 0.02 ||
      this.chinAmt > 0.02 ||
      this.tailGlanceAmt > 0.02 ||
      this.tailRecoil > 0.02 ||
      now < this.curiousUntil ||
      this.popups.length > 0 ||
      this.sprites.hasLiveFx() ||
      (this.sleepAmt > 0.02 && this.sleepAmt < 0.98) ||
      moving(this.sHeadset, 0.02) ||
      Math.abs(this.sHeadset.x - (this.headsetOn ? 1 : 0)) > 0.01 ||
      moving(this.sOrbitAz, 0.05) ||
      moving(this.sOrbitEl, 0.05)
    );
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
    this.currentSkin = skin ?? null;
    const s = skin && typeof skin === 'object' ? skin : {};
    const contour = normalizeSkinContour(s);
    if (this.rig.applyContour(contour, !!s.tailFluffy)) {
      // The collar hugs the neck of the new body.
      const shown = this.rig.collar.group.visible;
      this.rig.buildCollar();
      this.rig.collar.group.visible = shown;
      placeCollar(this);
    }
    const pal = buildPalette(s, this.renderStyle);
    this.currentPalette = pal;
    this.fur.applyPalette(pal, Array.isArray(s.spots) ? s.spots : []);
    this.desk.setAccentColors(pal.accent, pal.accentRight);
    this.desk.setStyle(this.renderStyle);
    const b = this.basics;
    b.toe.color.set(pal.toe);
    b.whisker.color.set(pal.whisker);
    b.whisker.opacity = pal.whiskerOpacity;
    b.blush.color.set(pal.blush ?? '#f4889e');
    b.lid.color.set(pal.lid);
    b.squint.color.set(pal.squintLine);
    const rig = this.rig;
    rig.nose.visible = !!pal.nose && contour.noseShape !== 'none';
    rig.mouth.visible = !!pal.mouth && contour.mouthShape !== 'none';
    rig.faceGroup.visible = rig.nose.visible || rig.mouth.visible;
    rig.tongueTip.visible = rig.mouth.visible && contour.mouthShape === 'blep';
    this.mouthShown = rig.mouth.visible;
    this.tongueShown = rig.tongueTip.visible;
    if (pal.nose) b.nose.color.set(pal.nose);
    if (pal.mouth) b.mouth.color.set(pal.mouth);
    b.eyebrow.color.set(pal.eyebrow ?? pal.lid);
    const shapeCode = { round: 1, slit: 2, dot: 3, star: 4 }[contour.pupilShape] ?? 0;
    const lash = pal.isDarkFur ? '#0b0c10' : pal.lid;
    for (const eye of rig.eyes) {
      const u = eye.material.uniforms;
      const right = eye.side > 0;
      u.uEyeTop.value.set(right && pal.rightEyeTop ? pal.rightEyeTop : pal.eyeTop);
      u.uEyeBottom.value.set(right && pal.rightEyeBottom ? pal.rightEyeBottom : pal.eyeBottom);
      u.uPupilCol.value.set(pal.pupil);
      u.uLashCol.value.set(lash);
      u.uRestSquint.value = contour.eyeSquint;
      u.uPupilShape.value = shapeCode;
      u.uIs3D.value = this.renderStyle === '3d' ? 1 : 0;
      u.uLimbalAmt.value = pal.isDarkFur ? 0.22 : 0.56;
    }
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
    if (this.disposed) return;
    if (this.chromaKeyBg) {
      this.renderer.setClearColor(new THREE.Color(this.chromaKeyBg), 1);
      this.rig.catShadow.visible = false;
    } else {
      this.renderer.setClearColor(0x000000, 0);
      this.rig.catShadow.visible = clamp(this.peekAmt, 0, 1) < 0.35;
    }
    for (const m of this.desk.floorShadows) m.visible = !this.chromaKeyBg;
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
    this.isCross = true;
    this.crossSince = now;
    this.crossHuffDir = this.cursorNdc.x >= 0 ? -1 : 1;
    this.thumpPhase = 0;
    this.curiousUntil = NEVER;
    this.idleAct = null;
  }

  wake(kind) {
    const now = this.elapsed;
    const drowsy = this.asleep || this.sleepAmt >= 0.45 || now - this.wakeAt < 1.2;
    this.lastInput = now;
    this.scruffDemoUntil = NEVER;
    this.yawnDoneThisIdle = false;
    this.dozeDoneThisIdle = false;
    this.wakeRendering();
    if (this.asleep) {
      this.asleep = false;
      this.wakeAt = now;
      this.sSquash.kick(-1.1);
    }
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

  /** Who strikes the key: "tail", "L" or "R". */
  routeKey(rec) {
    const id = rec.spec.id;
    let tail;
    if (this.tailKeyMode === 'custom') tail = this.tailKeyIdSet.has(id);
    else {
      tail = !this.isCross && this.tailKeyMode !== 'off' &&
        (this.desk.isRightEdgeTailKey(id) || (this.tailKeyMode === 'smart' && (id === 'space' || id === 'enter')));
    }
    if (tail) return 'tail';
    return this.isMousing() ? 'R' : rec.x < 0.05 ? 'L' : 'R';
  }

  isMousing() {
    const now = this.elapsed;
    return !this.privacyMode && !this.asleep && (this.leftMouseDown || this.rightMouseDown || now - this.lastMouse < 1.35);
  }

  onKeyDown(vk, repeat = false) {
    if (this.disposed) return;
    if (this.privacyMode) {
      if (!repeat) {
        this.sSquash.kick(0.25);
        this.wakeRendering();
      }
      return;
    }
    const rec = this.desk.resolveKey(vk);
    if (!rec) return;
    this.wake(repeat ? 'gentle' : 'abrupt');
    if (repeat) return;
    const now = this.elapsed;
    this.lastKey = now;
    this.strokes.push(now);
    while (this.strokes.length && now - this.strokes[0] > 1) this.strokes.shift();
    let recent = 0;
    for (const t of this.strokes) if (now - t <= 0.18) recent++;
    if (recent >= 4) {
      this.annoy = Math.min(1, this.annoy + 0.32);
      this.lastPoke = now;
    }
    const who = this.routeKey(rec);
    const text = rec.spec.bubble || rec.spec.label || rec.spec.id;
    if (who === 'tail') {
      this.triggerTailKey(rec.spec.id, text);
      return;
    }
    const paw = this.paws[who];
    const top = this.desk.keyTopWorld(rec.spec.id, this._scratch.v1);
    paw.from.copy(paw.pos);
    paw.keyId = rec.spec.id;
    paw.t0 = now;
    paw.dur = clamp(paw.pos.distanceTo(top) * 0.085, 0.048, 0.095);
    paw.down = true;
    this.desk.setKeyDown(rec.spec.id, true);
    this.sSquash.kick(0.32);
    this.sPitch.kick(0.75);
    if (this.showKeyBubbles) this.spawnKeyPopup(rec.spec.id, text);
  }

  onKeyUp(vk) {
    if (this.disposed) return;
    const rec = this.desk.resolveKey(vk);
    if (!rec) return;
    const id = rec.spec.id;
    if (this.tailTap.keyId === id) this.tailTap.down = false;
    this.desk.setKeyDown(id, false);
    for (const p of [this.paws.L, this.paws.R]) if (p.keyId === id) p.down = false;
    this.sprites.releaseKey(id, this.elapsed);
    this.wakeRendering();
  }

  triggerTailKey(keyId, text) {
    const tt = this.tailTap;
    tt.keyId = keyId;
    tt.down = true;
    tt.landAt = this.elapsed;
    this.desk.setKeyDown(keyId, true);
    this.sSquash.kick(0.24);
    if (this.showKeyBubbles) this.spawnKeyPopup(keyId, text);
    runtime.setTimer(() => {
      if (this.disposed) return;
      if (!(tt.keyId === keyId && tt.down)) this.desk.setKeyDown(keyId, false);
    }, 170);
  }

  _tailLetGo() {
    if (this.tailTap.keyId) this.desk.setKeyDown(this.tailTap.keyId, false);
    this.tailTap.down = false;
    this.tailTap.keyId = null;
  }

  spawnKeyPopup(keyId, text) {
    return this.sprites.spawnKeyPopup(keyId, text, this.elapsed, this.peekAmt);
  }

  spawnFx(kind, position, velocity, size, duration) {
    return this.sprites.spawnFx(kind, position, velocity, size, duration, this.elapsed);
  }

  // ---- mouse and cursor ---------------------------------------------------

  _pointerSample(x, y) {
    const now = this.elapsed;
    if (this.lastSampleX !== null) {
      const dtS = now - this.lastSampleT;
      const d = Math.hypot(x - this.lastSampleX, y - this.lastSampleY);
      if (dtS > 0 && dtS <= 0.14 && d > 0.0015 && d < 0.45) this.pointerSamples.push({ t: now, dist: d });
    }
    this.lastSampleX = x;
    this.lastSampleY = y;
    this.lastSampleT = now;
  }

  onGlobalMouseMove(nx, ny) {
    if (this.disposed) return;
    const x = Number(nx);
    const y = Number(ny);
    if (!Number.isFinite(x) || !Number.isFinite(y)) return;
    const step = Math.hypot(x - this.lastMouseNX, y - this.lastMouseNY);
    const min = this.asleep || this.sleepAmt > 0.35 ? 0.006 : 0.0028;
    if (step < min) return;
    this.lastMouseNX = x;
    this.lastMouseNY = y;
    const now = this.elapsed;
    const typing = now - this.lastKey < 0.5 || this.paws.L.down || this.paws.R.down;
    if (typing && step < 0.015) return;
    this.wake('abrupt');
    this._pointerSample(x, y);
    this.desk.setMouseNormalized(clamp(x, 0, 1), clamp(y, 0, 1));
    this.lastMouse = now;
  }

  onMouseDown(button) {
    if (this.disposed) return;
    this.wake('abrupt');
    this.lastMouse = this.elapsed;
    if (button === 'left') this.leftMouseDown = true;
    else if (button === 'right') this.rightMouseDown = true;
    else if (button === 'middle') this.desk.pulseScrollWheel();
    this.sSquash.kick(0.24);
  }

  onMouseUp(button) {
    if (button === 'left') this.leftMouseDown = false;
    else if (button === 'right') this.rightMouseDown = false;
    this.wakeRendering();
  }

  onMouseWheel() {
    if (this.disposed) return;
    this.wake('abrupt');
    this.lastMouse = this.elapsed;
    this.desk.pulseScrollWheel();
  }

  onWindowCursor(relX, relY, overCat) {
    if (this.disposed) return;
    const x = Number(relX);
    const y = Number(relY);
    if (!Number.isFinite(x) || !Number.isFinite(y)) return;
    const step = Math.hypot(x - this.lastCursorRelX, y - this.lastCursorRelY);
    this.lastCursorRelX = x;
    this.lastCursorRelY = y;
    const hover = this.peekEdge !== 'none' && !!overCat;
    if (hover !== this.peekHoveredNow) {
      this.peekHoveredNow = hover;
      this.wakeRendering();
    }
    const now = this.elapsed;
    if (step > 0.0015) {
      this.cursorNdc.set(clamp(2 * x - 1, -1.6, 1.6), clamp(1 - 2 * y, -1.4, 1.4));
      this.cursorActiveAt = now;
      this.wakeRendering();
    }
    if (overCat && !this.leftMouseDown && !this.rightMouseDown && step > 0.006) {
      if (y >= 0.44 && y <= 0.62 && x >= 0.36 && x <= 0.64) {
        this.chinUntil = Math.max(this.chinUntil, now + 0.52);
        this.nextHeartAt = Math.min(this.nextHeartAt, now + 0.14);
      } else {
        this.petting = true;
        this.petUntil = now + 0.36;
        this.petX = clamp(2 * this.cursorNdc.x, -1, 1);
        this.hadHeartyPet = true;
      }
      this._gentle();
      this._calmDown();
    }
  }

  _canvasRect() {
    const r = this.canvas.getBoundingClientRect?.();
    if (r) return r;
    return { left: 0, top: 0, width: this.canvas.width || 0, height: this.canvas.height || 0 };
  }

  _rayAt(clientX, clientY) {
    const r = this._canvasRect();
    if (!(r.width >= 4 && r.height >= 4)) return null;
    const ndc = this._scratch.ndc.set(((clientX - r.left) / r.width) * 2 - 1, -(((clientY - r.top) / r.height) * 2 - 1));
    this.camera.updateMatrixWorld();
    this.raycaster.setFromCamera(ndc, this.camera);
    return ndc;
  }

  _headLocal(point, out) {
    this.headMount.updateMatrixWorld(true);
    return this.headMount.worldToLocal(out.copy(point));
  }

  onPointerMove(clientX, clientY, toy, pet) {
    if (this.disposed) return false;
    const r = this._canvasRect();
    if (!(r.width >= 4 && r.height >= 4)) return false;
    const now = this.elapsed;
    this.cursorNdc.set(((clientX - r.left) / r.width) * 2 - 1, -(((clientY - r.top) / r.height) * 2 - 1));
    this.cursorActiveAt = now;
    this.wakeRendering();
    this._pointerSample(clientX / 1440, clientY / 1440);
    if (toy) {
      this.desk.setMouseNormalized(clamp((clientX - r.left) / r.width, 0, 1), clamp((clientY - r.top) / r.height, 0, 1));
      if (now - this.lastKey > 0.45) this.lastMouse = now;
    }
    this.peekHoveredNow = false;
    if (!(toy && pet) || this.leftMouseDown || this.rightMouseDown || this.isDragging) return false;
    this._rayAt(clientX, clientY);
    const hit = this.raycaster.intersectObjects(this.petMeshes, false)[0];
    if (!hit) return false;
    if (!(this.peekAmt > 0.35 || hit.point.y >= 0.92)) return false;
    if (this.peekAmt > 0.35) this.peekHoveredNow = true;
    const h = this._headLocal(hit.point, this._scratch.v2);
    if (Math.abs(h.x) < 0.36 && h.y > -0.52 && h.y <= -0.16 && h.z > 0.04) {
      this.chinUntil = Math.max(this.chinUntil, now + 0.45);
      this.nextHeartAt = Math.min(this.nextHeartAt, now + 0.14);
    } else if (this.peekAmt > 0.35 || hit.point.y >= 1.15) {
      this.petting = true;
      this.petUntil = now + 0.3;
      this.petX = clamp(2.5 * this.cursorNdc.x, -1, 1);
    } else {
      return false;
    }
    this._gentle();
    this._calmDown();
    return true;
  }

  // ---- hit testing --------------------------------------------------------

  hitTestCatZoneAtClientPoint(x, y) {
    if (this.disposed || !this._rayAt(x, y)) return null;
    this.scene.updateMatrixWorld();
    if (this.peekAmt < 0.5 && this.tail.fill.mesh.visible) {
      // The tail tube is rewritten every frame: its bounds must follow before a ray test.
      this.tail.fill.geometry.computeBoundingSphere();
      if (this.raycaster.intersectObjects(this.tailHitMeshes, false).length) return 'tail';
    }
    const hit = this.raycaster.intersectObjects(this.petMeshes, false)[0];
    if (!hit) return null;
    const h = this._headLocal(hit.point, this._scratch.v2);
    if (Math.abs(h.x) < 0.23 && h.y > -0.16 && h.y < 0.15 && h.z > 0.08) return 'nose';
    if (Math.abs(h.x) < 0.38 && h.y > -0.54 && h.y <= -0.16 && h.z > 0.04) return 'chin';
    if (h.y >= -0.05) return 'head';
    return 'body';
  }

  onCatTapAtClientPoint(x, y) {
    const zone = this.hitTestCatZoneAtClientPoint(x, y);
    if (!zone || this.privacyMode) return zone;
    switch (zone) {
      case 'nose':
        this.triggerBoopDemo();
        break;
      case 'tail':
        this.triggerTailPokeDemo();
        break;
      case 'chin':
        this.triggerChinScratchDemo(1.8);
        break;
      case 'head':
        this.triggerHappyDemo(1.1);
        this.sEars.kick(1.4);
        break;
      default:
        this._gentle();
        this.sSquash.kick(0.55);
    }
    return zone;
  }

  getHitZoneScreenMarkers() {
    const r = this._canvasRect();
    if (!(r.width >= 4 && r.height >= 4)) return [];
    this.scene.updateMatrixWorld();
    this.camera.updateMatrixWorld();
    const out = [];
    const v = this._scratch.v3;
    const push = (zone) => {
      v.project(this.camera);
      out.push({ zone, x: (v.x * 0.5 + 0.5) * r.width, y: (-v.y * 0.5 + 0.5) * r.height });
    };
    for (const [zone, p] of [['head', [0, 0.28, 0.36]], ['nose', [0, -0.03, 0.5]], ['chin', [0, -0.34, 0.44]]]) {
      this.headMount.localToWorld(v.set(...p));
      push(zone);
    }
    v.copy(this.tailPts[4] ?? this.tailPts[this.tailPts.length - 1]);
    push('tail');
    return out;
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

  // ---- triggers (seconds) -------------------------------------------------

  triggerCuriousDemo(t = 3.6) {
    this._gentle();
    this._calmDown();
    this.curiousUntil = this.elapsed + t;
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

  triggerHappyDemo(t = 2.6) {
    this._gentle();
    this._calmDown();
    this.curiousUntil = NEVER;
    this.petting = true;
    this.petUntil = Math.max(this.petUntil, this.elapsed + t);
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

  triggerScruffDemo(t = 2.6) {
    this._gentle();
    this._calmDown();
    this.idleAct = null;
    this.curiousUntil = NEVER;
    this.scruffDemoUntil = this.elapsed + t;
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

  triggerChinScratchDemo(t = 2.8) {
    if (this.privacyMode) return;
    this._gentle();
    this._calmDown();
    this.idleAct = null;
    this.curiousUntil = NEVER;
    this.chinUntil = Math.max(this.chinUntil, this.elapsed + t);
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

  startIdleVignette(kind, dur, side = this.random() < 0.5 ? -1 : 1) {
    this._gentle();
    this._calmDown();
    this.curiousUntil = NEVER;
    this.boopUntil = NEVER;
    this.chinUntil = NEVER;
    this.dozeJoltFired = false;
    this.groomSparkleFired = false;
    this.kneadPhase = 0;
    const now = this.elapsed;
    this.idleAct = { kind, t0: now, dur, side };
    this.nextIdleAct = now + dur + 3.6 + 4 * this.random();
  }

  triggerDozeDemo() { this.startIdleVignette('doze', AGENT_ACT_SECONDS.doze); }
  triggerYawnDemo() { this.startIdleVignette('yawn', AGENT_ACT_SECONDS.yawn); }
  triggerStretchDemo() { this.startIdleVignette('stretch', AGENT_ACT_SECONDS.stretch); }
  triggerGroomDemo() { this.startIdleVignette('groom', AGENT_ACT_SECONDS.groom); }
  triggerKneadDemo() { this.startIdleVignette('knead', AGENT_ACT_SECONDS.knead); }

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
    if (this.disposed) return;
    this.disposed = true;
    this.canvas.removeEventListener?.('webglcontextrestored', this._onRestored);
    this._loopGen++;
    if (this._rafId !== null) runtime.cancelFrame(this._rafId);
    if (this._timerId !== null) runtime.clearTimer(this._timerId);
    this._rafId = null;
    this._timerId = null;
    this.sprites.dispose();
    this.desk.dispose();
    const geos = new Set();
    const mats = new Set();
    this.scene.traverse((o) => {
      if (o.geometry) geos.add(o.geometry);
      const m = o.material;
      if (Array.isArray(m)) m.forEach((x) => mats.add(x));
      else if (m) mats.add(m);
    });
    for (const m of Object.values(this.basics)) mats.add(m);
    for (const m of this.rig.headset.shadedMaterials) mats.add(m);
    for (const g of geos) g.dispose();
    for (const m of mats) {
      for (const v of Object.values(m)) if (v && v.isTexture) v.dispose();
      m.dispose();
    }
    this.capStartGeo.dispose();
    this.capEndGeo.dispose();
    this.toeGeo.dispose();
    disposeSpriteTextures();
    try {
      this.renderer.dispose();
      this.renderer.forceContextLoss();
    } catch {
      // The context may already be gone.
    }
  }
}

/** Milliseconds between frames when the loop waits on a timer. */
function moving(spring, speed) {
  return Math.abs(spring.v) > speed;
}

export function pacingInterval(active, capped, sleepAmt) {
  if (active) return capped ? 33.33 : 16.67;
  return sleepAmt > 0.95 ? 85 : 55;
}

export function moodText(e) {
  const act = e.idleAct?.kind;
  const peeking = e.peekAmt > 0.45;
  return petRules.moodOf(
    {
      privacy: () => e.privacyMode,
      previewLeft: () => e.peekPreviewEdge === 'left',
      previewRight: () => e.peekPreviewEdge === 'right',
      lifted: () => e.isDragging || e.elapsed < e.scruffDemoUntil || e.scruffAmt > 0.35,
      peekLeft: () => peeking && e.peekVisualEdge === 'left',
      peekRight: () => peeking && e.peekVisualEdge === 'right',
      boop: () => e.boopAmt > 0.15,
      cross: () => e.isCross,
      tailGlance: () => e.tailGlanceAmt > 0.25,
      chin: () => e.chinAmt > 0.25,
      asleep: () => e.sleepAmt > 0.5,
      doze: () => act === 'doze',
      yawn: () => act === 'yawn',
      stretch: () => act === 'stretch',
      groom: () => act === 'groom',
      knead: () => act === 'knead',
      curious: () => e.elapsed < e.curiousUntil,
      petted: () => e.petting,
    },
    'calm3d',
  );
}

export { attachLocal };
