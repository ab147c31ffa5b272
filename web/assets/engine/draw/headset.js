// The gaming headset with its cycling lights.
import { clamp } from '../springs.js';
import { ellipse, noShadow, roundRect, shadow } from './paint.js';

export function headphoneLedColors(e) {
  const A = 0.5 + 0.5 * Math.sin(2.3 * e.elapsed + 2 * e.typingEnergy);
  const bright = 0.88 + 0.12 * Math.sin(5.2 * e.elapsed) + 0.14 * e.typingEnergy;
  const blend = 0.58 * A;
  const ch = (a, b) => Math.min(255, Math.round(((1 - blend) * a + blend * b) * bright));
  const rgb = [ch(212, 61), ch(245, 242), ch(61, 232)];
  const micA = (0.82 + 0.18 * Math.sin(3.8 * e.elapsed)).toFixed(2);
  return {
    ring: `rgb(${rgb.join(', ')})`,
    glow: `rgba(${rgb.join(', ')}, 0.58)`,
    mic: `rgba(82, 247, 212, ${micA})`,
  };
}

export function drawHeadset(e, ctx, part) {
  const x = clamp(e.headsetSpring.x, 0, 1.18);
  if (x <= 0.015) return;
  const shown = Math.min(1, x);
  ctx.save();
  ctx.globalAlpha *= Math.min(1, 1.45 * shown);
  ctx.translate(0, -38 * (1 - shown));
  const s = 0.86 + 0.14 * shown + 0.12 * Math.max(0, x - 1);
  ctx.scale(s, s);
  if (part === 'back') {
    ctx.lineCap = 'round';
    for (const [colour, width] of [['#6f7e99', 12.2], ['#242a36', 10]]) {
      ctx.strokeStyle = colour;
      ctx.lineWidth = width;
      ctx.beginPath();
      ctx.moveTo(-64, 4);
      ctx.bezierCurveTo(-60, -60, 60, -60, 64, 4);
      ctx.stroke();
    }
    ctx.strokeStyle = 'rgba(216, 228, 248, 0.36)';
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(-52, -20);
    ctx.bezierCurveTo(-40, -50, 40, -50, 52, -20);
    ctx.stroke();
    ctx.strokeStyle = '#3b4454';
    ctx.lineWidth = 5.4;
    ctx.beginPath();
    ctx.moveTo(-22, -40);
    ctx.quadraticCurveTo(0, -46, 22, -40);
    ctx.stroke();
    ctx.fillStyle = '#a2afc4';
    for (const sx of [-63, 63]) {
      roundRect(ctx, sx - 3, -6, 6, 10, 2);
      ctx.fill();
    }
  } else {
    const led = headphoneLedColors(e);
    const turn = e.faceTurnX / 8;
    for (const side of [-1, 1]) {
      ctx.save();
      ctx.translate(side * 60 + turn, 8);
      ctx.rotate(side * 0.09);
      ctx.fillStyle = '#384050';
      ctx.strokeStyle = '#1b1f29';
      ctx.lineWidth = 1.6;
      ellipse(ctx, 0, 0, 10.5, 19.5);
      ctx.fill();
      ctx.stroke();
      const g = ctx.createLinearGradient(0, -18, 0, 18);
      g.addColorStop(0, '#363e4f');
      g.addColorStop(0.5, '#242934');
      g.addColorStop(1, '#191d26');
      ctx.fillStyle = g;
      ctx.strokeStyle = '#8fa0bd';
      ctx.lineWidth = 1;
      ellipse(ctx, side * 1.5, 0, 10.2 * 0.8, 18.2 * 0.85);
      ctx.fill();
      ctx.stroke();
      ctx.strokeStyle = led.ring;
      ctx.lineWidth = 1.6;
      shadow(e, ctx, led.glow, 0, 0, 0);
      ellipse(ctx, side * 1.5, 0, 5.4 * 0.7, 11.4 * 0.7);
      ctx.stroke();
      noShadow(e, ctx);
      ctx.fillStyle = led.ring;
      ellipse(ctx, side * 1.5, 0, 1.6, 1.6);
      ctx.fill();
      ctx.restore();
    }
    ctx.lineCap = 'round';
    const endX = -22 + 0.55 * e.faceTurnX;
    for (const [colour, width] of [['#5c6980', 4.6], ['#1f242f', 2.8]]) {
      ctx.strokeStyle = colour;
      ctx.lineWidth = width;
      ctx.beginPath();
      ctx.moveTo(-60, 14);
      ctx.quadraticCurveTo(-52, 30, endX, 23);
      ctx.stroke();
    }
    ctx.fillStyle = '#a2afc4';
    ellipse(ctx, -60, 14, 2.6, 2.6);
    ctx.fill();
    ctx.fillStyle = '#333b4a';
    ctx.strokeStyle = '#73829c';
    ctx.lineWidth = 1;
    ellipse(ctx, endX, 23, 4.4, 3.2);
    ctx.fill();
    ctx.stroke();
    ctx.fillStyle = led.mic;
    ellipse(ctx, endX + 1.5, 22.5, 1.2, 1.2);
    ctx.fill();
  }
  ctx.restore();
}
