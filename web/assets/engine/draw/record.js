// A stand-in for a 2D context that both measures and remembers: the drawing it
// is given goes to a BoundsContext for the box it would touch, and the calls
// themselves are kept, in order and with their values, to be played into a
// real context afterwards. A frame drawn in part thus runs the pet's drawing
// code once: the box decides the clip, then the calls are played under it, and
// the canvas gets the very calls the drawing code would have made.
//
// The drawing code reads one thing back, the global alpha (it multiplies it),
// so the recorder keeps it as a canvas does: a value outside 0..1 (or not a
// number) is ignored, and save and restore bring it back. Text is measured by
// the real context, in the font of the moment. A call the recorder does not
// know makes the box unknown (`unbounded`), and the recording is then not
// played: the caller draws the frame itself.
//
// The calls are kept in two reused arrays (operation codes, then their values
// one after another), and gradients as numbered handles that the replay turns
// into the real context's gradients; after a frame or two recording allocates
// nothing.

import { BoundsContext } from './bounds.js';

let next = 0;
const SAVE = next++;
const RESTORE = next++;
const SET_TRANSFORM = next++;
const RESET_TRANSFORM = next++;
const TRANSFORM = next++;
const TRANSLATE = next++;
const SCALE = next++;
const ROTATE = next++;
const BEGIN_PATH = next++;
const MOVE_TO = next++;
const LINE_TO = next++;
const QUADRATIC = next++;
const BEZIER = next++;
const ARC_TO = next++;
const ELLIPSE = next++;
const ARC = next++;
const RECT = next++;
const CLOSE_PATH = next++;
const CLIP = next++;
const CLIP_WITH = next++;
const FILL = next++;
const FILL_WITH = next++;
const STROKE = next++;
const STROKE_WITH = next++;
const FILL_RECT = next++;
const STROKE_RECT = next++;
const CLEAR_RECT = next++;
const DRAW_IMAGE = next++;
const FILL_TEXT = next++;
const STROKE_TEXT = next++;
const LINEAR_GRADIENT = next++;
const RADIAL_GRADIENT = next++;
const COLOR_STOP = next++;
const FILL_STYLE = next++;
const FILL_GRADIENT = next++;
const STROKE_STYLE = next++;
const STROKE_GRADIENT = next++;
const LINE_WIDTH = next++;
const LINE_CAP = next++;
const LINE_JOIN = next++;
const MITER_LIMIT = next++;
const GLOBAL_ALPHA = next++;
const FONT = next++;
const TEXT_ALIGN = next++;
const TEXT_BASELINE = next++;
const SHADOW_COLOR = next++;
const SHADOW_BLUR = next++;
const SHADOW_OFFSET_X = next++;
const SHADOW_OFFSET_Y = next++;

// A gradient while recording: its number in the frame, and its colour stops
// kept as calls like any other.
class GradientHandle {
  constructor(recorder, slot) {
    this.recorder = recorder;
    this.slot = slot;
  }

  addColorStop(offset, colour) {
    this.recorder.op3(COLOR_STOP, this.slot, offset, colour);
  }
}

export class FrameRecorder {
  // `transform`: the transform the drawing starts under; `measurer`: the real
  // context that measures text.
  constructor(transform, measurer) {
    this.bounds = new BoundsContext(transform);
    this.measurer = measurer;
    this.ops = [];
    this.values = [];
    this.handles = [];
    this.gradients = [];
    this.alphas = [];
    this.reset(transform);
  }

  // Forgets everything recorded: as new, under `transform`.
  reset(transform) {
    this.bounds.reset(transform);
    this.opCount = 0;
    this.valueCount = 0;
    this.gradientCount = 0;
    this.alpha = 1;
    this.alphaDepth = 0;
    return this;
  }

  get box() {
    return this.bounds.box;
  }

  get unbounded() {
    return this.bounds.unbounded;
  }

  // A call: its code, then its values (with `v2` and `v4`).
  op0(op) {
    this.ops[this.opCount++] = op;
  }

  op1(op, a) {
    this.ops[this.opCount++] = op;
    this.values[this.valueCount++] = a;
  }

  op2(op, a, b) {
    this.ops[this.opCount++] = op;
    this.v2(a, b);
  }

  op3(op, a, b, c) {
    this.ops[this.opCount++] = op;
    this.v2(a, b);
    this.values[this.valueCount++] = c;
  }

  op4(op, a, b, c, d) {
    this.ops[this.opCount++] = op;
    this.v4(a, b, c, d);
  }

  op6(op, a, b, c, d, e, f) {
    this.ops[this.opCount++] = op;
    this.v4(a, b, c, d);
    this.v2(e, f);
  }

  v2(a, b) {
    const v = this.values;
    const k = this.valueCount;
    v[k] = a;
    v[k + 1] = b;
    this.valueCount = k + 2;
  }

  v4(a, b, c, d) {
    const v = this.values;
    const k = this.valueCount;
    v[k] = a;
    v[k + 1] = b;
    v[k + 2] = c;
    v[k + 3] = d;
    this.valueCount = k + 4;
  }

  // ---- state and transform ----
  save() {
    this.bounds.save();
    this.alphas[this.alphaDepth++] = this.alpha;
    this.op0(SAVE);
  }

  restore() {
    this.bounds.restore();
    if (this.alphaDepth > 0) this.alpha = this.alphas[--this.alphaDepth];
    this.op0(RESTORE);
  }

  setTransform(a, b, c, d, e, f) {
    this.bounds.setTransform(a, b, c, d, e, f);
    this.op6(SET_TRANSFORM, a, b, c, d, e, f);
  }

  resetTransform() {
    this.bounds.resetTransform();
    this.op0(RESET_TRANSFORM);
  }

  transform(a, b, c, d, e, f) {
    this.bounds.transform(a, b, c, d, e, f);
    this.op6(TRANSFORM, a, b, c, d, e, f);
  }

  translate(x, y) {
    this.bounds.translate(x, y);
    this.op2(TRANSLATE, x, y);
  }

  scale(x, y) {
    this.bounds.scale(x, y);
    this.op2(SCALE, x, y);
  }

  rotate(r) {
    this.bounds.rotate(r);
    this.op1(ROTATE, r);
  }

  // ---- paths ----
  beginPath() {
    this.bounds.beginPath();
    this.op0(BEGIN_PATH);
  }

  moveTo(x, y) {
    this.bounds.moveTo(x, y);
    this.op2(MOVE_TO, x, y);
  }

  lineTo(x, y) {
    this.bounds.lineTo(x, y);
    this.op2(LINE_TO, x, y);
  }

  quadraticCurveTo(cx, cy, x, y) {
    this.bounds.quadraticCurveTo(cx, cy, x, y);
    this.op4(QUADRATIC, cx, cy, x, y);
  }

  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) {
    this.bounds.bezierCurveTo(c1x, c1y, c2x, c2y, x, y);
    this.op6(BEZIER, c1x, c1y, c2x, c2y, x, y);
  }

  arcTo(x1, y1, x2, y2, r) {
    this.bounds.arcTo(x1, y1, x2, y2, r);
    this.op4(ARC_TO, x1, y1, x2, y2);
    this.values[this.valueCount++] = r;
  }

  ellipse(x, y, rx, ry, rot, a0, a1, ccw) {
    this.bounds.ellipse(x, y, rx, ry, rot);
    this.op4(ELLIPSE, x, y, rx, ry);
    this.v4(rot, a0, a1, ccw);
  }

  arc(x, y, r, a0, a1, ccw) {
    this.bounds.arc(x, y, r);
    this.op6(ARC, x, y, r, a0, a1, ccw);
  }

  rect(x, y, w, h) {
    this.bounds.rect(x, y, w, h);
    this.op4(RECT, x, y, w, h);
  }

  closePath() {
    this.bounds.closePath();
    this.op0(CLOSE_PATH);
  }

  clip(a, b) {
    if (a === undefined) this.op0(CLIP);
    else this.op2(CLIP_WITH, a, b);
  }

  // ---- what touches pixels ----
  fill(a, b) {
    this.bounds.fill();
    if (a === undefined) this.op0(FILL);
    else this.op2(FILL_WITH, a, b);
  }

  stroke(path) {
    this.bounds.stroke();
    if (path === undefined) this.op0(STROKE);
    else this.op1(STROKE_WITH, path);
  }

  fillRect(x, y, w, h) {
    this.bounds.fillRect(x, y, w, h);
    this.op4(FILL_RECT, x, y, w, h);
  }

  strokeRect(x, y, w, h) {
    this.bounds.strokeRect(x, y, w, h);
    this.op4(STROKE_RECT, x, y, w, h);
  }

  clearRect(x, y, w, h) {
    this.bounds.clearRect(x, y, w, h);
    this.op4(CLEAR_RECT, x, y, w, h);
  }

  // An image with its 2, 4 or 8 numbers.
  drawImage(image, a, b, c, d, e, f, g, h) {
    const n = arguments.length - 1;
    if (n >= 8) this.bounds.drawImage(image, a, b, c, d, e, f, g, h);
    else if (n >= 4) this.bounds.drawImage(image, a, b, c, d);
    else this.bounds.drawImage(image, a, b);
    this.op2(DRAW_IMAGE, image, n);
    this.v4(a, b, c, d);
    this.v4(e, f, g, h);
  }

  fillText(text, x, y, maxWidth) {
    this.bounds.fillText(text, x, y);
    this.op4(FILL_TEXT, text, x, y, maxWidth);
  }

  strokeText(text, x, y, maxWidth) {
    this.bounds.strokeText(text, x, y);
    this.op4(STROKE_TEXT, text, x, y, maxWidth);
  }

  measureText(text) {
    const m = this.measurer;
    m.save();
    m.font = this.bounds.font;
    const metrics = m.measureText(text);
    m.restore();
    return metrics;
  }

  createLinearGradient(x0, y0, x1, y1) {
    const slot = this.gradientCount++;
    this.op4(LINEAR_GRADIENT, x0, y0, x1, y1);
    return this.handle(slot);
  }

  createRadialGradient(x0, y0, r0, x1, y1, r1) {
    const slot = this.gradientCount++;
    this.op6(RADIAL_GRADIENT, x0, y0, r0, x1, y1, r1);
    return this.handle(slot);
  }

  handle(slot) {
    return this.handles[slot] || (this.handles[slot] = new GradientHandle(this, slot));
  }

  // ---- drawing state: kept by the box's context, and recorded (the rest of
  // it below the class) ----
  get fillStyle() {
    return this.bounds.fillStyle;
  }

  set fillStyle(v) {
    this.bounds.fillStyle = v;
    this.style(v, FILL_STYLE, FILL_GRADIENT);
  }

  get strokeStyle() {
    return this.bounds.strokeStyle;
  }

  set strokeStyle(v) {
    this.bounds.strokeStyle = v;
    this.style(v, STROKE_STYLE, STROKE_GRADIENT);
  }

  // A colour (or anything else) as it is, one of this frame's gradients by its number.
  style(v, plain, gradient) {
    if (v instanceof GradientHandle && v.recorder === this) this.op1(gradient, v.slot);
    else this.op1(plain, v);
  }

  get globalAlpha() {
    return this.alpha;
  }

  set globalAlpha(v) {
    // Not Number(v): the engine's optimised code of this setter failed a check at
    // that call (an overflow) and fell back out of itself for most alphas drawn.
    const a = +v;
    if (!(a >= 0 && a <= 1)) return;
    this.alpha = a;
    this.op1(GLOBAL_ALPHA, a);
  }

  // Plays the recorded calls into `ctx`, as the drawing code made them.
  replay(ctx) {
    const ops = this.ops;
    const v = this.values;
    const gradients = this.gradients;
    let g = 0;
    let k = 0;
    for (let i = 0, n = this.opCount; i < n; i++) {
      switch (ops[i]) {
        case SAVE: ctx.save(); break;
        case RESTORE: ctx.restore(); break;
        case SET_TRANSFORM: ctx.setTransform(v[k], v[k + 1], v[k + 2], v[k + 3], v[k + 4], v[k + 5]); k += 6; break;
        case RESET_TRANSFORM: ctx.resetTransform(); break;
        case TRANSFORM: ctx.transform(v[k], v[k + 1], v[k + 2], v[k + 3], v[k + 4], v[k + 5]); k += 6; break;
        case TRANSLATE: ctx.translate(v[k], v[k + 1]); k += 2; break;
        case SCALE: ctx.scale(v[k], v[k + 1]); k += 2; break;
        case ROTATE: ctx.rotate(v[k++]); break;
        case BEGIN_PATH: ctx.beginPath(); break;
        case MOVE_TO: ctx.moveTo(v[k], v[k + 1]); k += 2; break;
        case LINE_TO: ctx.lineTo(v[k], v[k + 1]); k += 2; break;
        case QUADRATIC: ctx.quadraticCurveTo(v[k], v[k + 1], v[k + 2], v[k + 3]); k += 4; break;
        case BEZIER: ctx.bezierCurveTo(v[k], v[k + 1], v[k + 2], v[k + 3], v[k + 4], v[k + 5]); k += 6; break;
        case ARC_TO: ctx.arcTo(v[k], v[k + 1], v[k + 2], v[k + 3], v[k + 4]); k += 5; break;
        case ELLIPSE: ctx.ellipse(v[k], v[k + 1], v[k + 2], v[k + 3], v[k + 4], v[k + 5], v[k + 6], v[k + 7]); k += 8; break;
        case ARC: ctx.arc(v[k], v[k + 1], v[k + 2], v[k + 3], v[k + 4], v[k + 5]); k += 6; break;
        case RECT: ctx.rect(v[k], v[k + 1], v[k + 2], v[k + 3]); k += 4; break;
        case CLOSE_PATH: ctx.closePath(); break;
        case CLIP: ctx.clip(); break;
        case CLIP_WITH: if (v[k + 1] === undefined) ctx.clip(v[k]); else ctx.clip(v[k], v[k + 1]); k += 2; break;
        case FILL: ctx.fill(); break;
        case FILL_WITH: if (v[k + 1] === undefined) ctx.fill(v[k]); else ctx.fill(v[k], v[k + 1]); k += 2; break;
        case STROKE: ctx.stroke(); break;
        case STROKE_WITH: ctx.stroke(v[k++]); break;
        case FILL_RECT: ctx.fillRect(v[k], v[k + 1], v[k + 2], v[k + 3]); k += 4; break;
        case STROKE_RECT: ctx.strokeRect(v[k], v[k + 1], v[k + 2], v[k + 3]); k += 4; break;
        case CLEAR_RECT: ctx.clearRect(v[k], v[k + 1], v[k + 2], v[k + 3]); k += 4; break;
        case DRAW_IMAGE: {
          const n = v[k + 1];
          if (n >= 8) ctx.drawImage(v[k], v[k + 2], v[k + 3], v[k + 4], v[k + 5], v[k + 6], v[k + 7], v[k + 8], v[k + 9]);
          else if (n >= 4) ctx.drawImage(v[k], v[k + 2], v[k + 3], v[k + 4], v[k + 5]);
          else ctx.drawImage(v[k], v[k + 2], v[k + 3]);
          k += 10;
          break;
        }
        case FILL_TEXT:
          if (v[k + 3] === undefined) ctx.fillText(v[k], v[k + 1], v[k + 2]);
          else ctx.fillText(v[k], v[k + 1], v[k + 2], v[k + 3]);
          k += 4;
          break;
        case STROKE_TEXT:
          if (v[k + 3] === undefined) ctx.strokeText(v[k], v[k + 1], v[k + 2]);
          else ctx.strokeText(v[k], v[k + 1], v[k + 2], v[k + 3]);
          k += 4;
          break;
        case LINEAR_GRADIENT: gradients[g++] = ctx.createLinearGradient(v[k], v[k + 1], v[k + 2], v[k + 3]); k += 4; break;
        case RADIAL_GRADIENT:
          gradients[g++] = ctx.createRadialGradient(v[k], v[k + 1], v[k + 2], v[k + 3], v[k + 4], v[k + 5]);
          k += 6;
          break;
        case COLOR_STOP: gradients[v[k]].addColorStop(v[k + 1], v[k + 2]); k += 3; break;
        case FILL_STYLE: ctx.fillStyle = v[k++]; break;
        case FILL_GRADIENT: ctx.fillStyle = gradients[v[k++]]; break;
        case STROKE_STYLE: ctx.strokeStyle = v[k++]; break;
        case STROKE_GRADIENT: ctx.strokeStyle = gradients[v[k++]]; break;
        case LINE_WIDTH: ctx.lineWidth = v[k++]; break;
        case LINE_CAP: ctx.lineCap = v[k++]; break;
        case LINE_JOIN: ctx.lineJoin = v[k++]; break;
        case MITER_LIMIT: ctx.miterLimit = v[k++]; break;
        case GLOBAL_ALPHA: ctx.globalAlpha = v[k++]; break;
        case FONT: ctx.font = v[k++]; break;
        case TEXT_ALIGN: ctx.textAlign = v[k++]; break;
        case TEXT_BASELINE: ctx.textBaseline = v[k++]; break;
        case SHADOW_COLOR: ctx.shadowColor = v[k++]; break;
        case SHADOW_BLUR: ctx.shadowBlur = v[k++]; break;
        case SHADOW_OFFSET_X: ctx.shadowOffsetX = v[k++]; break;
        case SHADOW_OFFSET_Y: ctx.shadowOffsetY = v[k++]; break;
        default: throw new Error(`unknown recorded call ${ops[i]}`);
      }
    }
    // The real gradients are the frame's alone.
    for (let i = 0; i < g; i++) gradients[i] = null;
  }
}

// Drawing state that is only kept and recorded.
const STATE = [
  ['lineWidth', LINE_WIDTH], ['lineCap', LINE_CAP], ['lineJoin', LINE_JOIN], ['miterLimit', MITER_LIMIT],
  ['font', FONT], ['textAlign', TEXT_ALIGN], ['textBaseline', TEXT_BASELINE], ['shadowColor', SHADOW_COLOR],
  ['shadowBlur', SHADOW_BLUR], ['shadowOffsetX', SHADOW_OFFSET_X], ['shadowOffsetY', SHADOW_OFFSET_Y],
];
for (const [name, op] of STATE) {
  Object.defineProperty(FrameRecorder.prototype, name, {
    get() {
      return this.bounds[name];
    },
    set(v) {
      this.bounds[name] = v;
      this.op1(op, v);
    },
  });
}

// Calls of a real context the recorder does not follow: any of them makes the
// box unknown, and the recording is not played.
const UNKNOWN = new Proxy({}, {
  get(target, prop, receiver) {
    if (typeof prop !== 'string' || prop === 'then') return undefined;
    return () => { receiver.bounds.unbounded = true; };
  },
});
Object.setPrototypeOf(FrameRecorder.prototype, UNKNOWN);
