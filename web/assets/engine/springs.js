// Motion helpers of the 2D renderer: damped springs stepped in small
// sub-steps, exponential easing and the usual clamps and smoothsteps.

export class Spring {
  constructor(hz = 2.4, damping = 0.72, x = 0) {
    this.x = x;
    this.v = 0;
    this.hz = hz;
    this.damping = damping;
  }

  // Advances towards target over dt seconds (sub-steps of at most 1/240 s).
  step(target, dt) {
    const w = 2 * Math.PI * this.hz;
    const n = Math.max(1, Math.ceil(dt * 240));
    const h = dt / n;
    for (let i = 0; i < n; i++) {
      this.v += (w * w * (target - this.x) - 2 * this.damping * w * this.v) * h;
      this.x += this.v * h;
    }
    return this.x;
  }

  kick(dv) {
    this.v += dv;
  }

  set(x) {
    this.x = x;
    this.v = 0;
  }
}

// One frame of easing towards target at rate k (per second).
export function ease(v, target, k, dt) {
  return v + (target - v) * (1 - Math.exp(-k * dt));
}

export function clamp(v, lo, hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

export function clamp01(v) {
  return clamp(v, 0, 1);
}

// Smoothstep of x from a to b.
export function smooth(a, b, x) {
  const t = clamp01((x - a) / (b - a));
  return t * t * (3 - 2 * t);
}

export function lerp(a, b, t) {
  return a + (b - a) * t;
}

export function rotate(x, y, a) {
  const c = Math.cos(a);
  const s = Math.sin(a);
  return { x: x * c - y * s, y: x * s + y * c };
}

export function dist(ax, ay, bx, by) {
  return Math.hypot(ax - bx, ay - by);
}

export function inEllipse(px, py, cx, cy, rx, ry) {
  const dx = (px - cx) / rx;
  const dy = (py - cy) / ry;
  return dx * dx + dy * dy <= 1;
}
