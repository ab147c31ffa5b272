// The tail along its curve, tapered and tipped.
import { sameColour } from '../colours.js';
import { ellipse, noShadow, palette, shadow } from './paint.js';

export function drawTail(e, ctx) {
  const tc = e.tailCurve;
  if (!tc) e.computeTailCurve();
  const { R, c1, c2, tip, contact } = e.tailCurve;
  const pal = palette(e);
  const t = e.catTail;
  if (contact > 0.35) {
    ctx.fillStyle = `rgba(18, 22, 32, ${(0.34 * contact * Math.max(0, 1 - t.hover / 28)).toFixed(3)})`;
    ellipse(ctx, t.tipX, t.tipY + 3, 12.5 + 3.5 * t.impactSquash, 6.2 + 1.4 * t.impactSquash);
    ctx.fill();
  }
  const width = pal.builtinLook === 'ragdoll' ? 20.2 : pal.tailFluffy ? 20 : 16;
  ctx.save();
  ctx.lineCap = 'round';
  if (pal.outlineColor) {
    shadow(e, ctx, 'rgba(30, 32, 40, 0.22)', 0, 1.5);
    tailPath(ctx, R, c1, c2, tip);
    ctx.strokeStyle = pal.outlineColor;
    ctx.lineWidth = width + 3.4;
    ctx.stroke();
  } else if (pal.isDarkBase) shadow(e, ctx, 'rgba(18, 17, 18, 0.42)', 0, 0);
  if (sameColour(pal.tailColor, pal.tailTipColor)) ctx.strokeStyle = pal.tailColor;
  else {
    const g = ctx.createLinearGradient(R.x, R.y, tip.x, tip.y);
    g.addColorStop(0, pal.tailColor);
    g.addColorStop(1, pal.tailTipColor);
    ctx.strokeStyle = g;
  }
  tailPath(ctx, R, c1, c2, tip);
  ctx.lineWidth = width;
  ctx.stroke();
  noShadow(e, ctx);
  const stripe = pal.stripeColor || (pal.tailStripes ? pal.tailTipColor : null);
  if (pal.tailStripes && stripe) {
    ctx.strokeStyle = stripe;
    ctx.lineWidth = 3.2;
    for (const u of [0.24, 0.44, 0.64, 0.82]) {
      const p = cubicAt(e, R, c1, c2, tip, u);
      const q = cubicAt(e, R, c1, c2, tip, u + 0.01);
      const d = Math.hypot(q.x - p.x, q.y - p.y) || 1;
      const nx = (-(q.y - p.y) / d) * width * 0.42;
      const ny = ((q.x - p.x) / d) * width * 0.42;
      ctx.beginPath();
      ctx.moveTo(p.x - nx, p.y - ny);
      ctx.lineTo(p.x + nx, p.y + ny);
      ctx.stroke();
    }
  }
  const end = cubicAt(e, R, c1, c2, tip, 0.97);
  const ang = Math.atan2(tip.y - end.y, tip.x - end.x);
  if (pal.tailFluffy) {
    ctx.fillStyle = pal.tailTipColor;
    ellipse(ctx, tip.x, tip.y, 11.8 * (1 + 0.2 * t.impactSquash), 10.2, ang);
    ctx.fill();
  } else if (t.impactSquash > 0.05) {
    ctx.fillStyle = pal.tailTipColor;
    ellipse(ctx, tip.x, tip.y, 8.8 * (1 + 0.3 * t.impactSquash), 8, ang);
    ctx.fill();
  }
  ctx.restore();
}

// The tail's curve as the path (a function of the module rather than a closure
// made each frame: see stillShown in ../runtime.js).
function tailPath(ctx, R, c1, c2, tip) {
  ctx.beginPath();
  ctx.moveTo(R.x, R.y);
  ctx.bezierCurveTo(c1.x, c1.y, c2.x, c2.y, tip.x, tip.y);
}

export function cubicAt(e, p0, p1, p2, p3, t) {
  const u = 1 - t;
  return {
    x: u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
    y: u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y,
  };
}
