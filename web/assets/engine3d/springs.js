// Damped springs, integrated in sub-steps of at most 1/240 s so that a long frame
// cannot make them explode. The scalar spring is the one both renderers share.
export { Spring } from '../catEngine.js';

/** Three-component spring; `x` and `v` are plain {x, y, z} objects (three.js vectors work). */
export class VectorSpring {
  constructor(x, hz = 3.2, damping = 0.78) {
    this.x = { x: x?.x ?? 0, y: x?.y ?? 0, z: x?.z ?? 0 };
    this.v = { x: 0, y: 0, z: 0 };
    this.hz = hz;
    this.damping = damping;
  }

  step(target, dt) {
    const w = 2 * Math.PI * this.hz;
    const n = Math.max(1, Math.ceil(240 * dt));
    const h = dt / n;
    const x = this.x;
    const v = this.v;
    for (let i = 0; i < n; i++) {
      v.x += (w * w * (target.x - x.x) - 2 * this.damping * w * v.x) * h;
      v.y += (w * w * (target.y - x.y) - 2 * this.damping * w * v.y) * h;
      v.z += (w * w * (target.z - x.z) - 2 * this.damping * w * v.z) * h;
      x.x += v.x * h;
      x.y += v.y * h;
      x.z += v.z * h;
    }
    return x;
  }
}
