// Drawing of one 2D frame: the viewport, then the parts in their order (desk
// with keyboard and toy mouse, tail, body and head, paws, effects, bubbles and
// badges), each drawn by a function of its own under draw/ that takes the
// engine's state and the frame's values (time, peek, breath) explicitly.

import { clamp } from './springs.js';
import { drawCatAliveFx, drawKeyBubbles, drawMouseBadges, drawScreenEdgePeekPaws } from './draw/effects.js';
import { drawCatBody } from './draw/body.js';
import { drawDesk } from './draw/keyboard.js';
import { drawPaw } from './draw/paws.js';
import { drawTail } from './draw/tail.js';

// Scene pixels to canvas pixels: a uniform scale and an offset. Embedded views
// centre the scene; the pet window keeps it in its lower right corner.
export function viewportTransform(e) {
  const W = e.canvas.width;
  const H = e.canvas.height;
  if (e.embedded) {
    const fit = Math.min((0.86 * W) / e.logicalW, (0.86 * H) / e.logicalH);
    const s = e.renderScale <= 1 ? e.renderScale : 1 + 0.3 * (e.renderScale - 1);
    const scale = fit * s;
    return { offsetX: (W - e.logicalW * scale) / 2, offsetY: (H - e.logicalH * scale) * 0.52, uniformScale: scale };
  }
  const win = typeof window !== 'undefined' ? window : null;
  const cssW = win && win.innerWidth ? win.innerWidth : e.canvas.clientWidth || W;
  const ratio = W / Math.max(1, cssW);
  const scale = Math.min(Math.min(W / e.logicalW, H / e.logicalH), e.renderScale * ratio);
  return { offsetX: W - e.logicalW * scale, offsetY: H - e.logicalH * scale, uniformScale: scale };
}

// Draws one frame of the scene.
export function drawFrame(e) {
  const ctx = e.ctx;
  const W = e.canvas.width;
  const H = e.canvas.height;
  if (!(W > 0 && H > 0)) return;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  if (e.chromaKeyBg) {
    ctx.fillStyle = e.chromaKeyBg;
    ctx.fillRect(0, 0, W, H);
  } else ctx.clearRect(0, 0, W, H);
  const vt = viewportTransform(e);
  ctx.setTransform(vt.uniformScale, 0, 0, vt.uniformScale, vt.offsetX, vt.offsetY);
  e.currentScale = vt.uniformScale;
  const now = e.lastRenderMs || 0;
  const p = clamp(e.peekAmount, 0, 1);
  const breath = e.breath;
  const shiver = e.squintAmount > 0.4 ? 0.45 * e.squintAmount * Math.sin(22 * e.elapsed) : 0;

  if (e.isSprite && e.nerimo) {
    const layout = nerimoLayout(e);
    withPeek(e, ctx, p, () => e.nerimo.renderBody(ctx, now, layout, p));
    if (p < 0.78) drawDesk(e, ctx, p);
    if (p < 0.35) {
      ctx.save();
      if (p > 0.01) ctx.globalAlpha = clamp(1 - 3 * p, 0, 1);
      withPeek(e, ctx, p, () => e.nerimo.renderForeground(ctx, 0, now, layout));
      ctx.restore();
    }
    if (p > 0.22) {
      const b = e.visibleBounds();
      const left = e.peekVisualEdge !== 'right';
      e.nerimo.renderEdgePeekHands(ctx, left ? b.left : b.right, (b.top + b.bottom) / 2, left, p, now);
    }
  } else {
    if (p < 0.78) drawDesk(e, ctx, p);
    withPeek(e, ctx, p, () => {
      if (p < 0.55) {
        ctx.save();
        ctx.globalAlpha = clamp(1 - 1.9 * p, 0, 1);
        drawTail(e, ctx);
        ctx.restore();
      }
      ctx.save();
      ctx.translate(shiver, 0);
      drawCatBody(e, ctx, breath);
      ctx.restore();
      drawPaw(e, ctx, e.leftPaw);
      drawPaw(e, ctx, e.rightPaw);
      drawCatAliveFx(e, ctx);
    });
    if (p > 0.22) drawScreenEdgePeekPaws(e, ctx, p);
  }
  if (e.showKeyBubbles && !e.privacyMode && p < 0.4) {
    drawKeyBubbles(e, ctx, now);
    drawMouseBadges(e, ctx, now);
  }
  ctx.setTransform(1, 0, 0, 1, 0, 0);
}

// Draws under the transform that tilts the pet round the screen edge it peeks from.
function withPeek(e, ctx, p, fn) {
  ctx.save();
  const T = e.peekTransform;
  if (p > 0.004 && T) {
    ctx.translate(T.tx + T.pivotX, T.ty + T.pivotY);
    ctx.rotate(T.rot);
    ctx.translate(-T.pivotX, -T.pivotY);
  }
  fn();
  ctx.restore();
}

// What the sprite character needs to know of the scene this frame.
export function nerimoLayout(e) {
  const M = { x: e.mouseBaseX + e.mouseOffsetX, y: e.mouseBaseY + e.mouseOffsetY };
  const off = e.mouseLeftDown ? -6.5 : e.mouseRightDown ? 6.5 : 0;
  const a = e.kbTiltRad + Math.PI;
  const bx = M.x + off * Math.cos(a) - -10.5 * Math.sin(a);
  const by = M.y + off * Math.sin(a) + -10.5 * Math.cos(a);
  let cursor = null;
  if (e.hasPointerPosition) {
    cursor = { x: e.cursorRelX * e.logicalW, y: e.cursorRelY * e.logicalH };
    if (e.peekAmount > 0.01 && !e.embedded) cursor = e.undoPeek(cursor.x, cursor.y);
  }
  return {
    logicalW: e.logicalW, kbCenterX: e.kbCenterX, kbCenterY: e.kbCenterY, kbWidth: e.kbWidth,
    kbHeight: e.kbHeight, kbTiltRad: e.kbTiltRad, mouseBtnX: bx, mouseBtnY: by, cursor,
    mouseNX: e.lastMouseNX, mouseLeft: e.mouseLeftDown, mouseRight: e.mouseRightDown,
    mouseActiveAt: e.lastMouseMoveAt, mouseClickAt: e.lastMouseClickAt, petEnergy: e.petEnergy,
    privacyMode: e.privacyMode, privacyTypingAt: e.privacyTypingAt, is108: e.layoutId === '108',
    peekAmount: clamp(e.peekAmount, 0, 1),
  };
}

