// Skin preparation: a pet record (CatSkinConfig) becomes a complete drawing
// record. Shape fields are checked against their allowed words and clamped to
// their ranges; colours the record leaves open are derived from the fur colour
// and the pattern. Both renderers use the contour; the 2D one the whole record.

import { isLightColor } from './colours.js';

const FACE_SHAPES = ['round', 'square', 'wide', 'fox', 'oval'];
const HEAD_WIDTH_BY_FACE = { square: 1.14, wide: 1.12, fox: 0.98, oval: 0.93, round: 1 };
const JAW_BY_FACE = { square: 0.88, wide: 0.36 };

const ENUMS = {
  earShape: ['cat', 'round', 'tall', 'small', 'wide', 'folded', 'floppy'],
  pupilShape: ['oval', 'round', 'slit', 'dot', 'star'],
  noseShape: ['cat', 'round', 'wide', 'small', 'none'],
  mouthShape: ['w', 'smile', 'flat', 'open', 'blep', 'none'],
  eyebrowStyle: ['none', 'soft', 'thick', 'angry', 'worried'],
};

// field: [min, max, default]
const RANGES = {
  earScale: [0.55, 1.55, 1],
  earSpacing: [0.7, 1.35, 1],
  earTilt: [-0.45, 0.65, 0],
  eyeSquint: [0, 0.75, 0],
  eyeScale: [0.55, 1.45, 1],
  eyeAspect: [0.6, 1.4, 1],
  eyeSpacing: [0.72, 1.35, 1],
  eyeOffsetY: [-1, 1, 0],
  eyeTilt: [-0.5, 0.5, 0],
  pupilScale: [0.4, 1.45, 1],
  noseScale: [0.5, 1.8, 1],
  noseOffsetY: [-1, 1, 0],
  mouthScale: [0.55, 1.7, 1],
  mouthOffsetY: [-1, 1, 0],
  whiskerLength: [0, 1.6, 1],
  blushScale: [0.5, 1.6, 1],
  bodyChubbiness: [0.8, 1.25, 1],
};

function word(value, allowed) {
  if (typeof value !== 'string') return allowed[0];
  const w = value.toLowerCase();
  return allowed.includes(w) ? w : allowed[0];
}

function clampNumber(value, min, max, fallback) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, value));
}

export function normalizeSkinContour(skin) {
  const s = skin && typeof skin === 'object' ? skin : {};
  const faceShape = word(s.faceShape, FACE_SHAPES);
  const c = {
    faceShape,
    headWidth: clampNumber(s.headWidth, 0.78, 1.32, HEAD_WIDTH_BY_FACE[faceShape]),
    jawSquareness: clampNumber(s.jawSquareness, 0, 1, JAW_BY_FACE[faceShape] ?? 0),
  };
  c.earShape = word(s.earShape, ENUMS.earShape);
  for (const f of ['earScale', 'earSpacing', 'earTilt', 'eyeSquint', 'eyeScale', 'eyeAspect', 'eyeSpacing', 'eyeOffsetY', 'eyeTilt']) {
    c[f] = clampNumber(s[f], ...RANGES[f]);
  }
  c.pupilShape = word(s.pupilShape, ENUMS.pupilShape);
  c.pupilScale = clampNumber(s.pupilScale, ...RANGES.pupilScale);
  c.noseShape = word(s.noseShape, ENUMS.noseShape);
  c.noseScale = clampNumber(s.noseScale, ...RANGES.noseScale);
  c.noseOffsetY = clampNumber(s.noseOffsetY, ...RANGES.noseOffsetY);
  c.mouthShape = word(s.mouthShape, ENUMS.mouthShape);
  c.mouthScale = clampNumber(s.mouthScale, ...RANGES.mouthScale);
  c.mouthOffsetY = clampNumber(s.mouthOffsetY, ...RANGES.mouthOffsetY);
  c.whiskerLength = clampNumber(s.whiskerLength, ...RANGES.whiskerLength);
  c.eyebrowStyle = word(s.eyebrowStyle, ENUMS.eyebrowStyle);
  c.blushAlways = !!s.blushAlways;
  c.blushScale = clampNumber(s.blushScale, ...RANGES.blushScale);
  c.bodyChubbiness = clampNumber(s.bodyChubbiness, ...RANGES.bodyChubbiness);
  return c;
}

// Absent, null or the empty text.
function empty(v) {
  return v === undefined || v === null || v === '';
}

function or(v, fallback) {
  return empty(v) ? fallback : v;
}

// A colour whose absent key has a default but whose explicit null means "none".
function absentOr(skin, key, whenAbsent) {
  if (!Object.prototype.hasOwnProperty.call(skin, key) || skin[key] === undefined) return whenAbsent;
  return empty(skin[key]) ? null : skin[key];
}

export function normalizeCustomSkin(skin) {
  const s = skin && typeof skin === 'object' ? skin : {};
  const F = or(s.furColor, '#f2a452');
  const dark = !isLightColor(F);
  const P = or(s.pattern, 'solid');
  const n = {
    id: s.id,
    name: or(s.name, s.id),
    isDarkBase: dark,
    furColor: F,
    furSecondaryColor: or(s.furSecondaryColor, F),
    pattern: P,
  };
  n.outlineColor = absentOr(s, 'outlineColor', dark ? null : '#524840');
  n.legLineColor = or(s.legLineColor, dark ? 'rgba(214, 218, 224, 0.62)' : 'rgba(82, 72, 64, 0.62)');
  n.maskColor = or(s.maskColor, P === 'siamese' ? '#4a382c' : P === 'bicolor' ? '#9e8e7f' : null);
  for (const k of ['foreheadBridgeColor', 'flankColor', 'earTipColor', 'earTuftColor', 'squintGlowColor']) {
    n[k] = or(s[k], null);
  }
  n.bellyBibColor = or(s.bellyBibColor, P === 'tuxedo' ? '#faf9f5' : null);
  n.stripeColor = or(s.stripeColor, P === 'tabby' ? '#9e5318' : null);
  n.calicoPatchColor = or(s.calicoPatchColor, P === 'calico' ? '#3a3533' : null);
  n.earOuterColor = or(s.earOuterColor, or(s.maskColor, F));
  n.earInnerColor = or(s.earInnerColor, dark ? null : '#efc4c8');
  n.tailColor = or(s.tailColor, or(s.earOuterColor, or(s.maskColor, F)));
  n.tailTipColor = or(s.tailTipColor, or(s.earTipColor, or(s.tailColor, F)));
  n.tailFluffy = !!s.tailFluffy;
  n.tailStripes = P === 'tabby' ? true : !!s.tailStripes;
  n.eyeColorTop = or(s.eyeColorTop, '#5a94d6');
  n.eyeColorBottom = or(s.eyeColorBottom, or(s.eyeColorTop, '#a3d2f2'));
  n.rightEyeColorTop = or(s.rightEyeColorTop, or(s.eyeColorTop, '#5a94d6'));
  n.rightEyeColorBottom = or(
    s.rightEyeColorBottom,
    or(s.rightEyeColorTop, or(s.eyeColorBottom, or(s.eyeColorTop, '#a3d2f2'))),
  );
  n.pupilColor = or(s.pupilColor, '#10141e');
  n.eyeCatchlight = s.eyeCatchlight === undefined || s.eyeCatchlight === null ? !dark : !!s.eyeCatchlight;
  n.eyeRimColor = or(s.eyeRimColor, dark ? null : 'rgba(42, 46, 58, 0.78)');
  n.squintColor = or(s.squintColor, dark ? or(s.eyeColorTop, '#d4f044') : '#2c2928');
  n.noseColor = absentOr(s, 'noseColor', dark ? null : '#ee8e9e');
  n.mouthColor = or(s.mouthColor, dark ? null : 'rgba(72, 68, 76, 0.78)');
  n.blushColor = or(s.blushColor, dark ? null : '#f492a6');
  n.whiskerColor = or(s.whiskerColor, dark ? 'rgba(210, 214, 220, 0.56)' : 'rgba(84, 76, 70, 0.56)');
  n.eyebrowColor = or(s.eyebrowColor, dark ? '#e8e2d4' : or(n.outlineColor, '#4a3d35'));
  n.armColor = or(s.armColor, F);
  n.pawColor = or(s.pawColor, P === 'tuxedo' ? '#faf9f5' : F);
  const pawLight = isLightColor(n.pawColor);
  n.pawOutlineColor = absentOr(s, 'pawOutlineColor', pawLight ? or(n.outlineColor, '#524840') : null);
  n.armCreaseColor = absentOr(s, 'armCreaseColor', pawLight ? null : 'rgba(216, 218, 222, 0.62)');
  n.accentColor = or(s.accentColor, '#d2f244');
  n.accentSideColor = or(s.accentSideColor, '#8cb014');
  n.contour = normalizeSkinContour(s);
  n.spots = Array.isArray(s.spots) ? s.spots : [];
  return n;
}

function builtinRecord(id, name, emoji, furColor, eyeColorTop, accentColor, accentSideColor) {
  return Object.freeze({ id, name, emoji, builtin: true, furColor, eyeColorTop, accentColor, accentSideColor, spots: [] });
}

// Fallback records the pages use until the native pet list arrives.
export const BUILTIN_SKINS = Object.freeze([
  builtinRecord('black', '米芮斯', '🐈‍⬛', '#141314', '#d4f044', '#d2f244', '#8cb014'),
  builtinRecord('ragdoll', '布偶猫', '🐱', '#fbf9f3', '#2c5594', '#7ac7ff', '#4690d8'),
  builtinRecord('nerimo', 'Nerimo', '🐳', '#2957a4', '#2563eb', '#5cc8ff', '#2563eb'),
]);
