// The cat's body: the outline hung on the spine, the silhouette with its fur
// markings, and the seated legs.
import { mixColor, sameColour, withAlpha } from '../colours.js';
import { clamp } from '../springs.js';
import { drawHead } from './head.js';
import { BoundsContext } from './bounds.js';
import { ellipse, noShadow, palette, shadow } from './paint.js';

const BODY_OUTLINE = [
  [0.12, 49], [0.21, 56], [0.3, 60], [0.38, 52], [0.47, 54], [0.57, 62], [0.68, 70], [0.79, 73], [0.9, 69], [0.97, 58], [1, 46],
];
// The haunches: offset from the spine's base, radii and the side they lean to.
const HAUNCHES = [[-42, -3, 14.5, 11.5, -1], [32, -1, 15, 11.5, 1]];

export function headFrame(e, breath) {
  const hc = e.spinePoint(0.24, breath);
  return { x: hc.x, y: hc.y, rot: e.headTilt };
}

export function bodyOutlinePoints(e, breath, pal) {
  const c = pal.contour;
  const jaw = c.jawSquareness;
  const hw = c.headWidth;
  const head = headFrame(e, breath);
  const scale = 1 + 0.04 * e.typingHunch + 0.085 * e.sleepAmount - 0.14 * Math.min(1, e.scruffAmount);
  const left = [];
  const right = [];
  // Loops by index, destructuring nothing: this runs every frame, mostly
  // unoptimised at rest (see keyAnimList in ../input2d.js).
  for (let i = 0; i < BODY_OUTLINE.length; i++) {
    const t = BODY_OUTLINE[i][0];
    let w = BODY_OUTLINE[i][1];
    if (t <= 0.14) w *= hw * (1 + 0.08 * jaw) * (c.faceShape === 'oval' ? 0.94 : 1);
    else if (t <= 0.24) w *= hw * (1 + 0.1 * jaw) * (c.faceShape === 'oval' ? 0.96 : 1);
    else if (t <= 0.33) w *= hw * (1 + 0.11 * jaw) * (c.faceShape === 'fox' ? 0.88 : 1);
    else if (t <= 0.4) w *= (0.48 * hw + 0.52 * c.bodyChubbiness) * (1 + 0.08 * jaw) * (c.faceShape === 'fox' ? 0.9 : 1);
    else w *= c.bodyChubbiness;
    if (t > 0.45) w *= scale;
    const sp = e.spinePoint(t, breath);
    let L = { x: sp.x - w, y: sp.y };
    let R = { x: sp.x + w, y: sp.y };
    if (t <= 0.42) {
      const k = t <= 0.3 ? 1 : 1 - (t - 0.3) / 0.12;
      L = turnAbout(e, L, head, head.rot * k);
      R = turnAbout(e, R, head, head.rot * k);
    }
    left.push(L);
    right.push(R);
  }
  const crownSp = e.spinePoint(0.11, breath);
  const crown = turnAbout(e, { x: crownSp.x, y: crownSp.y + 1.5 * jaw + (c.faceShape === 'oval' ? 6 : 0) }, head, head.rot);
  return { left, right, crown, base: e.spinePoint(1, breath) };
}

export function turnAbout(e, p, c, a) {
  const ca = Math.cos(a);
  const sa = Math.sin(a);
  const dx = p.x - c.x;
  const dy = p.y - c.y;
  return { x: c.x + dx * ca - dy * sa, y: c.y + dx * sa + dy * ca };
}

export function silhouettePath(e, ctx, o) {
  const { left, right, crown, base } = o;
  ctx.beginPath();
  ctx.moveTo(left[0].x, left[0].y);
  ctx.bezierCurveTo(left[0].x + 4, crown.y - 2, right[0].x - 4, crown.y - 2, right[0].x, right[0].y);
  for (let i = 1; i < right.length; i++) {
    const m = { x: (right[i - 1].x + right[i].x) / 2, y: (right[i - 1].y + right[i].y) / 2 };
    ctx.quadraticCurveTo(right[i - 1].x, right[i - 1].y, m.x, m.y);
  }
  const rl = right[right.length - 1];
  const ll = left[left.length - 1];
  ctx.quadraticCurveTo(rl.x, rl.y + 6, base.x, base.y + 8);
  ctx.quadraticCurveTo(ll.x, ll.y + 6, ll.x, ll.y);
  for (let i = left.length - 2; i >= 0; i--) {
    const m = { x: (left[i + 1].x + left[i].x) / 2, y: (left[i + 1].y + left[i].y) / 2 };
    ctx.quadraticCurveTo(left[i + 1].x, left[i + 1].y, m.x, m.y);
  }
  ctx.lineTo(left[0].x, left[0].y);
  ctx.closePath();
}

export function drawCatBody(e, ctx, breath) {
  const pal = palette(e);
  const o = bodyOutlinePoints(e, breath, pal);
  const base = o.base;
  const lift = Math.min(1, e.scruffAmount);
  // haunches
  ctx.save();
  ctx.fillStyle = pal.builtinLook === 'black' ? pal.furColor : pal.pawColor;
  for (let i = 0; i < HAUNCHES.length; i++) {
    const h = HAUNCHES[i];
    const dx = h[0];
    const dy = h[1];
    const rx = h[2];
    const ry = h[3];
    const s = h[4];
    const hx = base.x + dx + 14 * lift * e.scruffSwing;
    const hy = base.y + dy + 12 * lift;
    ellipse(ctx, hx, hy, rx * (1 - 0.14 * lift), ry * (1 + 0.24 * lift), 0.24 * lift * e.scruffSwing * s);
    ctx.fill();
    const rim = pal.pawOutlineColor || pal.outlineColor;
    if (rim) {
      ctx.strokeStyle = rim;
      ctx.lineWidth = 1.6;
      ctx.stroke();
    }
  }
  ctx.restore();
  // silhouette
  const head = headFrame(e, breath);
  ctx.save();
  const mid = mixColor(pal.furColor, pal.furSecondaryColor, 0.5);
  let fill = pal.furColor;
  if (!sameColour(pal.furColor, mid, pal.furSecondaryColor)) {
    fill = ctx.createRadialGradient(head.x, head.y, 10, head.x, head.y + 60, 200);
    fill.addColorStop(0, pal.furColor);
    fill.addColorStop(0.68, mid);
    fill.addColorStop(1, pal.furSecondaryColor);
  }
  if (pal.isDarkBase) shadow(e, ctx, 'rgba(18, 17, 18, 0.42)', 0, 0);
  else shadow(e, ctx, 'rgba(30, 32, 42, 0.22)', 0, 2);
  silhouettePath(e, ctx, o);
  ctx.fillStyle = fill;
  ctx.fill();
  noShadow(e, ctx);
  if (hasMarkings(e, pal)) {
    ctx.save();
    silhouettePath(e, ctx, o);
    ctx.clip();
    drawBodyMarkings(e, ctx, pal, breath);
    drawHead(e, ctx, pal, head, 'markings');
    ctx.restore();
  }
  if (pal.outlineColor) {
    silhouettePath(e, ctx, o);
    ctx.strokeStyle = pal.outlineColor;
    ctx.lineWidth = 1.8;
    ctx.stroke();
  }
  ctx.restore();
  drawHead(e, ctx, pal, head, 'over');
  drawSeatedLegs(e, ctx, pal, breath);
}

// Whether a look draws markings on the coat (a look without them skips the
// clip to the silhouette, which the engine works out pixel by pixel). What is
// drawn depends on the look alone, so each look is asked once.
const markedLooks = new WeakMap();
export function hasMarkings(e, pal) {
  let marked = markedLooks.get(pal);
  if (marked === undefined) {
    const bounds = new BoundsContext();
    drawBodyMarkings(e, bounds, pal, 0);
    drawHead(e, bounds, pal, { x: 0, y: 0, rot: 0 }, 'markings');
    marked = bounds.box !== null || bounds.unbounded;
    markedLooks.set(pal, marked);
  }
  return marked;
}

export function drawBodyMarkings(e, ctx, pal, breath) {
  const sp70 = e.spinePoint(0.7, breath);
  if (pal.flankColor) {
    ctx.fillStyle = withAlpha(pal.flankColor, 0.62);
    for (let s = -1; s <= 1; s += 2) {
      ellipse(ctx, sp70.x + 62 * s, sp70.y, 48, 82);
      ctx.fill();
    }
  }
  if (pal.builtinLook === 'ragdoll') {
    const chest = e.spinePoint(0.47, breath);
    ctx.strokeStyle = 'rgba(182, 170, 156, 0.36)';
    ctx.lineWidth = 1.6;
    ctx.lineCap = 'round';
    for (const dy of [0, 9]) {
      ctx.beginPath();
      ctx.moveTo(chest.x - 16, chest.y + dy);
      ctx.quadraticCurveTo(chest.x, chest.y + dy + 7, chest.x + 16, chest.y + dy);
      ctx.stroke();
    }
  }
  if (pal.bellyBibColor) {
    const sp = e.spinePoint(0.56, breath);
    ctx.fillStyle = pal.bellyBibColor;
    ellipse(ctx, sp.x, sp.y + 38, 36, 62);
    ctx.fill();
  }
  if (pal.pattern === 'tabby' && pal.stripeColor) {
    ctx.strokeStyle = withAlpha(pal.stripeColor, 0.65);
    ctx.lineWidth = 4.6;
    ctx.lineCap = 'round';
    for (let s = -1; s <= 1; s += 2) {
      for (let i = 0; i < 4; i++) {
        const y = sp70.y - 26 + 20 * i;
        ctx.beginPath();
        ctx.moveTo(sp70.x + 74 * s, y);
        ctx.quadraticCurveTo(sp70.x + 58 * s, y + 4, sp70.x + 42 * s, y + 1);
        ctx.stroke();
      }
    }
  }
  if (pal.pattern === 'calico') {
    ctx.fillStyle = pal.maskColor || '#ea9446';
    ellipse(ctx, sp70.x - 54, sp70.y, 38, 52);
    ctx.fill();
    ctx.fillStyle = pal.calicoPatchColor || '#3c3634';
    ellipse(ctx, sp70.x + 56, sp70.y, 36, 56);
    ctx.fill();
  }
  for (const spot of pal.spots) {
    if (!spot || spot.part !== 'body') continue;
    ctx.save();
    ctx.globalAlpha *= clamp(Number(spot.opacity ?? 0.85), 0, 1);
    ctx.fillStyle = spot.color;
    ellipse(ctx, sp70.x + 65 * (spot.x || 0), sp70.y + 65 * (spot.y || 0), Math.max(2, spot.rx || 0), Math.max(2, spot.ry || 0), spot.rotation || 0);
    ctx.fill();
    ctx.restore();
  }
}

export function drawSeatedLegs(e, ctx, pal) {
  for (let i = 0; i < 2; i++) {
    const paw = i === 0 ? e.leftPaw : e.rightPaw;
    if (paw.idleWeight < 0.02) continue;
    const a = paw.side === 'left' ? -1 : 1;
    const top = e.spinePoint(0.66);
    const bot = e.spinePoint(1);
    ctx.save();
    ctx.globalAlpha *= paw.idleWeight;
    ctx.strokeStyle = pal.legLineColor;
    ctx.lineWidth = 1.6;
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(top.x + a * 41, top.y);
    ctx.quadraticCurveTo(top.x + a * 44, (top.y + bot.y) / 2, bot.x + a * 35, bot.y);
    ctx.moveTo(top.x + a * 6.5, top.y + 10);
    ctx.lineTo(bot.x + a * 9.5, bot.y);
    ctx.stroke();
    if (pal.pawColor !== pal.furColor) {
      ctx.fillStyle = pal.pawColor;
      ellipse(ctx, bot.x + a * 22, bot.y - 4, 13.5, 9.5);
      ctx.fill();
    }
    ctx.restore();
  }
}
