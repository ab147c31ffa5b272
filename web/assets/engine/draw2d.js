// Drawing of one 2D frame: the viewport, then the parts in their order (desk
// with keyboard and toy mouse, tail, body and head, paws, effects, bubbles and
// badges), each drawn by a function of its own under draw/ that takes the
// engine's state and the frame's values (time, peek, breath) explicitly.

import { clamp } from './springs.js';
import { drawCatAliveFx, drawKeyBubbles, drawMouseBadges, drawScreenEdgePeekPaws } from './draw/effects.js';
import { drawCatBody } from './draw/body.js';
import { deskLayer, deskOffsets, drawDesk, drawKeyboard, drawMiniMouse } from './draw/keyboard.js';
import { noShadow, pageLikeCanvas } from './draw/paint.js';
import { drawPaw } from './draw/paws.js';
import { drawTail } from './draw/tail.js';
import { BoundsContext, pixelRect } from './draw/bounds.js';
import { FrameRecorder } from './draw/record.js';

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

// What the desk (the keyboard with its caps and cover, and the toy mouse)
// looks like on the canvas this frame, as a list of values written into `out`:
// equal lists draw equal pixels. False when the desk is not drawn apart from
// the pet (the sprite character draws it between its own layers; the key
// picker draws every cap). The list is rewritten in place every frame, so that
// comparing two frames' desks makes nothing for the collector to clear away.
export function stillDeskLook(e, vt, p, out) {
  if (e.isSprite || e.tailPickerActive) return false;
  const cover = e.privacyClose > 0.08;
  const o = deskOffsets(e);
  const accent = e.accentColors();
  out.length = 0;
  out.push(
    e.canvas.width, e.canvas.height, vt.uniformScale, vt.offsetX, vt.offsetY, e.chromaKeyBg, p > 0.01 ? p : 0,
    e.layoutId, e.orientation, e.kbCenterX, e.kbCenterY, e.kbWidth, e.kbHeight, e.kbTiltRad, o.keyboardY,
    e.mouseBaseX, e.mouseBaseY, o.mouseX, o.mouseY, e.mouseLeftPress, e.mouseRightPress,
    e.mouseMiddlePress, e.mouseScrollFlash, accent ? accent[0] : null, accent ? accent[1] : null,
    cover ? e.privacyClose : 0, cover && (e.lastRenderMs || 0) - e.privacyTypingAt < 350,
  );
  // The pressed caps last (those drawn: the layout's), as pairs of id and how far down.
  const keys = e.layout.keys;
  for (let i = 0; i < keys.length; i++) {
    const anim = e.keyAnims.get(keys[i].id);
    if (anim && anim.pressAmount > 0.01) out.push(keys[i].id, anim.pressAmount);
  }
  return true;
}

function sameValues(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i] && (a[i] === a[i] || b[i] === b[i])) return false;
  return true;
}

// Forgets what the canvas holds, so the next frame is drawn whole (after the
// canvas was resized or cleared, or a frame was cut short), and the toy mouse's
// layer, which a frame cut short may have left half drawn.
export function forgetDrawnFrame(e) {
  e.drawnContent = null;
  e.changedSinceTaken = WHOLE;
  e.drawnDesk = null;
  e.drawnFigureBox = null;
  e.deskParts = null;
  e.mouseLayer = null;
  e.deskLayer = null;
}

// The parts of a still desk, each as the box it covers on the canvas: the toy
// mouse and the keyboard, and which of them are drawn as paths (the toy mouse;
// the keyboard while its privacy cover is on). A frame drawn in part takes in
// the whole of a path part where it touches one: the engine smooths the edges
// of a path the clip cuts a little differently from one drawn whole. (The
// keyboard itself is a picture, copied alike either way.) A part whose box
// misses the frame's rectangle is not drawn at all: the clip would hide all of it.
function deskParts(e, toCanvas, p) {
  if (e.deskParts && e.deskParts.version === e.deskVersion) return e.deskParts;
  const measure = (draw) => {
    const bounds = new BoundsContext(toCanvas);
    if (p > 0.01) bounds.translate(0, 54 * p);
    draw(bounds);
    return bounds.unbounded ? { x0: -Infinity, y0: -Infinity, x1: Infinity, y1: Infinity } : bounds.box;
  };
  const mouse = measure((c) => drawMiniMouse(e, c));
  const keyboard = measure((c) => drawKeyboard(e, c));
  const paths = [mouse];
  if (e.privacyClose > 0.08) paths.push(keyboard);
  e.deskParts = { version: e.deskVersion, mouse, keyboard, paths: paths.filter(Boolean) };
  return e.deskParts;
}

// Where the canvas changed since it was last asked (takeChangedRect), for a
// reader of its pixels that keeps the frame before: a pixel rectangle, WHOLE
// (anywhere, as after the canvas was cleared) or null (nowhere). Kept while
// `e.trackChanges` is on. A frame drawn in part changes its rectangle; a frame
// drawn whole clears every pixel, so it changes what the last frames drew as
// well as what it draws. Each is known by the box of its drawing: the pet's
// from its recording, the desk's parts measured alike (deskParts); a drawing
// of no known box (the sprite character, a chroma-key fill) makes it all.
const WHOLE = 'whole';

function unionRect(a, b) {
  if (a === WHOLE || b === WHOLE) return WHOLE;
  if (!a) return b;
  if (!b) return a;
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

function noteChange(e, region, content) {
  if (region) {
    e.changedSinceTaken = unionRect(e.changedSinceTaken, region);
    e.drawnContent = unionRect(e.drawnContent ?? WHOLE, region);
    return;
  }
  e.changedSinceTaken = unionRect(e.changedSinceTaken, unionRect(e.drawnContent ?? WHOLE, content));
  e.drawnContent = content;
}

// The pixel rectangle in which the canvas changed since the last call ({x, y, w,
// h}, the whole canvas where that is not known), or null where no pixel did.
export function takeChangedRect(e) {
  const r = e.changedSinceTaken ?? null;
  e.changedSinceTaken = null;
  return r === WHOLE ? { x: 0, y: 0, w: e.canvas.width, h: e.canvas.height } : r;
}

function overlaps(a, b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// A frame drawn whole over two tasks (drawFrame's `split`) is drawn on a canvas
// of its own and copied onto the page's once all of it is drawn (showFrame), so
// the web engine never shows half of one. (Frames drawn in part stay on the
// page's canvas, which holds the rest of their pixels, as do frames where no
// canvas can be had.) The settings a drawing leaves on its context for the next
// go with the frame from one context to the other, so that a frame draws alike
// on either.
const STANDING = ['lineCap', 'lineJoin', 'miterLimit', 'shadowColor', 'shadowOffsetX', 'shadowOffsetY', 'shadowBlur'];

function carrySettings(from, to) {
  for (const key of STANDING) to[key] = from[key];
}

function frameContext(e, W, H) {
  const b = e.frameBuffer;
  if (b && b.canvas.width === W && b.canvas.height === H) return b.ctx;
  e.frameBuffer = pageLikeCanvas(W, H);
  return e.frameBuffer ? e.frameBuffer.ctx : null;
}

// Ends the drawing of a frame: gives the page's canvas a frame drawn on a canvas
// of its own, and notes where the canvas changed.
function showFrame(e, ctx, region, change) {
  const W = e.canvas.width;
  const H = e.canvas.height;
  const page = e.ctx;
  if (ctx !== page) {
    page.save();
    page.setTransform(1, 0, 0, 1, 0, 0);
    page.globalAlpha = 1;
    page.globalCompositeOperation = 'copy';
    noShadow(e, page);
    // Copied whole, one to one: the very pixels of the frame drawn.
    page.drawImage(e.frameBuffer.canvas, 0, 0);
    page.restore();
    carrySettings(ctx, page);
  }
  if (region) changedWhole(e, page, W, H);
  if (change) noteChange(e, change.region, change.content);
}

// Draws one frame of the scene. While the desk looks as it did last frame,
// only the rectangle the pet and its effects covered last frame or cover now
// is cleared and drawn again (desk included: copied from its layer, or drawn
// under a clip); the rest of the canvas already holds those pixels. `whole` draws everything, the pet by its
// own drawing code rather than from the recording. With `split`, a frame of the
// hand-drawn pets drawn whole is drawn as far as the desk, and the function that
// draws the rest and shows the frame is returned, to be called in a task of its
// own; otherwise all of it is drawn and shown now, and null returned.
export function drawFrame(e, whole = false, split = false) {
  const W = e.canvas.width;
  const H = e.canvas.height;
  if (!(W > 0 && H > 0)) return null;
  let ctx = e.ctx;
  const vt = viewportTransform(e);
  e.currentScale = vt.uniformScale;
  const now = e.lastRenderMs || 0;
  const p = clamp(e.peekAmount, 0, 1);
  const breath = e.breath;
  const shiver = e.squintAmount > 0.4 ? 0.45 * e.squintAmount * Math.sin(22 * e.elapsed) : 0;
  const toCanvas = [vt.uniformScale, 0, 0, vt.uniformScale, vt.offsetX, vt.offsetY];

  const look = e.deskLookNext;
  const deskShown = !e.isSprite && stillDeskLook(e, vt, p, look);
  const deskStill = deskShown && e.drawnDesk !== null && sameValues(look, e.drawnDesk);
  let figureBox = null;
  // The pet's box is only worked out while the desk stands still (a desk that
  // moves, as while typing, has every frame drawn whole). The pet is drawn
  // once, into a recorder that keeps both its box and its calls; the calls are
  // then played into the canvas instead of drawing the pet a second time.
  let recorded = null;
  // A reader of the changes also needs the box of a frame drawn whole.
  const tracking = !!e.trackChanges && !e.isSprite;
  if (deskStill || tracking) {
    const rec = e.figureRecorder ? e.figureRecorder.reset(toCanvas) : (e.figureRecorder = new FrameRecorder(toCanvas, ctx));
    try {
      drawFigure(e, rec, p, breath, shiver, now);
      if (!rec.unbounded) {
        figureBox = { box: rec.box };
        recorded = rec;
      }
    } catch {
      figureBox = null;
    }
  }
  const partial = !whole && deskStill && figureBox && e.drawnFigureBox;
  let changed = partial ? unionBox(figureBox.box, e.drawnFigureBox.box) : null;
  // A desk copied from its layer sets the same pixels wherever the rectangle
  // cuts it, so the rectangle need not take in whole parts of it.
  const layer = changed && !e.chromaKeyBg && p < 0.78 ? deskLayer(e, ctx, p, toCanvas) : null;
  const desk = changed ? deskParts(e, toCanvas, p) : null;
  if (desk && !layer) {
    const parts = desk.paths;
    for (let grew = true; grew; ) {
      grew = false;
      for (const b of parts) {
        if (overlaps(b, changed) && (b.x0 < changed.x0 || b.y0 < changed.y0 || b.x1 > changed.x1 || b.y1 > changed.y1)) {
          changed = unionBox(changed, b);
          grew = true;
        }
      }
    }
  }
  const region = partial ? pixelRect(changed, 2, W, H) : null;
  // The list just filled becomes the drawn desk's; the old one is filled next frame.
  if (deskShown) {
    if (!deskStill) e.deskVersion++;
    e.deskLookNext = e.drawnDesk || [];
    e.drawnDesk = look;
  } else e.drawnDesk = null;
  e.drawnFigureBox = figureBox;
  if (partial && !region) return null;
  const change = e.trackChanges ? { region, content: region ? null : drawnBox(e, deskShown && recorded, toCanvas, p, W, H) } : null;
  e.partialFrames = (e.partialFrames || 0) + (region ? 1 : 0);
  const own = split && !region && !e.isSprite ? frameContext(e, W, H) : null;
  if (own) {
    carrySettings(ctx, own);
    ctx = own;
  }
  const end = () => {
    if (region) ctx.restore();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    showFrame(e, ctx, region, change);
  };

  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  if (region) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(region.x, region.y, region.w, region.h);
    ctx.clip();
  }
  const clear = region || { x: 0, y: 0, w: W, h: H };
  if (e.chromaKeyBg) {
    ctx.fillStyle = e.chromaKeyBg;
    ctx.fillRect(clear.x, clear.y, clear.w, clear.h);
  } else ctx.clearRect(clear.x, clear.y, clear.w, clear.h);
  ctx.setTransform(...toCanvas);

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
    if (e.showKeyBubbles && !e.privacyMode && p < 0.4) drawBubbles(e, ctx, now);
    end();
    return null;
  }
  if (layer) {
    // Only where the desk lies: the rest of the layer is transparent.
    const r = overlap(pixelRect(unionBox(desk.mouse, desk.keyboard), 2, W, H), region);
    if (r) {
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      noShadow(e, ctx);
      ctx.drawImage(layer, r.x, r.y, r.w, r.h, r.x, r.y, r.w, r.h);
      ctx.restore();
    }
  } else if (p < 0.78) {
    // Pixel edges of the rectangle: a part that touches none of its pixels is left out.
    const shown = region && { x0: region.x, y0: region.y, x1: region.x + region.w, y1: region.y + region.h };
    // On a chroma-key fill the desk is not drawn onto transparent pixels.
    const onClear = e.chromaKeyBg ? null : toCanvas;
    drawDesk(e, ctx, p, !shown || !desk.mouse || overlaps(desk.mouse, shown), !shown || !desk.keyboard || overlaps(desk.keyboard, shown), onClear);
  }
  // The pet over the desk. Drawn from the live state when not recorded: a
  // bubble born since the frame's step is drawn with the look it has at age zero.
  const rest = () => {
    if (recorded && !whole) recorded.replay(ctx);
    else drawFigure(e, ctx, p, breath, shiver, now);
    end();
  };
  if (own) return rest;
  rest();
  return null;
}

// The pixels a frame drawn whole may set: the pet's box and the desk's parts
// (measured again whenever the desk's look changes, which the tail picker's
// keyboard does not say: there, as without a recording, all of them).
function drawnBox(e, recorded, toCanvas, p, W, H) {
  if (e.isSprite || e.chromaKeyBg || !recorded) return WHOLE;
  let box = recorded.box;
  if (p < 0.78) {
    const desk = deskParts(e, toCanvas, p);
    box = unionBox(unionBox(box, desk.mouse), desk.keyboard);
  }
  if (!box) return null;
  if (![box.x0, box.y0, box.x1, box.y1].every(Number.isFinite)) return WHOLE;
  return pixelRect(box, 2, W, H);
}

// Tells the web engine that the whole canvas changed, without changing a pixel:
// a fill of no colour (which paints nothing) over all of it. WebKitGTK updates
// the page's layer from a canvas kept in main memory through a zeroed buffer the
// size of the rectangle the frame's drawing covered; one smaller than the canvas
// goes back to the system as soon as it is freed, so every frame drawn in part
// faulted in its pages again and flushed them from every core, which cost the
// page's main thread more than the pixels it saved. A buffer of the whole
// canvas, the same size every frame, is kept and reused.
function changedWhole(e, ctx, W, H) {
  ctx.save();
  noShadow(e, ctx);
  ctx.globalAlpha = 1;
  ctx.fillStyle = 'rgba(0,0,0,0)';
  ctx.fillRect(0, 0, W, H);
  ctx.restore();
}

// Everything drawn over the desk of the hand-drawn pets: the pet, its effects,
// the paws gripping the screen edge, the key bubbles and button badges.
function drawFigure(e, ctx, p, breath, shiver, now) {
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
  if (e.showKeyBubbles && !e.privacyMode && p < 0.4) drawBubbles(e, ctx, now);
}

function drawBubbles(e, ctx, now) {
  drawKeyBubbles(e, ctx, now);
  drawMouseBadges(e, ctx, now);
}

// The part two pixel rectangles share, or null.
function overlap(a, b) {
  if (!a || !b) return null;
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const w = Math.min(a.x + a.w, b.x + b.w) - x;
  const h = Math.min(a.y + a.h, b.y + b.h) - y;
  return w > 0 && h > 0 ? { x, y, w, h } : null;
}

function unionBox(a, b) {
  if (!a) return b;
  if (!b) return a;
  return { x0: Math.min(a.x0, b.x0), y0: Math.min(a.y0, b.y0), x1: Math.max(a.x1, b.x1), y1: Math.max(a.y1, b.y1) };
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

