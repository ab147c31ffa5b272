// Drawing of one 2D frame: the viewport, the keyboard (cached offscreen), the
// privacy cover, the toy mouse, the cat (hand-drawn black and ragdoll looks and
// custom skins share one rig drawn from a palette), its paws, tail, headset and
// effects, the key bubbles and the mouse badges.

import { clamp, smooth } from './springs.js';
import { keyCapRect } from './scene2d.js';
import { normalizeCustomSkin } from './skins.js';
import { withAlpha, mixColor, parseColor } from './colours.js';

const BODY_OUTLINE = [
  [0.12, 49], [0.21, 56], [0.3, 60], [0.38, 52], [0.47, 54], [0.57, 62], [0.68, 70], [0.79, 73], [0.9, 69], [0.97, 58], [1, 46],
];
const FONT = '"Segoe UI", system-ui, sans-serif';

// The two hand-drawn looks expressed as drawing records.
const BLACK_LOOK = Object.freeze({
  ...normalizeCustomSkin({ id: 'black', name: 'black', furColor: '#141314', outlineColor: null, noseColor: null, eyeColorTop: '#d4f044', eyeColorBottom: '#d4f044', pupilColor: '#0e0e10', eyeCatchlight: false, squintColor: '#d4f044', earInnerColor: null, whiskerColor: 'rgba(205, 208, 214, 0.54)', legLineColor: 'rgba(210, 212, 216, 0.64)', armCreaseColor: 'rgba(216, 218, 222, 0.64)', pawOutlineColor: null, mouthColor: null, blushColor: null }),
  builtinLook: 'black',
});
const RAGDOLL_LOOK = Object.freeze({
  ...normalizeCustomSkin({
    id: 'ragdoll', name: 'ragdoll', furColor: '#fbf9f3', furSecondaryColor: '#e8e2d6', outlineColor: '#5d5148', pattern: 'bicolor',
    maskColor: '#9e8e7f', foreheadBridgeColor: 'rgba(208, 194, 176, 0.58)', flankColor: '#8a7b6c', earOuterColor: '#8b7c6e', earTipColor: '#463b33',
    earInnerColor: '#dec4be', earTuftColor: '#fcf9f2', tailColor: '#726356', tailTipColor: '#584b40', tailFluffy: true, eyeColorTop: '#2c5594',
    eyeColorBottom: '#a3d2f2', pupilColor: '#101624', eyeCatchlight: true, eyeRimColor: 'rgba(34, 39, 54, 0.85)', squintColor: '#212533',
    squintGlowColor: 'rgba(174, 224, 255, 0.72)', noseColor: '#ee8e9e', mouthColor: 'rgba(72, 77, 92, 0.80)', blushColor: '#f492a6',
    whiskerColor: 'rgba(98, 86, 76, 0.52)', armColor: '#f6f2ea', pawColor: '#fcfaf4', pawOutlineColor: '#5d5148', legLineColor: 'rgba(93, 81, 72, 0.65)',
    armCreaseColor: null, accentColor: '#7ac7ff', accentSideColor: '#4690d8',
  }),
  builtinLook: 'ragdoll',
});

function roundRect(ctx, x, y, w, h, r) {
  const rr = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + rr, y);
  ctx.arcTo(x + w, y, x + w, y + h, rr);
  ctx.arcTo(x + w, y + h, x, y + h, rr);
  ctx.arcTo(x, y + h, x, y, rr);
  ctx.arcTo(x, y, x + w, y, rr);
  ctx.closePath();
}

function trapezoid(ctx, topHalf, bottomHalf, halfH, r) {
  ctx.beginPath();
  const pts = [[-topHalf, -halfH], [topHalf, -halfH], [bottomHalf, halfH], [-bottomHalf, halfH]];
  const n = pts.length;
  const mid = (a, b) => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
  const start = mid(pts[n - 1], pts[0]);
  ctx.moveTo(start[0], start[1]);
  for (let i = 0; i < n; i++) {
    const p = pts[i];
    const q = pts[(i + 1) % n];
    ctx.arcTo(p[0], p[1], q[0], q[1], r);
  }
  ctx.closePath();
}

function star(ctx, points, outer, innerRatio) {
  ctx.beginPath();
  for (let i = 0; i < points * 2; i++) {
    const r = i % 2 ? outer * innerRatio : outer;
    const a = (i * Math.PI) / points - Math.PI / 2;
    if (i) ctx.lineTo(Math.cos(a) * r, Math.sin(a) * r);
    else ctx.moveTo(Math.cos(a) * r, Math.sin(a) * r);
  }
  ctx.closePath();
}

function ellipse(ctx, x, y, rx, ry, rot = 0) {
  ctx.beginPath();
  ctx.ellipse(x, y, Math.max(0.01, rx), Math.max(0.01, ry), rot, 0, Math.PI * 2);
}

function createCanvas(w, h) {
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(w, h);
  if (typeof document !== 'undefined') {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    return c;
  }
  return null;
}

export const drawMethods = {
  initDraw() {
    this.kbCacheCanvas = null;
    this.kbCacheKey = '';
  },

  prepareSkin(skin) {
    return normalizeCustomSkin(skin);
  },

  palette() {
    if (this.look === 'custom' && this.customSkin) return this.customSkin;
    if (this.look === 'ragdoll') return RAGDOLL_LOOK;
    return BLACK_LOOK;
  },

  getViewportTransform() {
    const W = this.canvas.width;
    const H = this.canvas.height;
    if (this.embedded) {
      const fit = Math.min((0.86 * W) / this.logicalW, (0.86 * H) / this.logicalH);
      const s = this.renderScale <= 1 ? this.renderScale : 1 + 0.3 * (this.renderScale - 1);
      const scale = fit * s;
      return { offsetX: (W - this.logicalW * scale) / 2, offsetY: (H - this.logicalH * scale) * 0.52, uniformScale: scale };
    }
    const win = typeof window !== 'undefined' ? window : null;
    const cssW = win && win.innerWidth ? win.innerWidth : this.canvas.clientWidth || W;
    const ratio = W / Math.max(1, cssW);
    const scale = Math.min(Math.min(W / this.logicalW, H / this.logicalH), this.renderScale * ratio);
    return { offsetX: W - this.logicalW * scale, offsetY: H - this.logicalH * scale, uniformScale: scale };
  },

  shadow(ctx, colour, dx, dy, blur = 0) {
    if (this.chromaKeyBg) return;
    ctx.shadowColor = colour;
    ctx.shadowOffsetX = dx;
    ctx.shadowOffsetY = dy;
    ctx.shadowBlur = blur;
  },

  noShadow(ctx) {
    ctx.shadowColor = 'rgba(0,0,0,0)';
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0;
    ctx.shadowBlur = 0;
  },

  render() {
    const ctx = this.ctx;
    const W = this.canvas.width;
    const H = this.canvas.height;
    if (!(W > 0 && H > 0)) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    if (this.chromaKeyBg) {
      ctx.fillStyle = this.chromaKeyBg;
      ctx.fillRect(0, 0, W, H);
    } else ctx.clearRect(0, 0, W, H);
    const vt = this.getViewportTransform();
    ctx.setTransform(vt.uniformScale, 0, 0, vt.uniformScale, vt.offsetX, vt.offsetY);
    this.currentScale = vt.uniformScale;
    const now = this.lastRenderMs || 0;
    const p = clamp(this.peekAmount, 0, 1);
    const breath = this.breath;
    const shiver = this.squintAmount > 0.4 ? 0.45 * this.squintAmount * Math.sin(22 * this.elapsed) : 0;

    if (this.isSprite && this.nerimo) {
      const layout = this.buildNerimoLayout();
      this.withPeek(ctx, p, () => this.nerimo.renderBody(ctx, now, layout, p));
      if (p < 0.78) this.drawDesk(ctx, p);
      if (p < 0.35) {
        ctx.save();
        if (p > 0.01) ctx.globalAlpha = clamp(1 - 3 * p, 0, 1);
        this.withPeek(ctx, p, () => this.nerimo.renderForeground(ctx, 0, now, layout));
        ctx.restore();
      }
      if (p > 0.22) {
        const b = this.visibleBounds();
        const left = this.peekVisualEdge !== 'right';
        this.nerimo.renderEdgePeekHands(ctx, left ? b.left : b.right, (b.top + b.bottom) / 2, left, p, now);
      }
    } else {
      if (p < 0.78) this.drawDesk(ctx, p);
      this.withPeek(ctx, p, () => {
        if (p < 0.55) {
          ctx.save();
          ctx.globalAlpha = clamp(1 - 1.9 * p, 0, 1);
          this.drawTail(ctx);
          ctx.restore();
        }
        ctx.save();
        ctx.translate(shiver, 0);
        this.drawCatBody(ctx, breath);
        ctx.restore();
        this.drawPaw(ctx, this.leftPaw);
        this.drawPaw(ctx, this.rightPaw);
        this.drawCatAliveFx(ctx);
      });
      if (p > 0.22) this.drawScreenEdgePeekPaws(ctx, p);
    }
    if (this.showKeyBubbles && !this.privacyMode && p < 0.4) {
      this.drawKeyBubbles(ctx, now);
      this.drawMouseBadges(ctx, now);
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
  },

  withPeek(ctx, p, fn) {
    ctx.save();
    const T = this.peekTransform;
    if (p > 0.004 && T) {
      ctx.translate(T.tx + T.pivotX, T.ty + T.pivotY);
      ctx.rotate(T.rot);
      ctx.translate(-T.pivotX, -T.pivotY);
    }
    fn();
    ctx.restore();
  },

  drawDesk(ctx, p) {
    ctx.save();
    if (p > 0.01) {
      ctx.globalAlpha = clamp(1 - 1.35 * p, 0, 1);
      ctx.translate(0, 54 * p);
    }
    this.drawMiniMouse(ctx);
    this.drawKeyboard(ctx);
    ctx.restore();
  },

  // ---- keyboard -----------------------------------------------------------------

  pickerAccent() {
    if (this.look === 'sprite') return ['#5cc8ff', '#2563eb'];
    if (this.look === 'ragdoll') return ['#7ac7ff', '#4690d8'];
    return ['#c8f538', '#8cb014'];
  },

  pressAccent() {
    return this.accentColors() || ['#d2f244', '#8cb014'];
  },

  capColors(key, press, selected) {
    if (press > 0.14) return this.pressAccent();
    if (selected) return this.pickerAccent();
    if (key.accent === 'orange') return ['#f4a524', '#c27a10'];
    if (key.accent === 'mod') return ['#efefeb', '#c7c9c3'];
    return ['#f8f8f5', '#d0d2cc'];
  },

  drawKeyboardBody(ctx, inPicker) {
    const hw = this.kbWidth / 2;
    const hh = this.kbHeight / 2;
    ctx.save();
    if (!inPicker) this.shadow(ctx, 'rgba(0, 0, 0, 0.34)', 0, 5, 11);
    ctx.fillStyle = '#191a1e';
    ctx.save();
    ctx.translate(0, 4.5);
    trapezoid(ctx, 0.955 * hw, 1.035 * hw, hh + 1, 6.5);
    ctx.fill();
    ctx.restore();
    this.noShadow(ctx);
    ctx.fillStyle = '#24262c';
    trapezoid(ctx, 0.955 * hw, 1.035 * hw, hh, 6.5);
    ctx.fill();
    ctx.strokeStyle = inPicker ? this.pickerAccent()[0] : '#363840';
    ctx.lineWidth = inPicker ? 2 : 1.1;
    ctx.stroke();
    ctx.fillStyle = '#d4d6d1';
    trapezoid(ctx, 0.955 * hw - 5, 1.035 * hw - 5, hh - 4, 3.5);
    ctx.fill();
    ctx.restore();
  },

  drawKeyCap(ctx, key, press, selected, hovered) {
    const layout = this.layout;
    const r = keyCapRect(this, layout, this.orientation, key, press);
    const [top, side] = this.capColors(key, press, selected);
    if (press > 0.01) {
      ctx.fillStyle = '#d4d6d1';
      roundRect(ctx, r.x - 0.6, r.y - 2 * press - 0.6, r.w + 1.2, r.h + 3.8, 1.8);
      ctx.fill();
    }
    ctx.fillStyle = side;
    roundRect(ctx, r.x, r.y + 1.4, r.w, r.h, 1.8);
    ctx.fill();
    ctx.fillStyle = top;
    roundRect(ctx, r.x, r.y, r.w, r.h - 0.9, 1.8);
    ctx.fill();
    if (hovered) {
      ctx.strokeStyle = selected ? '#111214' : this.pickerAccent()[0];
      ctx.lineWidth = 1.65;
      roundRect(ctx, r.x, r.y, r.w, r.h, 1.8);
      ctx.stroke();
    } else if (selected && this.tailPickerActive) {
      ctx.strokeStyle = 'rgba(17, 18, 20, 0.55)';
      ctx.lineWidth = 0.8;
      roundRect(ctx, r.x, r.y, r.w, r.h, 1.8);
      ctx.stroke();
    }
    let label = key.id === 'esc' ? 'Esc' : key.label;
    if (key.id === 'space') label = selected && this.tailPickerActive ? '␣' : '';
    if (!label) return;
    const n = [...label].length;
    const size = layout.id === '108' ? (n === 1 ? 7.2 : n === 2 ? 5.8 : 5) : n === 1 ? 7.8 : n === 2 ? 6.4 : 5.6;
    ctx.save();
    ctx.font = `700 ${size}px ${FONT}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = press > 0.14 || selected ? '#111214' : key.accent === 'orange' ? '#ffffff' : '#2c2f36';
    ctx.translate(r.x + r.w / 2, r.y + (r.h - 0.9) / 2);
    if (this.orientation === 'cat') ctx.rotate(Math.PI);
    ctx.fillText(label, 0, 0.3);
    ctx.restore();
  },

  keyboardCacheKey(m) {
    return [this.layoutId, this.orientation, this.kbWidth, this.kbHeight, m, this.chromaKeyBg ? 1 : 0].join('|');
  },

  drawKeyboard(ctx) {
    const cy = this.kbCenterY + 1.1 * this.kbBounce + this.deskHopY;
    ctx.save();
    ctx.translate(this.kbCenterX, cy);
    ctx.rotate(this.kbTiltRad);
    const picker = this.tailPickerActive;
    const selection = picker ? this.tailPickerSelection || this.tailKeyIdSet : null;
    if (picker) {
      this.drawKeyboardBody(ctx, true);
      for (const key of this.layout.keys) {
        const press = this.keyAnims.get(key.id)?.pressAmount || 0;
        this.drawKeyCap(ctx, key, press, selection.has(key.id), key.id === this.tailPickerHoverId);
      }
    } else {
      const m = clamp(Math.ceil(2 * (this.currentScale || 1)) / 2, 1.5, 2.5);
      const key = this.keyboardCacheKey(m);
      const w = Math.ceil(2 * 1.035 * (this.kbWidth / 2) + 40);
      const h = Math.ceil(this.kbHeight + 40);
      if (key !== this.kbCacheKey || !this.kbCacheCanvas) {
        const c = createCanvas(Math.ceil(w * m), Math.ceil(h * m));
        const cc = c && c.getContext('2d');
        if (cc) {
          cc.scale(m, m);
          cc.translate(w / 2, h / 2);
          this.drawKeyboardBody(cc, false);
          for (const k of this.layout.keys) this.drawKeyCap(cc, k, 0, false, false);
          this.kbCacheCanvas = c;
        } else this.kbCacheCanvas = null;
        this.kbCacheKey = key;
      }
      if (this.kbCacheCanvas) ctx.drawImage(this.kbCacheCanvas, -w / 2, -h / 2, w, h);
      else {
        this.drawKeyboardBody(ctx, false);
        for (const k of this.layout.keys) this.drawKeyCap(ctx, k, 0, false, false);
      }
      for (const k of this.layout.keys) {
        const press = this.keyAnims.get(k.id)?.pressAmount || 0;
        if (press > 0.01) this.drawKeyCap(ctx, k, press, false, false);
      }
    }
    if (this.privacyClose > 0.08) this.drawPrivacyCover(ctx);
    ctx.restore();
  },

  drawPrivacyCover(ctx) {
    const hw = this.kbWidth / 2;
    const hh = this.kbHeight / 2;
    ctx.save();
    ctx.globalAlpha *= clamp(this.privacyClose, 0, 1);
    trapezoid(ctx, 0.955 * hw - 2, 1.035 * hw - 2, hh - 1.5, 5.5);
    ctx.fillStyle = 'rgba(15, 20, 32, 0.74)';
    ctx.fill();
    ctx.strokeStyle = 'rgba(244, 114, 182, 0.45)';
    ctx.lineWidth = 1.4;
    ctx.stroke();
    let text = this.isSprite ? '🔒 非礼勿视 · 已隐藏按键' : '🔒 密码输入中 · 已隐藏按键';
    if ((this.lastRenderMs || 0) - this.privacyTypingAt < 350) text += ' • • •';
    ctx.font = `700 11.5px "Segoe UI", "PingFang SC", sans-serif`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = '#fbcfe8';
    ctx.fillText(text, 0, 0);
    ctx.restore();
  },

  // ---- toy mouse ---------------------------------------------------------------------

  drawMiniMouse(ctx) {
    const x = this.mouseBaseX + this.mouseOffsetX;
    const y = this.mouseBaseY + this.mouseOffsetY + 1.35 * this.deskHopY;
    const colors = this.getMouseButtonColors();
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(-0.06);
    this.shadow(ctx, 'rgba(0, 0, 0, 0.28)', 0, 3.5);
    ctx.fillStyle = '#c8cac4';
    ellipse(ctx, 0, 1.8, 18.5, 23);
    ctx.fill();
    this.noShadow(ctx);
    const grad = ctx.createLinearGradient(0, -23, 0, 23);
    grad.addColorStop(0, '#ecece7');
    grad.addColorStop(1, '#f4f4f0');
    ctx.fillStyle = grad;
    ellipse(ctx, 0, 0, 18.5, 23);
    ctx.fill();
    // buttons: the mouse faces the pet, so its left button is the right half here
    const halves = [
      ['right', -1, this.mouseRightPress, 'R'],
      ['left', 1, this.mouseLeftPress, 'L'],
    ];
    for (const [name, side, glow, letter] of halves) {
      ctx.save();
      ellipse(ctx, 0, 0, 18.5, 23);
      ctx.clip();
      ctx.beginPath();
      ctx.rect(side < 0 ? -19 : 0, -24, 19, 24);
      ctx.fillStyle = glow > 0.08 ? colors[name] : '#fafaf7';
      ctx.fill();
      if (glow > 0.08) {
        ctx.fillStyle = `rgba(0, 0, 0, ${(0.18 * glow).toFixed(3)})`;
        ctx.fill();
      }
      ctx.restore();
      ctx.font = `800 7.6px ${FONT}`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillStyle = glow > 0.08 ? (letter === 'L' ? '#14161a' : '#ffffff') : 'rgba(72, 76, 86, 0.56)';
      ctx.fillText(letter, side * 9, -11);
    }
    ctx.strokeStyle = 'rgba(42, 45, 52, 0.56)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(0, -23);
    ctx.lineTo(0, 0);
    ctx.stroke();
    ctx.strokeStyle = 'rgba(42, 45, 52, 0.66)';
    ctx.beginPath();
    ctx.moveTo(-18, -1);
    ctx.quadraticCurveTo(0, 4, 18, -1);
    ctx.stroke();
    const mid = this.mouseMiddlePress;
    ctx.fillStyle = '#2d2f36';
    roundRect(ctx, -2.6, -17, 5.2, 10, 2.4);
    ctx.fill();
    ctx.fillStyle = mid > 0.12 || this.mouseScrollFlash > 0.12 ? colors.middle : '#6b6f78';
    roundRect(ctx, -1.7, -15.5 + 0.8 * mid, 3.4, 7, 1.6);
    ctx.fill();
    ctx.strokeStyle = '#2b2d34';
    ctx.lineWidth = 1.5;
    ellipse(ctx, 0, 0, 18.5, 23);
    ctx.stroke();
    ctx.restore();
  },

  // ---- the cat ----------------------------------------------------------------------

  headFrame(breath) {
    const hc = this.spinePoint(0.24, breath);
    return { x: hc.x, y: hc.y, rot: this.headTilt };
  },

  bodyOutlinePoints(breath, pal) {
    const c = pal.contour;
    const jaw = c.jawSquareness;
    const hw = c.headWidth;
    const head = this.headFrame(breath);
    const scale = 1 + 0.04 * this.typingHunch + 0.085 * this.sleepAmount - 0.14 * Math.min(1, this.scruffAmount);
    const left = [];
    const right = [];
    for (const [t, base] of BODY_OUTLINE) {
      let w = base;
      if (t <= 0.14) w *= hw * (1 + 0.08 * jaw) * (c.faceShape === 'oval' ? 0.94 : 1);
      else if (t <= 0.24) w *= hw * (1 + 0.1 * jaw) * (c.faceShape === 'oval' ? 0.96 : 1);
      else if (t <= 0.33) w *= hw * (1 + 0.11 * jaw) * (c.faceShape === 'fox' ? 0.88 : 1);
      else if (t <= 0.4) w *= (0.48 * hw + 0.52 * c.bodyChubbiness) * (1 + 0.08 * jaw) * (c.faceShape === 'fox' ? 0.9 : 1);
      else w *= c.bodyChubbiness;
      if (t > 0.45) w *= scale;
      const sp = this.spinePoint(t, breath);
      let L = { x: sp.x - w, y: sp.y };
      let R = { x: sp.x + w, y: sp.y };
      if (t <= 0.42) {
        const k = t <= 0.3 ? 1 : 1 - (t - 0.3) / 0.12;
        L = this.turnAbout(L, head, head.rot * k);
        R = this.turnAbout(R, head, head.rot * k);
      }
      left.push(L);
      right.push(R);
    }
    const crownSp = this.spinePoint(0.11, breath);
    const crown = this.turnAbout({ x: crownSp.x, y: crownSp.y + 1.5 * jaw + (c.faceShape === 'oval' ? 6 : 0) }, head, head.rot);
    return { left, right, crown, base: this.spinePoint(1, breath) };
  },

  turnAbout(p, c, a) {
    const ca = Math.cos(a);
    const sa = Math.sin(a);
    const dx = p.x - c.x;
    const dy = p.y - c.y;
    return { x: c.x + dx * ca - dy * sa, y: c.y + dx * sa + dy * ca };
  },

  silhouettePath(ctx, o) {
    const { left, right, crown, base } = o;
    ctx.beginPath();
    ctx.moveTo(left[0].x, left[0].y);
    ctx.bezierCurveTo(left[0].x + 4, crown.y - 2, right[0].x - 4, crown.y - 2, right[0].x, right[0].y);
    for (let i = 1; i < right.length; i++) {
      const m = { x: (right[i - 1].x + right[i].x) / 2, y: (right[i - 1].y + right[i].y) / 2 };
      ctx.quadraticCurveTo(right[i - 1].x, right[i - 1].y, m.x, m.y);
    }
    const rl = right[right.length - 1];
    const ll = left[left.length - 1];
    ctx.quadraticCurveTo(rl.x, rl.y + 6, base.x, base.y + 8);
    ctx.quadraticCurveTo(ll.x, ll.y + 6, ll.x, ll.y);
    for (let i = left.length - 2; i >= 0; i--) {
      const m = { x: (left[i + 1].x + left[i].x) / 2, y: (left[i + 1].y + left[i].y) / 2 };
      ctx.quadraticCurveTo(left[i + 1].x, left[i + 1].y, m.x, m.y);
    }
    ctx.lineTo(left[0].x, left[0].y);
    ctx.closePath();
  },

  drawCatBody(ctx, breath) {
    const pal = this.palette();
    const o = this.bodyOutlinePoints(breath, pal);
    const base = o.base;
    const lift = Math.min(1, this.scruffAmount);
    // haunches
    ctx.save();
    ctx.fillStyle = pal.builtinLook === 'black' ? pal.furColor : pal.pawColor;
    for (const [dx, dy, rx, ry, s] of [[-42, -3, 14.5, 11.5, -1], [32, -1, 15, 11.5, 1]]) {
      const hx = base.x + dx + 14 * lift * this.scruffSwing;
      const hy = base.y + dy + 12 * lift;
      ellipse(ctx, hx, hy, rx * (1 - 0.14 * lift), ry * (1 + 0.24 * lift), 0.24 * lift * this.scruffSwing * s);
      ctx.fill();
      const rim = pal.pawOutlineColor || pal.outlineColor;
      if (rim) {
        ctx.strokeStyle = rim;
        ctx.lineWidth = 1.6;
        ctx.stroke();
      }
    }
    ctx.restore();
    // silhouette
    const head = this.headFrame(breath);
    ctx.save();
    const grad = ctx.createRadialGradient(head.x, head.y, 10, head.x, head.y + 60, 200);
    grad.addColorStop(0, pal.furColor);
    grad.addColorStop(0.68, mixColor(pal.furColor, pal.furSecondaryColor, 0.5));
    grad.addColorStop(1, pal.furSecondaryColor);
    if (pal.isDarkBase) this.shadow(ctx, 'rgba(18, 17, 18, 0.42)', 0, 0);
    else this.shadow(ctx, 'rgba(30, 32, 42, 0.22)', 0, 2);
    this.silhouettePath(ctx, o);
    ctx.fillStyle = grad;
    ctx.fill();
    this.noShadow(ctx);
    ctx.save();
    this.silhouettePath(ctx, o);
    ctx.clip();
    this.drawBodyMarkings(ctx, pal, breath);
    this.drawHead(ctx, pal, head, 'markings');
    ctx.restore();
    if (pal.outlineColor) {
      this.silhouettePath(ctx, o);
      ctx.strokeStyle = pal.outlineColor;
      ctx.lineWidth = 1.8;
      ctx.stroke();
    }
    ctx.restore();
    this.drawHead(ctx, pal, head, 'over');
    this.drawSeatedLegs(ctx, pal, breath);
  },

  drawBodyMarkings(ctx, pal, breath) {
    const sp70 = this.spinePoint(0.7, breath);
    if (pal.flankColor) {
      ctx.fillStyle = withAlpha(pal.flankColor, 0.62);
      for (const s of [-1, 1]) {
        ellipse(ctx, sp70.x + 62 * s, sp70.y, 48, 82);
        ctx.fill();
      }
    }
    if (pal.builtinLook === 'ragdoll') {
      const chest = this.spinePoint(0.47, breath);
      ctx.strokeStyle = 'rgba(182, 170, 156, 0.36)';
      ctx.lineWidth = 1.6;
      ctx.lineCap = 'round';
      for (const dy of [0, 9]) {
        ctx.beginPath();
        ctx.moveTo(chest.x - 16, chest.y + dy);
        ctx.quadraticCurveTo(chest.x, chest.y + dy + 7, chest.x + 16, chest.y + dy);
        ctx.stroke();
      }
    }
    if (pal.bellyBibColor) {
      const sp = this.spinePoint(0.56, breath);
      ctx.fillStyle = pal.bellyBibColor;
      ellipse(ctx, sp.x, sp.y + 38, 36, 62);
      ctx.fill();
    }
    if (pal.pattern === 'tabby' && pal.stripeColor) {
      ctx.strokeStyle = withAlpha(pal.stripeColor, 0.65);
      ctx.lineWidth = 4.6;
      ctx.lineCap = 'round';
      for (const s of [-1, 1]) {
        for (let i = 0; i < 4; i++) {
          const y = sp70.y - 26 + 20 * i;
          ctx.beginPath();
          ctx.moveTo(sp70.x + 74 * s, y);
          ctx.quadraticCurveTo(sp70.x + 58 * s, y + 4, sp70.x + 42 * s, y + 1);
          ctx.stroke();
        }
      }
    }
    if (pal.pattern === 'calico') {
      ctx.fillStyle = pal.maskColor || '#ea9446';
      ellipse(ctx, sp70.x - 54, sp70.y, 38, 52);
      ctx.fill();
      ctx.fillStyle = pal.calicoPatchColor || '#3c3634';
      ellipse(ctx, sp70.x + 56, sp70.y, 36, 56);
      ctx.fill();
    }
    for (const spot of pal.spots) {
      if (!spot || spot.part !== 'body') continue;
      ctx.save();
      ctx.globalAlpha *= clamp(Number(spot.opacity ?? 0.85), 0, 1);
      ctx.fillStyle = spot.color;
      ellipse(ctx, sp70.x + 65 * (spot.x || 0), sp70.y + 65 * (spot.y || 0), Math.max(2, spot.rx || 0), Math.max(2, spot.ry || 0), spot.rotation || 0);
      ctx.fill();
      ctx.restore();
    }
  },

  drawSeatedLegs(ctx, pal) {
    for (const paw of [this.leftPaw, this.rightPaw]) {
      if (paw.idleWeight < 0.02) continue;
      const a = paw.side === 'left' ? -1 : 1;
      const top = this.spinePoint(0.66);
      const bot = this.spinePoint(1);
      ctx.save();
      ctx.globalAlpha *= paw.idleWeight;
      ctx.strokeStyle = pal.legLineColor;
      ctx.lineWidth = 1.6;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(top.x + a * 41, top.y);
      ctx.quadraticCurveTo(top.x + a * 44, (top.y + bot.y) / 2, bot.x + a * 35, bot.y);
      ctx.moveTo(top.x + a * 6.5, top.y + 10);
      ctx.lineTo(bot.x + a * 9.5, bot.y);
      ctx.stroke();
      if (pal.pawColor !== pal.furColor) {
        ctx.fillStyle = pal.pawColor;
        ellipse(ctx, bot.x + a * 22, bot.y - 4, 13.5, 9.5);
        ctx.fill();
      }
      ctx.restore();
    }
  },

  drawHead(ctx, pal, head, pass) {
    const f = 0.72 * this.faceTurnX;
    const c = pal.contour;
    ctx.save();
    ctx.translate(head.x, head.y);
    ctx.rotate(head.rot);
    if (pass === 'markings') {
      this.drawHeadMarkings(ctx, pal, f);
    } else {
      this.drawHeadset(ctx, 'back');
      this.drawEars(ctx, pal);
      this.drawFace(ctx, pal, f, c);
      this.drawHeadset(ctx, 'front');
    }
    ctx.restore();
  },

  drawHeadMarkings(ctx, pal, f) {
    const p = pal.pattern;
    if (p === 'bicolor' && pal.maskColor) {
      const grad = ctx.createLinearGradient(0, -40, 0, 22);
      grad.addColorStop(0, mixColor(pal.maskColor, '#000000', 0.1));
      grad.addColorStop(0.42, pal.maskColor);
      grad.addColorStop(0.84, mixColor(pal.maskColor, '#ffffff', 0.15));
      grad.addColorStop(1, withAlpha(pal.maskColor, 0.14));
      ctx.fillStyle = grad;
      ctx.beginPath();
      ctx.moveTo(-74, -44);
      ctx.lineTo(74, -44);
      ctx.lineTo(70, 20);
      ctx.quadraticCurveTo(f + 40, 14, f + 26, 9);
      ctx.quadraticCurveTo(f + 13.5, -13, f, -22.5);
      ctx.quadraticCurveTo(f - 13.5, -13, f - 26, 9);
      ctx.quadraticCurveTo(f - 40, 14, -70, 20);
      ctx.closePath();
      ctx.fill();
      if (pal.foreheadBridgeColor) {
        ctx.fillStyle = pal.foreheadBridgeColor;
        ellipse(ctx, f, -32, 18, 9);
        ctx.fill();
      }
      if (pal.builtinLook === 'ragdoll') {
        ctx.fillStyle = 'rgba(116, 100, 86, 0.40)';
        for (const s of [-1, 1]) {
          ellipse(ctx, f + s * 25, -1, 19, 15, s * 0.2);
          ctx.fill();
        }
      }
    } else if (p === 'tuxedo' && pal.bellyBibColor) {
      ctx.fillStyle = pal.bellyBibColor;
      ellipse(ctx, f, 22, 26, 15);
      ctx.fill();
    } else if (p === 'siamese' && pal.maskColor) {
      const g = ctx.createRadialGradient(f, 6, 4, f, 3, 44);
      g.addColorStop(0, pal.maskColor);
      g.addColorStop(0.7, withAlpha(pal.maskColor, 0.8));
      g.addColorStop(1, withAlpha(pal.maskColor, 0));
      ctx.fillStyle = g;
      ellipse(ctx, f, 3, 42, 27);
      ctx.fill();
    } else if (p === 'calico') {
      ctx.fillStyle = pal.maskColor || '#ea9446';
      ellipse(ctx, -34 + 0.4 * f, -18, 34, 28);
      ctx.fill();
      ctx.fillStyle = pal.calicoPatchColor || '#3c3634';
      ellipse(ctx, 36 + 0.4 * f, -16, 32, 26);
      ctx.fill();
    } else if (p === 'tabby' && pal.stripeColor) {
      ctx.strokeStyle = withAlpha(pal.stripeColor, 0.78);
      ctx.lineWidth = 3;
      ctx.lineCap = 'round';
      for (const dx of [-9, 0, 9]) {
        ctx.beginPath();
        ctx.moveTo(f + dx, -40);
        ctx.lineTo(f + dx * 0.8, -26);
        ctx.stroke();
      }
      for (const s of [-1, 1]) {
        for (const dy of [4, 12]) {
          ctx.beginPath();
          ctx.moveTo(s * 58, dy);
          ctx.lineTo(s * 44, dy + 2);
          ctx.stroke();
        }
      }
    }
    for (const spot of pal.spots) {
      if (!spot || spot.part !== 'head') continue;
      ctx.save();
      ctx.globalAlpha *= clamp(Number(spot.opacity ?? 0.85), 0, 1);
      ctx.fillStyle = spot.color;
      ellipse(ctx, f + 52 * (spot.x || 0), 36 * (spot.y || 0), Math.max(2, spot.rx || 0), Math.max(2, spot.ry || 0), spot.rotation || 0);
      ctx.fill();
      ctx.restore();
    }
  },

  drawEars(ctx, pal) {
    const c = pal.contour;
    const flat = Math.max(0, -(this.earPerk || 0));
    const perk = this.earPerk || 0;
    const jaw = c.jawSquareness;
    const shape = c.earShape;
    const extraX = shape === 'floppy' ? 6.5 : shape === 'folded' ? 3.5 : 0;
    const extraY = (shape === 'floppy' ? 11.5 : shape === 'folded' ? 5.5 : 0) - (c.faceShape === 'oval' ? 3.5 : 0);
    const baseTilt = shape === 'wide' ? 0.28 : shape === 'folded' ? 0.34 : shape === 'floppy' ? 0.14 : 0.08;
    for (const side of [-1, 1]) {
      const twitch = side < 0 ? this.earTwitchLeft : this.earTwitchRight;
      const press = side < 0 ? this.groomEarPressLeft : this.groomEarPressRight;
      const tw = 0.12 * Math.sin(Math.PI * twitch) + (this.actEarWiggle || 0) * (side > 0 ? 1 : 0) + 0.44 * press;
      const x = side * ((33 * (0.45 + 0.55 * c.headWidth) + 5 * jaw + extraX) * c.earSpacing + 6 * flat) + 0.18 * this.faceTurnX;
      const y = -28 - 2.5 * jaw + extraY + 11 * flat;
      ctx.save();
      ctx.translate(x, y);
      ctx.rotate(side * (baseTilt + c.earTilt - perk + tw));
      ctx.scale(side * c.earScale, c.earScale);
      this.earPath(ctx, shape);
      const outer = pal.pattern === 'calico' && side < 0 && pal.maskColor ? pal.maskColor : pal.earOuterColor;
      const grad = ctx.createLinearGradient(0, -44, 0, 4);
      grad.addColorStop(0, pal.earTipColor || outer);
      grad.addColorStop(1, outer);
      ctx.fillStyle = grad;
      ctx.fill();
      if (pal.outlineColor) {
        ctx.strokeStyle = pal.outlineColor;
        ctx.lineWidth = 1.6;
        ctx.stroke();
      }
      if (shape === 'folded') {
        ctx.strokeStyle = pal.outlineColor || 'rgba(0, 0, 0, 0.24)';
        ctx.lineWidth = 1.4;
        ctx.beginPath();
        ctx.moveTo(-14, -8);
        ctx.quadraticCurveTo(0, -2, 12, -10);
        ctx.stroke();
      } else if (pal.earInnerColor) {
        ctx.save();
        ctx.scale(0.55, 0.62);
        ctx.translate(2, 4);
        this.earPath(ctx, shape);
        ctx.fillStyle = pal.earInnerColor;
        ctx.fill();
        ctx.restore();
        if (shape !== 'floppy' && pal.earTuftColor) {
          ctx.strokeStyle = pal.earTuftColor;
          ctx.lineWidth = 1.3;
          ctx.beginPath();
          ctx.moveTo(-3, -4);
          ctx.lineTo(-1, -18);
          ctx.moveTo(3, -4);
          ctx.lineTo(4, -15);
          ctx.stroke();
        }
      }
      ctx.restore();
    }
  },

  earPath(ctx, shape) {
    ctx.beginPath();
    switch (shape) {
      case 'round':
        ctx.moveTo(-17.5, 4);
        ctx.arc(0, 4, 17.5, Math.PI, 0);
        ctx.closePath();
        break;
      case 'tall':
        ctx.moveTo(-18, 6);
        ctx.quadraticCurveTo(-12, -40, 2, -70);
        ctx.quadraticCurveTo(14, -40, 18, 6);
        ctx.closePath();
        break;
      case 'small':
        ctx.moveTo(-13, 4);
        ctx.quadraticCurveTo(-6, -16, 2, -26);
        ctx.quadraticCurveTo(10, -14, 13, 4);
        ctx.closePath();
        break;
      case 'wide':
        ctx.moveTo(-26, 5);
        ctx.quadraticCurveTo(-14, -26, 4, -38);
        ctx.quadraticCurveTo(18, -20, 26, 5);
        ctx.closePath();
        break;
      case 'folded':
        ctx.moveTo(-18, 4);
        ctx.quadraticCurveTo(-12, -22, 2, -22);
        ctx.quadraticCurveTo(16, -20, 18, -4);
        ctx.quadraticCurveTo(12, 6, 0, 6);
        ctx.closePath();
        break;
      case 'floppy':
        ctx.moveTo(-14, -6);
        ctx.quadraticCurveTo(-22, 10, -12, 30);
        ctx.quadraticCurveTo(0, 38, 8, 22);
        ctx.quadraticCurveTo(14, 4, 12, -8);
        ctx.closePath();
        break;
      default:
        ctx.moveTo(-20, 5);
        ctx.quadraticCurveTo(-14, -22, -2, -40);
        ctx.quadraticCurveTo(2, -44, 5, -38);
        ctx.quadraticCurveTo(16, -18, 20, 5);
        ctx.closePath();
    }
  },

  drawFace(ctx, pal, f, c) {
    const cross = this.crossAmount;
    // cheeks
    const level = Math.max(c.blushAlways ? 0.62 : 0, this.squintAmount, 1.15 * this.chinAmount, 0.85 * this.kneadAmount);
    const cx = 30 * (0.55 + 0.45 * c.eyeSpacing);
    const cy = 13 + 6 * c.eyeOffsetY;
    if (pal.blushColor && level > 0.12) {
      ctx.fillStyle = withAlpha(pal.blushColor, 0.42 * Math.min(1.15, level));
      for (const s of [-1, 1]) {
        ellipse(ctx, f + s * cx, cy, 8.5 * c.blushScale, 4.6 * c.blushScale);
        ctx.fill();
      }
    } else if (!pal.blushColor && (this.chinAmount > 0.2 || c.blushAlways)) {
      ctx.fillStyle = withAlpha('#ffa8ba', Math.max(c.blushAlways ? 0.28 : 0, 0.24 * this.chinAmount));
      for (const s of [-1, 1]) {
        ellipse(ctx, f + s * cx, cy, 7.5 * c.blushScale, 4 * c.blushScale);
        ctx.fill();
      }
    }
    // nose
    if (pal.noseColor && c.noseShape !== 'none') {
      const ny = 11.4 + 7 * c.noseOffsetY - 1.4 * this.boopCrossEye - 1.3 * this.yawnAmount;
      ctx.save();
      ctx.translate(f, ny);
      ctx.scale(c.noseScale, c.noseScale);
      ctx.fillStyle = pal.noseColor;
      if (c.noseShape === 'round') {
        ellipse(ctx, 0, 0, 4.3, 3.3);
        ctx.fill();
        ctx.fillStyle = 'rgba(255,255,255,0.5)';
        ellipse(ctx, -1.2, -1, 1.3, 0.8);
        ctx.fill();
      } else if (c.noseShape === 'small') {
        ellipse(ctx, 0, 0, 2.6, 2);
        ctx.fill();
      } else {
        const w = c.noseShape === 'wide' ? 6.2 : 4.1;
        ctx.beginPath();
        ctx.moveTo(-w, -2.4);
        ctx.quadraticCurveTo(0, -3.6, w, -2.4);
        ctx.quadraticCurveTo(w * 0.6, 1.2, 0, 3);
        ctx.quadraticCurveTo(-w * 0.6, 1.2, -w, -2.4);
        ctx.fill();
      }
      ctx.restore();
    }
    // mouth
    const mouthFade = 1 - clamp((this.yawnAmount - 0.25) / 0.2, 0, 1);
    const my = 16.6 + 7 * c.mouthOffsetY;
    if (pal.mouthColor && c.mouthShape !== 'none' && mouthFade > 0.01) {
      ctx.save();
      ctx.globalAlpha *= mouthFade;
      ctx.translate(f, my);
      ctx.scale(c.mouthScale, c.mouthScale);
      ctx.strokeStyle = pal.mouthColor;
      ctx.lineWidth = 1.3;
      ctx.lineCap = 'round';
      ctx.beginPath();
      if (c.mouthShape === 'smile') {
        ctx.moveTo(-5, -1);
        ctx.quadraticCurveTo(0, 4.6, 5, -1);
        ctx.stroke();
      } else if (c.mouthShape === 'flat') {
        ctx.moveTo(-4.5, 0.5);
        ctx.lineTo(4.5, 0.2);
        ctx.stroke();
      } else if (c.mouthShape === 'open') {
        ellipse(ctx, 0, 1.5, 3.4, 3);
        ctx.fillStyle = '#c85b6f';
        ctx.fill();
        ctx.stroke();
      } else {
        ctx.moveTo(-5, 0);
        ctx.quadraticCurveTo(-2.5, 2.8, 0, -0.6);
        ctx.quadraticCurveTo(2.5, 2.8, 5, 0);
        ctx.stroke();
        if (c.mouthShape === 'blep') {
          ctx.fillStyle = '#f489a0';
          ctx.strokeStyle = '#d4667e';
          ellipse(ctx, 0.8, 2.6, 2, 2.4);
          ctx.fill();
          ctx.stroke();
        }
      }
      ctx.restore();
    }
    this.drawYawnMouth(ctx, pal, f);
    // whiskers
    if (c.whiskerLength > 0.01) {
      ctx.strokeStyle = pal.whiskerColor;
      ctx.lineWidth = pal.builtinLook === 'black' ? 1.05 : 1.15;
      ctx.lineCap = 'round';
      const wx = 34 * (0.55 + 0.45 * c.headWidth);
      const drop = Math.min(1.25, c.whiskerLength);
      for (let i = 0; i < 3; i++) {
        for (const s of [-1, 1]) {
          const len = Math.max(8, 12 + s * 0.55 * this.faceTurnX) * c.whiskerLength;
          const x0 = f + s * wx;
          const y0 = 16 + 5 * i;
          ctx.beginPath();
          ctx.moveTo(x0, y0);
          ctx.quadraticCurveTo(x0 + s * len * 0.6, y0 - 1, x0 + s * len, y0 + (2 + 1.1 * i) * drop);
          ctx.stroke();
        }
      }
    }
    this.drawEyes(ctx, pal, f, c, cross);
  },

  drawYawnMouth(ctx, pal, f) {
    const outline = pal.mouthColor || pal.outlineColor || '#3a232b';
    if (this.yawnAmount > 0.04) {
      const y = this.yawnAmount;
      const hw = 4.2 + 5.2 * y;
      const depth = 2 + 11.4 * y;
      ctx.save();
      ctx.translate(f, 17.2);
      ctx.beginPath();
      ctx.moveTo(-hw, 0);
      ctx.quadraticCurveTo(0, -2, hw, 0);
      ctx.quadraticCurveTo(hw, depth, 0, depth);
      ctx.quadraticCurveTo(-hw, depth, -hw, 0);
      ctx.closePath();
      ctx.fillStyle = '#6d2c3e';
      ctx.fill();
      ctx.strokeStyle = outline;
      ctx.lineWidth = 1.3;
      ctx.stroke();
      ctx.fillStyle = '#ff9bb3';
      ellipse(ctx, 0, depth * 0.72, hw * 0.6, depth * 0.25);
      ctx.fill();
      ctx.strokeStyle = 'rgba(180, 62, 92, 0.35)';
      ctx.beginPath();
      ctx.moveTo(0, depth * 0.55);
      ctx.lineTo(0, depth * 0.85);
      ctx.stroke();
      ctx.restore();
    } else if (this.groomLickAmount > 0.08) {
      const l = this.groomLickAmount;
      ctx.fillStyle = '#ff9bb3';
      ctx.strokeStyle = '#6c2a3a';
      ctx.lineWidth = 1;
      ellipse(ctx, f, 19.4 + 2.6 * l, 2.4 + 1.4 * l, 2 + 2.6 * l);
      ctx.fill();
      ctx.stroke();
    }
  },

  eyeClosure() {
    const blink = this.isBlinking ? 1 - Math.abs(this.blinkProgress - 1) : 0;
    return Math.max(
      blink, this.slowBlinkClose || 0, 0.85 * this.squintAmount, this.privacyClose, this.sleepAmount, this.dozeLidClose,
      Math.min(1, 1.45 * this.yawnAmount), Math.min(1, 1.25 * this.stretchAmount), Math.min(0.85, 0.95 * this.groomAmount),
    );
  },

  drawEyes(ctx, pal, f, c, cross) {
    const r = this.eyeClosure();
    const blinking = this.isBlinking;
    const lift = Math.min(1, this.scruffAmount);
    const curious = this.curiousAmount;
    const ey = -1 + 11 * c.eyeOffsetY;
    for (const side of [-1, 1]) {
      const ex = f + side * 23 * c.eyeSpacing;
      ctx.save();
      ctx.translate(ex, ey);
      let closed = null;
      if (this.privacyClose > 0.45 || this.sleepAmount > 0.52) closed = 'down';
      else if (this.yawnAmount > 0.48 || this.stretchAmount > 0.52) closed = 'up';
      else if (this.chinAmount > 0.36 && !blinking) closed = 'up';
      else if ((this.squintAmount > 0.38 || this.groomAmount > 0.48) && !blinking) closed = 'flat';
      if (closed) {
        const w = 13 * c.eyeScale;
        ctx.lineCap = 'round';
        if (closed === 'flat' && pal.squintGlowColor) {
          ctx.strokeStyle = pal.squintGlowColor;
          ctx.lineWidth = 4.4;
          ctx.beginPath();
          ctx.moveTo(-w, 1.5);
          ctx.quadraticCurveTo(0, -1.5, w, 1.5);
          ctx.stroke();
        }
        ctx.strokeStyle = pal.squintColor;
        ctx.lineWidth = 2.9;
        ctx.beginPath();
        if (closed === 'down') {
          ctx.moveTo(-w, -1);
          ctx.quadraticCurveTo(0, 6, w, -1);
        } else if (closed === 'up') {
          ctx.moveTo(-w, 3);
          ctx.quadraticCurveTo(0, -5, w, 3);
        } else {
          ctx.moveTo(-w, 1);
          ctx.quadraticCurveTo(0, -1.2, w, 1);
        }
        ctx.stroke();
        ctx.restore();
        continue;
      }
      let w = (14.8 + this.typingHunch) * c.eyeScale;
      let h = Math.max(1.2, (13.4 - 0.5 * this.typingHunch) * (1 - r)) * c.eyeScale * c.eyeAspect;
      w *= 1 + 0.06 * curious + 0.09 * lift;
      h *= 1 + 0.09 * curious + 0.13 * lift;
      ctx.rotate(side * 0.1 * (0.25 + 0.75 * this.typingHunch) * (1 - 0.8 * lift) - side * c.eyeTilt);
      const R = Math.max(cross, 0.45 * this.tailGlanceAmount);
      const squintCut = c.eyeSquint > 0 ? -h + 1.12 * h * c.eyeSquint : -Infinity;
      ctx.save();
      ellipse(ctx, 0, 0, w, h);
      ctx.clip();
      // lid cut (anger or resting squint)
      let cutInner = -h - 1;
      let cutOuter = -h - 1;
      if (R > 0.04) {
        cutInner = -h + 0.9 * h * R;
        cutOuter = -h + 0.56 * h * R;
      }
      cutInner = Math.max(cutInner, squintCut);
      cutOuter = Math.max(cutOuter, squintCut);
      ctx.beginPath();
      const innerX = -side * w;
      ctx.moveTo(innerX, cutInner);
      ctx.lineTo(-innerX, cutOuter);
      ctx.lineTo(-innerX, h + 2);
      ctx.lineTo(innerX, h + 2);
      ctx.closePath();
      ctx.clip();
      const top = side > 0 ? pal.rightEyeColorTop : pal.eyeColorTop;
      const bottom = side > 0 ? pal.rightEyeColorBottom : pal.eyeColorBottom;
      const grad = ctx.createLinearGradient(0, -h, 0, h);
      grad.addColorStop(0, top);
      grad.addColorStop(0.55, mixColor(top, bottom, 0.5));
      grad.addColorStop(1, bottom);
      ctx.fillStyle = grad;
      ctx.fillRect(-w - 1, -h - 1, 2 * w + 2, 2 * h + 2);
      if (h > 3.2) {
        const k = 1 - 0.22 * this.boopCrossEye;
        const ps = c.pupilScale;
        let gx = this.eyeLookX;
        let gy = this.eyeLookY;
        if (this.boopCrossEye > 0) {
          gx += (-side * 0.94 - gx) * this.boopCrossEye;
          gy += (0.42 - gy) * this.boopCrossEye;
        }
        let pw = Math.min(w - 2.4, (6.2 + 4.2 * curious + 3.4 * lift + 0.8 * this.typingEnergy) * (1 - 0.34 * cross) * k * ps);
        let ph = Math.min(h - 1.4, (8.8 + 1.9 * curious + 2.2 * lift) * (1 - 0.08 * cross) * k * ps);
        if (c.pupilShape === 'round') {
          pw = ph = Math.min(w - 2, h - 1, (7.4 + 3.4 * curious + 2.8 * lift + 0.6 * this.typingEnergy) * (1 - 0.24 * cross) * ps);
        } else if (c.pupilShape === 'slit') {
          pw = Math.min(w - 2, (2.8 + 4.6 * curious + 3.8 * lift + 0.4 * this.typingEnergy) * (1 - 0.35 * cross) * ps);
          ph = Math.min(h - 1, (9.8 + 1.4 * curious + 1.6 * lift) * c.eyeAspect * ps);
        } else if (c.pupilShape === 'dot') {
          pw = ph = Math.min(w - 2, h - 1, (4 + 1.8 * curious + 1.6 * lift) * ps);
        }
        pw = Math.max(1, pw);
        ph = Math.max(1, ph);
        const px = gx * Math.max(0, w - pw - 1.5);
        const py = gy * Math.max(0, h - ph - 1);
        ctx.fillStyle = pal.pupilColor;
        ellipse(ctx, px, py, pw, ph);
        ctx.fill();
        if (c.pupilShape === 'star') {
          ctx.save();
          ctx.translate(px, py);
          ctx.fillStyle = '#ffffff';
          star(ctx, 8, Math.max(2.6, 0.82 * Math.min(pw, ph)), 0.32);
          ctx.fill();
          ctx.restore();
        }
        const T = Math.max(curious, 0.75 * lift, 0.65 * this.boopCrossEye);
        const light = pal.eyeCatchlight ? 0.94 : T > 0.25 ? Math.min(0.92, 0.95 * T) : 0;
        if (light > 0) {
          const TT = pal.eyeCatchlight ? Math.max(T, 0) : T;
          ctx.fillStyle = `rgba(255, 255, 255, ${light.toFixed(3)})`;
          ellipse(ctx, px - 3.6 - 0.8 * TT, py - 4 - 0.5 * TT, 2.5 + 0.7 * TT, 2.5 + 0.7 * TT);
          ctx.fill();
          ctx.fillStyle = `rgba(255, 255, 255, ${(0.76 * light).toFixed(3)})`;
          ellipse(ctx, px + 3.2, py + 3.2, 1.2 + 0.4 * TT, 1.2 + 0.4 * TT);
          ctx.fill();
        }
      }
      ctx.restore();
      if (pal.eyeRimColor) {
        ctx.strokeStyle = pal.eyeRimColor;
        ctx.lineWidth = 1.4;
        ellipse(ctx, 0, 0, w, h);
        ctx.stroke();
      }
      if (R > 0.04 || c.eyeSquint > 0.05) {
        ctx.strokeStyle = pal.eyeRimColor || pal.outlineColor || '#262426';
        ctx.lineWidth = 2;
        ctx.beginPath();
        ctx.moveTo(-side * w, Math.max(-h + 0.9 * h * R, squintCut));
        ctx.lineTo(side * w, Math.max(-h + 0.56 * h * R, squintCut));
        ctx.stroke();
      }
      if (c.eyebrowStyle !== 'none') {
        ctx.strokeStyle = pal.eyebrowColor;
        ctx.fillStyle = pal.eyebrowColor;
        ctx.lineCap = 'round';
        const by = -h - 5.5;
        ctx.beginPath();
        if (c.eyebrowStyle === 'thick') {
          ellipse(ctx, 0, by, 5.4, 3.3);
          ctx.fill();
        } else if (c.eyebrowStyle === 'angry') {
          ctx.lineWidth = 2.6;
          ctx.moveTo(side * 7, by - 2.5);
          ctx.lineTo(-side * 7, by + 2.5);
          ctx.stroke();
        } else if (c.eyebrowStyle === 'worried') {
          ctx.lineWidth = 2.3;
          ctx.moveTo(side * 7, by + 2);
          ctx.quadraticCurveTo(0, by, -side * 7, by - 3);
          ctx.stroke();
        } else {
          ctx.lineWidth = 2;
          ctx.moveTo(-7, by + 1.5);
          ctx.quadraticCurveTo(0, by - 2.5, 7, by + 1.5);
          ctx.stroke();
        }
      }
      ctx.restore();
    }
  },

  headphoneLedColors() {
    const A = 0.5 + 0.5 * Math.sin(2.3 * this.elapsed + 2 * this.typingEnergy);
    const bright = 0.88 + 0.12 * Math.sin(5.2 * this.elapsed) + 0.14 * this.typingEnergy;
    const e = 0.58 * A;
    const ch = (a, b) => Math.min(255, Math.round(((1 - e) * a + e * b) * bright));
    const rgb = [ch(212, 61), ch(245, 242), ch(61, 232)];
    const micA = (0.82 + 0.18 * Math.sin(3.8 * this.elapsed)).toFixed(2);
    return {
      ring: `rgb(${rgb.join(', ')})`,
      glow: `rgba(${rgb.join(', ')}, 0.58)`,
      mic: `rgba(82, 247, 212, ${micA})`,
    };
  },

  drawHeadset(ctx, part) {
    const x = clamp(this.headsetSpring.x, 0, 1.18);
    if (x <= 0.015) return;
    const e = Math.min(1, x);
    ctx.save();
    ctx.globalAlpha *= Math.min(1, 1.45 * e);
    ctx.translate(0, -38 * (1 - e));
    const s = 0.86 + 0.14 * e + 0.12 * Math.max(0, x - 1);
    ctx.scale(s, s);
    if (part === 'back') {
      ctx.lineCap = 'round';
      for (const [colour, width] of [['#6f7e99', 12.2], ['#242a36', 10]]) {
        ctx.strokeStyle = colour;
        ctx.lineWidth = width;
        ctx.beginPath();
        ctx.moveTo(-64, 4);
        ctx.bezierCurveTo(-60, -60, 60, -60, 64, 4);
        ctx.stroke();
      }
      ctx.strokeStyle = 'rgba(216, 228, 248, 0.36)';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(-52, -20);
      ctx.bezierCurveTo(-40, -50, 40, -50, 52, -20);
      ctx.stroke();
      ctx.strokeStyle = '#3b4454';
      ctx.lineWidth = 5.4;
      ctx.beginPath();
      ctx.moveTo(-22, -40);
      ctx.quadraticCurveTo(0, -46, 22, -40);
      ctx.stroke();
      ctx.fillStyle = '#a2afc4';
      for (const sx of [-63, 63]) {
        roundRect(ctx, sx - 3, -6, 6, 10, 2);
        ctx.fill();
      }
    } else {
      const led = this.headphoneLedColors();
      const turn = this.faceTurnX / 8;
      for (const side of [-1, 1]) {
        ctx.save();
        ctx.translate(side * 60 + turn, 8);
        ctx.rotate(side * 0.09);
        ctx.fillStyle = '#384050';
        ctx.strokeStyle = '#1b1f29';
        ctx.lineWidth = 1.6;
        ellipse(ctx, 0, 0, 10.5, 19.5);
        ctx.fill();
        ctx.stroke();
        const g = ctx.createLinearGradient(0, -18, 0, 18);
        g.addColorStop(0, '#363e4f');
        g.addColorStop(0.5, '#242934');
        g.addColorStop(1, '#191d26');
        ctx.fillStyle = g;
        ctx.strokeStyle = '#8fa0bd';
        ctx.lineWidth = 1;
        ellipse(ctx, side * 1.5, 0, 10.2 * 0.8, 18.2 * 0.85);
        ctx.fill();
        ctx.stroke();
        ctx.strokeStyle = led.ring;
        ctx.lineWidth = 1.6;
        this.shadow(ctx, led.glow, 0, 0, 0);
        ellipse(ctx, side * 1.5, 0, 5.4 * 0.7, 11.4 * 0.7);
        ctx.stroke();
        this.noShadow(ctx);
        ctx.fillStyle = led.ring;
        ellipse(ctx, side * 1.5, 0, 1.6, 1.6);
        ctx.fill();
        ctx.restore();
      }
      ctx.lineCap = 'round';
      const endX = -22 + 0.55 * this.faceTurnX;
      for (const [colour, width] of [['#5c6980', 4.6], ['#1f242f', 2.8]]) {
        ctx.strokeStyle = colour;
        ctx.lineWidth = width;
        ctx.beginPath();
        ctx.moveTo(-60, 14);
        ctx.quadraticCurveTo(-52, 30, endX, 23);
        ctx.stroke();
      }
      ctx.fillStyle = '#a2afc4';
      ellipse(ctx, -60, 14, 2.6, 2.6);
      ctx.fill();
      ctx.fillStyle = '#333b4a';
      ctx.strokeStyle = '#73829c';
      ctx.lineWidth = 1;
      ellipse(ctx, endX, 23, 4.4, 3.2);
      ctx.fill();
      ctx.stroke();
      ctx.fillStyle = led.mic;
      ellipse(ctx, endX + 1.5, 22.5, 1.2, 1.2);
      ctx.fill();
    }
    ctx.restore();
  },

  // ---- paws -----------------------------------------------------------------------

  armColor(pal, paw) {
    if (pal.pattern === 'calico') return paw.side === 'left' ? pal.maskColor || pal.armColor : pal.calicoPatchColor || pal.armColor;
    return pal.armColor;
  },

  drawPaw(ctx, paw) {
    const pal = this.palette();
    const a = paw.side === 'left' ? -1 : 1;
    const sh = this.shoulderPoint(paw);
    const idle = paw.idleWeight;
    const curl = paw.curlWeight;
    const active = Math.min(1, 1.2 * (1 - idle - curl));
    if (idle > 0.02 && paw.side === 'right' && this.leftPaw.mode === 'mouse') {
      const base = this.spinePoint(1);
      ctx.save();
      ctx.globalAlpha *= idle;
      this.drawPlumpArm(ctx, pal, paw, sh, { x: base.x + 30, y: base.y - 2 }, a, false);
      ctx.restore();
    }
    if (curl > 0.02) {
      ctx.save();
      ctx.globalAlpha *= curl;
      const cp = this.curledTarget(paw);
      ctx.strokeStyle = this.armColor(pal, paw);
      ctx.lineWidth = 20;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(sh.x, sh.y);
      ctx.quadraticCurveTo(sh.x + a * 8, cp.y + 8, cp.x, cp.y);
      ctx.stroke();
      ctx.fillStyle = pal.pawColor;
      ellipse(ctx, cp.x, cp.y, 12.5, 11, a * 0.2);
      ctx.fill();
      const rim = pal.pawOutlineColor || pal.outlineColor;
      if (rim) {
        ctx.strokeStyle = rim;
        ctx.lineWidth = 1.4;
        ctx.stroke();
      }
      ctx.restore();
    }
    if (active > 0.02 && paw.mode !== 'peek') {
      ctx.save();
      ctx.globalAlpha *= active;
      const smearK = pal.builtinLook === 'black' ? 1 : 0.58;
      for (const s of paw.smears) {
        ctx.strokeStyle = withAlpha(this.armColor(pal, paw), s.alpha * smearK);
        ctx.lineWidth = 20;
        ctx.lineCap = 'round';
        ctx.beginPath();
        ctx.moveTo(s.sx, s.sy);
        ctx.lineTo(s.px, s.py);
        ctx.stroke();
      }
      const onMouse = paw.mode === 'mouse';
      const P = { x: paw.pos.x, y: paw.pos.y + (onMouse ? 1.8 * Math.max(this.mouseLeftPress, this.mouseRightPress) : 0) };
      this.drawPlumpArm(ctx, pal, paw, sh, P, a, !onMouse);
      ctx.restore();
    }
  },

  drawPlumpArm(ctx, pal, paw, S, P, a, typing) {
    const dx = P.x - S.x;
    const dy = P.y - S.y;
    const len = Math.hypot(dx, dy) || 1;
    const nx = -dy / len;
    const ny = dx / len;
    const bow = Math.min(7.5, 0.052 * len) * a;
    const narrow = pal.isDarkBase && pal.bellyBibColor;
    const w0 = narrow ? 13.8 : 15;
    const sx = S.x + (narrow ? 5 * a : 0);
    const mid = { x: (sx + P.x) / 2 + nx * bow, y: (S.y + P.y) / 2 + ny * bow };
    const armColour = this.armColor(pal, paw);
    let fill = armColour;
    if (pal.armColor !== pal.furColor && pal.builtinLook !== 'ragdoll') {
      const from = pal.flankColor ? mixColor(pal.furSecondaryColor, pal.flankColor, 0.45) : pal.furColor;
      const g = ctx.createLinearGradient(sx, S.y, P.x, P.y);
      g.addColorStop(0, from);
      g.addColorStop(0.5, mixColor(from, armColour, 0.5));
      g.addColorStop(0.85, armColour);
      g.addColorStop(1, pal.pawColor);
      fill = g;
    }
    ctx.fillStyle = fill;
    ctx.beginPath();
    ctx.moveTo(sx + nx * w0, S.y + ny * w0);
    ctx.quadraticCurveTo(mid.x + nx * 12.5, mid.y + ny * 12.5, P.x + nx * 10.6, P.y + ny * 10.6);
    ctx.lineTo(P.x - nx * 10.6, P.y - ny * 10.6);
    ctx.quadraticCurveTo(mid.x - nx * 12.5, mid.y - ny * 12.5, sx - nx * w0, S.y - ny * w0);
    ctx.closePath();
    ctx.fill();
    ellipse(ctx, sx, S.y, w0, w0);
    ctx.fill();
    const rim = pal.pawOutlineColor || pal.outlineColor;
    if (pal.outlineColor) {
      ctx.strokeStyle = pal.outlineColor;
      ctx.lineWidth = 1.4;
      ctx.beginPath();
      ctx.moveTo(sx + nx * w0, S.y + ny * w0);
      ctx.quadraticCurveTo(mid.x + nx * 12.5, mid.y + ny * 12.5, P.x + nx * 10.6, P.y + ny * 10.6);
      ctx.moveTo(P.x - nx * 10.6, P.y - ny * 10.6);
      ctx.quadraticCurveTo(mid.x - nx * 12.5, mid.y - ny * 12.5, sx - nx * w0, S.y - ny * w0);
      ctx.stroke();
    }
    if (typing && len > 28 && pal.armCreaseColor) {
      ctx.strokeStyle = pal.armCreaseColor;
      ctx.lineWidth = 1.2;
      ctx.beginPath();
      for (const k of [-4, 4]) {
        ctx.moveTo(mid.x + nx * k - (dx / len) * 8, mid.y + ny * k - (dy / len) * 8);
        ctx.lineTo(mid.x + nx * k + (dx / len) * 8, mid.y + ny * k + (dy / len) * 8);
      }
      ctx.stroke();
    }
    for (const spot of pal.spots) {
      if (!spot || spot.part !== (paw.side === 'left' ? 'leftArm' : 'rightArm')) continue;
      const t = clamp(spot.x || 0, 0.1, 0.9);
      ctx.save();
      ctx.globalAlpha *= clamp(Number(spot.opacity ?? 0.85), 0, 1);
      ctx.fillStyle = spot.color;
      ellipse(ctx, sx + dx * t + nx * (spot.y || 0), S.y + dy * t + ny * (spot.y || 0), Math.max(2, spot.rx || 0), Math.max(2, spot.ry || 0), spot.rotation || 0);
      ctx.fill();
      ctx.restore();
    }
    const sq = paw.impactSquash;
    if (pal.builtinLook === 'ragdoll') this.shadow(ctx, 'rgba(46, 38, 30, 0.22)', 0, 1.5);
    ctx.fillStyle = pal.pawColor;
    ellipse(ctx, P.x, P.y, 14.8 * (1 + 0.14 * sq), 12 * (1 - 0.12 * sq), Math.atan2(dy, dx) - Math.PI / 2);
    ctx.fill();
    this.noShadow(ctx);
    if (rim) {
      ctx.strokeStyle = rim;
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
    if (pal.legLineColor && !pal.isDarkBase) {
      ctx.strokeStyle = withAlpha(pal.legLineColor, 0.8);
      ctx.lineWidth = 1.1;
      ctx.beginPath();
      ctx.moveTo(P.x - 4, P.y + 3);
      ctx.lineTo(P.x - 4, P.y + 8);
      ctx.moveTo(P.x + 4, P.y + 3);
      ctx.lineTo(P.x + 4, P.y + 8);
      ctx.stroke();
    }
  },

  // ---- tail -----------------------------------------------------------------------

  drawTail(ctx) {
    const tc = this.tailCurve;
    if (!tc) this.computeTailCurve();
    const { R, c1, c2, tip, contact } = this.tailCurve;
    const pal = this.palette();
    const t = this.catTail;
    if (contact > 0.35) {
      ctx.fillStyle = `rgba(18, 22, 32, ${(0.34 * contact * Math.max(0, 1 - t.hover / 28)).toFixed(3)})`;
      ellipse(ctx, t.tipX, t.tipY + 3, 12.5 + 3.5 * t.impactSquash, 6.2 + 1.4 * t.impactSquash);
      ctx.fill();
    }
    const width = pal.builtinLook === 'ragdoll' ? 20.2 : pal.tailFluffy ? 20 : 16;
    ctx.save();
    ctx.lineCap = 'round';
    const path = () => {
      ctx.beginPath();
      ctx.moveTo(R.x, R.y);
      ctx.bezierCurveTo(c1.x, c1.y, c2.x, c2.y, tip.x, tip.y);
    };
    if (pal.outlineColor) {
      this.shadow(ctx, 'rgba(30, 32, 40, 0.22)', 0, 1.5);
      path();
      ctx.strokeStyle = pal.outlineColor;
      ctx.lineWidth = width + 3.4;
      ctx.stroke();
    } else if (pal.isDarkBase) this.shadow(ctx, 'rgba(18, 17, 18, 0.42)', 0, 0);
    const g = ctx.createLinearGradient(R.x, R.y, tip.x, tip.y);
    g.addColorStop(0, pal.tailColor);
    g.addColorStop(1, pal.tailTipColor);
    path();
    ctx.strokeStyle = g;
    ctx.lineWidth = width;
    ctx.stroke();
    this.noShadow(ctx);
    const stripe = pal.stripeColor || (pal.tailStripes ? pal.tailTipColor : null);
    if (pal.tailStripes && stripe) {
      ctx.strokeStyle = stripe;
      ctx.lineWidth = 3.2;
      for (const u of [0.24, 0.44, 0.64, 0.82]) {
        const p = this.cubicAt(R, c1, c2, tip, u);
        const q = this.cubicAt(R, c1, c2, tip, u + 0.01);
        const d = Math.hypot(q.x - p.x, q.y - p.y) || 1;
        const nx = (-(q.y - p.y) / d) * width * 0.42;
        const ny = ((q.x - p.x) / d) * width * 0.42;
        ctx.beginPath();
        ctx.moveTo(p.x - nx, p.y - ny);
        ctx.lineTo(p.x + nx, p.y + ny);
        ctx.stroke();
      }
    }
    const end = this.cubicAt(R, c1, c2, tip, 0.97);
    const ang = Math.atan2(tip.y - end.y, tip.x - end.x);
    if (pal.tailFluffy) {
      ctx.fillStyle = pal.tailTipColor;
      ellipse(ctx, tip.x, tip.y, 11.8 * (1 + 0.2 * t.impactSquash), 10.2, ang);
      ctx.fill();
    } else if (t.impactSquash > 0.05) {
      ctx.fillStyle = pal.tailTipColor;
      ellipse(ctx, tip.x, tip.y, 8.8 * (1 + 0.3 * t.impactSquash), 8, ang);
      ctx.fill();
    }
    ctx.restore();
  },

  cubicAt(p0, p1, p2, p3, t) {
    const u = 1 - t;
    return {
      x: u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
      y: u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y,
    };
  },

  // ---- effects ---------------------------------------------------------------------

  drawCatAliveFx(ctx) {
    const now = this.lastRenderMs || 0;
    if (this.crossAmount > 0.12 && !this.privacyMode) {
      const sp = this.spinePoint(0.18);
      const pulse = now - this.lastSlamAt < 250 ? 1.24 : 1;
      ctx.save();
      ctx.translate(sp.x - 57 + 0.4 * this.faceTurnX, sp.y - 34);
      ctx.rotate(-0.14);
      ctx.scale(this.crossAmount * pulse, this.crossAmount * pulse);
      for (const [colour, width] of [['#fbfaf3', 5.2], ['#e2483d', 2.6]]) {
        ctx.strokeStyle = colour;
        ctx.lineWidth = width;
        ctx.lineCap = 'round';
        for (const [cx, cy, a0] of [[-6, -6, 0], [6, -6, Math.PI / 2], [6, 6, Math.PI], [-6, 6, -Math.PI / 2]]) {
          ctx.beginPath();
          ctx.arc(cx, cy, 5.2, a0, a0 + Math.PI / 2);
          ctx.stroke();
        }
      }
      ctx.restore();
    }
    for (const p of this.fxParticles) {
      const age = now - p.createdAt;
      const q = clamp(age / p.lifetime, 0, 1);
      ctx.save();
      ctx.translate(p.x, p.y);
      switch (p.kind) {
        case 'bang':
          ctx.globalAlpha *= q > 0.45 ? 1 - (q - 0.45) / 0.55 : 1;
          star(ctx, 16, p.size * (0.55 + 0.65 * Math.min(1, q / 0.35)), 0.46);
          ctx.fillStyle = '#fbfaf3';
          ctx.strokeStyle = '#1d1d1b';
          ctx.lineWidth = 1.6;
          ctx.fill();
          ctx.stroke();
          break;
        case 'dust':
          ctx.globalAlpha *= 0.85 * (1 - q);
          ellipse(ctx, 0, 0, p.size * (0.65 + 0.85 * q), p.size * (0.65 + 0.85 * q));
          ctx.fillStyle = '#f4f1e6';
          ctx.strokeStyle = '#b9b4a4';
          ctx.lineWidth = 1.2;
          ctx.fill();
          ctx.stroke();
          break;
        case 'z': {
          const fade = q < 0.16 ? q / 0.16 : q > 0.75 ? (1 - q) / 0.25 : 1;
          ctx.globalAlpha *= fade;
          ctx.translate(6.5 * Math.sin(0.0028 * age), 0);
          ctx.scale(0.72 + 0.55 * q, 0.72 + 0.55 * q);
          ctx.font = `800 18px "Comic Sans MS", ${FONT}`;
          ctx.textAlign = 'center';
          ctx.textBaseline = 'middle';
          ctx.lineWidth = 4.2;
          ctx.strokeStyle = '#1d1d1b';
          ctx.strokeText('Z', 0, 0);
          ctx.fillStyle = '#fbfaf3';
          ctx.fillText('Z', 0, 0);
          break;
        }
        case 'heart': {
          ctx.globalAlpha *= 1 - q;
          ctx.translate(5 * Math.sin(0.0055 * age), 0);
          const s = p.size / 12;
          ctx.scale(s, s);
          ctx.beginPath();
          ctx.moveTo(0, 5);
          ctx.bezierCurveTo(-9, -1, -6, -9, 0, -4);
          ctx.bezierCurveTo(6, -9, 9, -1, 0, 5);
          ctx.closePath();
          ctx.fillStyle = '#ffcb52';
          ctx.strokeStyle = '#241f1c';
          ctx.lineWidth = 1.4;
          ctx.fill();
          ctx.stroke();
          break;
        }
        case 'sparkle': {
          const k = Math.sin(Math.PI * q);
          ctx.globalAlpha *= k;
          ctx.rotate(0.75 * q);
          star(ctx, 8, p.size * (0.5 + 0.5 * k), 0.28);
          ctx.fillStyle = '#fff5b8';
          ctx.strokeStyle = '#332e22';
          ctx.lineWidth = 1.1;
          ctx.fill();
          ctx.stroke();
          break;
        }
        case 'sneeze':
          ctx.globalAlpha *= 0.92 * (1 - q);
          ellipse(ctx, 0, 0, p.size * (0.55 + 0.8 * q), p.size * (0.55 + 0.8 * q));
          ctx.fillStyle = '#e7f5ff';
          ctx.strokeStyle = '#fbfaf3';
          ctx.lineWidth = 1.4;
          ctx.fill();
          ctx.stroke();
          break;
        default:
          break;
      }
      ctx.restore();
    }
  },

  drawScreenEdgePeekPaws(ctx, p) {
    const alpha = clamp((p - 0.22) / 0.38, 0, 1);
    if (alpha <= 0) return;
    const pal = this.palette();
    const b = this.visibleBounds();
    const left = this.peekVisualEdge !== 'right';
    const edgeX = left ? b.left : b.right;
    const mid = (b.top + b.bottom) / 2;
    const colour = this.look === 'custom' ? pal.pawColor : this.look === 'ragdoll' ? '#f9f6ef' : '#08080a';
    const rgb = parseColor(colour);
    const dark = this.look === 'black' || (this.look === 'custom' && rgb && 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] < 115);
    let rim;
    let toes;
    if (dark) {
      rim = pal.armCreaseColor || 'rgba(215, 218, 226, 0.36)';
      toes = pal.armCreaseColor || 'rgba(220, 224, 232, 0.38)';
    } else if (this.look === 'custom') {
      rim = pal.pawOutlineColor || pal.outlineColor || 'rgba(72, 62, 56, 0.55)';
      toes = pal.pawOutlineColor || pal.outlineColor || 'rgba(92, 80, 70, 0.50)';
    } else {
      rim = 'rgba(93, 81, 72, 0.65)';
      toes = 'rgba(110, 96, 86, 0.50)';
    }
    const dir = left ? 1 : -1;
    const out = 22 * (1 - p);
    ctx.save();
    ctx.globalAlpha *= alpha;
    [-53, 63].forEach((dy, i) => {
      const bob = 1.1 * Math.sin(2.4 * this.elapsed + (i ? Math.PI : 0));
      const x = edgeX - dir * out;
      const y = mid + dy + bob;
      ctx.fillStyle = colour;
      ctx.strokeStyle = rim;
      ctx.lineWidth = 1.5;
      roundRect(ctx, left ? x - 4 : x - 31.5, y - 11.5, 35.5, 23, 11.5);
      ctx.fill();
      ctx.stroke();
      ctx.strokeStyle = toes;
      ctx.lineWidth = 1.3;
      ctx.beginPath();
      for (const ty of [-4, 4]) {
        ctx.moveTo(x + dir * 22, y + ty);
        ctx.lineTo(x + dir * 29, y + ty);
      }
      ctx.stroke();
    });
    ctx.restore();
  },

  // ---- bubbles and badges -------------------------------------------------------------

  drawKeyBubbles(ctx, now) {
    for (const b of this.keyBubbles) {
      const q = clamp((now - b.createdAt) / b.lifetime, 0, 1);
      let s = q < 0.11 ? 0.62 + 0.44 * Math.sin((0.65 * Math.PI * q) / 0.11) : 1;
      if (q > 0.76) s *= 1 - 0.1 * ((q - 0.76) / 0.24);
      const alpha = q < 0.72 ? 1 : 1 - (q - 0.72) / 0.28;
      ctx.save();
      ctx.globalAlpha *= alpha;
      ctx.translate(b.x, b.y);
      ctx.rotate(b.rot);
      ctx.scale(s, s);
      ctx.font = `700 12px ${FONT}`;
      const w = b.isSpace ? 40 : Math.max(24, ctx.measureText(b.label).width + 13);
      const h = 24;
      this.shadow(ctx, 'rgba(0, 0, 0, 0.22)', 0, 2);
      ctx.fillStyle = '#c8cac6';
      roundRect(ctx, -w / 2, -h / 2 + 2.2, w, h, 5.5);
      ctx.fill();
      this.noShadow(ctx);
      ctx.fillStyle = '#ffffff';
      ctx.strokeStyle = 'rgba(38, 40, 46, 0.42)';
      ctx.lineWidth = 1;
      roundRect(ctx, -w / 2, -h / 2, w, h, 5.5);
      ctx.fill();
      ctx.stroke();
      if (b.isSpace) {
        ctx.strokeStyle = '#222429';
        ctx.lineWidth = 1.8;
        ctx.beginPath();
        ctx.moveTo(-9, -2);
        ctx.lineTo(-9, 3);
        ctx.lineTo(9, 3);
        ctx.lineTo(9, -2);
        ctx.stroke();
      } else {
        ctx.fillStyle = '#1e2025';
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.fillText(b.label, 0, 0.5);
      }
      ctx.restore();
    }
  },

  drawMouseBadges(ctx, now) {
    const n = this.mouseBadges.length;
    this.mouseBadges.forEach((b, i) => {
      const q = clamp((now - b.createdAt) / b.lifetime, 0, 1);
      let s = q < 0.14 ? 0.65 + 0.42 * Math.sin((0.65 * Math.PI * q) / 0.14) : 1;
      if (q > 0.72) s *= 1 - 0.12 * ((q - 0.72) / 0.28);
      const alpha = q < 0.68 ? 1 : 1 - (q - 0.68) / 0.32;
      ctx.save();
      ctx.globalAlpha *= alpha;
      ctx.translate(b.x, b.y - 14 * q - 18 * (n - 1 - i));
      ctx.scale(s, s);
      ctx.fillStyle = '#22242a';
      roundRect(ctx, -17, -9.5 + 1.6, 34, 19, 5);
      ctx.fill();
      ctx.fillStyle = b.color;
      ctx.strokeStyle = 'rgba(20, 22, 28, 0.45)';
      ctx.lineWidth = 1;
      roundRect(ctx, -17, -9.5, 34, 19, 5);
      ctx.fill();
      ctx.stroke();
      ctx.font = `800 9.5px ${FONT}`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillStyle = b.label === 'RMB' && b.color === '#ff7b3b' ? '#ffffff' : '#14161a';
      ctx.fillText(b.label, 0, 0.5);
      ctx.restore();
    });
  },

  // ---- the sprite's view of the scene ---------------------------------------------------

  buildNerimoLayout() {
    const M = { x: this.mouseBaseX + this.mouseOffsetX, y: this.mouseBaseY + this.mouseOffsetY };
    const off = this.mouseLeftDown ? -6.5 : this.mouseRightDown ? 6.5 : 0;
    const a = this.kbTiltRad + Math.PI;
    const bx = M.x + off * Math.cos(a) - -10.5 * Math.sin(a);
    const by = M.y + off * Math.sin(a) + -10.5 * Math.cos(a);
    let cursor = null;
    if (this.hasPointerPosition) {
      cursor = { x: this.cursorRelX * this.logicalW, y: this.cursorRelY * this.logicalH };
      if (this.peekAmount > 0.01 && !this.embedded) cursor = this.undoPeek(cursor.x, cursor.y);
    }
    return {
      logicalW: this.logicalW, kbCenterX: this.kbCenterX, kbCenterY: this.kbCenterY, kbWidth: this.kbWidth,
      kbHeight: this.kbHeight, kbTiltRad: this.kbTiltRad, mouseBtnX: bx, mouseBtnY: by, cursor,
      mouseNX: this.lastMouseNX, mouseLeft: this.mouseLeftDown, mouseRight: this.mouseRightDown,
      mouseActiveAt: this.lastMouseMoveAt, mouseClickAt: this.lastMouseClickAt, petEnergy: this.petEnergy,
      privacyMode: this.privacyMode, privacyTypingAt: this.privacyTypingAt, is108: this.layoutId === '108',
      peekAmount: clamp(this.peekAmount, 0, 1),
    };
  },
};

export { smooth };
