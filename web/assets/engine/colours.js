// CSS colour texts as the pets carry them ("#rgb", "#rrggbb", "rgb(...)",
// "rgba(...)"): brightness tests and the small colour arithmetic the 2D
// drawing needs (shading, mixing, alpha).

function hexChannels(text) {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text);
  if (!m) return null;
  let h = m[1];
  if (h.length === 3) h = h[0] + h[0] + h[1] + h[1] + h[2] + h[2];
  const n = parseInt(h, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

// Perceived brightness 0..1 of a "#" colour; any other text counts as 0.5.
export function colorLuma(colour) {
  if (typeof colour !== 'string') return 0.5;
  const c = hexChannels(colour.trim());
  if (!c) return 0.5;
  return (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255;
}

export function isLightColor(colour) {
  return colorLuma(colour) > 0.48;
}

// Any supported colour text as [r, g, b, a] (channels 0..255, a 0..1), or null.
// The list is shared by every caller of the same text, so it is frozen.
export function parseColor(colour) {
  if (typeof colour !== 'string') return null;
  let c = parsedColours.get(colour);
  if (c === undefined) {
    c = parseColorText(colour);
    if (c) Object.freeze(c);
    if (parsedColours.size >= PARSED_COLOURS_MAX) parsedColours.clear();
    parsedColours.set(colour, c);
  }
  return c;
}

// The 2D pet's drawing parses the same few colours of its palette every frame
// (mixing and fading them): each text is parsed once, so a frame makes no lists
// and runs no pattern for them. Bounded, since colours worked out from others
// (an alpha that changes from frame to frame) are parsed too.
const parsedColours = new Map();
const PARSED_COLOURS_MAX = 256;

function parseColorText(colour) {
  const text = colour.trim();
  const hex = hexChannels(text);
  if (hex) return [...hex, 1];
  const m = /^rgba?\(\s*([^)]*)\)$/i.exec(text);
  if (!m) return null;
  const parts = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
  if (parts.length < 3 || parts.slice(0, 3).some((v) => !Number.isFinite(v))) return null;
  const a = parts.length > 3 && Number.isFinite(parts[3]) ? Math.min(1, Math.max(0, parts[3])) : 1;
  return [clampByte(parts[0]), clampByte(parts[1]), clampByte(parts[2]), a];
}

function clampByte(v) {
  return Math.min(255, Math.max(0, Math.round(v)));
}

export function rgba(r, g, b, a = 1) {
  return `rgba(${clampByte(r)}, ${clampByte(g)}, ${clampByte(b)}, ${+a.toFixed(3)})`;
}

// The colour with its alpha multiplied by `alpha`; unparsable text stays as it is.
export function withAlpha(colour, alpha) {
  const c = parseColor(colour);
  if (!c) return colour;
  return rgba(c[0], c[1], c[2], c[3] * alpha);
}

// Whether colour texts paint one and the same colour: the same text, or the
// same channels and alpha. A gradient whose stops all paint one colour is
// drawn as that plain colour: the engine fills a plain colour several times
// faster than it works a gradient out pixel by pixel, and a pet of one fur
// colour (the black cat) has its coat, ears, tail and eyes made of such
// gradients in every frame.
export function sameColour(a, b, c = b) {
  if (a === b && b === c) return true;
  const x = parseColor(a);
  const y = parseColor(b);
  const z = parseColor(c);
  if (!x || !y || !z) return false;
  for (let i = 0; i < 4; i++) if (x[i] !== y[i] || y[i] !== z[i]) return false;
  return true;
}

// Linear mix of two colours (t = 0 gives a, 1 gives b); falls back to a.
// The 2D pet mixes the same few colours of its palette every frame, so each
// mix is worked out once and its text kept (bounded like the parsed colours).
export function mixColor(a, b, t) {
  let byB = mixedColours.get(a);
  if (byB === undefined) mixedColours.set(a, (byB = new Map()));
  let byT = byB.get(b);
  if (byT === undefined) byB.set(b, (byT = new Map()));
  let mixed = byT.get(t);
  if (mixed === undefined) {
    mixed = mixColorText(a, b, t);
    if (++mixedCount > PARSED_COLOURS_MAX) {
      mixedColours.clear();
      mixedCount = 0;
    }
    byT.set(t, mixed);
  }
  return mixed;
}

// Mixes by the first colour, then the second, then the amount.
const mixedColours = new Map();
let mixedCount = 0;

function mixColorText(a, b, t) {
  const ca = parseColor(a);
  const cb = parseColor(b);
  if (!ca || !cb) return a;
  return rgba(
    ca[0] + (cb[0] - ca[0]) * t,
    ca[1] + (cb[1] - ca[1]) * t,
    ca[2] + (cb[2] - ca[2]) * t,
    ca[3] + (cb[3] - ca[3]) * t,
  );
}

// Lighter (amount > 0, towards white) or darker (amount < 0, towards black).
export function shadeColor(colour, amount) {
  return amount >= 0 ? mixColor(colour, '#ffffff', amount) : mixColor(colour, '#000000', -amount);
}
