#!/usr/bin/env node
// Draws the four picture frames of the sprite character (a chibi figure with
// long dark-blue hair, fin-shaped ears and a maid's dress) as vector art and
// renders them to 224 x 278 RGBA PNG files in headless Chromium:
//
//   web/assets/frames/nerimo-{idle,blink,shy,happy}.png
//
//   node tools/gen-sprite-frames.mjs
//
// The painted eyes sit where the renderer's live eyes expect them (centres
// near (84.5, 137) and (133.5, 137)); the shoulders near y 181 and the tail
// root near (125, 218).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { renderSvgs } from './render-svg.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const OUT_DIR = path.join(root, 'web/assets/frames');
const W = 224;
const H = 278;

const defs = `
<defs>
  <linearGradient id="hair" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#2a4a92"/>
    <stop offset="0.55" stop-color="#1d3269"/>
    <stop offset="1" stop-color="#162552"/>
  </linearGradient>
  <linearGradient id="hairFront" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#2f57a8"/>
    <stop offset="1" stop-color="#1e3570"/>
  </linearGradient>
  <linearGradient id="fin" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#96ecff"/>
    <stop offset="0.45" stop-color="#4ba8e6"/>
    <stop offset="1" stop-color="#26539e"/>
  </linearGradient>
  <radialGradient id="skin" cx="0.5" cy="0.42" r="0.62">
    <stop offset="0" stop-color="#fff1ea"/>
    <stop offset="0.8" stop-color="#fde7df"/>
    <stop offset="1" stop-color="#f4d2c8"/>
  </radialGradient>
  <linearGradient id="dress" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#31365e"/>
    <stop offset="1" stop-color="#1f223b"/>
  </linearGradient>
  <linearGradient id="iris" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#162654"/>
    <stop offset="0.35" stop-color="#28407c"/>
    <stop offset="0.72" stop-color="#5898ca"/>
    <stop offset="0.92" stop-color="#b6e4f6"/>
    <stop offset="1" stop-color="#90b8cc"/>
  </linearGradient>
  <linearGradient id="white" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#c0b4c8"/>
    <stop offset="0.28" stop-color="#e8dce2"/>
    <stop offset="0.58" stop-color="#f6ecf0"/>
    <stop offset="1" stop-color="#faf3f5"/>
  </linearGradient>
  <radialGradient id="blush" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="rgba(255,120,150,0.55)"/>
    <stop offset="1" stop-color="rgba(255,140,170,0)"/>
  </radialGradient>
</defs>`;

// Long hair behind everything, fin ears, the dress, the face.
const backHair = `
<path d="M112 28 C 58 28 26 70 26 126 C 26 170 20 214 12 262 C 40 270 66 266 80 252 L 144 252 C 158 266 184 270 212 262 C 204 214 198 170 198 126 C 198 70 166 28 112 28 Z" fill="url(#hair)" stroke="#121c3d" stroke-width="2.2"/>
<path d="M38 150 C 36 190 30 222 22 252" fill="none" stroke="#3f6cc0" stroke-width="3" stroke-linecap="round" opacity="0.55"/>
<path d="M186 150 C 188 190 194 222 202 252" fill="none" stroke="#3f6cc0" stroke-width="3" stroke-linecap="round" opacity="0.55"/>`;

const fins = `
<g stroke="#151f3b" stroke-width="2" stroke-linejoin="round">
  <path d="M44 118 C 26 104 10 96 4 100 C 8 112 14 126 22 134 C 14 138 10 146 12 150 C 24 150 36 142 46 134 Z" fill="url(#fin)"/>
  <path d="M180 118 C 198 104 214 96 220 100 C 216 112 210 126 202 134 C 210 138 214 146 212 150 C 200 150 188 142 178 134 Z" fill="url(#fin)"/>
</g>
<g stroke="rgba(215,248,255,0.7)" stroke-width="1.3" fill="none" stroke-linecap="round">
  <path d="M40 122 C 30 114 20 108 12 106"/><path d="M40 128 C 30 130 22 138 18 144"/>
  <path d="M184 122 C 194 114 204 108 212 106"/><path d="M184 128 C 194 130 202 138 206 144"/>
</g>`;

const dress = `
<path d="M62 180 C 50 188 44 212 42 278 L 182 278 C 180 212 174 188 162 180 C 146 174 78 174 62 180 Z" fill="url(#dress)" stroke="#181a2e" stroke-width="2.2"/>
<path d="M82 196 C 80 220 76 250 72 278 L 152 278 C 148 250 144 220 142 196 C 128 202 96 202 82 196 Z" fill="#f8f9fe" stroke="#252844" stroke-width="1.6"/>
<path d="M78 266 q 6 8 12 0 q 6 8 12 0 q 6 8 12 0 q 6 8 12 0 q 6 8 12 0 q 6 8 12 0 q 4 6 8 0" fill="none" stroke="#c9cde0" stroke-width="1.6"/>
<path d="M84 204 C 100 210 124 210 140 204" fill="none" stroke="#dfe3f2" stroke-width="1.4"/>
<path d="M74 178 C 88 194 100 198 112 196 C 124 198 136 194 150 178 C 138 186 124 188 112 186 C 100 188 86 186 74 178 Z" fill="#f8f9fe" stroke="#252844" stroke-width="1.5"/>
<path d="M104 188 L 112 200 L 120 188 Z M 112 192 m -3 0 a 3 3 0 1 0 6 0 a 3 3 0 1 0 -6 0" fill="#2957a4" stroke="#16203d" stroke-width="1.1"/>
<circle cx="112" cy="222" r="2.3" fill="#e7c67b"/><circle cx="112" cy="240" r="2.3" fill="#e7c67b"/>`;

const neckAndFace = `
<path d="M100 168 L 100 184 C 106 188 118 188 124 184 L 124 168 Z" fill="#f3d4ca"/>
<path d="M112 62 C 72 62 52 96 52 128 C 52 160 76 184 112 184 C 148 184 172 160 172 128 C 172 96 152 62 112 62 Z" fill="url(#skin)" stroke="#3d2c35" stroke-width="1.8"/>`;

// The fringe over the forehead, strands falling between and beside the eyes.
const fringe = `
<path d="M50 132 C 44 86 74 48 112 48 C 150 48 180 86 174 132 C 170 118 164 108 156 100 C 158 112 154 124 150 130 C 146 114 138 104 128 98 C 130 112 124 126 118 134 C 116 120 112 108 106 100 C 104 114 98 126 90 132 C 92 118 90 108 84 100 C 78 112 70 122 62 128 C 64 116 62 108 58 104 C 54 114 52 124 50 132 Z" fill="url(#hairFront)" stroke="#121c3d" stroke-width="1.8" stroke-linejoin="round"/>
<path d="M80 64 C 96 56 122 54 140 62" fill="none" stroke="rgba(120,170,240,0.55)" stroke-width="4" stroke-linecap="round"/>
<path d="M104 60 C 100 44 108 30 122 24 C 116 36 116 46 120 56" fill="url(#hairFront)" stroke="#121c3d" stroke-width="1.6"/>
<g fill="#ffffff" stroke="#252844" stroke-width="1.4">
  <path d="M64 70 C 76 52 98 44 112 44 C 126 44 148 52 160 70 C 150 64 140 60 132 60 C 126 54 118 52 112 52 C 106 52 98 54 92 60 C 84 60 74 64 64 70 Z"/>
</g>
<g fill="#f8f9fe" stroke="#252844" stroke-width="1.1">
  <circle cx="78" cy="60" r="4"/><circle cx="92" cy="52" r="4"/><circle cx="112" cy="48" r="4"/><circle cx="132" cy="52" r="4"/><circle cx="146" cy="60" r="4"/>
</g>
<path d="M50 132 C 48 150 50 168 56 182 C 58 164 60 148 62 130 Z" fill="url(#hairFront)" stroke="#121c3d" stroke-width="1.5"/>
<path d="M174 132 C 176 150 174 168 168 182 C 166 164 164 148 162 130 Z" fill="url(#hairFront)" stroke="#121c3d" stroke-width="1.5"/>`;

function openEye(cx, cy, lookX = 0, lookY = 0, lidDrop = 0) {
  return `
<g>
  <ellipse cx="${cx}" cy="${cy}" rx="13.8" ry="10.4" fill="url(#white)"/>
  <ellipse cx="${cx + lookX}" cy="${cy + 0.4 + lookY}" rx="9.8" ry="10.2" fill="#1a2446"/>
  <ellipse cx="${cx + lookX}" cy="${cy + 0.4 + lookY}" rx="8.6" ry="9" fill="url(#iris)"/>
  <ellipse cx="${cx + lookX}" cy="${cy + 5 + lookY}" rx="6" ry="3" fill="rgba(164,226,248,0.62)"/>
  <ellipse cx="${cx + lookX * 1.2}" cy="${cy + 0.8 + lookY}" rx="3.8" ry="5" fill="rgba(10,30,74,0.92)"/>
  <circle cx="${cx - 3 + lookX}" cy="${cy - 3.6 + lookY}" r="2.4" fill="rgba(244,250,255,0.97)"/>
  <circle cx="${cx + 3.2 + lookX}" cy="${cy + 3.4 + lookY}" r="1" fill="rgba(235,250,255,0.78)"/>
  <path d="M${cx - 14} ${cy - 10 + lidDrop} L ${cx + 14} ${cy - 10 + lidDrop} L ${cx + 14} ${cy - 12} L ${cx - 14} ${cy - 12} Z" fill="rgba(18,28,64,0.40)"/>
  <path d="M${cx - 15} ${cy - 3 + lidDrop * 0.6} C ${cx - 11} ${cy - 12 + lidDrop} ${cx + 10} ${cy - 13 + lidDrop} ${cx + 15.5} ${cy - 5 + lidDrop * 0.6}" fill="none" stroke="#1a2446" stroke-width="3.2" stroke-linecap="round"/>
  <path d="M${cx - 9} ${cy + 10.6} C ${cx - 3} ${cy + 12.2} ${cx + 3} ${cy + 12.2} ${cx + 9} ${cy + 10.6}" fill="none" stroke="rgba(61,44,53,0.55)" stroke-width="1.2" stroke-linecap="round"/>
</g>`;
}

function closedEye(cx, cy) {
  return `<path d="M${cx - 13} ${cy - 1} C ${cx - 6} ${cy + 6} ${cx + 6} ${cy + 6} ${cx + 13} ${cy - 1}" fill="none" stroke="#1a2446" stroke-width="3" stroke-linecap="round"/>
<path d="M${cx + 12} ${cy - 1} l 4 -3" stroke="#1a2446" stroke-width="2" stroke-linecap="round"/>`;
}

function happyEye(cx, cy) {
  return `<path d="M${cx - 12} ${cy + 4} C ${cx - 6} ${cy - 8} ${cx + 6} ${cy - 8} ${cx + 12} ${cy + 4}" fill="none" stroke="#1a2446" stroke-width="3.4" stroke-linecap="round"/>`;
}

const blushSoft = `
<ellipse cx="76" cy="158" rx="14" ry="7" fill="url(#blush)"/>
<ellipse cx="140" cy="158" rx="14" ry="7" fill="url(#blush)"/>`;

const blushStrong = `${blushSoft}
<g stroke="rgba(235,88,132,0.6)" stroke-width="1.4" stroke-linecap="round">
  <path d="M70 161 l 3 -5"/><path d="M75 161 l 3 -5"/><path d="M80 161 l 3 -5"/>
  <path d="M134 161 l 3 -5"/><path d="M139 161 l 3 -5"/><path d="M144 161 l 3 -5"/>
</g>`;

const mouths = {
  idle: `<path d="M104 166 C 108 170 114 170 118 166" fill="none" stroke="#8a4a58" stroke-width="1.8" stroke-linecap="round"/>`,
  blink: `<path d="M104 166 C 108 170 114 170 118 166" fill="none" stroke="#8a4a58" stroke-width="1.8" stroke-linecap="round"/>`,
  shy: `<path d="M102 168 q 3 -3 6 0 q 3 3 6 0 q 3 -3 6 0" fill="none" stroke="#8a4a58" stroke-width="1.7" stroke-linecap="round"/>`,
  happy: `<path d="M100 163 C 104 177 118 177 122 163 Z" fill="#c85b6f" stroke="#6c2a3a" stroke-width="1.6" stroke-linejoin="round"/>
<path d="M104 170 C 108 175 114 175 118 170 C 114 168 108 168 104 170 Z" fill="#ff9bb3"/>`,
};

const sweat = `<path d="M160 104 C 156 112 156 118 160 120 C 164 118 164 112 160 104 Z" fill="#bfe9ff" stroke="#4ba8e6" stroke-width="1.2"/>`;

function frameSvg(name) {
  let eyes;
  let extra = '';
  if (name === 'idle') eyes = openEye(84.5, 137.4) + openEye(133.5, 137.2);
  else if (name === 'blink') eyes = closedEye(84.5, 138) + closedEye(133.5, 138);
  else if (name === 'shy') {
    eyes = openEye(84.5, 137.4, 3, 2, 4) + openEye(133.5, 137.2, 3, 2, 4);
    extra = blushStrong + sweat;
  } else {
    eyes = happyEye(84.5, 138) + happyEye(133.5, 138);
    extra = blushStrong;
  }
  if (name === 'blink' || name === 'idle') extra = `<g opacity="0.55">${blushSoft}</g>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
${defs}${backHair}${fins}${dress}${neckAndFace}${extra}${eyes}
<path d="M110 153 l 2 2 l 2 -2" fill="none" stroke="#d79a8e" stroke-width="1.2" stroke-linecap="round"/>
${mouths[name]}${fringe}
</svg>`;
}

renderSvgs(
  ['idle', 'blink', 'shy', 'happy'].map((name) => ({ svg: frameSvg(name), file: path.join(OUT_DIR, `nerimo-${name}.png`) })),
  root,
  { width: W, height: H },
).catch((err) => {
  console.error(err);
  process.exit(1);
});
