// The front paws and the plump arms that reach them from the shoulders.
import { mixColor, withAlpha } from '../colours.js';
import { clamp } from '../springs.js';
import { ellipse, noShadow, palette, shadow } from './paint.js';

export function armColor(e, pal, paw) {
  if (pal.pattern === 'calico') return paw.side === 'left' ? pal.maskColor || pal.armColor : pal.calicoPatchColor || pal.armColor;
  return pal.armColor;
}

export function drawPaw(e, ctx, paw) {
  const pal = palette(e);
  const a = paw.side === 'left' ? -1 : 1;
  const sh = e.shoulderPoint(paw);
  const idle = paw.idleWeight;
  const curl = paw.curlWeight;
  const active = Math.min(1, 1.2 * (1 - idle - curl));
  if (idle > 0.02 && paw.side === 'right' && e.leftPaw.mode === 'mouse') {
    const base = e.spinePoint(1);
    ctx.save();
    ctx.globalAlpha *= idle;
    drawPlumpArm(e, ctx, pal, paw, sh, { x: base.x + 30, y: base.y - 2 }, a, false);
    ctx.restore();
  }
  if (curl > 0.02) {
    ctx.save();
    ctx.globalAlpha *= curl;
    const cp = e.curledTarget(paw);
    ctx.strokeStyle = armColor(e, pal, paw);
    ctx.lineWidth = 20;
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(sh.x, sh.y);
    ctx.quadraticCurveTo(sh.x + a * 8, cp.y + 8, cp.x, cp.y);
    ctx.stroke();
    ctx.fillStyle = pal.pawColor;
    ellipse(ctx, cp.x, cp.y, 12.5, 11, a * 0.2);
    ctx.fill();
    const rim = pal.pawOutlineColor || pal.outlineColor;
    if (rim) {
      ctx.strokeStyle = rim;
      ctx.lineWidth = 1.4;
      ctx.stroke();
    }
    ctx.restore();
  }
  if (active > 0.02 && paw.mode !== 'peek') {
    ctx.save();
    ctx.globalAlpha *= active;
    const smearK = pal.builtinLook === 'black' ? 1 : 0.58;
    for (const s of paw.smears) {
      ctx.strokeStyle = withAlpha(armColor(e, pal, paw), s.alpha * smearK);
      ctx.lineWidth = 20;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(s.sx, s.sy);
      ctx.lineTo(s.px, s.py);
      ctx.stroke();
    }
    const onMouse = paw.mode === 'mouse';
    const P = { x: paw.pos.x, y: paw.pos.y + (onMouse ? 1.8 * Math.max(e.mouseLeftPress, e.mouseRightPress) : 0) };
    drawPlumpArm(e, ctx, pal, paw, sh, P, a, !onMouse);
    ctx.restore();
  }
}

export function drawPlumpArm(e, ctx, pal, paw, S, P, a, typing) {
  const dx = P.x - S.x;
  const dy = P.y - S.y;
  const len = Math.hypot(dx, dy) || 1;
  const nx = -dy / len;
  const ny = dx / len;
  const bow = Math.min(7.5, 0.052 * len) * a;
  const narrow = pal.isDarkBase && pal.bellyBibColor;
  const w0 = narrow ? 13.8 : 15;
  const sx = S.x + (narrow ? 5 * a : 0);
  const mid = { x: (sx + P.x) / 2 + nx * bow, y: (S.y + P.y) / 2 + ny * bow };
  const armColour = armColor(e, pal, paw);
  let fill = armColour;
  if (pal.armColor !== pal.furColor && pal.builtinLook !== 'ragdoll') {
    const from = pal.flankColor ? mixColor(pal.furSecondaryColor, pal.flankColor, 0.45) : pal.furColor;
    const g = ctx.createLinearGradient(sx, S.y, P.x, P.y);
    g.addColorStop(0, from);
    g.addColorStop(0.5, mixColor(from, armColour, 0.5));
    g.addColorStop(0.85, armColour);
    g.addColorStop(1, pal.pawColor);
    fill = g;
  }
  ctx.fillStyle = fill;
  ctx.beginPath();
  ctx.moveTo(sx + nx * w0, S.y + ny * w0);
  ctx.quadraticCurveTo(mid.x + nx * 12.5, mid.y + ny * 12.5, P.x + nx * 10.6, P.y + ny * 10.6);
  ctx.lineTo(P.x - nx * 10.6, P.y - ny * 10.6);
  ctx.quadraticCurveTo(mid.x - nx * 12.5, mid.y - ny * 12.5, sx - nx * w0, S.y - ny * w0);
  ctx.closePath();
  ctx.fill();
  ellipse(ctx, sx, S.y, w0, w0);
  ctx.fill();
  const rim = pal.pawOutlineColor || pal.outlineColor;
  if (pal.outlineColor) {
    ctx.strokeStyle = pal.outlineColor;
    ctx.lineWidth = 1.4;
    ctx.beginPath();
    ctx.moveTo(sx + nx * w0, S.y + ny * w0);
    ctx.quadraticCurveTo(mid.x + nx * 12.5, mid.y + ny * 12.5, P.x + nx * 10.6, P.y + ny * 10.6);
    ctx.moveTo(P.x - nx * 10.6, P.y - ny * 10.6);
    ctx.quadraticCurveTo(mid.x - nx * 12.5, mid.y - ny * 12.5, sx - nx * w0, S.y - ny * w0);
    ctx.stroke();
  }
  if (typing && len > 28 && pal.armCreaseColor) {
    ctx.strokeStyle = pal.armCreaseColor;
    ctx.lineWidth = 1.2;
    ctx.beginPath();
    for (const k of [-4, 4]) {
      ctx.moveTo(mid.x + nx * k - (dx / len) * 8, mid.y + ny * k - (dy / len) * 8);
      ctx.lineTo(mid.x + nx * k + (dx / len) * 8, mid.y + ny * k + (dy / len) * 8);
    }
    ctx.stroke();
  }
  for (const spot of pal.spots) {
    if (!spot || spot.part !== (paw.side === 'left' ? 'leftArm' : 'rightArm')) continue;
    const t = clamp(spot.x || 0, 0.1, 0.9);
    ctx.save();
    ctx.globalAlpha *= clamp(Number(spot.opacity ?? 0.85), 0, 1);
    ctx.fillStyle = spot.color;
    ellipse(ctx, sx + dx * t + nx * (spot.y || 0), S.y + dy * t + ny * (spot.y || 0), Math.max(2, spot.rx || 0), Math.max(2, spot.ry || 0), spot.rotation || 0);
    ctx.fill();
    ctx.restore();
  }
  const sq = paw.impactSquash;
  if (pal.builtinLook === 'ragdoll') shadow(e, ctx, 'rgba(46, 38, 30, 0.22)', 0, 1.5);
  ctx.fillStyle = pal.pawColor;
  ellipse(ctx, P.x, P.y, 14.8 * (1 + 0.14 * sq), 12 * (1 - 0.12 * sq), Math.atan2(dy, dx) - Math.PI / 2);
  ctx.fill();
  noShadow(e, ctx);
  if (rim) {
    ctx.strokeStyle = rim;
    ctx.lineWidth = 1.5;
    ctx.stroke();
  }
  if (pal.legLineColor && !pal.isDarkBase) {
    ctx.strokeStyle = withAlpha(pal.legLineColor, 0.8);
    ctx.lineWidth = 1.1;
    ctx.beginPath();
    ctx.moveTo(P.x - 4, P.y + 3);
    ctx.lineTo(P.x - 4, P.y + 8);
    ctx.moveTo(P.x + 4, P.y + 3);
    ctx.lineTo(P.x + 4, P.y + 8);
    ctx.stroke();
  }
}
