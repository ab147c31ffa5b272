// The cat's face: nose, mouth, whiskers, the yawning mouth and the eyes with
// their lids, pupils and squints.
import { mixColor, sameColour, withAlpha } from '../colours.js';
import { clamp } from '../springs.js';
import { ellipse, star } from './paint.js';

export function drawFace(e, ctx, pal, f, c) {
  const cross = e.crossAmount;
  // cheeks
  const level = Math.max(c.blushAlways ? 0.62 : 0, e.squintAmount, 1.15 * e.chinAmount, 0.85 * e.kneadAmount);
  const cx = 30 * (0.55 + 0.45 * c.eyeSpacing);
  const cy = 13 + 6 * c.eyeOffsetY;
  if (pal.blushColor && level > 0.12) {
    ctx.fillStyle = withAlpha(pal.blushColor, 0.42 * Math.min(1.15, level));
    for (let s = -1; s <= 1; s += 2) {
      ellipse(ctx, f + s * cx, cy, 8.5 * c.blushScale, 4.6 * c.blushScale);
      ctx.fill();
    }
  } else if (!pal.blushColor && (e.chinAmount > 0.2 || c.blushAlways)) {
    ctx.fillStyle = withAlpha('#ffa8ba', Math.max(c.blushAlways ? 0.28 : 0, 0.24 * e.chinAmount));
    for (let s = -1; s <= 1; s += 2) {
      ellipse(ctx, f + s * cx, cy, 7.5 * c.blushScale, 4 * c.blushScale);
      ctx.fill();
    }
  }
  // nose
  if (pal.noseColor && c.noseShape !== 'none') {
    const ny = 11.4 + 7 * c.noseOffsetY - 1.4 * e.boopCrossEye - 1.3 * e.yawnAmount;
    ctx.save();
    ctx.translate(f, ny);
    ctx.scale(c.noseScale, c.noseScale);
    ctx.fillStyle = pal.noseColor;
    if (c.noseShape === 'round') {
      ellipse(ctx, 0, 0, 4.3, 3.3);
      ctx.fill();
      ctx.fillStyle = 'rgba(255,255,255,0.5)';
      ellipse(ctx, -1.2, -1, 1.3, 0.8);
      ctx.fill();
    } else if (c.noseShape === 'small') {
      ellipse(ctx, 0, 0, 2.6, 2);
      ctx.fill();
    } else {
      const w = c.noseShape === 'wide' ? 6.2 : 4.1;
      ctx.beginPath();
      ctx.moveTo(-w, -2.4);
      ctx.quadraticCurveTo(0, -3.6, w, -2.4);
      ctx.quadraticCurveTo(w * 0.6, 1.2, 0, 3);
      ctx.quadraticCurveTo(-w * 0.6, 1.2, -w, -2.4);
      ctx.fill();
    }
    ctx.restore();
  }
  // mouth
  const mouthFade = 1 - clamp((e.yawnAmount - 0.25) / 0.2, 0, 1);
  const my = 16.6 + 7 * c.mouthOffsetY;
  if (pal.mouthColor && c.mouthShape !== 'none' && mouthFade > 0.01) {
    ctx.save();
    ctx.globalAlpha *= mouthFade;
    ctx.translate(f, my);
    ctx.scale(c.mouthScale, c.mouthScale);
    ctx.strokeStyle = pal.mouthColor;
    ctx.lineWidth = 1.3;
    ctx.lineCap = 'round';
    ctx.beginPath();
    if (c.mouthShape === 'smile') {
      ctx.moveTo(-5, -1);
      ctx.quadraticCurveTo(0, 4.6, 5, -1);
      ctx.stroke();
    } else if (c.mouthShape === 'flat') {
      ctx.moveTo(-4.5, 0.5);
      ctx.lineTo(4.5, 0.2);
      ctx.stroke();
    } else if (c.mouthShape === 'open') {
      ellipse(ctx, 0, 1.5, 3.4, 3);
      ctx.fillStyle = '#c85b6f';
      ctx.fill();
      ctx.stroke();
    } else {
      ctx.moveTo(-5, 0);
      ctx.quadraticCurveTo(-2.5, 2.8, 0, -0.6);
      ctx.quadraticCurveTo(2.5, 2.8, 5, 0);
      ctx.stroke();
      if (c.mouthShape === 'blep') {
        ctx.fillStyle = '#f489a0';
        ctx.strokeStyle = '#d4667e';
        ellipse(ctx, 0.8, 2.6, 2, 2.4);
        ctx.fill();
        ctx.stroke();
      }
    }
    ctx.restore();
  }
  drawYawnMouth(e, ctx, pal, f);
  // whiskers
  if (c.whiskerLength > 0.01) {
    ctx.strokeStyle = pal.whiskerColor;
    ctx.lineWidth = pal.builtinLook === 'black' ? 1.05 : 1.15;
    ctx.lineCap = 'round';
    const wx = 34 * (0.55 + 0.45 * c.headWidth);
    const drop = Math.min(1.25, c.whiskerLength);
    for (let i = 0; i < 3; i++) {
      for (let s = -1; s <= 1; s += 2) {
        const len = Math.max(8, 12 + s * 0.55 * e.faceTurnX) * c.whiskerLength;
        const x0 = f + s * wx;
        const y0 = 16 + 5 * i;
        ctx.beginPath();
        ctx.moveTo(x0, y0);
        ctx.quadraticCurveTo(x0 + s * len * 0.6, y0 - 1, x0 + s * len, y0 + (2 + 1.1 * i) * drop);
        ctx.stroke();
      }
    }
  }
  drawEyes(e, ctx, pal, f, c, cross);
}

export function drawYawnMouth(e, ctx, pal, f) {
  const outline = pal.mouthColor || pal.outlineColor || '#3a232b';
  if (e.yawnAmount > 0.04) {
    const y = e.yawnAmount;
    const hw = 4.2 + 5.2 * y;
    const depth = 2 + 11.4 * y;
    ctx.save();
    ctx.translate(f, 17.2);
    ctx.beginPath();
    ctx.moveTo(-hw, 0);
    ctx.quadraticCurveTo(0, -2, hw, 0);
    ctx.quadraticCurveTo(hw, depth, 0, depth);
    ctx.quadraticCurveTo(-hw, depth, -hw, 0);
    ctx.closePath();
    ctx.fillStyle = '#6d2c3e';
    ctx.fill();
    ctx.strokeStyle = outline;
    ctx.lineWidth = 1.3;
    ctx.stroke();
    ctx.fillStyle = '#ff9bb3';
    ellipse(ctx, 0, depth * 0.72, hw * 0.6, depth * 0.25);
    ctx.fill();
    ctx.strokeStyle = 'rgba(180, 62, 92, 0.35)';
    ctx.beginPath();
    ctx.moveTo(0, depth * 0.55);
    ctx.lineTo(0, depth * 0.85);
    ctx.stroke();
    ctx.restore();
  } else if (e.groomLickAmount > 0.08) {
    const l = e.groomLickAmount;
    ctx.fillStyle = '#ff9bb3';
    ctx.strokeStyle = '#6c2a3a';
    ctx.lineWidth = 1;
    ellipse(ctx, f, 19.4 + 2.6 * l, 2.4 + 1.4 * l, 2 + 2.6 * l);
    ctx.fill();
    ctx.stroke();
  }
}

export function eyeClosure(e) {
  const blink = e.isBlinking ? 1 - Math.abs(e.blinkProgress - 1) : 0;
  return Math.max(
    blink, e.slowBlinkClose || 0, 0.85 * e.squintAmount, e.privacyClose, e.sleepAmount, e.dozeLidClose,
    Math.min(1, 1.45 * e.yawnAmount), Math.min(1, 1.25 * e.stretchAmount), Math.min(0.85, 0.95 * e.groomAmount),
  );
}

export function drawEyes(e, ctx, pal, f, c, cross) {
  const r = eyeClosure(e);
  const blinking = e.isBlinking;
  const lift = Math.min(1, e.scruffAmount);
  const curious = e.curiousAmount;
  const ey = -1 + 11 * c.eyeOffsetY;
  for (let side = -1; side <= 1; side += 2) {
    const ex = f + side * 23 * c.eyeSpacing;
    ctx.save();
    ctx.translate(ex, ey);
    let closed = null;
    if (e.privacyClose > 0.45 || e.sleepAmount > 0.52) closed = 'down';
    else if (e.yawnAmount > 0.48 || e.stretchAmount > 0.52) closed = 'up';
    else if (e.chinAmount > 0.36 && !blinking) closed = 'up';
    else if ((e.squintAmount > 0.38 || e.groomAmount > 0.48) && !blinking) closed = 'flat';
    if (closed) {
      const w = 13 * c.eyeScale;
      ctx.lineCap = 'round';
      if (closed === 'flat' && pal.squintGlowColor) {
        ctx.strokeStyle = pal.squintGlowColor;
        ctx.lineWidth = 4.4;
        ctx.beginPath();
        ctx.moveTo(-w, 1.5);
        ctx.quadraticCurveTo(0, -1.5, w, 1.5);
        ctx.stroke();
      }
      ctx.strokeStyle = pal.squintColor;
      ctx.lineWidth = 2.9;
      ctx.beginPath();
      if (closed === 'down') {
        ctx.moveTo(-w, -1);
        ctx.quadraticCurveTo(0, 6, w, -1);
      } else if (closed === 'up') {
        ctx.moveTo(-w, 3);
        ctx.quadraticCurveTo(0, -5, w, 3);
      } else {
        ctx.moveTo(-w, 1);
        ctx.quadraticCurveTo(0, -1.2, w, 1);
      }
      ctx.stroke();
      ctx.restore();
      continue;
    }
    let w = (14.8 + e.typingHunch) * c.eyeScale;
    let h = Math.max(1.2, (13.4 - 0.5 * e.typingHunch) * (1 - r)) * c.eyeScale * c.eyeAspect;
    w *= 1 + 0.06 * curious + 0.09 * lift;
    h *= 1 + 0.09 * curious + 0.13 * lift;
    ctx.rotate(side * 0.1 * (0.25 + 0.75 * e.typingHunch) * (1 - 0.8 * lift) - side * c.eyeTilt);
    const R = Math.max(cross, 0.45 * e.tailGlanceAmount);
    const squintCut = c.eyeSquint > 0 ? -h + 1.12 * h * c.eyeSquint : -Infinity;
    ctx.save();
    ellipse(ctx, 0, 0, w, h);
    ctx.clip();
    // lid cut (anger or resting squint)
    let cutInner = -h - 1;
    let cutOuter = -h - 1;
    if (R > 0.04) {
      cutInner = -h + 0.9 * h * R;
      cutOuter = -h + 0.56 * h * R;
    }
    cutInner = Math.max(cutInner, squintCut);
    cutOuter = Math.max(cutOuter, squintCut);
    ctx.beginPath();
    const innerX = -side * w;
    ctx.moveTo(innerX, cutInner);
    ctx.lineTo(-innerX, cutOuter);
    ctx.lineTo(-innerX, h + 2);
    ctx.lineTo(innerX, h + 2);
    ctx.closePath();
    ctx.clip();
    const top = side > 0 ? pal.rightEyeColorTop : pal.eyeColorTop;
    const bottom = side > 0 ? pal.rightEyeColorBottom : pal.eyeColorBottom;
    const mid = mixColor(top, bottom, 0.5);
    if (sameColour(top, mid, bottom)) ctx.fillStyle = top;
    else {
      const grad = ctx.createLinearGradient(0, -h, 0, h);
      grad.addColorStop(0, top);
      grad.addColorStop(0.55, mid);
      grad.addColorStop(1, bottom);
      ctx.fillStyle = grad;
    }
    ctx.fillRect(-w - 1, -h - 1, 2 * w + 2, 2 * h + 2);
    if (h > 3.2) {
      const k = 1 - 0.22 * e.boopCrossEye;
      const ps = c.pupilScale;
      let gx = e.eyeLookX;
      let gy = e.eyeLookY;
      if (e.boopCrossEye > 0) {
        gx += (-side * 0.94 - gx) * e.boopCrossEye;
        gy += (0.42 - gy) * e.boopCrossEye;
      }
      let pw = Math.min(w - 2.4, (6.2 + 4.2 * curious + 3.4 * lift + 0.8 * e.typingEnergy) * (1 - 0.34 * cross) * k * ps);
      let ph = Math.min(h - 1.4, (8.8 + 1.9 * curious + 2.2 * lift) * (1 - 0.08 * cross) * k * ps);
      if (c.pupilShape === 'round') {
        pw = ph = Math.min(w - 2, h - 1, (7.4 + 3.4 * curious + 2.8 * lift + 0.6 * e.typingEnergy) * (1 - 0.24 * cross) * ps);
      } else if (c.pupilShape === 'slit') {
        pw = Math.min(w - 2, (2.8 + 4.6 * curious + 3.8 * lift + 0.4 * e.typingEnergy) * (1 - 0.35 * cross) * ps);
        ph = Math.min(h - 1, (9.8 + 1.4 * curious + 1.6 * lift) * c.eyeAspect * ps);
      } else if (c.pupilShape === 'dot') {
        pw = ph = Math.min(w - 2, h - 1, (4 + 1.8 * curious + 1.6 * lift) * ps);
      }
      pw = Math.max(1, pw);
      ph = Math.max(1, ph);
      const px = gx * Math.max(0, w - pw - 1.5);
      const py = gy * Math.max(0, h - ph - 1);
      ctx.fillStyle = pal.pupilColor;
      ellipse(ctx, px, py, pw, ph);
      ctx.fill();
      if (c.pupilShape === 'star') {
        ctx.save();
        ctx.translate(px, py);
        ctx.fillStyle = '#ffffff';
        star(ctx, 8, Math.max(2.6, 0.82 * Math.min(pw, ph)), 0.32);
        ctx.fill();
        ctx.restore();
      }
      const T = Math.max(curious, 0.75 * lift, 0.65 * e.boopCrossEye);
      const light = pal.eyeCatchlight ? 0.94 : T > 0.25 ? Math.min(0.92, 0.95 * T) : 0;
      if (light > 0) {
        const TT = pal.eyeCatchlight ? Math.max(T, 0) : T;
        ctx.fillStyle = `rgba(255, 255, 255, ${light.toFixed(3)})`;
        ellipse(ctx, px - 3.6 - 0.8 * TT, py - 4 - 0.5 * TT, 2.5 + 0.7 * TT, 2.5 + 0.7 * TT);
        ctx.fill();
        ctx.fillStyle = `rgba(255, 255, 255, ${(0.76 * light).toFixed(3)})`;
        ellipse(ctx, px + 3.2, py + 3.2, 1.2 + 0.4 * TT, 1.2 + 0.4 * TT);
        ctx.fill();
      }
    }
    ctx.restore();
    if (pal.eyeRimColor) {
      ctx.strokeStyle = pal.eyeRimColor;
      ctx.lineWidth = 1.4;
      ellipse(ctx, 0, 0, w, h);
      ctx.stroke();
    }
    if (R > 0.04 || c.eyeSquint > 0.05) {
      ctx.strokeStyle = pal.eyeRimColor || pal.outlineColor || '#262426';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(-side * w, Math.max(-h + 0.9 * h * R, squintCut));
      ctx.lineTo(side * w, Math.max(-h + 0.56 * h * R, squintCut));
      ctx.stroke();
    }
    if (c.eyebrowStyle !== 'none') {
      ctx.strokeStyle = pal.eyebrowColor;
      ctx.fillStyle = pal.eyebrowColor;
      ctx.lineCap = 'round';
      const by = -h - 5.5;
      ctx.beginPath();
      if (c.eyebrowStyle === 'thick') {
        ellipse(ctx, 0, by, 5.4, 3.3);
        ctx.fill();
      } else if (c.eyebrowStyle === 'angry') {
        ctx.lineWidth = 2.6;
        ctx.moveTo(side * 7, by - 2.5);
        ctx.lineTo(-side * 7, by + 2.5);
        ctx.stroke();
      } else if (c.eyebrowStyle === 'worried') {
        ctx.lineWidth = 2.3;
        ctx.moveTo(side * 7, by + 2);
        ctx.quadraticCurveTo(0, by, -side * 7, by - 3);
        ctx.stroke();
      } else {
        ctx.lineWidth = 2;
        ctx.moveTo(-7, by + 1.5);
        ctx.quadraticCurveTo(0, by - 2.5, 7, by + 1.5);
        ctx.stroke();
      }
    }
    ctx.restore();
  }
}
