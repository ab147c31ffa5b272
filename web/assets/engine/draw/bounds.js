// A stand-in for a 2D context that draws nothing and keeps the box, in canvas
// pixels, that the drawing it was given would touch: path points as the
// transform stood when they were added, strokes widened by their whole line
// width (or half of it times the miter limit where segments meet), drop
// shadows moved and blurred, text by a generous estimate of its size. The box
// errs on the large side: the engine outlines a stroke with curves whose
// control points reach past the stroke's half width, and a path whose outline
// the clip cuts is smoothed at its edges a little differently than one drawn
// whole, so the box holds the outline's control points too. A drawing call it does
// not know marks the box as unknown (`unbounded`), so callers fall back to
// drawing everything.

const IDENTITY = [1, 0, 0, 1, 0, 0];
const multiply = ([a, b, c, d, e, f], [A, B, C, D, E, F]) => [
  a * A + c * B, b * A + d * B, a * C + c * D, b * C + d * D, a * E + c * F + e, b * E + d * F + f,
];

// The drawing state the box depends on, saved and restored like a context's.
const STATE_FIELDS = [
  'm', 'lineWidth', 'lineJoin', 'miterLimit', 'shadowColor', 'shadowBlur', 'shadowOffsetX', 'shadowOffsetY', 'font',
];

const noGradient = Object.freeze({ addColorStop() {} });

export class BoundsContext {
  // `transform`: the transform the drawing starts under, [a, b, c, d, e, f].
  constructor(transform = IDENTITY) {
    this.m = transform.slice();
    this.lineWidth = 1;
    this.lineJoin = 'miter';
    this.miterLimit = 10;
    this.shadowColor = 'rgba(0, 0, 0, 0)';
    this.shadowBlur = 0;
    this.shadowOffsetX = 0;
    this.shadowOffsetY = 0;
    this.font = '10px sans-serif';
    // Settings that do not change where pixels land.
    this.fillStyle = '#000';
    this.strokeStyle = '#000';
    this.globalAlpha = 1;
    this.lineCap = 'butt';
    this.textAlign = 'start';
    this.textBaseline = 'alphabetic';
    this.saved = [];
    this.box = null;
    this.unbounded = false;
    this.beginPath();
  }

  // ---- state and transform ----
  save() {
    this.saved.push(STATE_FIELDS.map((k) => this[k]));
  }

  restore() {
    const s = this.saved.pop();
    if (s) STATE_FIELDS.forEach((k, i) => { this[k] = s[i]; });
  }

  setTransform(a = 1, b = 0, c = 0, d = 1, e = 0, f = 0) {
    this.m = [a, b, c, d, e, f];
  }

  resetTransform() {
    this.m = IDENTITY.slice();
  }

  transform(a, b, c, d, e, f) {
    this.m = multiply(this.m, [a, b, c, d, e, f]);
  }

  translate(x, y) {
    this.m = multiply(this.m, [1, 0, 0, 1, x, y]);
  }

  scale(x, y) {
    this.m = multiply(this.m, [x, 0, 0, y, 0, 0]);
  }

  rotate(r) {
    const c = Math.cos(r);
    const s = Math.sin(r);
    this.m = multiply(this.m, [c, s, -s, c, 0, 0]);
  }

  // ---- paths: the box of their points in canvas pixels ----
  beginPath() {
    this.path = null;
    this.joins = false;
    this.segments = 0;
    this.current = null;
  }

  point(x, y) {
    const [a, b, c, d, e, f] = this.m;
    const X = a * x + c * y + e;
    const Y = b * x + d * y + f;
    const p = this.path;
    if (!p) this.path = { x0: X, y0: Y, x1: X, y1: Y };
    else {
      if (X < p.x0) p.x0 = X;
      if (X > p.x1) p.x1 = X;
      if (Y < p.y0) p.y0 = Y;
      if (Y > p.y1) p.y1 = Y;
    }
  }

  segment(x, y) {
    if (!this.current) this.moveTo(x, y);
    else {
      this.segments++;
      if (this.segments > 1) this.joins = true;
    }
    this.current = { x, y };
  }

  moveTo(x, y) {
    this.point(x, y);
    this.current = { x, y };
    this.segments = 0;
  }

  lineTo(x, y) {
    this.point(x, y);
    this.segment(x, y);
  }

  quadraticCurveTo(cx, cy, x, y) {
    this.point(cx, cy);
    this.point(x, y);
    this.segment(x, y);
  }

  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) {
    this.point(c1x, c1y);
    this.point(c2x, c2y);
    this.point(x, y);
    this.segment(x, y);
  }

  // The arc lies in the triangle of its two tangent points and the corner.
  arcTo(x1, y1, x2, y2, r) {
    const p0 = this.current || { x: x1, y: y1 };
    this.point(x1, y1);
    const ux = p0.x - x1;
    const uy = p0.y - y1;
    const vx = x2 - x1;
    const vy = y2 - y1;
    const lu = Math.hypot(ux, uy);
    const lv = Math.hypot(vx, vy);
    const cos = lu > 0 && lv > 0 ? (ux * vx + uy * vy) / (lu * lv) : 1;
    if (r > 0 && Math.abs(cos) < 1 - 1e-9) {
      const half = Math.acos(cos) / 2;
      const dist = r / Math.tan(half);
      this.point(x1 + (ux / lu) * dist, y1 + (uy / lu) * dist);
      const tx = x1 + (vx / lv) * dist;
      const ty = y1 + (vy / lv) * dist;
      this.point(tx, ty);
      this.segment(x1, y1);
      this.segment(tx, ty);
    } else this.segment(x1, y1);
  }

  ellipse(x, y, rx, ry, rot = 0) {
    const c = Math.cos(rot);
    const s = Math.sin(rot);
    for (const [dx, dy] of [[-rx, -ry], [rx, -ry], [rx, ry], [-rx, ry]]) this.point(x + dx * c - dy * s, y + dx * s + dy * c);
    this.segment(x, y);
  }

  arc(x, y, r) {
    this.ellipse(x, y, r, r, 0);
  }

  rect(x, y, w, h) {
    this.point(x, y);
    this.point(x + w, y + h);
    this.point(x + w, y);
    this.point(x, y + h);
    this.current = { x, y };
    this.joins = true;
  }

  closePath() {
    if (this.segments > 0) this.joins = true;
  }

  clip() {}

  // ---- what touches pixels ----
  fill() {
    if (this.path) this.add(this.path, 0);
  }

  stroke() {
    if (!this.path) return;
    const miter = this.joins && this.lineJoin === 'miter' ? Math.max(2, this.miterLimit) : 2;
    this.add(this.path, (this.lineWidth / 2) * miter * this.stretch());
  }

  fillRect(x, y, w, h) {
    this.box4(x, y, w, h, 0);
  }

  strokeRect(x, y, w, h) {
    this.box4(x, y, w, h, (this.lineWidth / 2) * Math.max(2, this.miterLimit) * this.stretch());
  }

  clearRect(x, y, w, h) {
    const saved = this.shadowColor;
    this.shadowColor = 'rgba(0, 0, 0, 0)';
    this.box4(x, y, w, h, 0);
    this.shadowColor = saved;
  }

  drawImage(image, ...args) {
    let x;
    let y;
    let w;
    let h;
    if (args.length >= 8) [, , , , x, y, w, h] = args;
    else if (args.length >= 4) [x, y, w, h] = args;
    else {
      [x, y] = args;
      w = image?.width || 0;
      h = image?.height || 0;
    }
    this.box4(x, y, w, h, 0);
  }

  fillText(text, x, y) {
    const px = Number((/(\d+(?:\.\d+)?)px/.exec(String(this.font)) || [])[1]) || 16;
    const w = 1.3 * px * [...String(text)].length + px;
    const h = 1.5 * px;
    this.box4(x - w, y - h, 2 * w, 2 * h, (this.lineWidth / 2) * this.stretch());
  }

  strokeText(text, x, y) {
    this.fillText(text, x, y);
  }

  measureText(text) {
    const px = Number((/(\d+(?:\.\d+)?)px/.exec(String(this.font)) || [])[1]) || 16;
    return { width: 1.3 * px * [...String(text)].length };
  }

  createLinearGradient() {
    return noGradient;
  }

  createRadialGradient() {
    return noGradient;
  }

  // How far a unit of user space can reach in canvas pixels: the transform's
  // largest singular value.
  stretch() {
    const [a, b, c, d] = this.m;
    const s = a * a + b * b + c * c + d * d;
    const det = a * d - b * c;
    return Math.sqrt((s + Math.sqrt(Math.max(0, s * s - 4 * det * det))) / 2);
  }

  box4(x, y, w, h, grow) {
    const path = this.path;
    const saved = [this.joins, this.segments, this.current];
    this.path = null;
    this.point(x, y);
    this.point(x + w, y);
    this.point(x, y + h);
    this.point(x + w, y + h);
    const box = this.path;
    this.path = path;
    [this.joins, this.segments, this.current] = saved;
    this.add(box, grow);
  }

  add(p, grow) {
    if (!(Number.isFinite(p.x0) && Number.isFinite(p.y0) && Number.isFinite(p.x1) && Number.isFinite(p.y1))) {
      this.unbounded = true;
      return;
    }
    this.merge(p.x0 - grow, p.y0 - grow, p.x1 + grow, p.y1 + grow);
    const shadow = String(this.shadowColor).replace(/\s/g, '');
    const offX = Number(this.shadowOffsetX) || 0;
    const offY = Number(this.shadowOffsetY) || 0;
    const blur = Number(this.shadowBlur) || 0;
    if (shadow !== 'rgba(0,0,0,0)' && shadow !== 'transparent' && (blur > 0 || offX !== 0 || offY !== 0)) {
      const spread = grow + 2 * blur;
      this.merge(p.x0 - spread + offX, p.y0 - spread + offY, p.x1 + spread + offX, p.y1 + spread + offY);
    }
  }

  merge(x0, y0, x1, y1) {
    const b = this.box;
    if (!b) this.box = { x0, y0, x1, y1 };
    else {
      b.x0 = Math.min(b.x0, x0);
      b.y0 = Math.min(b.y0, y0);
      b.x1 = Math.max(b.x1, x1);
      b.y1 = Math.max(b.y1, y1);
    }
  }
}

// Drawing calls of a real context the stand-in does not follow: any of them
// makes the box unknown.
const UNKNOWN = new Proxy({}, {
  get(target, prop, receiver) {
    if (typeof prop !== 'string' || prop === 'then') return undefined;
    return () => { receiver.unbounded = true; };
  },
});
Object.setPrototypeOf(BoundsContext.prototype, UNKNOWN);

// The smallest whole-pixel rectangle holding a box grown by `margin` pixels,
// cut to a canvas of `width` x `height`; null when nothing of it is on the canvas.
export function pixelRect(box, margin, width, height) {
  if (!box) return null;
  const x0 = Math.max(0, Math.floor(box.x0 - margin));
  const y0 = Math.max(0, Math.floor(box.y0 - margin));
  const x1 = Math.min(width, Math.ceil(box.x1 + margin));
  const y1 = Math.min(height, Math.ceil(box.y1 + margin));
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, w: x1 - x0, h: y1 - y0 } : null;
}
