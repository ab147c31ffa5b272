// The cat's head: its markings, ears and the face and headset drawn on it.
import { mixColor, sameColour, withAlpha } from '../colours.js';
import { clamp } from '../springs.js';
import { drawFace } from './face.js';
import { drawHeadset } from './headset.js';
import { ellipse } from './paint.js';

export function drawHead(e, ctx, pal, head, pass) {
  const f = 0.72 * e.faceTurnX;
  const c = pal.contour;
  ctx.save();
  ctx.translate(head.x, head.y);
  ctx.rotate(head.rot);
  if (pass === 'markings') {
    drawHeadMarkings(e, ctx, pal, f);
  } else {
    drawHeadset(e, ctx, 'back');
    drawEars(e, ctx, pal);
    drawFace(e, ctx, pal, f, c);
    drawHeadset(e, ctx, 'front');
  }
  ctx.restore();
}

export function drawHeadMarkings(e, ctx, pal, f) {
  const p = pal.pattern;
  if (p === 'bicolor' && pal.maskColor) {
    const grad = ctx.createLinearGradient(0, -40, 0, 22);
    grad.addColorStop(0, mixColor(pal.maskColor, '#000000', 0.1));
    grad.addColorStop(0.42, pal.maskColor);
    grad.addColorStop(0.84, mixColor(pal.maskColor, '#ffffff', 0.15));
    grad.addColorStop(1, withAlpha(pal.maskColor, 0.14));
    ctx.fillStyle = grad;
    ctx.beginPath();
    ctx.moveTo(-74, -44);
    ctx.lineTo(74, -44);
    ctx.lineTo(70, 20);
    ctx.quadraticCurveTo(f + 40, 14, f + 26, 9);
    ctx.quadraticCurveTo(f + 13.5, -13, f, -22.5);
    ctx.quadraticCurveTo(f - 13.5, -13, f - 26, 9);
    ctx.quadraticCurveTo(f - 40, 14, -70, 20);
    ctx.closePath();
    ctx.fill();
    if (pal.foreheadBridgeColor) {
      ctx.fillStyle = pal.foreheadBridgeColor;
      ellipse(ctx, f, -32, 18, 9);
      ctx.fill();
    }
    if (pal.builtinLook === 'ragdoll') {
      ctx.fillStyle = 'rgba(116, 100, 86, 0.40)';
      for (let s = -1; s <= 1; s += 2) {
        ellipse(ctx, f + s * 25, -1, 19, 15, s * 0.2);
        ctx.fill();
      }
    }
  } else if (p === 'tuxedo' && pal.bellyBibColor) {
    ctx.fillStyle = pal.bellyBibColor;
    ellipse(ctx, f, 22, 26, 15);
    ctx.fill();
  } else if (p === 'siamese' && pal.maskColor) {
    const g = ctx.createRadialGradient(f, 6, 4, f, 3, 44);
    g.addColorStop(0, pal.maskColor);
    g.addColorStop(0.7, withAlpha(pal.maskColor, 0.8));
    g.addColorStop(1, withAlpha(pal.maskColor, 0));
    ctx.fillStyle = g;
    ellipse(ctx, f, 3, 42, 27);
    ctx.fill();
  } else if (p === 'calico') {
    ctx.fillStyle = pal.maskColor || '#ea9446';
    ellipse(ctx, -34 + 0.4 * f, -18, 34, 28);
    ctx.fill();
    ctx.fillStyle = pal.calicoPatchColor || '#3c3634';
    ellipse(ctx, 36 + 0.4 * f, -16, 32, 26);
    ctx.fill();
  } else if (p === 'tabby' && pal.stripeColor) {
    ctx.strokeStyle = withAlpha(pal.stripeColor, 0.78);
    ctx.lineWidth = 3;
    ctx.lineCap = 'round';
    for (const dx of [-9, 0, 9]) {
      ctx.beginPath();
      ctx.moveTo(f + dx, -40);
      ctx.lineTo(f + dx * 0.8, -26);
      ctx.stroke();
    }
    for (let s = -1; s <= 1; s += 2) {
      for (const dy of [4, 12]) {
        ctx.beginPath();
        ctx.moveTo(s * 58, dy);
        ctx.lineTo(s * 44, dy + 2);
        ctx.stroke();
      }
    }
  }
  for (const spot of pal.spots) {
    if (!spot || spot.part !== 'head') continue;
    ctx.save();
    ctx.globalAlpha *= clamp(Number(spot.opacity ?? 0.85), 0, 1);
    ctx.fillStyle = spot.color;
    ellipse(ctx, f + 52 * (spot.x || 0), 36 * (spot.y || 0), Math.max(2, spot.rx || 0), Math.max(2, spot.ry || 0), spot.rotation || 0);
    ctx.fill();
    ctx.restore();
  }
}

export function drawEars(e, ctx, pal) {
  const c = pal.contour;
  const flat = Math.max(0, -(e.earPerk || 0));
  const perk = e.earPerk || 0;
  const jaw = c.jawSquareness;
  const shape = c.earShape;
  const extraX = shape === 'floppy' ? 6.5 : shape === 'folded' ? 3.5 : 0;
  const extraY = (shape === 'floppy' ? 11.5 : shape === 'folded' ? 5.5 : 0) - (c.faceShape === 'oval' ? 3.5 : 0);
  const baseTilt = shape === 'wide' ? 0.28 : shape === 'folded' ? 0.34 : shape === 'floppy' ? 0.14 : 0.08;
  for (let side = -1; side <= 1; side += 2) {
    const twitch = side < 0 ? e.earTwitchLeft : e.earTwitchRight;
    const press = side < 0 ? e.groomEarPressLeft : e.groomEarPressRight;
    const tw = 0.12 * Math.sin(Math.PI * twitch) + (e.actEarWiggle || 0) * (side > 0 ? 1 : 0) + 0.44 * press;
    const x = side * ((33 * (0.45 + 0.55 * c.headWidth) + 5 * jaw + extraX) * c.earSpacing + 6 * flat) + 0.18 * e.faceTurnX;
    const y = -28 - 2.5 * jaw + extraY + 11 * flat;
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(side * (baseTilt + c.earTilt - perk + tw));
    ctx.scale(side * c.earScale, c.earScale);
    earPath(e, ctx, shape);
    const outer = pal.pattern === 'calico' && side < 0 && pal.maskColor ? pal.maskColor : pal.earOuterColor;
    const tip = pal.earTipColor || outer;
    if (sameColour(tip, outer)) ctx.fillStyle = outer;
    else {
      const grad = ctx.createLinearGradient(0, -44, 0, 4);
      grad.addColorStop(0, tip);
      grad.addColorStop(1, outer);
      ctx.fillStyle = grad;
    }
    ctx.fill();
    if (pal.outlineColor) {
      ctx.strokeStyle = pal.outlineColor;
      ctx.lineWidth = 1.6;
      ctx.stroke();
    }
    if (shape === 'folded') {
      ctx.strokeStyle = pal.outlineColor || 'rgba(0, 0, 0, 0.24)';
      ctx.lineWidth = 1.4;
      ctx.beginPath();
      ctx.moveTo(-14, -8);
      ctx.quadraticCurveTo(0, -2, 12, -10);
      ctx.stroke();
    } else if (pal.earInnerColor) {
      ctx.save();
      ctx.scale(0.55, 0.62);
      ctx.translate(2, 4);
      earPath(e, ctx, shape);
      ctx.fillStyle = pal.earInnerColor;
      ctx.fill();
      ctx.restore();
      if (shape !== 'floppy' && pal.earTuftColor) {
        ctx.strokeStyle = pal.earTuftColor;
        ctx.lineWidth = 1.3;
        ctx.beginPath();
        ctx.moveTo(-3, -4);
        ctx.lineTo(-1, -18);
        ctx.moveTo(3, -4);
        ctx.lineTo(4, -15);
        ctx.stroke();
      }
    }
    ctx.restore();
  }
}

export function earPath(e, ctx, shape) {
  ctx.beginPath();
  switch (shape) {
    case 'round':
      ctx.moveTo(-17.5, 4);
      ctx.arc(0, 4, 17.5, Math.PI, 0);
      ctx.closePath();
      break;
    case 'tall':
      ctx.moveTo(-18, 6);
      ctx.quadraticCurveTo(-12, -40, 2, -70);
      ctx.quadraticCurveTo(14, -40, 18, 6);
      ctx.closePath();
      break;
    case 'small':
      ctx.moveTo(-13, 4);
      ctx.quadraticCurveTo(-6, -16, 2, -26);
      ctx.quadraticCurveTo(10, -14, 13, 4);
      ctx.closePath();
      break;
    case 'wide':
      ctx.moveTo(-26, 5);
      ctx.quadraticCurveTo(-14, -26, 4, -38);
      ctx.quadraticCurveTo(18, -20, 26, 5);
      ctx.closePath();
      break;
    case 'folded':
      ctx.moveTo(-18, 4);
      ctx.quadraticCurveTo(-12, -22, 2, -22);
      ctx.quadraticCurveTo(16, -20, 18, -4);
      ctx.quadraticCurveTo(12, 6, 0, 6);
      ctx.closePath();
      break;
    case 'floppy':
      ctx.moveTo(-14, -6);
      ctx.quadraticCurveTo(-22, 10, -12, 30);
      ctx.quadraticCurveTo(0, 38, 8, 22);
      ctx.quadraticCurveTo(14, 4, 12, -8);
      ctx.closePath();
      break;
    default:
      ctx.moveTo(-20, 5);
      ctx.quadraticCurveTo(-14, -22, -2, -40);
      ctx.quadraticCurveTo(2, -44, 5, -38);
      ctx.quadraticCurveTo(16, -18, 20, 5);
      ctx.closePath();
  }
}
