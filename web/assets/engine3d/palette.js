// Pet record -> 3D palette. Every colour of the figurine's coat, face and desk
// accents comes from here; the shaders only read the resulting uniforms.

const HEX_RE = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i;
const RGB_RE = /^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+)\s*)?\)$/i;

/** Reads "#rgb", "#rrggbb", "rgb(...)" or "rgba(...)"; anything else gives the fallback. */
export function parseCssColor(text, fallback) {
  if (typeof text !== 'string' || text === '') return { hex: fallback };
  const t = text.trim();
  if (HEX_RE.test(t)) return { hex: t };
  const m = RGB_RE.exec(t);
  if (!m) return { hex: fallback };
  const hex2 = (s) => Math.min(255, parseInt(s, 10)).toString(16).padStart(2, '0');
  const out = { hex: '#' + hex2(m[1]) + hex2(m[2]) + hex2(m[3]) };
  if (m[4] !== undefined) {
    const a = parseFloat(m[4]);
    out.opacity = Number.isFinite(a) ? Math.min(1, Math.max(0.15, a)) : 1;
  }
  return out;
}

/** sRGB components (0..1) of a "#" colour text; null for anything else. */
export function hexToRgb(hex) {
  if (typeof hex !== 'string') return null;
  let h = hex.trim();
  if (!HEX_RE.test(h)) return null;
  h = h.slice(1);
  if (h.length === 3) h = h[0] + h[0] + h[1] + h[1] + h[2] + h[2];
  const n = parseInt(h, 16);
  return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
}

const toLinear = (c) => (c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4));

/** Luma of a colour in linear light (0..1); used for the dark-coat test. */
export function linearLuma(hex) {
  const rgb = hexToRgb(hex);
  if (!rgb) return 0.5;
  return 0.299 * toLinear(rgb[0]) + 0.587 * toLinear(rgb[1]) + 0.114 * toLinear(rgb[2]);
}

export const COLLAR_COLORS = { red: '#d9483b', blue: '#3d7cc9', pink: '#e57b98', green: '#4fa368' };

const DEFAULT_ACCENT = '#d4f044';

/** Warm orange and yellow accents get a blue right mouse button, all others orange. */
export function accentRightFor(accent) {
  const a = String(accent).toLowerCase();
  if (/^#f[0-9a-f][89abc]/.test(a) || /^#ff[789abc]/.test(a) || /^#e[89a-f][789a]/.test(a)) return '#58c7ff';
  return '#ff7b3b';
}

const FIXED_COLUMNS = ['black', 'ragdoll', 'orange-tabby', 'calico', 'tuxedo', 'siamese'];
// One row per field, one value per pet in FIXED_COLUMNS order.
const FIXED_ROWS = {
  fur: ['#0d0d0f', '#f7f3ea', '#ef9e4b', '#fcfaf4', '#191a1f', '#efe3cf'],
  light: ['#0d0d0f', '#fdfbf7', '#fff4e0', '#fcfaf4', '#faf9f5', '#f7efe0'],
  dark: ['#0d0d0f', '#7e6c5e', '#b75816', '#35302d', '#191a1f', '#3b2c23'],
  patchA: ['#0d0d0f', '#f7f3ea', '#ef9e4b', '#ea9445', '#191a1f', '#efe3cf'],
  patchB: ['#0d0d0f', '#f7f3ea', '#ef9e4b', '#262324', '#191a1f', '#efe3cf'],
  point: ['#0d0d0f', '#8a786a', '#ef9e4b', '#fcfaf4', '#191a1f', '#3d2c22'],
  inner: ['#1a1b22', '#dec4be', '#f4b8ae', '#f2bcc1', '#dfb1b8', '#7f675b'],
  stripes: [0, 0, 1, 0, 0, 0],
  muzzle: [0, 1, 1, 0, 1, 0],
  bib: [0, 1, 1, 1, 1, 0],
  calico: [0, 0, 0, 1, 0, 0],
  tuxedo: [0, 1, 0, 0, 1, 0],
  points: [0, 1, 0, 0, 0, 1],
  paw: ['#0e0e11', '#fdfbf7', '#fff5e4', '#fcfaf4', '#faf9f5', '#3d2c22'],
  toe: ['#23252d', '#d4c8bc', '#d8ad84', '#d8c5be', '#c7c5bd', '#695244'],
  whisker: ['#d4d8e0', '#7e6f64', '#fff9ee', '#85786f', '#e6e9f0', '#6c5a4f'],
  whiskerOpacity: [0.56, 0.56, 0.68, 0.56, 0.64, 0.56],
  nose: [null, '#ee8e9e', '#ee8d98', '#ef95a2', '#ee9aa6', '#2d201a'],
  mouth: [null, '#5c524c', '#86502d', '#6b5e57', '#6b6f7a', '#5b453a'],
  eyeTop: ['#d7f346', '#2c5594', '#b96c14', '#568d3a', '#6ab83d', '#2462be'],
  eyeBottom: ['#bde62c', '#a3d2f2', '#ffd66b', '#cbe87a', '#daf66a', '#8ed6ff'],
  pupil: ['#0c0d0f', '#101624', '#15120e', '#101412', '#0d1014', '#0c1220'],
  lid: ['#d4f044', '#222736', '#6b3b15', '#403632', '#c8f052', '#2c2019'],
  squintLine: ['#d4f044', '#222736', '#6b3b15', '#403632', '#c8f052', '#2c2019'],
  eyeCatchlight: [false, true, true, true, true, true],
  isDarkFur: [true, false, false, false, true, false],
};
// innerAmt / shade per pet; null in the flat column means "same as shaded".
const FIXED_INNER_AMT = [[0.42, 0], [0.92, null], [0.95, null], [0.95, null], [0.82, null], [0.62, null]];
const FIXED_SHADE = [1, 0.85, 0.88, 0.82, 0.96, 0.86];

function fixedPalette(col, shaded) {
  const p = { id: FIXED_COLUMNS[col] };
  for (const [field, values] of Object.entries(FIXED_ROWS)) p[field] = values[col];
  const [innerShaded, innerFlat] = FIXED_INNER_AMT[col];
  p.innerAmt = shaded || innerFlat === null ? innerShaded : innerFlat;
  p.shade = shaded ? FIXED_SHADE[col] : 0;
  p.earOuter = null;
  p.tailBase = null;
  return p;
}

const isSet = (v) => typeof v === 'string' && v.trim() !== '';
const sameColor = (a, b) => String(a).trim().toLowerCase() === String(b).trim().toLowerCase();

function derivedPalette(skin, shaded) {
  const parse = (v, fb) => parseCssColor(v, fb).hex;
  const pattern = isSet(skin.pattern) ? skin.pattern : 'solid';
  const fur = parse(skin.furColor, '#f2a452');
  const dark = linearLuma(fur) < 0.16;
  const p = { id: isSet(skin.id) ? skin.id : 'custom', fur };
  p.light = parse(skin.bellyBibColor, '#faf8f2');
  p.dark = parse(isSet(skin.stripeColor) ? skin.stripeColor : isSet(skin.furSecondaryColor) ? skin.furSecondaryColor : fur, '#664422');
  p.patchA = parse(skin.maskColor, '#ea9445');
  p.patchB = parse(skin.calicoPatchColor, '#2e2927');
  p.point = parse(isSet(skin.maskColor) ? skin.maskColor : skin.earOuterColor, '#5a4436');

  p.earOuter = isSet(skin.earOuterColor) && !sameColor(skin.earOuterColor, fur) ? parse(skin.earOuterColor, fur) : null;
  const earRef = isSet(skin.earOuterColor) ? skin.earOuterColor : fur;
  p.earTip = isSet(skin.earTipColor) && !sameColor(skin.earTipColor, earRef) ? parse(skin.earTipColor, fur) : null;
  p.tailBase = isSet(skin.tailColor) && !sameColor(skin.tailColor, fur) ? parse(skin.tailColor, fur) : null;
  p.tailTip = isSet(skin.tailTipColor) && !sameColor(skin.tailTipColor, fur) ? parse(skin.tailTipColor, fur) : null;
  p.armColor = isSet(skin.armColor) && !sameColor(skin.armColor, fur) ? parse(skin.armColor, fur) : null;

  p.tailStripes = skin.tailStripes === true || pattern === 'tabby' ? 1 : 0;
  p.stripes = pattern === 'tabby' ? 1 : 0;
  p.muzzle = pattern === 'tabby' || pattern === 'bicolor' || pattern === 'tuxedo' ? 1 : 0;
  p.bib = isSet(skin.bellyBibColor) || pattern === 'bicolor' || pattern === 'tuxedo' ? 1 : 0;
  p.calico = pattern === 'calico' ? 1 : 0;
  p.tuxedo = pattern === 'tuxedo' || pattern === 'bicolor' ? 1 : 0;
  p.points = pattern === 'siamese' || pattern === 'bicolor' ? 1 : 0;

  p.inner = parse(skin.earInnerColor, '#f0bcc0');
  p.innerAmt = isSet(skin.earInnerColor) ? 0.9 : 0;
  p.shade = shaded ? 0.86 : 0;
  p.paw = parse(isSet(skin.pawColor) ? skin.pawColor : fur, '#faf8f2');
  p.toe = '#bdb5aa';
  const whisker = parseCssColor(skin.whiskerColor, dark ? '#d8dce4' : '#7f7268');
  p.whisker = whisker.hex;
  p.whiskerOpacity = whisker.opacity ?? 0.6;
  p.blush = isSet(skin.blushColor) ? parse(skin.blushColor, '#f4889e') : null;
  p.nose = isSet(skin.noseColor) ? parse(skin.noseColor, '#ee8e9e') : dark ? null : '#ee8e9e';
  p.mouth = isSet(skin.mouthColor) ? parse(skin.mouthColor, '#5e5550') : dark ? null : '#5e5550';
  // The outline may be an rgb()/rgba() text; read it too so the palette stays hex.
  const browFallback = dark ? '#e8e2d4' : parse(skin.outlineColor, '#4a3d35');
  p.eyebrow = parse(skin.eyebrowColor, browFallback);
  p.eyeTop = parse(skin.eyeColorTop, '#4a88d8');
  p.eyeBottom = parse(isSet(skin.eyeColorBottom) ? skin.eyeColorBottom : skin.eyeColorTop, '#a3d2f2');
  if (isSet(skin.rightEyeColorTop)) p.rightEyeTop = parse(skin.rightEyeColorTop, '#4a88d8');
  if (isSet(skin.rightEyeColorTop) || isSet(skin.rightEyeColorBottom)) {
    p.rightEyeBottom = parse(isSet(skin.rightEyeColorBottom) ? skin.rightEyeColorBottom : skin.rightEyeColorTop, '#a3d2f2');
  }
  p.pupil = parse(skin.pupilColor, '#10141c');
  p.lid = parse(skin.squintColor, '#282c36');
  p.squintLine = p.lid;
  p.eyeCatchlight = skin.eyeCatchlight !== false;
  p.isDarkFur = dark;
  return p;
}

/** The palette of a pet record; style "3d" is shaded, anything else flat. */
export function buildPalette(skin, style) {
  const s = skin && typeof skin === 'object' ? skin : {};
  const shaded = style === '3d';
  const col = FIXED_COLUMNS.indexOf(s.id);
  const p = s.builtin !== false && col >= 0 ? fixedPalette(col, shaded) : derivedPalette(s, shaded);
  p.accent = isSet(s.accentColor) ? s.accentColor : DEFAULT_ACCENT;
  p.accentRight = accentRightFor(p.accent);
  return p;
}
