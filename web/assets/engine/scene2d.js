// Scene geometry of the 2D renderer: where the pet, the keyboard and the toy
// mouse stand for each layout, the keyboard's projection (a slight
// perspective, mirrored when the board faces the pet) and the key caps'
// rectangles as drawn.

import { keyRowY, keyRowSpan } from './keyboards.js';
import { clamp } from './springs.js';

const DEG = Math.PI / 180;

export function sceneGeometry(layoutId, sprite) {
  if (layoutId === '108') {
    return {
      logicalW: 540, logicalH: 456, catCenterX: 278, catTopY: 66, catBaseY: 292, catHeight: 226,
      kbCenterX: 290, kbCenterY: 356, kbWidth: 398, kbHeight: 96, kbTiltRad: 2.4 * DEG,
      mouseBaseX: sprite ? 54 : 46, mouseBaseY: sprite ? 332 : 342,
    };
  }
  return {
    logicalW: 420, logicalH: 440, catCenterX: 196, catTopY: 82, catBaseY: 308, catHeight: 226,
    kbCenterX: sprite ? 234 : 214, kbCenterY: 353, kbWidth: 266, kbHeight: 74, kbTiltRad: 3.4 * DEG,
    mouseBaseX: sprite ? 72 : 54, mouseBaseY: sprite ? 322 : 334,
  };
}

// A point on the board (key units across, row units down) in scene pixels.
export function projectKeyboardPoint(g, layout, orientation, ux, uy) {
  const U = layout.totalUnits;
  const R = layout.totalRows;
  const mx = orientation === 'cat' ? U - ux : ux;
  const my = orientation === 'cat' ? R - uy : uy;
  const W = g.kbWidth - 14;
  const H = g.kbHeight - 12;
  const lx = (-W / 2 + (mx / U) * W) * (0.94 + (0.09 * my) / R);
  const ly = -H / 2 + (my / R) * H;
  const c = Math.cos(g.kbTiltRad);
  const s = Math.sin(g.kbTiltRad);
  return { x: g.kbCenterX + lx * c - ly * s, y: g.kbCenterY + lx * s + ly * c };
}

// Where a paw strikes a key.
export function keyStrikePoint(g, layout, orientation, key) {
  const U = layout.totalUnits;
  const ux = clamp(key.uStart + key.uWidth / 2, 0.65, U - 0.65);
  const top = keyRowY(key);
  const span = keyRowSpan(key);
  let uy = top + span / 2;
  if (orientation === 'cat' && top <= 0.1) uy = top + 0.68;
  else if (orientation !== 'cat' && Math.abs(top + span - layout.totalRows) < 0.01) uy = top + span - 0.68;
  return projectKeyboardPoint(g, layout, orientation, ux, uy);
}

// A point kept on the board surface (in the board's tilted frame).
export function clampToKeyboardSurface(g, p) {
  const c = Math.cos(g.kbTiltRad);
  const s = Math.sin(g.kbTiltRad);
  const dx = p.x - g.kbCenterX;
  const dy = p.y - g.kbCenterY;
  let lx = dx * c + dy * s;
  let ly = -dx * s + dy * c;
  lx = clamp(lx, -(g.kbWidth / 2 - 15), g.kbWidth / 2 - 15);
  ly = clamp(ly, -g.kbHeight / 2 + 8, g.kbHeight / 2 - 14);
  return { x: g.kbCenterX + lx * c - ly * s, y: g.kbCenterY + lx * s + ly * c };
}

// A key cap's rectangle in the keyboard's own frame (centre at 0, 0, untilted).
export function keyCapRect(g, layout, orientation, key, press = 0) {
  const is108 = layout.id === '108';
  const d = is108 ? 0.85 : 0.9;
  const Wi = g.kbWidth - 14;
  const Hi = g.kbHeight - 12;
  const B = Wi / layout.totalUnits;
  const G = Hi / layout.totalRows;
  const span = keyRowSpan(key);
  let row = keyRowY(key);
  let start = key.uStart;
  if (orientation === 'cat') {
    row = layout.totalRows - (row + span);
    start = layout.totalUnits - (start + key.uWidth);
  }
  const N = 0.94 + (0.09 * (row + span / 2)) / layout.totalRows;
  return {
    x: (-Wi / 2 + start * B + d / 2) * N,
    y: -Hi / 2 + row * G + d / 2 + 2 * press,
    w: (key.uWidth * B - d) * N,
    h: span * G - d - 0.8,
  };
}
