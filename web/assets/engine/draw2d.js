// Drawing of one 2D frame: the viewport, then the parts in their order (desk
// with keyboard and toy mouse, tail, body and head, paws, effects, bubbles and
// badges), each drawn by a function of its own under draw/ that takes the
// engine's state and the frame's values (time, peek, breath) explicitly.

import { clamp, smooth } from './springs.js';
import { normalizeCustomSkin } from './skins.js';
import { drawCatAliveFx, drawKeyBubbles, drawMouseBadges, drawScreenEdgePeekPaws } from './draw/effects.js';
import { drawCatBody } from './draw/body.js';
import { drawDesk } from './draw/keyboard.js';
import { drawPaw } from './draw/paws.js';
import { drawTail } from './draw/tail.js';

export const drawMethods = {
  initDraw() {
    this.kbCacheCanvas = null;
    this.kbCacheKey = '';
  },

  prepareSkin(skin) {
    return normalizeCustomSkin(skin);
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
      if (p < 0.78) drawDesk(this, ctx, p);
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
      if (p < 0.78) drawDesk(this, ctx, p);
      this.withPeek(ctx, p, () => {
        if (p < 0.55) {
          ctx.save();
          ctx.globalAlpha = clamp(1 - 1.9 * p, 0, 1);
          drawTail(this, ctx);
          ctx.restore();
        }
        ctx.save();
        ctx.translate(shiver, 0);
        drawCatBody(this, ctx, breath);
        ctx.restore();
        drawPaw(this, ctx, this.leftPaw);
        drawPaw(this, ctx, this.rightPaw);
        drawCatAliveFx(this, ctx);
      });
      if (p > 0.22) drawScreenEdgePeekPaws(this, ctx, p);
    }
    if (this.showKeyBubbles && !this.privacyMode && p < 0.4) {
      drawKeyBubbles(this, ctx, now);
      drawMouseBadges(this, ctx, now);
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
