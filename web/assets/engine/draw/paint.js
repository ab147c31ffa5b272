// Painting helpers of the 2D pet: path shapes, drop shadows that chroma-key
// mode leaves out, and the palette of the pet's look (the two hand-drawn looks
// are drawing records like a custom skin's).
import { normalizeCustomSkin } from '../skins.js';

export const FONT = '"Segoe UI", system-ui, sans-serif';

// Text that grows, shrinks or turns is drawn at a few sizes and angles only:
// the web engine keeps the glyphs of each size and angle text was ever drawn
// at, so a label scaled smoothly from frame to frame (a sleeping pet's Z, a key
// bubble popping up) would add a glyph cache to its memory every frame. A
// sixteenth of the size and a degree are steps no one sees.
const TEXT_SCALE_STEP = 1 / 16;
const TEXT_ANGLE_STEP = Math.PI / 180;
export const textScale = (s) => Math.max(TEXT_SCALE_STEP, Math.round(s / TEXT_SCALE_STEP) * TEXT_SCALE_STEP);
export const textAngle = (a) => Math.round(a / TEXT_ANGLE_STEP) * TEXT_ANGLE_STEP;

// The two hand-drawn looks expressed as drawing records.
export const BLACK_LOOK = Object.freeze({
  ...normalizeCustomSkin({ id: 'black', name: 'black', furColor: '#141314', outlineColor: null, noseColor: null, eyeColorTop: '#d4f044', eyeColorBottom: '#d4f044', pupilColor: '#0e0e10', eyeCatchlight: false, squintColor: '#d4f044', earInnerColor: null, whiskerColor: 'rgba(205, 208, 214, 0.54)', legLineColor: 'rgba(210, 212, 216, 0.64)', armCreaseColor: 'rgba(216, 218, 222, 0.64)', pawOutlineColor: null, mouthColor: null, blushColor: null }),
  builtinLook: 'black',
});

export const RAGDOLL_LOOK = Object.freeze({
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

export function roundRect(ctx, x, y, w, h, r) {
  const rr = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + rr, y);
  ctx.arcTo(x + w, y, x + w, y + h, rr);
  ctx.arcTo(x + w, y + h, x, y + h, rr);
  ctx.arcTo(x, y + h, x, y, rr);
  ctx.arcTo(x, y, x + w, y, rr);
  ctx.closePath();
}

export function trapezoid(ctx, topHalf, bottomHalf, halfH, r) {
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

export function star(ctx, points, outer, innerRatio) {
  ctx.beginPath();
  for (let i = 0; i < points * 2; i++) {
    const r = i % 2 ? outer * innerRatio : outer;
    const a = (i * Math.PI) / points - Math.PI / 2;
    if (i) ctx.lineTo(Math.cos(a) * r, Math.sin(a) * r);
    else ctx.moveTo(Math.cos(a) * r, Math.sin(a) * r);
  }
  ctx.closePath();
}

export function ellipse(ctx, x, y, rx, ry, rot = 0) {
  ctx.beginPath();
  ctx.ellipse(x, y, Math.max(0.01, rx), Math.max(0.01, ry), rot, 0, Math.PI * 2);
}

export function createCanvas(w, h) {
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(w, h);
  if (typeof document !== 'undefined') {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    return c;
  }
  return null;
}

// A canvas of the kind the pet's own is, drawn in main memory as that one is
// (see the engine's constructor), with its context: an offscreen canvas may draw
// text a little differently. Null where none can be had.
export function pageLikeCanvas(w, h) {
  const c = typeof document !== 'undefined' && typeof document.createElement === 'function' ? Object.assign(document.createElement('canvas'), { width: w, height: h }) : createCanvas(w, h);
  const ctx = c && c.getContext('2d', { willReadFrequently: true });
  return ctx ? { canvas: c, ctx } : null;
}

export function palette(e) {
  if (e.look === 'custom' && e.customSkin) return e.customSkin;
  if (e.look === 'ragdoll') return RAGDOLL_LOOK;
  return BLACK_LOOK;
}

export function shadow(e, ctx, colour, dx, dy, blur = 0) {
  if (e.chromaKeyBg) return;
  ctx.shadowColor = colour;
  ctx.shadowOffsetX = dx;
  ctx.shadowOffsetY = dy;
  ctx.shadowBlur = blur;
}

export function noShadow(e, ctx) {
  ctx.shadowColor = 'rgba(0,0,0,0)';
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
  ctx.shadowBlur = 0;
}
