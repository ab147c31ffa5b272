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

// The drawing state the box depends on, saved and restored like a context's:
// the transform (six numbers), then these.
const STATE_FIELDS = ['lineWidth', 'lineJoin', 'miterLimit', 'shadowColor', 'shadowBlur', 'shadowOffsetX', 'shadowOffsetY', 'font'];
const STATE_SIZE = 6 + STATE_FIELDS.length;

const noGradient = Object.freeze({ addColorStop() {} });

// The font size in a CSS font text, in pixels (16 when it names none).
function fontPixels(font) {
  return Number((/(\d+(?:\.\d+)?)px/.exec(String(font)) || [])[1]) || 16;
}

// The stand-in is measured against every frame at rest, so it keeps its state in
// plain numbers and one saved-state stack it reuses: drawing through it
// allocates nothing once it has been used a frame or two (`reset` starts it over).
export class BoundsContext {
  // `transform`: the transform the drawing starts under, [a, b, c, d, e, f].
  constructor(transform = IDENTITY) {
    this.stack = [];
    this.shadowSeen = null;
    this.shadowShown = false;
    this.reset(transform);
  }

  // Forgets everything drawn and every state: as new, under `transform`.
  reset(transform = IDENTITY) {
    [this.m0, this.m1, this.m2, this.m3, this.m4, this.m5] = transform;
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
    this.depth = 0;
    this.hasBox = false;
    this.bx0 = 0;
    this.by0 = 0;
    this.bx1 = 0;
    this.by1 = 0;
    this.unbounded = false;
    this.beginPath();
    return this;
  }

  // What would be touched, {x0, y0, x1, y1} in canvas pixels; null when nothing.
  get box() {
    return this.hasBox ? { x0: this.bx0, y0: this.by0, x1: this.bx1, y1: this.by1 } : null;
  }

  // The transform of the moment, [a, b, c, d, e, f].
  get m() {
    return [this.m0, this.m1, this.m2, this.m3, this.m4, this.m5];
  }

  // ---- state and transform ----
  save() {
    const s = this.stack;
    let i = this.depth * STATE_SIZE;
    s[i++] = this.m0;
    s[i++] = this.m1;
    s[i++] = this.m2;
    s[i++] = this.m3;
    s[i++] = this.m4;
    s[i++] = this.m5;
    s[i++] = this.lineWidth;
    s[i++] = this.lineJoin;
    s[i++] = this.miterLimit;
    s[i++] = this.shadowColor;
    s[i++] = this.shadowBlur;
    s[i++] = this.shadowOffsetX;
    s[i++] = this.shadowOffsetY;
    s[i] = this.font;
    this.depth++;
  }

  restore() {
    if (this.depth === 0) return;
    this.depth--;
    const s = this.stack;
    let i = this.depth * STATE_SIZE;
    this.m0 = s[i++];
    this.m1 = s[i++];
    this.m2 = s[i++];
    this.m3 = s[i++];
    this.m4 = s[i++];
    this.m5 = s[i++];
    this.lineWidth = s[i++];
    this.lineJoin = s[i++];
    this.miterLimit = s[i++];
    this.shadowColor = s[i++];
    this.shadowBlur = s[i++];
    this.shadowOffsetX = s[i++];
    this.shadowOffsetY = s[i++];
    this.font = s[i];
  }

  setTransform(a = 1, b = 0, c = 0, d = 1, e = 0, f = 0) {
    this.m0 = a;
    this.m1 = b;
    this.m2 = c;
    this.m3 = d;
    this.m4 = e;
    this.m5 = f;
  }

  resetTransform() {
    this.setTransform();
  }

  // The transform of the moment times [A, B, C, D, E, F].
  transform(A, B, C, D, E, F) {
    const { m0: a, m1: b, m2: c, m3: d, m4: e, m5: f } = this;
    this.m0 = a * A + c * B;
    this.m1 = b * A + d * B;
    this.m2 = a * C + c * D;
    this.m3 = b * C + d * D;
    this.m4 = a * E + c * F + e;
    this.m5 = b * E + d * F + f;
  }

  translate(x, y) {
    this.m4 += this.m0 * x + this.m2 * y;
    this.m5 += this.m1 * x + this.m3 * y;
  }

  scale(x, y) {
    this.m0 *= x;
    this.m1 *= x;
    this.m2 *= y;
    this.m3 *= y;
  }

  rotate(r) {
    const c = Math.cos(r);
    const s = Math.sin(r);
    this.transform(c, s, -s, c, 0, 0);
  }

  // ---- paths: the box of their points in canvas pixels ----
  beginPath() {
    this.hasPath = false;
    this.pathUnknown = false;
    this.px0 = 0;
    this.py0 = 0;
    this.px1 = 0;
    this.py1 = 0;
    this.joins = false;
    this.segments = 0;
    this.hasCurrent = false;
    this.cx = 0;
    this.cy = 0;
  }

  point(x, y) {
    const X = this.m0 * x + this.m2 * y + this.m4;
    const Y = this.m1 * x + this.m3 * y + this.m5;
    // A point that is not a finite number leaves the path's box unknown.
    if (!(X - X === 0 && Y - Y === 0)) this.pathUnknown = true;
    else if (!this.hasPath) {
      this.hasPath = true;
      this.px0 = X;
      this.px1 = X;
      this.py0 = Y;
      this.py1 = Y;
    } else {
      if (X < this.px0) this.px0 = X;
      if (X > this.px1) this.px1 = X;
      if (Y < this.py0) this.py0 = Y;
      if (Y > this.py1) this.py1 = Y;
    }
  }

  segment(x, y) {
    if (!this.hasCurrent) this.moveTo(x, y);
    else {
      this.segments++;
      if (this.segments > 1) this.joins = true;
    }
    this.hasCurrent = true;
    this.cx = x;
    this.cy = y;
  }

  moveTo(x, y) {
    this.point(x, y);
    this.hasCurrent = true;
    this.cx = x;
    this.cy = y;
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
    const p0x = this.hasCurrent ? this.cx : x1;
    const p0y = this.hasCurrent ? this.cy : y1;
    this.point(x1, y1);
    const ux = p0x - x1;
    const uy = p0y - y1;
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
    const ax = rx * c;
    const ay = rx * s;
    const bx = ry * s;
    const by = ry * c;
    this.point(x - ax + bx, y - ay - by);
    this.point(x + ax + bx, y + ay - by);
    this.point(x + ax - bx, y + ay + by);
    this.point(x - ax - bx, y - ay + by);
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
    this.hasCurrent = true;
    this.cx = x;
    this.cy = y;
    this.joins = true;
  }

  closePath() {
    if (this.segments > 0) this.joins = true;
  }

  clip() {}

  // ---- what touches pixels ----
  fill() {
    if (this.pathUnknown) this.unbounded = true;
    else if (this.hasPath) this.add(this.px0, this.py0, this.px1, this.py1, 0);
  }

  stroke() {
    if (this.pathUnknown) this.unbounded = true;
    if (!this.hasPath || this.pathUnknown) return;
    const miter = this.joins && this.lineJoin === 'miter' ? Math.max(2, this.miterLimit) : 2;
    this.add(this.px0, this.py0, this.px1, this.py1, (this.lineWidth / 2) * miter * this.stretch());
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
    const px = fontPixels(this.font);
    const w = 1.3 * px * [...String(text)].length + px;
    const h = 1.5 * px;
    this.box4(x - w, y - h, 2 * w, 2 * h, (this.lineWidth / 2) * this.stretch());
  }

  strokeText(text, x, y) {
    this.fillText(text, x, y);
  }

  measureText(text) {
    return { width: 1.3 * fontPixels(this.font) * [...String(text)].length };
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
    const { m0: a, m1: b, m2: c, m3: d } = this;
    const s = a * a + b * b + c * c + d * d;
    const det = a * d - b * c;
    return Math.sqrt((s + Math.sqrt(Math.max(0, s * s - 4 * det * det))) / 2);
  }

  // A rectangle in user space by the box of its four corners, the path left as it was.
  box4(x, y, w, h, grow) {
    const { m0: a, m1: b, m2: c, m3: d, m4: e, m5: f } = this;
    const X0 = a * x + c * y + e;
    const Y0 = b * x + d * y + f;
    const ax = a * w;
    const bx = b * w;
    const ch = c * h;
    const dh = d * h;
    const x0 = Math.min(X0, X0 + ax, X0 + ch, X0 + ax + ch);
    const x1 = Math.max(X0, X0 + ax, X0 + ch, X0 + ax + ch);
    const y0 = Math.min(Y0, Y0 + bx, Y0 + dh, Y0 + bx + dh);
    const y1 = Math.max(Y0, Y0 + bx, Y0 + dh, Y0 + bx + dh);
    this.add(x0, y0, x1, y1, grow);
  }

  // Whether a drop shadow shows: the colour's text is only read again when it changes.
  shadowColorShows() {
    if (this.shadowColor !== this.shadowSeen) {
      this.shadowSeen = this.shadowColor;
      const shadow = String(this.shadowColor).replace(/\s/g, '');
      this.shadowShown = shadow !== 'rgba(0,0,0,0)' && shadow !== 'transparent';
    }
    return this.shadowShown;
  }

  add(x0, y0, x1, y1, grow) {
    if (!(Number.isFinite(x0) && Number.isFinite(y0) && Number.isFinite(x1) && Number.isFinite(y1))) {
      this.unbounded = true;
      return;
    }
    this.merge(x0 - grow, y0 - grow, x1 + grow, y1 + grow);
    const offX = Number(this.shadowOffsetX) || 0;
    const offY = Number(this.shadowOffsetY) || 0;
    const blur = Number(this.shadowBlur) || 0;
    if ((blur > 0 || offX !== 0 || offY !== 0) && this.shadowColorShows()) {
      const spread = grow + 2 * blur;
      this.merge(x0 - spread + offX, y0 - spread + offY, x1 + spread + offX, y1 + spread + offY);
    }
  }

  merge(x0, y0, x1, y1) {
    if (!this.hasBox) {
      this.hasBox = true;
      this.bx0 = x0;
      this.by0 = y0;
      this.bx1 = x1;
      this.by1 = y1;
    } else {
      if (x0 < this.bx0) this.bx0 = x0;
      if (y0 < this.by0) this.by0 = y0;
      if (x1 > this.bx1) this.bx1 = x1;
      if (y1 > this.by1) this.by1 = y1;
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
