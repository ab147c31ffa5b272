// The sprite character: a picture figure drawn from four frames (idle, blink,
// shy, happy) with drawn arms and hands that type and hold the toy mouse, a
// whale tail that slaps keys, blushing that follows the typing heat, and
// hands that grip the screen edge while peeking.

import { runtime } from './runtime.js';
import { ease, clamp } from './springs.js';

export const SPRITE_FRAME_NAMES = Object.freeze(['idle', 'blink', 'shy', 'happy']);
export const SPRITE_FRAME_W = 224;
export const SPRITE_FRAME_H = 278;

function frameUrl(name) {
  try {
    return new URL(`../frames/nerimo-${name}.png`, import.meta.url).href;
  } catch {
    return `assets/frames/nerimo-${name}.png`;
  }
}

export const SPRITE_FRAME_URLS = Object.freeze(Object.fromEntries(SPRITE_FRAME_NAMES.map((n) => [n, frameUrl(n)])));

// Outlines of the painted eyes in the frame's own pixels (closed smooth curves).
const LEFT_EYE = [[69.8, 132.8], [76, 128], [85, 127.4], [93.5, 129.4], [97.2, 134.5], [95.5, 143.5], [89, 147.2], [80, 147.2], [72.5, 143.8], [69.8, 138]];
const RIGHT_EYE = [[120.8, 134.5], [124.5, 129.2], [133.5, 127.2], [142.5, 128], [148.2, 132.8], [148.2, 138], [145.5, 143.8], [138, 147.2], [129, 147.2], [122.5, 143.5]];
const BANGS = { x: 60, y: 105, w: 102, h: 42 };

// The live eyes follow the gaze only over the open-eyed frame, and only when
// the gaze has moved far enough from rest to be seen.
export function liveEyeOpacity(frame, gazeX, gazeY) {
  const len = Math.hypot(gazeX, gazeY);
  if (frame !== 'idle' || len <= 0.011) return 0;
  return Math.min(1, len / 0.55);
}

// Whether a frame pixel belongs to the fringe that falls over the eyes.
export function isFringePixel(x, y, r, g, b, a) {
  const inRegion = ((x >= 96 && x <= 122 && y <= 137) || (x >= 100 && x <= 118 && y <= 141)) || ((x <= 69 || x >= 149) && y <= 145);
  if (!inRegion || a <= 90) return false;
  return (r < 175 && b >= r - 6) || (r < 125 && g < 120 && b < 165);
}

// A closed Catmull-Rom curve through the points.
function closedSpline(ctx, pts) {
  const n = pts.length;
  ctx.beginPath();
  ctx.moveTo(pts[0][0], pts[0][1]);
  for (let i = 0; i < n; i++) {
    const p0 = pts[(i - 1 + n) % n];
    const p1 = pts[i];
    const p2 = pts[(i + 1) % n];
    const p3 = pts[(i + 2) % n];
    ctx.bezierCurveTo(
      p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6,
      p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6,
      p2[0], p2[1],
    );
  }
  ctx.closePath();
}

function hand(x, y) {
  return { x, y, tx: x, ty: y, lastAt: -10000, squash: 0, heldVks: new Set() };
}

export class SpriteCharacter {
  constructor(engine) {
    const now = runtime.now();
    this.engine = engine;
    this.frames = null; // name -> decoded image
    this.lastKeyAt = -10000;
    this.lastKeyGazeAt = -10000;
    this.lastMouseClickAt = -10000;
    this.lastKeyPtX = 214;
    this.lastKeyPtY = 353;
    this.keyTimes = [];
    this.typingHeat = 0;
    this.blushLevel = 0;
    this.moodTier = 0;
    this.moodChangedAt = -10000;
    this.nextBlinkAt = now + 3600 + runtime.random() * 2600;
    this.blinkUntil = -10000;
    this.eyeGazeX = 0;
    this.eyeGazeY = 0;
    this.bodyShiftX = 0;
    this.bodyShiftV = 0;
    this.bodyShiftTarget = 0;
    this.bodyTilt = 0;
    this.bodyTiltV = 0;
    this.bodyTiltTarget = 0;
    this.bodyDiveY = 0;
    this.bodyBob = 0;
    this.leftHand = hand(155, 312);
    this.rightHand = hand(235, 312);
    this.tail = {
      relX: 84, relY: -36, activeWag: 0, wagPhaseX: 0, wagPhaseY: 0, slapAt: -10000, releaseAt: -10000,
      slapTargetX: 340, slapTargetY: 355, heldVks: new Set(), squash: 0, phase: 0,
    };
    this.ripples = [];
    this.particles = [];
    this.privacy = false;
    this.privacyTypingAt = -10000;
    this.frame = 'idle';
    this.happy = false;
    this.layout = null;
    this.bangs = null;
    this.bangsTried = false;
  }

  // ---- frames -----------------------------------------------------------------

  ensureSprites() {
    if (this.frames) return;
    this.frames = {};
    const Img = typeof Image !== 'undefined' ? Image : null;
    if (!Img) return;
    for (const name of SPRITE_FRAME_NAMES) {
      const img = new Img();
      img.decoding = 'async';
      img.onload = () => {
        if (this.frames && this.frames[name] === undefined) this.frames[name] = img;
        this.engine.wakeAction(runtime.now());
      };
      img.src = SPRITE_FRAME_URLS[name];
    }
  }

  releaseSprites() {
    this.frames = null;
    this.bangs = null;
    this.bangsTried = false;
  }

  // The fringe cut out of the idle frame once it has decoded; left out when
  // the pixels cannot be read.
  ensureBangs(img) {
    if (this.bangsTried) return this.bangs;
    this.bangsTried = true;
    try {
      const make = (w, h) => {
        if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(w, h);
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        return c;
      };
      const c = make(BANGS.w, BANGS.h);
      const cc = c.getContext('2d', { willReadFrequently: true });
      cc.drawImage(img, BANGS.x, BANGS.y, BANGS.w, BANGS.h, 0, 0, BANGS.w, BANGS.h);
      const data = cc.getImageData(0, 0, BANGS.w, BANGS.h);
      const d = data.data;
      for (let y = 0; y < BANGS.h; y++) {
        for (let x = 0; x < BANGS.w; x++) {
          const i = (y * BANGS.w + x) * 4;
          if (!isFringePixel(x + BANGS.x, y + BANGS.y, d[i], d[i + 1], d[i + 2], d[i + 3])) d[i + 3] = 0;
        }
      }
      cc.putImageData(data, 0, 0);
      this.bangs = c;
    } catch {
      this.bangs = null;
    }
    return this.bangs;
  }

  drawLiveEyes(ctx, img) {
    const alpha = liveEyeOpacity(this.frame, this.eyeGazeX, this.eyeGazeY);
    if (alpha <= 0) return;
    const gx = this.eyeGazeX;
    const gy = this.eyeGazeY;
    ctx.save();
    ctx.globalAlpha *= alpha;
    for (const [pts, cx, cy, rx] of [[LEFT_EYE, 84.5, 137.4, 9.7], [RIGHT_EYE, 133.5, 137.2, 9.8]]) {
      ctx.save();
      closedSpline(ctx, pts);
      ctx.clip();
      const white = ctx.createLinearGradient(0, 127, 0, 148);
      white.addColorStop(0, '#c0b4c8');
      white.addColorStop(0.28, '#e8dce2');
      white.addColorStop(0.58, '#f6ecf0');
      white.addColorStop(1, '#faf3f5');
      ctx.fillStyle = white;
      ctx.fillRect(cx - 16, 124, 32, 26);
      const ix = cx + gx;
      const iy = cy + gy;
      ctx.fillStyle = '#1a2446';
      ctx.beginPath();
      ctx.ellipse(ix, iy, rx, 10.2, 0, 0, Math.PI * 2);
      ctx.fill();
      const iris = ctx.createLinearGradient(0, iy - 10, 0, iy + 10);
      iris.addColorStop(0, '#162654');
      iris.addColorStop(0.35, '#28407c');
      iris.addColorStop(0.72, '#5898ca');
      iris.addColorStop(0.92, '#b6e4f6');
      iris.addColorStop(1, '#90b8cc');
      ctx.fillStyle = iris;
      ctx.beginPath();
      ctx.ellipse(ix, iy, rx - 1.2, 9, 0, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = 'rgba(164, 226, 248, 0.62)';
      ctx.beginPath();
      ctx.ellipse(ix, iy + 4.8, 6, 3, 0, 0, Math.PI * 2);
      ctx.fill();
      const px = ix + 0.22 * gx;
      const py = iy + 0.22 * gy;
      ctx.fillStyle = 'rgba(10, 30, 74, 0.92)';
      ctx.beginPath();
      ctx.ellipse(px, py + 0.5, 3.9, 5, 0, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = 'rgba(4, 18, 52, 0.96)';
      ctx.beginPath();
      ctx.ellipse(px, py + 0.5, 2, 2.8, 0, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = 'rgba(18, 28, 64, 0.40)';
      ctx.fillRect(cx - 16, 124, 32, 6);
      ctx.fillStyle = 'rgba(244, 250, 255, 0.97)';
      ctx.beginPath();
      ctx.arc(ix - 3, iy - 3.6, 2.1, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = 'rgba(235, 250, 255, 0.78)';
      ctx.beginPath();
      ctx.arc(ix + 3.2, iy + 3.4, 0.85, 0, Math.PI * 2);
      ctx.fill();
      ctx.restore();
      // the upper lash line of the painted eye, kept over the moving eye
      ctx.strokeStyle = '#1a2446';
      ctx.lineWidth = 3.2;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(cx - 15, cy - 3);
      ctx.bezierCurveTo(cx - 11, cy - 12, cx + 10, cy - 13, cx + 15.5, cy - 5);
      ctx.stroke();
    }
    const bangs = this.ensureBangs(img);
    if (bangs) ctx.drawImage(bangs, BANGS.x, BANGS.y);
    ctx.restore();
  }

  // ---- input ------------------------------------------------------------------

  onPrivacyModeChanged(on) {
    this.privacy = !!on;
    if (on) this.releaseHolds();
  }

  releaseHolds() {
    this.leftHand.heldVks.clear();
    this.rightHand.heldVks.clear();
    this.tail.heldVks.clear();
    this.ripples = [];
  }

  onPrivacyTyping() {
    const now = runtime.now();
    this.privacyTypingAt = now;
    this.bodyBob = Math.min(0.65, this.bodyBob + 0.42);
  }

  resetLeftHandForMouse() {
    this.leftHand.lastAt = -10000;
  }

  onMouseAction(now) {
    this.lastMouseClickAt = now;
  }

  getHandBusyState(now) {
    return {
      leftHeld: this.leftHand.heldVks.size,
      rightHeld: this.rightHand.heldVks.size,
      rightBusy: this.rightHand.heldVks.size > 0 || now - this.rightHand.lastAt < 135,
    };
  }

  geom(now, layout) {
    const is108 = layout.is108;
    const width = is108 ? 268 : 262;
    return {
      x: (is108 ? 268 : 192) + this.bodyShiftX,
      y: (is108 ? 366 : 364) + 2.2 * Math.sin(0.0034 * now) + 3.8 * this.bodyBob + this.bodyDiveY,
      w: width,
      h: (width * SPRITE_FRAME_H) / SPRITE_FRAME_W,
    };
  }

  // A frame point (u, v in fractions of the frame) in scene pixels.
  framePoint(g, u, v) {
    const ox = (u - 0.5) * g.w;
    const oy = v * g.h - g.h + 48;
    const c = Math.cos(this.bodyTilt);
    const s = Math.sin(this.bodyTilt);
    return { x: g.x + ox * c - oy * s, y: g.y + ox * s + oy * c };
  }

  mousing(now, layout) {
    return !this.privacy && !this.isHappy(layout) && (layout.mouseLeft || layout.mouseRight || now - layout.mouseActiveAt < 900);
  }

  isHappy(layout) {
    return layout.petEnergy > 0.25 && !this.privacy;
  }

  onKeyDown(vk, target, layout, repeat, useTail) {
    if (this.privacy || repeat) return;
    const now = runtime.now();
    this.layout = layout;
    this.lastKeyAt = now;
    this.lastKeyGazeAt = now;
    this.lastKeyPtX = target.x;
    this.lastKeyPtY = target.y;
    this.keyTimes.push(now);
    this.bodyBob = Math.min(1.1, this.bodyBob + 0.72);
    const f = clamp((target.x - layout.kbCenterX) / (0.46 * layout.kbWidth), -1, 1);
    const mousing = !this.privacy && now - layout.mouseActiveAt < 900;
    if (useTail) {
      const t = this.tail;
      t.slapAt = now;
      t.releaseAt = -10000;
      t.heldVks.add(vk);
      t.slapTargetX = target.x;
      t.slapTargetY = target.y;
      t.squash = 1;
      if (!mousing) {
        this.bodyTiltTarget = f >= 0 ? -0.075 : 0.055;
        this.bodyShiftTarget = f >= 0 ? -7 : 8;
      }
      this.ripples.push({ x: target.x, y: target.y, r: 6, life: 1 }, { x: target.x, y: target.y, r: 2, life: 0.85 });
      for (let i = 0; i < 3; i++) this.spawnParticle('drop', target.x, target.y, 28);
      return;
    }
    const g = this.geom(now, layout);
    if (mousing) {
      const base = g.x - (layout.is108 ? 88 : 38);
      const h = this.rightHand;
      h.tx = clamp(target.x, base - 10, base + 92);
      h.ty = Math.min(layout.kbCenterY + 6, target.y);
      h.lastAt = now;
      h.squash = 1;
      h.heldVks.add(vk);
      return;
    }
    this.bodyTiltTarget = 0.095 * f;
    this.bodyShiftTarget = f * (layout.is108 ? 22 : 13);
    const hx = g.x + this.bodyShiftTarget + clamp(0.78 * (target.x - g.x), -76, 76);
    const hy = Math.min(layout.kbCenterY + 10, target.y);
    const h = target.x < layout.kbCenterX - 2 ? this.leftHand : this.rightHand;
    h.tx = hx;
    h.ty = hy;
    h.lastAt = now;
    h.squash = 1;
    h.heldVks.add(vk);
  }

  onKeyUp(vk) {
    const now = runtime.now();
    this.leftHand.heldVks.delete(vk);
    this.rightHand.heldVks.delete(vk);
    if (this.tail.heldVks.delete(vk) && this.tail.heldVks.size === 0) this.tail.releaseAt = now;
  }

  triggerTailPreview(point, layout) {
    if (this.privacy) return;
    const now = runtime.now();
    const t = this.tail;
    t.slapAt = now;
    t.releaseAt = now + 220;
    t.slapTargetX = point.x;
    t.slapTargetY = point.y;
    t.squash = 1;
    this.bodyBob = Math.min(1, this.bodyBob + 0.55);
    const f = clamp((point.x - layout.kbCenterX) / (0.46 * layout.kbWidth), -1, 1);
    this.bodyTiltTarget = 0.065 * f;
    this.bodyShiftTarget = 8 * f;
    this.ripples.push({ x: point.x, y: point.y, r: 6, life: 1 }, { x: point.x, y: point.y, r: 2, life: 0.85 });
    for (let i = 0; i < 3; i++) this.spawnParticle('drop', point.x, point.y, 28);
  }

  spawnParticle(kind, x, y, spread) {
    const drop = kind === 'drop';
    this.particles.push({
      kind,
      x: x + (runtime.random() - 0.5) * 2 * (drop ? 14 : 24) * (spread ? spread / 28 : 1),
      y: y + (runtime.random() - 0.5) * 16,
      vx: (runtime.random() - 0.5) * 2 * (drop ? 1.1 : 0.4),
      vy: -1.1 - runtime.random() * 1.2,
      life: 1,
    });
    if (this.particles.length > 40) this.particles.shift();
  }

  // ---- per frame ------------------------------------------------------------------

  isBlinking(now) {
    return now < this.blinkUntil;
  }

  needsAction() {
    return this.ripples.length > 0 || this.particles.length > 0 || this.tail.phase > 0.02 || this.tail.heldVks.size > 0;
  }

  update(dt, now, layout) {
    this.layout = layout;
    this.keyTimes = this.keyTimes.filter((t) => now - t <= 2800);
    const rate = this.keyTimes.length / 2.8;
    const heatTarget = this.privacy ? 0 : clamp((rate - 2.4) / 5.4, 0, 1);
    this.typingHeat = ease(this.typingHeat, heatTarget, heatTarget > this.typingHeat ? 2.2 : 0.65, dt);
    this.updateMoodTier(now);

    if (now >= this.nextBlinkAt) {
      this.blinkUntil = now + 135;
      this.nextBlinkAt = now + 4500 + runtime.random() * 2700;
    }
    const happy = this.isHappy(layout);
    this.happy = happy;
    this.frame = this.chooseFrame(now, layout);
    const blushTarget = Math.max(
      0.92 * this.typingHeat,
      happy ? 0.45 : 0,
      this.privacy ? 0.46 : 0,
      this.moodTier === 1 ? 0.55 : 0,
      this.moodTier === 2 ? 0.85 : 0,
    );
    this.blushLevel = ease(this.blushLevel, blushTarget, 3.2, dt);

    this.updateBodyMotion(dt, now, layout, happy);
    this.updateGaze(dt, now, layout, happy);
    this.updateHands(dt, now, layout, happy);
    this.updateTail(dt, now, layout, happy);

    if (happy && runtime.random() < 0.06) this.spawnHeart(layout, 120);
    else if (this.moodTier === 2 && runtime.random() < 0.025) this.spawnHeart(layout, 124);
    const fade = 0.022 * dt * 60;
    for (const p of this.particles) {
      p.x += p.vx * dt * 60;
      p.y += p.vy * dt * 60;
      p.life -= fade;
    }
    this.particles = this.particles.filter((p) => p.life > 0);
    for (const r of this.ripples) {
      r.r += 58 * dt;
      r.life -= 2.2 * dt;
    }
    this.ripples = this.ripples.filter((r) => r.life > 0);
  }

  spawnHeart(layout, y) {
    const g = this.geom(runtime.now(), layout);
    const kind = runtime.random() < 0.55 ? 'heart' : 'drop';
    this.particles.push({
      kind,
      x: g.x + (runtime.random() - 0.5) * 48,
      y: y + (runtime.random() - 0.5) * 16,
      vx: (runtime.random() - 0.5) * (kind === 'drop' ? 2.2 : 0.8),
      vy: -1.1 - runtime.random() * 1.2,
      life: 1,
    });
  }

  updateMoodTier(now) {
    const h = this.typingHeat;
    const since = now - this.moodChangedAt;
    let next = this.moodTier;
    if (this.moodTier === 0 && h >= 0.4 && since >= 1400) next = 1;
    else if (this.moodTier === 1 && h >= 0.78 && since >= 1800) next = 2;
    else if (this.moodTier === 1 && h < 0.22 && since >= 2200) next = 0;
    else if (this.moodTier === 2 && h < 0.55 && since >= 2200) next = 1;
    if (next !== this.moodTier) {
      this.moodTier = next;
      this.moodChangedAt = now;
    }
  }

  chooseFrame(now, layout) {
    if (this.privacy) return 'blink';
    if (this.isHappy(layout) || this.moodTier === 2) return 'happy';
    if (this.moodTier === 1) return 'shy';
    if (this.isBlinking(now)) return 'blink';
    return 'idle';
  }

  updateBodyMotion(dt, now, layout, happy) {
    this.bodyBob *= Math.exp(-12 * dt);
    const typing = !this.privacy && (now - this.lastKeyAt < 550 || this.leftHand.heldVks.size + this.rightHand.heldVks.size + this.tail.heldVks.size > 0);
    const mousing = !this.privacy && !happy && (layout.mouseLeft || layout.mouseRight || now - layout.mouseActiveAt < 900);
    if (layout.peekAmount > 0.08) {
      this.bodyShiftTarget = 0;
      this.bodyTiltTarget = 0.025 * Math.sin(0.0026 * now);
      this.bodyDiveY = ease(this.bodyDiveY, 0, 10, dt);
    } else if (this.privacy) {
      this.bodyShiftTarget = 0;
      this.bodyTiltTarget = 0.032 * Math.sin(0.0042 * now) + (now - this.privacyTypingAt < 240 ? 0.024 * Math.sin(0.04 * now) : 0);
      this.bodyDiveY = ease(this.bodyDiveY, 0, 9, dt);
    } else if (mousing) {
      this.bodyShiftTarget = (layout.is108 ? -125 : -38) + 12 * (layout.mouseNX - 0.5);
      this.bodyTiltTarget = -0.1;
      this.bodyDiveY = ease(this.bodyDiveY, 8, 10, dt);
    } else if (typing) {
      this.bodyDiveY = ease(this.bodyDiveY, 0, 10, dt);
    } else {
      this.bodyShiftTarget = 0;
      this.bodyTiltTarget = 0;
      this.bodyDiveY = ease(this.bodyDiveY, 0, 10, dt);
    }
    this.bodyShiftV += (160 * (this.bodyShiftTarget - this.bodyShiftX) - 18 * this.bodyShiftV) * dt;
    this.bodyShiftX += this.bodyShiftV * dt;
    this.bodyTiltV += (180 * (this.bodyTiltTarget - this.bodyTilt) - 17 * this.bodyTiltV) * dt;
    this.bodyTilt += this.bodyTiltV * dt;
  }

  updateGaze(dt, now, layout, happy) {
    const g = this.geom(now, layout);
    const eye = this.framePoint(g, 0.49, 0.495);
    let target = null;
    const peeking = layout.peekAmount > 0.08;
    if (!this.privacy && !happy) {
      const keyGaze = (now - this.lastKeyGazeAt < 950 || this.leftHand.heldVks.size + this.rightHand.heldVks.size > 0) && !peeking;
      const lastClick = Math.max(this.lastMouseClickAt, layout.mouseClickAt);
      const recentClick = layout.mouseLeft || layout.mouseRight || now - lastClick < 950;
      if (keyGaze && (!recentClick || this.lastKeyGazeAt > lastClick)) target = { x: this.lastKeyPtX, y: this.lastKeyPtY };
      else if (layout.cursor) target = layout.cursor;
      else if (!peeking && (recentClick || this.mousing(now, layout))) target = { x: layout.mouseBtnX, y: layout.mouseBtnY };
    }
    let gx = 0;
    let gy = 0;
    if (target) {
      const dx = target.x - eye.x;
      const dy = target.y - eye.y;
      const c = Math.cos(-this.bodyTilt);
      const s = Math.sin(-this.bodyTilt);
      gx = clamp((dx * c - dy * s) / 21, -4.6, 4.6);
      gy = clamp((dx * s + dy * c) / 29, -4.3, 4.3);
    }
    this.eyeGazeX = ease(this.eyeGazeX, gx, target ? 24 : 8.5, dt);
    this.eyeGazeY = ease(this.eyeGazeY, gy, target ? 24 : 8.5, dt);
  }

  updateHands(dt, now, layout, happy) {
    const g = this.geom(now, layout);
    const shL = this.framePoint(g, 0.39, 0.653);
    const shR = this.framePoint(g, 0.61, 0.653);
    const mousing = this.mousing(now, layout);
    const place = (h, x, y) => {
      h.tx = x;
      h.ty = y;
    };
    if (this.privacy) {
      const bob = 1.4 * Math.sin(0.008 * now);
      const eL = this.framePoint(g, 0.39, 0.476);
      const eR = this.framePoint(g, 0.598, 0.476);
      place(this.leftHand, eL.x, eL.y + bob);
      place(this.rightHand, eR.x, eR.y - bob);
    } else if (happy) {
      const wave = 5 * Math.sin(0.016 * now);
      place(this.leftHand, shL.x - 14, shL.y + 4 + wave);
      place(this.rightHand, shR.x + 14, shR.y + 4 - wave);
    } else {
      if (mousing) place(this.leftHand, layout.mouseBtnX, layout.mouseBtnY + (layout.mouseLeft || layout.mouseRight ? 2.5 : 0));
      else if (!(now - this.leftHand.lastAt < 380 || this.leftHand.heldVks.size > 0)) place(this.leftHand, shL.x - 15, shL.y + 34);
      if (!(now - this.rightHand.lastAt < 380 || this.rightHand.heldVks.size > 0)) place(this.rightHand, shR.x + 15, shR.y + 34);
    }
    for (const h of [this.leftHand, this.rightHand]) {
      h.x = ease(h.x, h.tx, 26, dt);
      h.y = ease(h.y, h.ty, 26, dt);
      h.squash *= Math.exp(-14 * dt);
    }
  }

  updateTail(dt, now, layout, happy) {
    const t = this.tail;
    const typing = now - this.lastKeyAt < 550;
    const speed = happy ? 15 : this.typingHeat > 0.45 ? 14 : typing ? 8.2 : 4.2;
    t.wagPhaseX += speed * dt;
    t.wagPhaseY += 1.15 * speed * dt;
    t.activeWag = Math.sin(t.wagPhaseX) * (happy ? 0.34 : 0.16 + 0.16 * this.typingHeat);
    let slap;
    if (t.heldVks.size > 0 || now - t.slapAt < 260) slap = clamp((now - t.slapAt) / 65, 0, 1);
    else slap = 1 - clamp((now - Math.max(t.slapAt + 260, t.releaseAt)) / 220, 0, 1);
    t.phase = ease(t.phase, slap, 34, dt);
    t.squash *= Math.exp(-11 * dt);
    const g = this.geom(now, layout);
    const root = this.framePoint(g, 0.56, 0.785);
    const restX = clamp(layout.logicalW - 26 - root.x, 54, 86) + 9 * Math.sin(t.wagPhaseX);
    const restY = -36 + 7 * Math.cos(t.wagPhaseY);
    const tx = restX + (t.slapTargetX - root.x - restX) * t.phase;
    const ty = restY + (t.slapTargetY - root.y - restY) * t.phase;
    t.relX = ease(t.relX, tx, 36, dt);
    t.relY = ease(t.relY, ty, 36, dt);
  }

  // ---- drawing -------------------------------------------------------------------

  renderBody(ctx, now, layout, peek) {
    const g = this.geom(now, layout);
    this.drawWhaleTail(ctx, now, layout, 'back', peek);
    const img = this.frames && this.frames[this.frame];
    if (!img) return;
    ctx.save();
    if (peek < 0.05) {
      ctx.beginPath();
      ctx.rect(-1000, -1000, 3000, 1000 + layout.kbCenterY - 0.36 * layout.kbHeight);
      ctx.clip();
    }
    ctx.translate(g.x, g.y);
    ctx.rotate(this.bodyTilt);
    ctx.scale(1 + 0.022 * this.bodyBob, 1 - 0.018 * this.bodyBob);
    ctx.drawImage(img, -g.w / 2, -g.h + 48, g.w, g.h);
    ctx.save();
    ctx.translate(-g.w / 2, -g.h + 48);
    ctx.scale(g.w / SPRITE_FRAME_W, g.h / SPRITE_FRAME_H);
    this.drawLiveEyes(ctx, this.frames.idle || img);
    ctx.restore();
    this.drawBlush(ctx, g);
    ctx.restore();
  }

  drawBlush(ctx, g) {
    const b = this.blushLevel;
    if (b <= 0.08) return;
    const y = 0.562 * g.h - g.h + 48;
    for (const x of [-0.128 * g.w, 0.116 * g.w]) {
      const rx = 11.5 + 4.5 * b;
      const ry = 6.2 + 2.2 * b;
      ctx.save();
      ctx.translate(x, y);
      ctx.scale(1, ry / rx);
      const grad = ctx.createRadialGradient(0, 0, 0, 0, 0, rx);
      grad.addColorStop(0, `rgba(255, 110, 148, ${(0.46 * b).toFixed(3)})`);
      grad.addColorStop(0.55, `rgba(255, 138, 170, ${(0.22 * b).toFixed(3)})`);
      grad.addColorStop(1, 'rgba(255, 140, 170, 0)');
      ctx.fillStyle = grad;
      ctx.beginPath();
      ctx.arc(0, 0, rx, 0, Math.PI * 2);
      ctx.fill();
      ctx.restore();
      if (b > 0.52) {
        ctx.strokeStyle = `rgba(235, 88, 132, ${(0.36 * Math.min(1, (b - 0.52) / 0.4)).toFixed(3)})`;
        ctx.lineWidth = 1.3;
        ctx.lineCap = 'round';
        for (let i = -1; i <= 1; i++) {
          ctx.beginPath();
          ctx.moveTo(x + i * 5 - 1.5, y + 2.5);
          ctx.lineTo(x + i * 5 + 1.5, y - 2.5);
          ctx.stroke();
        }
      }
    }
  }

  renderForeground(ctx, dt, now, layout) {
    for (const r of this.ripples) {
      ctx.save();
      ctx.globalAlpha = clamp(0.82 * r.life, 0, 1);
      ctx.strokeStyle = '#67d8ff';
      ctx.lineWidth = 2.4;
      ctx.beginPath();
      ctx.ellipse(r.x, r.y, r.r, 0.55 * r.r, 0, 0, Math.PI * 2);
      ctx.stroke();
      ctx.restore();
    }
    if (this.tail.phase > 0.12) this.drawWhaleTail(ctx, now, layout, 'front', layout.peekAmount);
    const g = this.geom(now, layout);
    const shL = this.framePoint(g, 0.39, 0.653);
    const shR = this.framePoint(g, 0.61, 0.653);
    const mousing = this.mousing(now, layout);
    const reachL = mousing ? (layout.is108 ? 96 : 88) : 72;
    const reachR = mousing ? 86 : 72;
    this.drawChubbyArm(ctx, shL, this.leftHand, reachL, -1);
    this.drawChubbyArm(ctx, shR, this.rightHand, reachR, 1);
    ctx.save();
    ctx.font = '14px sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    for (const p of this.particles) {
      ctx.globalAlpha = clamp(p.life, 0, 1);
      ctx.fillText(p.kind === 'heart' ? '💙' : '💧', p.x, p.y);
    }
    ctx.restore();
  }

  drawChubbyArm(ctx, sh, h, maxReach, side) {
    let dx = h.x - sh.x;
    let dy = h.y - sh.y;
    const len = Math.hypot(dx, dy) || 1;
    const reach = Math.min(len, maxReach);
    dx = (dx / len) * reach;
    dy = (dy / len) * reach;
    const px = sh.x + dx;
    const py = sh.y + dy;
    const nx = -dy / reach || 0;
    const ny = dx / reach || 0;
    const bow = 2.5 * side;
    ctx.save();
    ctx.lineJoin = 'round';
    const grad = ctx.createLinearGradient(sh.x, sh.y, px, py);
    grad.addColorStop(0, '#1f223b');
    grad.addColorStop(0.65, '#272b4b');
    grad.addColorStop(1, '#31365e');
    ctx.fillStyle = grad;
    ctx.strokeStyle = '#181a2e';
    ctx.lineWidth = 2.4;
    const mx = (sh.x + px) / 2 + nx * bow;
    const my = (sh.y + py) / 2 + ny * bow;
    ctx.beginPath();
    ctx.moveTo(sh.x + nx * 9.2, sh.y + ny * 9.2);
    ctx.quadraticCurveTo(mx + nx * 11, my + ny * 11, px + nx * 12, py + ny * 12);
    ctx.lineTo(px - nx * 12, py - ny * 12);
    ctx.quadraticCurveTo(mx - nx * 11, my - ny * 11, sh.x - nx * 9.2, sh.y - ny * 9.2);
    ctx.arc(sh.x, sh.y, 9.2, Math.atan2(-ny, -nx), Math.atan2(ny, nx), side > 0);
    ctx.closePath();
    ctx.fill();
    ctx.stroke();
    // trim line and button before the cuff
    const tx = sh.x + dx * 0.72;
    const ty = sh.y + dy * 0.72;
    ctx.strokeStyle = 'rgba(205, 212, 232, 0.85)';
    ctx.lineWidth = 1.6;
    ctx.beginPath();
    ctx.moveTo(tx + nx * 10.5, ty + ny * 10.5);
    ctx.lineTo(tx - nx * 10.5, ty - ny * 10.5);
    ctx.stroke();
    ctx.fillStyle = '#e7c67b';
    ctx.beginPath();
    ctx.arc(tx, ty, 2, 0, Math.PI * 2);
    ctx.fill();
    // frilled cuff
    ctx.fillStyle = '#f8f9fe';
    ctx.strokeStyle = '#252844';
    ctx.lineWidth = 1.3;
    ctx.beginPath();
    ctx.ellipse(px - (dx / reach) * 2, py - (dy / reach) * 2, 12.5, 5.2, Math.atan2(ny, nx), 0, Math.PI * 2);
    ctx.fill();
    ctx.stroke();
    // hand
    const sq = h.squash;
    ctx.fillStyle = '#fde7df';
    ctx.strokeStyle = '#3d2c35';
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.ellipse(px + (dx / reach) * 5, py + (dy / reach) * 5, 8.4 * (1 + 0.14 * sq), 8.2 * (1 - 0.1 * sq), 0, 0, Math.PI * 2);
    ctx.fill();
    ctx.stroke();
    ctx.fillStyle = 'rgba(255,255,255,0.72)';
    ctx.beginPath();
    ctx.ellipse(px + (dx / reach) * 5 - 2.5, py + (dy / reach) * 5 - 3, 2.6, 1.6, -0.5, 0, Math.PI * 2);
    ctx.fill();
    ctx.restore();
  }

  drawWhaleTail(ctx, now, layout, layer, peek) {
    const t = this.tail;
    if (layer === 'back' && (t.phase > 0.12 && peek > 0.35)) return;
    const g = this.geom(now, layout);
    const root = this.framePoint(g, 0.56, 0.785);
    const tip = { x: root.x + t.relX, y: root.y + t.relY };
    const arch = { x: root.x + 52, y: root.y - 6 };
    const above = {
      x: Math.min(layout.logicalW - 18, Math.max(root.x + 94, tip.x + 42)),
      y: Math.min(root.y - 42, (root.y + tip.y) / 2 - 64),
    };
    const below = { x: Math.min(layout.logicalW - 16, root.x + 104), y: Math.max(root.y + 28, tip.y - 14) };
    const cross = clamp((root.x + 24 - tip.x) / 145, 0, 1);
    const target = { x: above.x + (below.x - above.x) * cross, y: above.y + (below.y - above.y) * cross };
    const ctrl = { x: arch.x + (target.x - arch.x) * t.phase, y: arch.y + (target.y - arch.y) * t.phase };
    const q = (u) => ({
      x: (1 - u) * (1 - u) * root.x + 2 * (1 - u) * u * ctrl.x + u * u * tip.x,
      y: (1 - u) * (1 - u) * root.y + 2 * (1 - u) * u * ctrl.y + u * u * tip.y,
    });
    const samples = [];
    for (let i = 0; i < 15; i++) samples.push(q((0.9 * i) / 14));
    const fadeBack = layer === 'back' && peek > 0.05 ? clamp(1 - (peek - 0.05) / 0.3, 0, 1) : 1;
    if (fadeBack <= 0) return;
    const from = layer === 'front' ? 5 : 0;
    ctx.save();
    ctx.globalAlpha *= fadeBack;
    const half = (i) => (i / 14 < 0.14 ? 7.2 + (2.8 * (i / 14)) / 0.14 : 10 - ((10 - 5.05) * (i / 14 - 0.14)) / 0.86);
    const left = [];
    const right = [];
    for (let i = from; i < samples.length; i++) {
      const a = samples[Math.max(0, i - 1)];
      const b = samples[Math.min(samples.length - 1, i + 1)];
      const d = Math.hypot(b.x - a.x, b.y - a.y) || 1;
      const nx = -(b.y - a.y) / d;
      const ny = (b.x - a.x) / d;
      const w = half(i);
      left.push({ x: samples[i].x + nx * w, y: samples[i].y + ny * w });
      right.push({ x: samples[i].x - nx * w, y: samples[i].y - ny * w });
    }
    const grad = ctx.createLinearGradient(root.x, root.y, tip.x, tip.y);
    grad.addColorStop(0, 'rgba(24, 34, 68, 0.92)');
    grad.addColorStop(0.18, '#1d3269');
    grad.addColorStop(0.55, '#2957a4');
    grad.addColorStop(1, '#52b2eb');
    ctx.fillStyle = grad;
    ctx.strokeStyle = '#16203d';
    ctx.lineWidth = 2.4;
    ctx.beginPath();
    left.forEach((p, i) => (i ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
    for (let i = right.length - 1; i >= 0; i--) ctx.lineTo(right[i].x, right[i].y);
    ctx.closePath();
    ctx.fill();
    ctx.stroke();
    ctx.strokeStyle = 'rgba(170, 232, 255, 0.48)';
    ctx.lineWidth = 3;
    ctx.beginPath();
    left.forEach((p, i) => {
      const m = { x: (p.x + samples[i + from].x) / 2, y: (p.y + samples[i + from].y) / 2 };
      if (i) ctx.lineTo(m.x, m.y);
      else ctx.moveTo(m.x, m.y);
    });
    ctx.stroke();
    if (layer === 'front' || t.phase <= 0.12) {
      const end = samples[samples.length - 1];
      const ang = Math.atan2(tip.y - end.y, tip.x - end.x) + t.activeWag * (1 - t.phase) - 0.08 * t.phase;
      if (layer === 'front' && t.phase > 0.25) {
        ctx.fillStyle = 'rgba(20, 40, 88, 0.22)';
        ctx.beginPath();
        ctx.ellipse(tip.x, tip.y + 10, 20, 6, 0, 0, Math.PI * 2);
        ctx.fill();
      }
      this.drawFluke(ctx, tip, ang, 1.05 + 0.1 * t.phase, t.squash);
    }
    ctx.restore();
  }

  drawFluke(ctx, at, ang, scale, squash) {
    ctx.save();
    ctx.translate(at.x, at.y);
    ctx.rotate(ang);
    ctx.scale(scale * (1 + 0.14 * squash), scale * (1 - 0.1 * squash));
    const grad = ctx.createRadialGradient(0, 0, 2, 0, 0, 26);
    grad.addColorStop(0, '#96ecff');
    grad.addColorStop(0.38, '#4ba8e6');
    grad.addColorStop(0.78, '#26539e');
    grad.addColorStop(1, '#182f68');
    ctx.fillStyle = grad;
    ctx.strokeStyle = '#151f3b';
    ctx.lineWidth = 2.2;
    ctx.beginPath();
    ctx.moveTo(-4, 0);
    ctx.bezierCurveTo(4, -6, 18, -26, 26, -20);
    ctx.bezierCurveTo(22, -12, 16, -4, 10, 0);
    ctx.bezierCurveTo(16, 4, 22, 12, 26, 20);
    ctx.bezierCurveTo(18, 26, 4, 6, -4, 0);
    ctx.closePath();
    ctx.fill();
    ctx.stroke();
    ctx.strokeStyle = 'rgba(215, 248, 255, 0.65)';
    ctx.lineWidth = 1.2;
    for (const s of [-1, 1]) {
      ctx.beginPath();
      ctx.moveTo(2, 0);
      ctx.quadraticCurveTo(12, 6 * s, 20, 15 * s);
      ctx.stroke();
    }
    ctx.fillStyle = 'rgba(230, 252, 255, 0.55)';
    ctx.beginPath();
    ctx.ellipse(14, -12, 4, 1.6, -0.7, 0, Math.PI * 2);
    ctx.fill();
    ctx.restore();
  }

  renderEdgePeekHands(ctx, edgeX, midY, leftEdge, peek, now) {
    const alpha = clamp((peek - 0.22) / 0.38, 0, 1);
    if (alpha <= 0) return;
    const out = 24 * (1 - peek);
    ctx.save();
    ctx.globalAlpha *= alpha;
    [-72, 72].forEach((dy, i) => {
      const bob = 1.4 * Math.sin(0.0032 * now + (i ? Math.PI : 0));
      const x = leftEdge ? edgeX - out : edgeX + out;
      const y = midY + dy + bob;
      const dir = leftEdge ? 1 : -1;
      ctx.fillStyle = 'rgba(24, 26, 46, 0.14)';
      ctx.beginPath();
      ctx.ellipse(x + dir * 14, y + 3, 16, 9, 0, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = '#272b4b';
      ctx.strokeStyle = '#181a2e';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.rect(leftEdge ? x - 14 : x - 2, y - 9, 16, 18);
      ctx.fill();
      ctx.stroke();
      ctx.strokeStyle = 'rgba(205, 212, 232, 0.85)';
      ctx.beginPath();
      ctx.moveTo(x - 4 * dir, y - 9);
      ctx.lineTo(x - 4 * dir, y + 9);
      ctx.stroke();
      ctx.fillStyle = '#e7c67b';
      ctx.beginPath();
      ctx.arc(x - 4 * dir, y, 1.8, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = '#f8f9fe';
      ctx.strokeStyle = '#252844';
      ctx.beginPath();
      ctx.ellipse(x + 2 * dir, y, 4, 10, 0, 0, Math.PI * 2);
      ctx.fill();
      ctx.stroke();
      ctx.fillStyle = '#fde7df';
      ctx.strokeStyle = '#3d2c35';
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      ctx.ellipse(x + 11 * dir, y, 8.2, 7.8, 0, 0, Math.PI * 2);
      ctx.fill();
      ctx.stroke();
      ctx.fillStyle = 'rgba(235, 168, 158, 0.24)';
      ctx.beginPath();
      ctx.ellipse(x + 12 * dir, y + 2, 4, 2.6, 0, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = 'rgba(255, 255, 255, 0.78)';
      ctx.beginPath();
      ctx.ellipse(x + 9 * dir, y - 3, 2.4, 1.4, -0.4, 0, Math.PI * 2);
      ctx.fill();
    });
    ctx.restore();
  }
}
