// Effects around the cat: particles, anger mark and sleep, the paws that grip
// the screen edge while peeking, the key bubbles and the mouse-button badges.
import { parseColor } from '../colours.js';
import { clamp } from '../springs.js';
import { FONT, ellipse, noShadow, palette, roundRect, shadow, star, textAngle, textScale } from './paint.js';

export function drawCatAliveFx(e, ctx) {
  const now = e.lastRenderMs || 0;
  if (e.crossAmount > 0.12 && !e.privacyMode) {
    const sp = e.spinePoint(0.18);
    const pulse = now - e.lastSlamAt < 250 ? 1.24 : 1;
    ctx.save();
    ctx.translate(sp.x - 57 + 0.4 * e.faceTurnX, sp.y - 34);
    ctx.rotate(-0.14);
    ctx.scale(e.crossAmount * pulse, e.crossAmount * pulse);
    for (const [colour, width] of [['#fbfaf3', 5.2], ['#e2483d', 2.6]]) {
      ctx.strokeStyle = colour;
      ctx.lineWidth = width;
      ctx.lineCap = 'round';
      for (const [cx, cy, a0] of [[-6, -6, 0], [6, -6, Math.PI / 2], [6, 6, Math.PI], [-6, 6, -Math.PI / 2]]) {
        ctx.beginPath();
        ctx.arc(cx, cy, 5.2, a0, a0 + Math.PI / 2);
        ctx.stroke();
      }
    }
    ctx.restore();
  }
  for (const p of e.fxParticles) {
    const age = now - p.createdAt;
    const q = clamp(age / p.lifetime, 0, 1);
    ctx.save();
    ctx.translate(p.x, p.y);
    switch (p.kind) {
      case 'bang':
        ctx.globalAlpha *= q > 0.45 ? 1 - (q - 0.45) / 0.55 : 1;
        star(ctx, 16, p.size * (0.55 + 0.65 * Math.min(1, q / 0.35)), 0.46);
        ctx.fillStyle = '#fbfaf3';
        ctx.strokeStyle = '#1d1d1b';
        ctx.lineWidth = 1.6;
        ctx.fill();
        ctx.stroke();
        break;
      case 'dust':
        ctx.globalAlpha *= 0.85 * (1 - q);
        ellipse(ctx, 0, 0, p.size * (0.65 + 0.85 * q), p.size * (0.65 + 0.85 * q));
        ctx.fillStyle = '#f4f1e6';
        ctx.strokeStyle = '#b9b4a4';
        ctx.lineWidth = 1.2;
        ctx.fill();
        ctx.stroke();
        break;
      case 'z': {
        const fade = q < 0.16 ? q / 0.16 : q > 0.75 ? (1 - q) / 0.25 : 1;
        ctx.globalAlpha *= fade;
        ctx.translate(6.5 * Math.sin(0.0028 * age), 0);
        const s = textScale(0.72 + 0.55 * q);
        ctx.scale(s, s);
        ctx.font = `800 18px "Comic Sans MS", ${FONT}`;
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.lineWidth = 4.2;
        ctx.strokeStyle = '#1d1d1b';
        ctx.strokeText('Z', 0, 0);
        ctx.fillStyle = '#fbfaf3';
        ctx.fillText('Z', 0, 0);
        break;
      }
      case 'heart': {
        ctx.globalAlpha *= 1 - q;
        ctx.translate(5 * Math.sin(0.0055 * age), 0);
        const s = p.size / 12;
        ctx.scale(s, s);
        ctx.beginPath();
        ctx.moveTo(0, 5);
        ctx.bezierCurveTo(-9, -1, -6, -9, 0, -4);
        ctx.bezierCurveTo(6, -9, 9, -1, 0, 5);
        ctx.closePath();
        ctx.fillStyle = '#ffcb52';
        ctx.strokeStyle = '#241f1c';
        ctx.lineWidth = 1.4;
        ctx.fill();
        ctx.stroke();
        break;
      }
      case 'sparkle': {
        const k = Math.sin(Math.PI * q);
        ctx.globalAlpha *= k;
        ctx.rotate(0.75 * q);
        star(ctx, 8, p.size * (0.5 + 0.5 * k), 0.28);
        ctx.fillStyle = '#fff5b8';
        ctx.strokeStyle = '#332e22';
        ctx.lineWidth = 1.1;
        ctx.fill();
        ctx.stroke();
        break;
      }
      case 'sneeze':
        ctx.globalAlpha *= 0.92 * (1 - q);
        ellipse(ctx, 0, 0, p.size * (0.55 + 0.8 * q), p.size * (0.55 + 0.8 * q));
        ctx.fillStyle = '#e7f5ff';
        ctx.strokeStyle = '#fbfaf3';
        ctx.lineWidth = 1.4;
        ctx.fill();
        ctx.stroke();
        break;
      default:
        break;
    }
    ctx.restore();
  }
}

export function drawScreenEdgePeekPaws(e, ctx, p) {
  const alpha = clamp((p - 0.22) / 0.38, 0, 1);
  if (alpha <= 0) return;
  const pal = palette(e);
  const b = e.visibleBounds();
  const left = e.peekVisualEdge !== 'right';
  const edgeX = left ? b.left : b.right;
  const mid = (b.top + b.bottom) / 2;
  const colour = e.look === 'custom' ? pal.pawColor : e.look === 'ragdoll' ? '#f9f6ef' : '#08080a';
  const rgb = parseColor(colour);
  const dark = e.look === 'black' || (e.look === 'custom' && rgb && 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] < 115);
  let rim;
  let toes;
  if (dark) {
    rim = pal.armCreaseColor || 'rgba(215, 218, 226, 0.36)';
    toes = pal.armCreaseColor || 'rgba(220, 224, 232, 0.38)';
  } else if (e.look === 'custom') {
    rim = pal.pawOutlineColor || pal.outlineColor || 'rgba(72, 62, 56, 0.55)';
    toes = pal.pawOutlineColor || pal.outlineColor || 'rgba(92, 80, 70, 0.50)';
  } else {
    rim = 'rgba(93, 81, 72, 0.65)';
    toes = 'rgba(110, 96, 86, 0.50)';
  }
  const dir = left ? 1 : -1;
  const out = 22 * (1 - p);
  ctx.save();
  ctx.globalAlpha *= alpha;
  [-53, 63].forEach((dy, i) => {
    const bob = 1.1 * Math.sin(2.4 * e.elapsed + (i ? Math.PI : 0));
    const x = edgeX - dir * out;
    const y = mid + dy + bob;
    ctx.fillStyle = colour;
    ctx.strokeStyle = rim;
    ctx.lineWidth = 1.5;
    roundRect(ctx, left ? x - 4 : x - 31.5, y - 11.5, 35.5, 23, 11.5);
    ctx.fill();
    ctx.stroke();
    ctx.strokeStyle = toes;
    ctx.lineWidth = 1.3;
    ctx.beginPath();
    for (const ty of [-4, 4]) {
      ctx.moveTo(x + dir * 22, y + ty);
      ctx.lineTo(x + dir * 29, y + ty);
    }
    ctx.stroke();
  });
  ctx.restore();
}

export function drawKeyBubbles(e, ctx, now) {
  for (const b of e.keyBubbles) {
    const q = clamp((now - b.createdAt) / b.lifetime, 0, 1);
    let s = q < 0.11 ? 0.62 + 0.44 * Math.sin((0.65 * Math.PI * q) / 0.11) : 1;
    if (q > 0.76) s *= 1 - 0.1 * ((q - 0.76) / 0.24);
    const alpha = q < 0.72 ? 1 : 1 - (q - 0.72) / 0.28;
    ctx.save();
    ctx.globalAlpha *= alpha;
    ctx.translate(b.x, b.y);
    ctx.rotate(textAngle(b.rot));
    const t = textScale(s);
    ctx.scale(t, t);
    ctx.font = `700 12px ${FONT}`;
    const w = b.isSpace ? 40 : Math.max(24, ctx.measureText(b.label).width + 13);
    const h = 24;
    shadow(e, ctx, 'rgba(0, 0, 0, 0.22)', 0, 2);
    ctx.fillStyle = '#c8cac6';
    roundRect(ctx, -w / 2, -h / 2 + 2.2, w, h, 5.5);
    ctx.fill();
    noShadow(e, ctx);
    ctx.fillStyle = '#ffffff';
    ctx.strokeStyle = 'rgba(38, 40, 46, 0.42)';
    ctx.lineWidth = 1;
    roundRect(ctx, -w / 2, -h / 2, w, h, 5.5);
    ctx.fill();
    ctx.stroke();
    if (b.isSpace) {
      ctx.strokeStyle = '#222429';
      ctx.lineWidth = 1.8;
      ctx.beginPath();
      ctx.moveTo(-9, -2);
      ctx.lineTo(-9, 3);
      ctx.lineTo(9, 3);
      ctx.lineTo(9, -2);
      ctx.stroke();
    } else {
      ctx.fillStyle = '#1e2025';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(b.label, 0, 0.5);
    }
    ctx.restore();
  }
}

export function drawMouseBadges(e, ctx, now) {
  const badges = e.mouseBadges;
  const n = badges.length;
  // A loop, not forEach with a closure made each frame (see stillShown in ../runtime.js).
  for (let i = 0; i < n; i++) {
    const b = badges[i];
    const q = clamp((now - b.createdAt) / b.lifetime, 0, 1);
    let s = q < 0.14 ? 0.65 + 0.42 * Math.sin((0.65 * Math.PI * q) / 0.14) : 1;
    if (q > 0.72) s *= 1 - 0.12 * ((q - 0.72) / 0.28);
    const alpha = q < 0.68 ? 1 : 1 - (q - 0.68) / 0.32;
    ctx.save();
    ctx.globalAlpha *= alpha;
    ctx.translate(b.x, b.y - 14 * q - 18 * (n - 1 - i));
    const t = textScale(s);
    ctx.scale(t, t);
    ctx.fillStyle = '#22242a';
    roundRect(ctx, -17, -9.5 + 1.6, 34, 19, 5);
    ctx.fill();
    ctx.fillStyle = b.color;
    ctx.strokeStyle = 'rgba(20, 22, 28, 0.45)';
    ctx.lineWidth = 1;
    roundRect(ctx, -17, -9.5, 34, 19, 5);
    ctx.fill();
    ctx.stroke();
    ctx.font = `800 9.5px ${FONT}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = b.label === 'RMB' && b.color === '#ff7b3b' ? '#ffffff' : '#14161a';
    ctx.fillText(b.label, 0, 0.5);
    ctx.restore();
  }
}
