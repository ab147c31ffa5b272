// The desk of the 2D scene: the drawn keyboard (cached offscreen while no key
// moves), its key caps in the picker and pressed colours, the privacy cover over
// it, and the toy mouse.
import { keyCapRect } from '../scene2d.js';
import { clamp } from '../springs.js';
import { BoundsContext, pixelRect } from './bounds.js';
import { FONT, createCanvas, ellipse, noShadow, pageLikeCanvas, roundRect, shadow, trapezoid } from './paint.js';

// How far a hop or a bounce moves the keyboard and the toy mouse from their
// places. The hop's spring creeps towards rest for ever; its last thousandth
// of a pixel is drawn as rest, so that a settled desk draws the same each frame.
export function deskOffsets(e) {
  const hop = Math.abs(e.deskHopY) < 1e-3 ? 0 : e.deskHopY;
  return {
    keyboardY: 1.1 * e.kbBounce + hop,
    mouseX: e.mouseOffsetX,
    mouseY: e.mouseOffsetY + 1.35 * hop,
  };
}

// The desk: the toy mouse and the keyboard (either can be left out where a
// frame drawn in part does not reach it). `onClear`: the canvas's transform
// [a, b, c, d, e, f] when the desk is the first thing drawn on pixels just
// cleared to transparent; the toy mouse may then be copied from its layer.
export function drawDesk(e, ctx, p, mouse = true, keyboard = true, onClear = null) {
  const copied = mouse && onClear !== null && copyMouseLayer(e, ctx, p, onClear);
  ctx.save();
  if (p > 0.01) {
    ctx.globalAlpha = clamp(1 - 1.35 * p, 0, 1);
    ctx.translate(0, 54 * p);
  }
  if (mouse && !copied) drawMiniMouse(e, ctx);
  if (keyboard) drawKeyboard(e, ctx);
  ctx.restore();
}

// The toy mouse stands still while keys are typed, yet its clipped halves, its
// shadow and its letters cost a typing frame more than a copy of their pixels.
// So once it has looked the same two frames running, it is drawn into a layer
// as big as the canvas, under the canvas's own transform, onto transparent
// pixels as the canvas's are after the clear, and the layer's pixels are copied
// one to one while it still looks the same: the copy sets the very pixels
// drawing it there would. A mouse that changes from frame to frame (a button
// fading, the desk hopping) is drawn on the canvas as before. What its drawing
// reads is compared in `mouseLook`.
const MOUSE_LOOK_LENGTH = 21;

function mouseLook(e, ctx, p, T, out) {
  const o = deskOffsets(e);
  const colours = e.getMouseButtonColors();
  out[0] = e.canvas.width;
  out[1] = e.canvas.height;
  for (let i = 0; i < 6; i++) out[2 + i] = T[i];
  out[8] = p > 0.01 ? p : 0;
  out[9] = e.mouseBaseX + o.mouseX;
  out[10] = e.mouseBaseY + o.mouseY;
  out[11] = e.mouseLeftPress;
  out[12] = e.mouseRightPress;
  out[13] = e.mouseMiddlePress;
  out[14] = e.mouseScrollFlash;
  out[15] = colours.left;
  out[16] = colours.right;
  out[17] = colours.middle;
  // The line ends and joins the canvas stands at: the mouse's strokes take them.
  out[18] = ctx.lineCap;
  out[19] = ctx.lineJoin;
  out[20] = ctx.miterLimit;
}

// A layer's bookkeeping, shared by the toy mouse's and the desk's: `layer.next`
// holds what it looks like this frame. Answers whether that is what it looked
// like at its last call (its look is kept either way); a look that changed
// marks the layer's pixels out of date.
function stillLook(layer, length) {
  const a = layer.look;
  const b = layer.next;
  let same = true;
  for (let i = 0; i < length; i++) {
    if (a[i] !== b[i]) {
      same = false;
      break;
    }
  }
  layer.look = b;
  layer.next = a;
  if (!same) layer.drawn = false;
  return same;
}

// The layer's context, cleared and under the canvas's transform `T`, on a
// canvas as big as the pet's; null where no canvas can be had.
function clearedLayer(e, layer, T) {
  const W = e.canvas.width;
  const H = e.canvas.height;
  if (!layer.canvas || layer.canvas.width !== W || layer.canvas.height !== H) {
    const made = pageLikeCanvas(W, H);
    if (!made) return null;
    layer.canvas = made.canvas;
    layer.ctx = made.ctx;
  }
  const lc = layer.ctx;
  lc.setTransform(1, 0, 0, 1, 0, 0);
  lc.clearRect(0, 0, W, H);
  lc.setTransform(T[0], T[1], T[2], T[3], T[4], T[5]);
  return lc;
}

// Copies the toy mouse from its layer, drawing the layer first where it is
// out of date but the mouse looked the same last frame; false where the mouse
// is to be drawn on the canvas (it changed, or no layer can be had).
export function copyMouseLayer(e, ctx, p, T) {
  const W = e.canvas.width;
  const H = e.canvas.height;
  let layer = e.mouseLayer;
  if (!layer) layer = e.mouseLayer = { canvas: null, ctx: null, bounds: null, rect: null, drawn: false, look: [], next: [] };
  mouseLook(e, ctx, p, T, layer.next);
  if (!stillLook(layer, MOUSE_LOOK_LENGTH)) return false;
  if (!layer.drawn) {
    const lc = clearedLayer(e, layer, T);
    if (!lc) {
      e.mouseLayer = null;
      return false;
    }
    lc.lineCap = layer.look[18];
    lc.lineJoin = layer.look[19];
    lc.miterLimit = layer.look[20];
    lc.save();
    if (p > 0.01) {
      lc.globalAlpha = clamp(1 - 1.35 * p, 0, 1);
      lc.translate(0, 54 * p);
    }
    drawMiniMouse(e, lc);
    lc.restore();
    // Only the pixels the mouse covers are copied (a canvas twice the size
    // at a device pixel ratio of 2 is mostly empty here).
    const bounds = layer.bounds || (layer.bounds = new BoundsContext(T));
    bounds.reset(T);
    bounds.save();
    if (p > 0.01) bounds.translate(0, 54 * p);
    drawMiniMouse(e, bounds);
    bounds.restore();
    layer.rect = bounds.unbounded ? { x: 0, y: 0, w: W, h: H } : pixelRect(bounds.box, 2, W, H);
    layer.drawn = true;
  }
  const r = layer.rect;
  if (r) {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    noShadow(e, ctx);
    ctx.drawImage(layer.canvas, r.x, r.y, r.w, r.h, r.x, r.y, r.w, r.h);
    ctx.restore();
  }
  return true;
}

// A still desk drawn once, whole, into a layer as big as the canvas, onto
// transparent pixels as the canvas's are after the clear: a frame drawn in part
// then copies the desk's pixels one to one instead of turning and scaling the
// keyboard's picture into its rectangle (and copying the toy mouse) every frame:
// the pet at rest breathes over a desk that stays the same for minutes. A desk
// is drawn into the layer the second time a frame drawn in part finds it the
// same (a desk still for one frame between moving ones is drawn on the canvas),
// under the line ends and shadow the canvas stands at, as it would be drawn
// there. Answers the layer's canvas, or null where the desk is to be drawn.
const DESK_LOOK_LENGTH = 10;

function deskLayerLook(e, ctx, out) {
  out[0] = e.deskVersion;
  out[1] = e.canvas.width;
  out[2] = e.canvas.height;
  out[3] = ctx.lineCap;
  out[4] = ctx.lineJoin;
  out[5] = ctx.miterLimit;
  out[6] = ctx.shadowColor;
  out[7] = ctx.shadowOffsetX;
  out[8] = ctx.shadowOffsetY;
  out[9] = ctx.shadowBlur;
}

export function deskLayer(e, ctx, p, T) {
  let layer = e.deskLayer;
  if (!layer) layer = e.deskLayer = { canvas: null, ctx: null, drawn: false, look: [], next: [] };
  deskLayerLook(e, ctx, layer.next);
  if (!stillLook(layer, DESK_LOOK_LENGTH)) return null;
  if (!layer.drawn) {
    const lc = clearedLayer(e, layer, T);
    if (!lc) {
      e.deskLayer = null;
      return null;
    }
    const look = layer.look;
    lc.globalAlpha = 1;
    lc.lineCap = look[3];
    lc.lineJoin = look[4];
    lc.miterLimit = look[5];
    lc.shadowColor = look[6];
    lc.shadowOffsetX = look[7];
    lc.shadowOffsetY = look[8];
    lc.shadowBlur = look[9];
    drawDesk(e, lc, p);
    layer.drawn = true;
  }
  return layer.canvas;
}

export function pickerAccent(e) {
  if (e.look === 'sprite') return ['#5cc8ff', '#2563eb'];
  if (e.look === 'ragdoll') return ['#7ac7ff', '#4690d8'];
  return ['#c8f538', '#8cb014'];
}

export function pressAccent(e) {
  return e.accentColors() || ['#d2f244', '#8cb014'];
}

export function capColors(e, key, press, selected) {
  if (press > 0.14) return pressAccent(e);
  if (selected) return pickerAccent(e);
  if (key.accent === 'orange') return ['#f4a524', '#c27a10'];
  if (key.accent === 'mod') return ['#efefeb', '#c7c9c3'];
  return ['#f8f8f5', '#d0d2cc'];
}

export function drawKeyboardBody(e, ctx, inPicker) {
  const hw = e.kbWidth / 2;
  const hh = e.kbHeight / 2;
  ctx.save();
  if (!inPicker) shadow(e, ctx, 'rgba(0, 0, 0, 0.34)', 0, 5, 11);
  ctx.fillStyle = '#191a1e';
  ctx.save();
  ctx.translate(0, 4.5);
  trapezoid(ctx, 0.955 * hw, 1.035 * hw, hh + 1, 6.5);
  ctx.fill();
  ctx.restore();
  noShadow(e, ctx);
  ctx.fillStyle = '#24262c';
  trapezoid(ctx, 0.955 * hw, 1.035 * hw, hh, 6.5);
  ctx.fill();
  ctx.strokeStyle = inPicker ? pickerAccent(e)[0] : '#363840';
  ctx.lineWidth = inPicker ? 2 : 1.1;
  ctx.stroke();
  ctx.fillStyle = '#d4d6d1';
  trapezoid(ctx, 0.955 * hw - 5, 1.035 * hw - 5, hh - 4, 3.5);
  ctx.fill();
  ctx.restore();
}

export function drawKeyCap(e, ctx, key, press, selected, hovered) {
  const layout = e.layout;
  const r = keyCapRect(e, layout, e.orientation, key, press);
  const [top, side] = capColors(e, key, press, selected);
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
    ctx.strokeStyle = selected ? '#111214' : pickerAccent(e)[0];
    ctx.lineWidth = 1.65;
    roundRect(ctx, r.x, r.y, r.w, r.h, 1.8);
    ctx.stroke();
  } else if (selected && e.tailPickerActive) {
    ctx.strokeStyle = 'rgba(17, 18, 20, 0.55)';
    ctx.lineWidth = 0.8;
    roundRect(ctx, r.x, r.y, r.w, r.h, 1.8);
    ctx.stroke();
  }
  let label = key.id === 'esc' ? 'Esc' : key.label;
  if (key.id === 'space') label = selected && e.tailPickerActive ? '␣' : '';
  if (!label) return;
  const n = [...label].length;
  const size = layout.id === '108' ? (n === 1 ? 7.2 : n === 2 ? 5.8 : 5) : n === 1 ? 7.8 : n === 2 ? 6.4 : 5.6;
  ctx.save();
  ctx.font = `700 ${size}px ${FONT}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = press > 0.14 || selected ? '#111214' : key.accent === 'orange' ? '#ffffff' : '#2c2f36';
  ctx.translate(r.x + r.w / 2, r.y + (r.h - 0.9) / 2);
  if (e.orientation === 'cat') ctx.rotate(Math.PI);
  ctx.fillText(label, 0, 0.3);
  ctx.restore();
}

export function keyboardCacheKey(e, m) {
  return [e.layoutId, e.orientation, e.kbWidth, e.kbHeight, m, e.chromaKeyBg ? 1 : 0].join('|');
}

export function drawKeyboard(e, ctx) {
  const cy = e.kbCenterY + deskOffsets(e).keyboardY;
  ctx.save();
  ctx.translate(e.kbCenterX, cy);
  ctx.rotate(e.kbTiltRad);
  const picker = e.tailPickerActive;
  const selection = picker ? e.tailPickerSelection || e.tailKeyIdSet : null;
  if (picker) {
    drawKeyboardBody(e, ctx, true);
    for (const key of e.layout.keys) {
      const press = e.keyAnims.get(key.id)?.pressAmount || 0;
      drawKeyCap(e, ctx, key, press, selection.has(key.id), key.id === e.tailPickerHoverId);
    }
  } else {
    const m = clamp(Math.ceil(2 * (e.currentScale || 1)) / 2, 1.5, 2.5);
    const key = keyboardCacheKey(e, m);
    const w = Math.ceil(2 * 1.035 * (e.kbWidth / 2) + 40);
    const h = Math.ceil(e.kbHeight + 40);
    if (key !== e.kbCacheKey || !e.kbCacheCanvas) {
      // Kept in main memory as the pet's own canvas is: one accelerated canvas
      // puts the engine's GPU drawing into the page's process for its whole
      // life, tens of MiB on software GL, for a picture drawn once.
      const c = createCanvas(Math.ceil(w * m), Math.ceil(h * m));
      const cc = c && c.getContext('2d', { willReadFrequently: true });
      if (cc) {
        cc.scale(m, m);
        cc.translate(w / 2, h / 2);
        drawKeyboardBody(e, cc, false);
        for (const k of e.layout.keys) drawKeyCap(e, cc, k, 0, false, false);
        e.kbCacheCanvas = c;
      } else e.kbCacheCanvas = null;
      e.kbCacheKey = key;
    }
    if (e.kbCacheCanvas) ctx.drawImage(e.kbCacheCanvas, -w / 2, -h / 2, w, h);
    else {
      drawKeyboardBody(e, ctx, false);
      for (const k of e.layout.keys) drawKeyCap(e, ctx, k, 0, false, false);
    }
    // By index: the optimised code of a for-of here fell out of itself at the
    // end of the keys.
    const keys = e.layout.keys;
    for (let i = 0; i < keys.length; i++) {
      const k = keys[i];
      const press = e.keyAnims.get(k.id)?.pressAmount || 0;
      if (press > 0.01) drawKeyCap(e, ctx, k, press, false, false);
    }
  }
  if (e.privacyClose > 0.08) drawPrivacyCover(e, ctx);
  ctx.restore();
}

export function drawPrivacyCover(e, ctx) {
  const hw = e.kbWidth / 2;
  const hh = e.kbHeight / 2;
  ctx.save();
  ctx.globalAlpha *= clamp(e.privacyClose, 0, 1);
  trapezoid(ctx, 0.955 * hw - 2, 1.035 * hw - 2, hh - 1.5, 5.5);
  ctx.fillStyle = 'rgba(15, 20, 32, 0.74)';
  ctx.fill();
  ctx.strokeStyle = 'rgba(244, 114, 182, 0.45)';
  ctx.lineWidth = 1.4;
  ctx.stroke();
  let text = e.isSprite ? '🔒 非礼勿视 · 已隐藏按键' : '🔒 密码输入中 · 已隐藏按键';
  if ((e.lastRenderMs || 0) - e.privacyTypingAt < 350) text += ' • • •';
  ctx.font = `700 11.5px "Segoe UI", "PingFang SC", sans-serif`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = '#fbcfe8';
  ctx.fillText(text, 0, 0);
  ctx.restore();
}

export function drawMiniMouse(e, ctx) {
  const offsets = deskOffsets(e);
  const x = e.mouseBaseX + offsets.mouseX;
  const y = e.mouseBaseY + offsets.mouseY;
  const colors = e.getMouseButtonColors();
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(-0.06);
  shadow(e, ctx, 'rgba(0, 0, 0, 0.28)', 0, 3.5);
  ctx.fillStyle = '#c8cac4';
  ellipse(ctx, 0, 1.8, 18.5, 23);
  ctx.fill();
  noShadow(e, ctx);
  const grad = ctx.createLinearGradient(0, -23, 0, 23);
  grad.addColorStop(0, '#ecece7');
  grad.addColorStop(1, '#f4f4f0');
  ctx.fillStyle = grad;
  ellipse(ctx, 0, 0, 18.5, 23);
  ctx.fill();
  // buttons: the mouse faces the pet, so its left button is the right half here
  const halves = [
    ['right', -1, e.mouseRightPress, 'R'],
    ['left', 1, e.mouseLeftPress, 'L'],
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
  const mid = e.mouseMiddlePress;
  ctx.fillStyle = '#2d2f36';
  roundRect(ctx, -2.6, -17, 5.2, 10, 2.4);
  ctx.fill();
  ctx.fillStyle = mid > 0.12 || e.mouseScrollFlash > 0.12 ? colors.middle : '#6b6f78';
  roundRect(ctx, -1.7, -15.5 + 0.8 * mid, 3.4, 7, 1.6);
  ctx.fill();
  ctx.strokeStyle = '#2b2d34';
  ctx.lineWidth = 1.5;
  ellipse(ctx, 0, 0, 18.5, 23);
  ctx.stroke();
  ctx.restore();
}
