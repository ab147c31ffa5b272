// The 2D cat's tail (which keys it strikes and how it moves), the tail-key
// picker's hit tests, edge peeking, the scruff lift while the window is
// dragged, and the pet's hit zones for taps.

import { runtime } from './runtime.js';
import { resolveKeyForVk, keyRowY, keyRowSpan } from './keyboards.js';
import { ease, clamp, smooth, inEllipse, dist } from './springs.js';
import { projectKeyboardPoint, clampToKeyboardSurface, keyCapRect } from './scene2d.js';

export const EDGE_EXCLUDED_KEY_IDS = Object.freeze(['q', 'w', 'e', 'a', 's', 'd', 'z', 'x', 'c', 'space']);

function cubicPoint(p0, p1, p2, p3, t) {
  const u = 1 - t;
  return {
    x: u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
    y: u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y,
  };
}

// The tail's curve is worked out every frame: it makes no closure per call
// (see stillShown in runtime.js for why).
function blendPose(base, pose, w) {
  if (!(w > 0)) return base;
  const out = [];
  for (let i = 0; i < base.length; i++) {
    const p = base[i];
    out.push({ x: p.x + (pose[i].x - p.x) * w, y: p.y + (pose[i].y - p.y) * w });
  }
  return out;
}

// Three points given from the tail's root R, as points of the scene.
function fromRoot(R, x0, y0, x1, y1, x2, y2) {
  return [{ x: R.x + x0, y: R.y + y0 }, { x: R.x + x1, y: R.y + y1 }, { x: R.x + x2, y: R.y + y2 }];
}

// Where along the drawn tail its hit points lie (0 the root, 1 the tip).
const TAIL_SAMPLES = [0.22, 0.36, 0.5, 0.64, 0.78, 0.9, 1];

export const tailMethods = {
  initTail() {
    this.catTail = {
      heldVks: new Set(), targetX: 320, targetY: 345, tipX: 320, tipY: 250, reach: 0, hover: 0,
      tapAt: -10000, patAt: -10000, releaseAt: -10000, impactSquash: 0, active: false, lastPressAt: -10000,
    };
    this.catTailHeldAt = new Map();
    this.tailCrossLeft = 0;
    this.thumpLift = 0;
    this.thumpLash = 0;
    this.lastSlamAt = -10000;
    this.liveTailCurvePts = [];
    this.tailCurve = null;
    this.tailPickerActive = false;
    this.tailPickerSelection = null;
    this.tailPickerHoverId = null;
    this.peekEdge = 'none';
    this.peekPreviewEdge = 'none';
    this.peekVisualEdge = 'left';
    this.peekTransform = null;
    this.isDragging = false;
    this.scruffDemoUntil = -10000;
    this.scruffDragVelX = 0;
    this.wasLifted = false;
  },

  // ---- which keys the tail takes -------------------------------------------------

  shouldUseTailForKey(key, strike, mouseBusy, prevPressAt, now) {
    switch (this.tailKeyMode) {
      case 'off':
        return false;
      case 'custom':
        return this.tailKeyIdSet.has(key.id);
      case 'edge': {
        if (EDGE_EXCLUDED_KEY_IDS.includes(key.id)) return false;
        const f = this.layoutId === '108' ? 0.22 : 0.34;
        return strike.x >= this.kbCenterX + f * this.kbWidth;
      }
      default: {
        let leftHeld = 0;
        let rightHeld = 0;
        let rightBusy;
        if (this.isSprite && this.nerimo) {
          const s = this.nerimo.getHandBusyState(now);
          leftHeld = s.leftHeld;
          rightHeld = s.rightHeld;
          rightBusy = s.rightBusy;
        } else {
          for (const h of this.heldKeys.values()) {
            if (h.side === 'left') leftHeld++;
            else rightHeld++;
          }
          rightBusy = rightHeld > 0 || (this.rightPaw.mode === 'poke' && this.rightPaw.pokeTime < 0.135);
        }
        if (mouseBusy && rightBusy) return true;
        if (leftHeld > 0 && rightHeld > 0) return true;
        if (this.heldKeys.size >= 2) return true;
        if (key.id === 'enter' || key.id === 'np_ent') {
          const recent = this.recentKeyTimes.filter((t) => now - t <= 950).length;
          if (this.typingEnergy > 0.24 || (now - prevPressAt < 450 && recent >= 2)) return true;
        }
        return false;
      }
    }
  },

  getTailTargetPoint(key) {
    const layout = this.layout;
    let p;
    if (key.id === 'space') {
      const frac = this.orientation === 'cat' ? 0.24 : 0.76;
      p = projectKeyboardPoint(this, layout, this.orientation, key.uStart + frac * key.uWidth, keyRowY(key) + keyRowSpan(key) / 2);
    } else {
      const ux = clamp(key.uStart + key.uWidth / 2, 0.65, layout.totalUnits - 0.65);
      p = projectKeyboardPoint(this, layout, this.orientation, ux, keyRowY(key) + keyRowSpan(key) / 2);
    }
    return clampToKeyboardSurface(this, p);
  },

  tailRestPoint() {
    const sp = this.spinePoint(0.84);
    return { x: sp.x + 126, y: sp.y - 37 };
  },

  tailStrike(vk, key, now, mouseBusy) {
    const t = this.catTail;
    const target = this.getTailTargetPoint(key);
    if (!t.active && t.reach < 0.08) {
      const rest = this.tailRestPoint();
      t.tipX = rest.x;
      t.tipY = rest.y;
    }
    t.active = true;
    t.heldVks.add(vk);
    this.catTailHeldAt.set(vk, now);
    t.targetX = target.x;
    t.targetY = target.y;
    if (now - t.lastPressAt >= 260) t.tapAt = now;
    else t.patAt = now;
    t.lastPressAt = now;
    t.impactSquash = 1;
    const dir = target.x > this.catCenterX ? 1 : -1;
    this.strikeRockVel += dir * (0.95 + 0.65 * this.typingEnergy);
    this.squashSpring.kick(0.95);
    this.headTiltSpring.kick(0.32 * dir);
    if (!mouseBusy) {
      this.typingSwayVel +=
        (1.15 * this.lastKeyBias + 0.75 * Math.cos(this.typingGroovePhase)) * (0.85 + 0.35 * this.typingEnergy);
    }
    if (this.showKeyBubbles) this.spawnBubble(key.bubble, key.id === 'space', target.x, now);
  },

  releaseTailHold(vk, now) {
    this.catTailHeldAt.delete(vk);
    if (this.catTail.heldVks.delete(vk) && this.catTail.heldVks.size === 0) this.catTail.releaseAt = now;
  },

  deactivateTail() {
    const t = this.catTail;
    t.active = false;
    t.heldVks.clear();
    this.catTailHeldAt.clear();
  },

  updateTail(dt, now) {
    const t = this.catTail;
    const held = t.active && (t.heldVks.size > 0 || now - t.patAt < 155);
    if (t.active && !held && now - Math.max(t.patAt + 155, t.releaseAt) > 460) t.active = false;
    t.reach = ease(t.reach, t.active ? 1 : 0, t.active ? 28 : 9.5, dt);
    const tapAge = now - t.tapAt;
    let lift;
    let rate;
    if (tapAge >= 0 && tapAge < 75) {
      lift = 24 * Math.sin((Math.PI * tapAge) / 75);
      rate = 45;
    } else if (held) {
      lift = 0;
      rate = 52;
    } else if (t.active) {
      lift = 13 + 2.2 * Math.sin(0.012 * now);
      rate = 16;
    } else {
      lift = 0;
      rate = 16;
    }
    t.hover = ease(t.hover, lift, rate, dt);
    t.tipX = ease(t.tipX, t.targetX, 34, dt);
    t.tipY = ease(t.tipY, t.targetY, 34, dt);
    t.impactSquash = Math.max(0, t.impactSquash - 6.5 * dt);
    const rootX = this.spinePoint(0.84).x + 56;
    this.tailCrossLeft = ease(this.tailCrossLeft, clamp((rootX - 10 - t.tipX) / (0.65 * this.kbWidth), 0, 1), 9, dt);

    let liftT = 0;
    let lashT = 0;
    if (this.crossAmount > 0.08 && t.reach < 0.25) {
      const before = this.thumpPhase;
      this.thumpPhase += 2.55 * dt;
      const beat = Math.floor(this.thumpPhase);
      const f = this.thumpPhase - beat;
      if (beat % 4 !== 3) {
        if (f < 0.58) liftT = smooth(0, 0.58, f);
        else if (f < 0.72) liftT = 1 - ((f - 0.58) / 0.14) ** 2;
      }
      const slamBeat = Math.floor(this.thumpPhase - 0.72);
      if (slamBeat > Math.floor(before - 0.72) && slamBeat >= 0 && slamBeat % 4 !== 3 && this.isCross) {
        this.onTailDeskSlam(now);
      }
      lashT = Math.sin((this.thumpPhase * Math.PI) / 2);
    }
    this.thumpLift = ease(this.thumpLift, liftT, 38, dt);
    this.thumpLash = ease(this.thumpLash, lashT, 18, dt);
    this.computeTailCurve();
  },

  onTailDeskSlam(now) {
    this.lastSlamAt = now;
    const sp = this.spinePoint(0.84);
    const x = Math.min(this.logicalW - 22, sp.x + 132);
    const y = sp.y + 30;
    this.spawnParticle('bang', x, y - 4, 0, -8, 16, 240, now);
    for (let i = -1; i <= 1; i++) {
      this.spawnParticle('dust', x + 6 * i, y, 36 * i + (runtime.random() < 0.5 ? -7 : 7), -24 - runtime.random() * 18, 6.5 + runtime.random() * 2.5, 460, now);
    }
    this.deskHopSpring.kick(-38);
    this.squashSpring.kick(2.4);
  },

  // The drawn tail: root, two control points and tip, plus seven sample points.
  computeTailCurve() {
    const sp = this.spinePoint(0.84);
    const R = { x: sp.x + 56, y: sp.y - 2 + 14 * this.sleepAmount };
    const Xmax = this.logicalW - 14;
    const f = Math.sin(this.tailDriftPhase) * (1.4 + 2.2 * this.typingEnergy) * (1 - 0.85 * this.sleepAmount);
    const i = this.tailSwish || 0;
    const curious = this.curiousAmount;
    const o = curious > 0.05 ? 4.2 * Math.sin(14.5 * this.elapsed) * Math.min(1, curious) : 0;
    let pts = fromRoot(R, 34, 4 + 0.25 * f, 38, -34 + 0.45 * f, 70 + 0.35 * f + 0.4 * i, -35 + f + i + o);
    // A pose of no weight changes nothing (see blendPose), so a resting tail
    // works out none of them.
    if (this.sleepAmount > 0) pts = blendPose(pts, fromRoot(R, 42, 14, 54, 28, 26, 26), this.sleepAmount);
    const st = this.stretchAmount;
    if (st > 0) pts = blendPose(pts, fromRoot(R, 24, -26, 44, -76, 26 + 3.2 * st * Math.sin(20 * this.elapsed), -82), st);
    const lift = Math.min(1, this.scruffAmount);
    const H = 36 * this.scruffSwing;
    if (lift > 0) pts = blendPose(pts, fromRoot(R, 22 + 0.4 * H, 20, 28 + 0.8 * H, 42, 18 + H, 52), lift);
    const recoil = clamp(this.tailRecoil, 0, 1);
    if (recoil > 0) pts = blendPose(pts, fromRoot(R, 14, 12, 18, 22, -4, 18), recoil);
    const t = this.catTail;
    const c = smooth(0, 1, t.reach);
    const cross = this.crossAmount * (1 - c);
    if (cross > 0) {
      const tl = this.thumpLift;
      const thump = fromRoot(R, 36, 14 - 16 * tl, 64 - 10 * tl, 24 - 52 * tl, 78 - 16 * tl + 6 * this.thumpLash, 30 - 76 * tl);
      for (const p of thump) p.x = Math.min(this.logicalW - 18, p.x);
      pts = blendPose(pts, thump, cross);
    }
    if (c > 0) {
      const tip = { x: t.tipX, y: t.tipY - t.hover - 2 };
      const over1 = { x: Math.min(Xmax, Math.max(R.x + 44, tip.x + 32)), y: R.y - 12 - 0.35 * t.hover };
      const over2 = {
        x: Math.min(Xmax, Math.max(R.x + 54, tip.x + 40)),
        y: Math.min(R.y + 24, (R.y + tip.y) / 2 - 30 - 0.55 * t.hover),
      };
      const under1 = { x: Math.min(Xmax, R.x + 56), y: R.y + 36 - 0.25 * t.hover };
      const under2 = { x: (R.x + tip.x) / 2 + 24, y: Math.max(this.kbCenterY - 0.34 * this.kbHeight, tip.y - 22 - 0.45 * t.hover) };
      const k = this.tailCrossLeft;
      const keyPose = [
        { x: over1.x + (under1.x - over1.x) * k, y: over1.y + (under1.y - over1.y) * k },
        { x: over2.x + (under2.x - over2.x) * k, y: over2.y + (under2.y - over2.y) * k },
        tip,
      ];
      pts = blendPose(pts, keyPose, c);
    }
    this.tailCurve = { R, c1: pts[0], c2: pts[1], tip: pts[2], contact: c };
    const live = [];
    for (const u of TAIL_SAMPLES) live.push(cubicPoint(R, pts[0], pts[1], pts[2], u));
    this.liveTailCurvePts = live;
  },

  previewTailTap(keyId) {
    const key = this.layout.keys.find((k) => k.id === keyId);
    if (!key) return;
    const now = runtime.now();
    this.wakeCat(now, 'gentle', true);
    const anim = this.keyAnims.get(key.id);
    anim.pressAmount = 1;
    anim.lastHitAt = now;
    const target = this.getTailTargetPoint(key);
    if (this.isSprite && this.nerimo) {
      this.nerimo.triggerTailPreview(target, this.buildNerimoLayout());
      return;
    }
    const t = this.catTail;
    if (!t.active && t.reach < 0.08) {
      const rest = this.tailRestPoint();
      t.tipX = rest.x;
      t.tipY = rest.y;
    }
    t.active = true;
    t.targetX = target.x;
    t.targetY = target.y;
    t.tapAt = now;
    t.lastPressAt = now;
    t.releaseAt = now + 220;
    t.impactSquash = 1;
    this.kbBounce = Math.min(1, this.kbBounce + 0.35);
    this.squashSpring.kick(0.9);
  },

  // ---- tail-key picker ----------------------------------------------------------------

  setTailPickerActive(active, selection) {
    this.tailPickerActive = !!active;
    this.tailPickerSelection = this.tailPickerActive && selection ? selection : null;
    if (!this.tailPickerActive) this.tailPickerHoverId = null;
    this.wakeAction(runtime.now());
  },

  setTailPickerHover(keyId) {
    const next = keyId ?? null;
    if (next === this.tailPickerHoverId) return;
    this.tailPickerHoverId = next;
    this.wakeAction(runtime.now());
  },

  canvasClientRect() {
    const r = typeof this.canvas.getBoundingClientRect === 'function' ? this.canvas.getBoundingClientRect() : null;
    const width = r && r.width ? r.width : this.canvas.clientWidth || this.canvas.width;
    const height = r && r.height ? r.height : this.canvas.clientHeight || this.canvas.height;
    return { left: r ? r.left : 0, top: r ? r.top : 0, width, height };
  },

  // Client pixels to scene pixels through the viewport (no peek).
  clientToScene(x, y) {
    const rect = this.canvasClientRect();
    if (!(rect.width >= 2 && rect.height >= 2)) return null;
    const vt = this.getViewportTransform();
    if (!(vt.uniformScale > 0.001)) return null;
    const cx = ((x - rect.left) * this.canvas.width) / rect.width;
    const cy = ((y - rect.top) * this.canvas.height) / rect.height;
    return { x: (cx - vt.offsetX) / vt.uniformScale, y: (cy - vt.offsetY) / vt.uniformScale };
  },

  hitTestKeyAtClientPoint(x, y) {
    const p = this.clientToScene(x, y);
    if (!p) return null;
    const cy = this.kbCenterY + 1.1 * this.kbBounce + this.deskHopY;
    const dx = p.x - this.kbCenterX;
    const dy = p.y - cy;
    const c = Math.cos(this.kbTiltRad);
    const s = Math.sin(this.kbTiltRad);
    const lx = dx * c + dy * s;
    const ly = -dx * s + dy * c;
    if (Math.abs(lx) > 0.54 * this.kbWidth || Math.abs(ly) > 0.56 * this.kbHeight) return null;
    const layout = this.layout;
    for (const key of layout.keys) {
      const r = keyCapRect(this, layout, this.orientation, key, 0);
      if (lx >= r.x - 0.75 && lx <= r.x + r.w + 0.75 && ly >= r.y - 0.75 && ly <= r.y + r.h + 0.75) return key;
    }
    return null;
  },

  getKeyboardClientBounds() {
    const vt = this.getViewportTransform();
    const rect = this.canvasClientRect();
    const t = this.kbTiltRad;
    const hw = (0.54 * this.kbWidth * Math.abs(Math.cos(t)) + 0.56 * this.kbHeight * Math.abs(Math.sin(t))) * vt.uniformScale;
    const hh = (0.54 * this.kbWidth * Math.abs(Math.sin(t)) + 0.56 * this.kbHeight * Math.abs(Math.cos(t))) * vt.uniformScale;
    const cx = vt.offsetX + this.kbCenterX * vt.uniformScale;
    const cy = vt.offsetY + (this.kbCenterY + 1.1 * this.kbBounce + this.deskHopY) * vt.uniformScale;
    const k = this.canvas.width > 0 ? rect.width / this.canvas.width : 1;
    return { left: rect.left + (cx - hw) * k, top: rect.top + (cy - hh) * k, width: 2 * hw * k, height: 2 * hh * k };
  },

  // ---- edge peeking ----------------------------------------------------------------

  setPeekEdge(edge) {
    const now = runtime.now();
    const next = edge === 'left' || edge === 'right' ? edge : 'none';
    const hadPreview = this.peekPreviewEdge !== 'none';
    this.peekPreviewEdge = 'none';
    if (next !== this.peekEdge) {
      const prev = this.peekEdge;
      this.peekEdge = next;
      if (next !== 'none') {
        this.peekVisualEdge = next;
        this.isCross = false;
        this.annoy = 0;
        this.idleAct = null;
        this.asleep = false;
        this.peekSpring.kick(1.4);
      } else if (prev !== 'none') {
        this.squashSpring.kick(2.6);
        this.sound.playSoftLand();
      }
      this.wakeAction(now);
    } else if (hadPreview) this.wakeAction(now);
  },

  setPeekPreview(edge) {
    const next = edge === 'left' || edge === 'right' ? edge : 'none';
    if (next === this.peekPreviewEdge) return;
    this.peekPreviewEdge = next;
    if (next !== 'none') {
      this.peekVisualEdge = next;
      this.earPerkSpring.kick(1.6);
    }
    this.wakeAction(runtime.now());
  },

  getPeekEdge() {
    return this.peekEdge;
  },

  updatePeek(dt, now) {
    const previewing = this.peekPreviewEdge !== 'none' && !this.privacyMode;
    const parked = !this.privacyMode && (previewing || (this.peekEdge !== 'none' && !this.isLifted(now)));
    const target = previewing ? 0.9 : parked ? 1 : 0;
    this.peekAmount = clamp(this.peekSpring.step(target, dt), 0, 1.06);
    const hover = previewing || (parked && this.cursorOverCat) ? 1 : 0;
    this.peekHover = clamp(this.peekHoverSpring.step(hover, dt), 0, 1);
    this.peekTransform = this.computePeekTransform2D();
  },

  peekPivot() {
    if (this.isSprite) return { x: this.layoutId === '108' ? 268 : 192, y: 176 };
    return { x: this.catCenterX, y: this.catTopY + 0.24 * this.catHeight };
  },

  visibleBounds() {
    const vt = this.getViewportTransform();
    const s = vt.uniformScale || 1;
    return {
      left: -vt.offsetX / s,
      right: (this.canvas.width - vt.offsetX) / s,
      top: -vt.offsetY / s,
      bottom: (this.canvas.height - vt.offsetY) / s,
    };
  },

  computePeekTransform2D() {
    const p = clamp(this.peekAmount, 0, 1);
    if (p <= 0.001) return null;
    const pivot = this.peekPivot();
    const b = this.visibleBounds();
    const u = this.isSprite ? 64 : 44;
    const w = 14 * this.peekHover;
    const a = this.isSprite ? 1.18 : 1.28;
    const left = this.peekVisualEdge !== 'right';
    const tx = left ? b.left + u + w - pivot.x : b.right - u - w - pivot.x;
    const ty = (b.top + b.bottom) / 2 - pivot.y;
    return { tx: tx * p, ty: ty * p, rot: (left ? a : -a) * p, pivotX: pivot.x, pivotY: pivot.y };
  },

  // Scene point to the pet's own frame (undoing the peek transform).
  undoPeek(x, y) {
    const T = this.peekTransform;
    if (!T || this.peekAmount <= 0.01) return { x, y };
    const px = x - T.tx - T.pivotX;
    const py = y - T.ty - T.pivotY;
    const c = Math.cos(-T.rot);
    const s = Math.sin(-T.rot);
    return { x: px * c - py * s + T.pivotX, y: px * s + py * c + T.pivotY };
  },

  clientToLogical(x, y) {
    const p = this.clientToScene(x, y);
    if (!p) return null;
    return this.undoPeek(p.x, p.y);
  },

  isCursorNearNerimoPeekHead(relX, relY) {
    if (!this.isSprite || this.peekAmount <= 0.35) return false;
    if (relX < 0 || relX > 1 || relY < 0 || relY > 1) return false;
    const p = this.undoPeek(relX * this.logicalW, relY * this.logicalH);
    const cx = this.layoutId === '108' ? 268 : 192;
    return inEllipse(p.x, p.y, cx, 176, 94, 104);
  },

  // ---- drag and scruff ------------------------------------------------------------------

  setDragging(dragging, velocity = 0) {
    const now = runtime.now();
    if (dragging) {
      const lifted = this.isDragging || now < this.scruffDemoUntil;
      this.scruffDemoUntil = -10000;
      this.takeAttention(now);
      this.scruffDragVelX = clamp(Number(velocity) || 0, -2.8, 2.8);
      if (!lifted) {
        this.scruffSpring.kick(2.6);
        this.scruffSwingSpring.kick(1.9 * this.randomSign());
      }
      this.isDragging = true;
    } else {
      const wasLifted = this.isDragging || now < this.scruffDemoUntil;
      this.isDragging = false;
      this.scruffDemoUntil = -10000;
      this.scruffDragVelX = 0;
      if (wasLifted && this.scruffAmount > 0.22) this.onScruffLand(now);
    }
    this.wakeAction(now);
  },

  updateDragVelocity(velocity) {
    if (!this.isDragging) return;
    const v = clamp(Number(velocity) || 0, -2.8, 2.8);
    this.scruffDragVelX = 0.4 * this.scruffDragVelX + 0.6 * v;
    this.scruffSwingSpring.kick(-2.1 * v);
    this.wakeAction(runtime.now());
  },

  triggerScruffDemo(ms = 2600) {
    const now = runtime.now();
    if (this.isSprite) return;
    this.takeAttention(now);
    this.scruffDemoUntil = now + ms;
    this.scruffSpring.kick(2.8);
    this.scruffSwingSpring.kick(4.2);
  },

  updateScruff(dt, now) {
    if (!this.isDragging && this.scruffDemoUntil > -10000 && now >= this.scruffDemoUntil) {
      this.scruffDemoUntil = -10000;
      if (this.scruffAmount > 0.25) this.onScruffLand(now);
    }
    const lifted = this.isLifted(now);
    const demo = now < this.scruffDemoUntil;
    this.scruffAmount = clamp(this.scruffSpring.step(lifted ? 1 : 0, dt), 0, 1.12);
    const swingTarget = lifted
      ? clamp(-1.05 * this.scruffDragVelX + Math.sin(3.9 * this.elapsed) * (demo ? 1.05 : 0.44), -2, 2)
      : 0;
    this.scruffSwing = clamp(this.scruffSwingSpring.step(swingTarget, dt), -2.2, 2.2);
    this.scruffDragVelX *= Math.exp(-5.5 * dt);
  },

  onScruffLand(now) {
    this.wakeAction(now);
    this.squashSpring.kick(4.6);
    this.deskHopSpring.kick(-16);
    this.sound.playSoftLand();
    const base = this.spinePoint(1);
    for (const side of [-1, 1]) {
      this.spawnParticle('dust', base.x + 44 * side, base.y - 2, 42 * side, -16 - runtime.random() * 10, 6.2, 440, now);
    }
  },

  // ---- hit zones --------------------------------------------------------------------

  getCatHitZonesLogical() {
    if (this.isSprite) {
      const x = this.layoutId === '108' ? 268 : 192;
      return {
        nose: [x, 204, 18, 15], chin: [x, 232, 32, 18], head: [x, 176, 94, 104], body: [x, 288, 74, 60], tail: null,
      };
    }
    const Hc = this.spinePoint(0.24, this.breath);
    const f = 0.72 * this.faceTurnX;
    const c = Math.cos(this.headTilt);
    const s = Math.sin(this.headTilt);
    const at = (ox, oy) => ({ x: Hc.x + ox * c - oy * s, y: Hc.y + ox * s + oy * c });
    const nose = at(f, 11);
    const chin = at(0.75 * f, 41);
    const head = at(0, -14);
    const body = this.spinePoint(0.72, this.breath);
    return {
      nose: [nose.x, nose.y, 20, 17],
      chin: [chin.x, chin.y, 35, 19],
      head: [head.x, head.y, 58, 38],
      body: [body.x, body.y, 68, 56],
      tail: this.liveTailCurvePts,
    };
  },

  hitTestCatZoneLogical(x, y) {
    const z = this.getCatHitZonesLogical();
    const inZone = (name) => inEllipse(x, y, ...z[name]);
    if (this.isSprite) return this.peekAmount > 0.35 && inZone('head') ? 'head' : null;
    if (inZone('nose')) return 'nose';
    if (this.peekAmount < 0.55 && z.tail && z.tail.some((p) => dist(x, y, p.x, p.y) <= 23)) return 'tail';
    for (const name of ['chin', 'head', 'body']) if (inZone(name)) return name;
    return null;
  },

  hitTestCatZoneAtClientPoint(x, y) {
    const p = this.clientToLogical(x, y);
    return p ? this.hitTestCatZoneLogical(p.x, p.y) : null;
  },

  onCatTapAtClientPoint(x, y) {
    const zone = this.hitTestCatZoneAtClientPoint(x, y);
    if (!zone || this.privacyMode) return zone;
    const now = runtime.now();
    if (zone === 'nose') this.triggerBoopDemo();
    else if (zone === 'tail') this.triggerTailPokeDemo();
    else if (zone === 'chin') this.triggerChinScratchDemo(1700);
    else if (zone === 'head') this.tapHead(now);
    else if (zone === 'body') this.tapBody(now);
    return zone;
  },
};

export { resolveKeyForVk };
