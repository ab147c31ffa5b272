#!/usr/bin/env node
// Draws the program's icon (a black cat's head with green eyes and a pink nose
// on a rounded teal tile) as vector art and renders it to square RGBA PNG files
// in headless Chromium, one per size that tray hosts and launchers ask for:
//
//   web/assets/icons/mewrix-{16,22,24,32,48,64,128,256}.png
//
//   node tools/gen-icon.mjs
//
// The tray and the desktop shortcut read these files from the page table.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { renderSvgs } from './render-svg.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const OUT_DIR = path.join(root, 'web/assets/icons');
export const SIZES = [16, 22, 24, 32, 48, 64, 128, 256];

// Drawn on a 256-unit grid; small sizes drop the whiskers and the tile's rim so
// the head still reads at 16 px.
function iconSvg(size) {
  const small = size < 32;
  const whiskers = small ? '' : `
  <g stroke="#e8f1f2" stroke-width="5" stroke-linecap="round" opacity="0.85">
    <path d="M92 168 L40 160"/><path d="M92 178 L42 186"/>
    <path d="M164 168 L216 160"/><path d="M164 178 L214 186"/>
  </g>`;
  const rim = small ? '' : '<rect x="6" y="6" width="244" height="244" rx="52" fill="none" stroke="#0d5c63" stroke-width="6"/>';
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3fc1c9"/>
      <stop offset="1" stop-color="#1b8a94"/>
    </linearGradient>
    <radialGradient id="fur" cx="0.5" cy="0.4" r="0.65">
      <stop offset="0" stop-color="#3a3d46"/>
      <stop offset="1" stop-color="#15161b"/>
    </radialGradient>
  </defs>
  <rect x="6" y="6" width="244" height="244" rx="52" fill="url(#tile)"/>
  ${rim}
  <path d="M46 214 C 34 168 38 112 56 64 L 74 26 L 108 72 C 120 68 136 68 148 72 L 182 26 L 200 64 C 218 112 222 168 210 214 Z" fill="url(#fur)"/>
  <path d="M70 44 L 80 78 L 96 70 Z" fill="#f29bb0"/>
  <path d="M186 44 L 176 78 L 160 70 Z" fill="#f29bb0"/>
  <ellipse cx="96" cy="136" rx="${small ? 20 : 17}" ry="${small ? 22 : 21}" fill="#9be564"/>
  <ellipse cx="160" cy="136" rx="${small ? 20 : 17}" ry="${small ? 22 : 21}" fill="#9be564"/>
  <ellipse cx="96" cy="138" rx="${small ? 7 : 6}" ry="16" fill="#0b0c0f"/>
  <ellipse cx="160" cy="138" rx="${small ? 7 : 6}" ry="16" fill="#0b0c0f"/>
  ${small ? '' : '<circle cx="101" cy="128" r="4" fill="#ffffff"/><circle cx="165" cy="128" r="4" fill="#ffffff"/>'}
  <path d="M116 170 L 140 170 L 128 184 Z" fill="#f29bb0"/>
  ${whiskers}
</svg>`;
}

renderSvgs(SIZES.map((size) => ({ svg: iconSvg(size), file: path.join(OUT_DIR, `mewrix-${size}.png`) })), root, {
  width: 256,
  height: 256,
}).catch(
  (err) => {
    console.error(err);
    process.exit(1);
  },
);
