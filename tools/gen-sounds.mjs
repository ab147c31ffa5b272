#!/usr/bin/env node
// Synthesises the pet's sounds and writes them as the page module
// web/assets/sounds/soundData.js (base64 text, a module the sound engine loads
// when the first click or purr is about to play):
//
//   - 21 key and mouse clicks: 16-bit mono 44.1 kHz WAV, 18..55 ms each;
//   - the purr: about 7.4 s, encoded as MPEG-2 Layer III (22.05 kHz, mono,
//     64 kbit/s) with the `lame` encoder (Debian package "lame"), and that MP3
//     decoded again by `lame` into a 16-bit mono 22.05 kHz WAV: the pages play
//     the WAV, so they never start the web engine's decoder (its pipeline and
//     threads outlive a decode by seconds and leave memory behind), and fall
//     back to decoding the MP3 only when the WAV cannot be read.
//
//   node tools/gen-sounds.mjs [--wav-dir DIR]
//
// --wav-dir also writes every sound as a WAV file there, for listening and
// plotting. The output is deterministic (seeded noise).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { seededRandom as seeded } from '../web/assets/engine/runtime.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const OUT = path.join(root, 'web/assets/sounds/soundData.js');
const RATE = 44100;

// Two-pole resonant band-pass (constant peak gain), run over a signal.
function bandpass(x, rate, hz, q) {
  const w = (2 * Math.PI * hz) / rate;
  const alpha = Math.sin(w) / (2 * q);
  const b0 = alpha, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * Math.cos(w), a2 = 1 - alpha;
  const y = new Float64Array(x.length);
  let x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (let i = 0; i < x.length; i++) {
    const v = (b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1; x1 = x[i]; y2 = y1; y1 = v; y[i] = v;
  }
  return y;
}

function onePoleLow(x, rate, hz) {
  const k = 1 - Math.exp((-2 * Math.PI * hz) / rate);
  const y = new Float64Array(x.length);
  let s = 0;
  for (let i = 0; i < x.length; i++) y[i] = s += (x[i] - s) * k;
  return y;
}

// A mechanical key or switch sound: a bright contact tick, the cap's body
// resonances ringing down, a low bottom-out thump, and optionally a second
// softer hit (the stabiliser of a long key settling).
function click(p, rnd) {
  const n = Math.round((p.ms / 1000) * RATE);
  const out = new Float64Array(n);
  const hit = (at, level) => {
    const start = Math.round(at * RATE);
    // contact tick: 1.5 ms of noise through a bright band
    const tickLen = Math.round(0.0016 * RATE);
    const noise = new Float64Array(n);
    for (let i = 0; i < tickLen && start + i < n; i++) noise[start + i] = (rnd() * 2 - 1) * Math.exp(-i / (tickLen * 0.35));
    const tick = bandpass(noise, RATE, p.tickHz, 1.6);
    for (let i = 0; i < n; i++) out[i] += tick[i] * p.tick * level;
    // body modes: damped sines with a tiny random detune
    for (const [hz, amp, decayMs] of p.modes) {
      const f = hz * (1 + (rnd() - 0.5) * 0.04);
      const phase = rnd() * Math.PI * 2;
      for (let i = start; i < n; i++) {
        const t = (i - start) / RATE;
        out[i] += amp * level * Math.sin(2 * Math.PI * f * t + phase) * Math.exp(-t / (decayMs / 1000)) * Math.min(1, t * 4000);
      }
    }
    // bottom-out thump
    if (p.thump) {
      for (let i = start; i < n; i++) {
        const t = (i - start) / RATE;
        const f = p.thumpHz * (1 - 0.35 * Math.min(1, t / 0.02));
        out[i] += p.thump * level * Math.sin(2 * Math.PI * f * t) * Math.exp(-t / 0.006) * Math.min(1, t * 2500);
      }
    }
    // a short rattle of noise in the cap's range
    if (p.rattle) {
      const r = new Float64Array(n);
      for (let i = start; i < n; i++) r[i] = (rnd() * 2 - 1) * Math.exp(-(i - start) / (0.004 * RATE));
      const rb = bandpass(r, RATE, p.rattleHz, 2.2);
      for (let i = 0; i < n; i++) out[i] += rb[i] * p.rattle * level;
    }
  };
  hit(0.0015, 1);
  if (p.second) hit(p.second.at, p.second.level);
  // soften the very top a little, fade the end, normalise to the peak
  const soft = onePoleLow(out, RATE, p.lowpass ?? 9000);
  const fadeLen = Math.round(0.006 * RATE);
  let peak = 1e-9;
  for (let i = 0; i < n; i++) {
    if (i >= n - fadeLen) soft[i] *= (n - i) / fadeLen;
    peak = Math.max(peak, Math.abs(soft[i]));
  }
  return Float64Array.from(soft, (v) => (v / peak) * p.peak);
}

const jitter = (rnd, v, spread) => v * (1 + (rnd() - 0.5) * spread);

function keyDown(i, rnd) {
  return {
    ms: 42 + i, peak: 0.8, tickHz: jitter(rnd, 4600, 0.2), tick: 1.1,
    modes: [
      [jitter(rnd, 520, 0.18), 0.55, 9],
      [jitter(rnd, 1250, 0.15), 0.38, 6],
      [jitter(rnd, 2500, 0.12), 0.22, 3.5],
    ],
    thump: 0.65, thumpHz: jitter(rnd, 190, 0.15), rattle: 0.25, rattleHz: 3200,
  };
}

function keyUp(i, rnd) {
  return {
    ms: 28 + i * 2, peak: 0.55, tickHz: jitter(rnd, 5600, 0.2), tick: 0.9,
    modes: [
      [jitter(rnd, 880, 0.15), 0.35, 5],
      [jitter(rnd, 2100, 0.15), 0.3, 3],
    ],
    thump: 0.15, thumpHz: 260, rattle: 0.2, rattleHz: 4200,
  };
}

const SOUNDS = [];
{
  const rnd = seeded(20261212);
  for (let i = 0; i < 8; i++) SOUNDS.push([`k${i}`, click(keyDown(i, rnd), rnd)]);
  for (let i = 0; i < 4; i++) SOUNDS.push([`up${i}`, click(keyUp(i, rnd), rnd)]);
  const space = (k) => ({
    ms: 54, peak: 0.85, tickHz: 3800, tick: 0.9,
    modes: [[jitter(rnd, 230, 0.1), 0.7, 14], [jitter(rnd, 640, 0.1), 0.45, 9], [1500, 0.2, 5]],
    thump: 0.9, thumpHz: 120 + 10 * k, rattle: 0.45, rattleHz: 1900,
    second: { at: 0.0065 + 0.001 * k, level: 0.45 }, lowpass: 7000,
  });
  SOUNDS.push(['space0', click(space(0), rnd)], ['space1', click(space(1), rnd)]);
  SOUNDS.push(['space_up', click({
    ms: 40, peak: 0.6, tickHz: 4200, tick: 0.8, modes: [[300, 0.4, 9], [900, 0.3, 5]],
    thump: 0.3, thumpHz: 170, rattle: 0.5, rattleHz: 2300, second: { at: 0.005, level: 0.3 }, lowpass: 7500,
  }, rnd)]);
  SOUNDS.push(['enter', click({
    ms: 50, peak: 0.85, tickHz: 4100, tick: 1, modes: [[360, 0.6, 11], [980, 0.4, 7], [2200, 0.2, 4]],
    thump: 0.8, thumpHz: 150, rattle: 0.35, rattleHz: 2600, second: { at: 0.005, level: 0.3 },
  }, rnd)]);
  SOUNDS.push(['enter_up', click({
    ms: 36, peak: 0.58, tickHz: 5000, tick: 0.9, modes: [[640, 0.35, 6], [1700, 0.3, 3.5]],
    thump: 0.2, thumpHz: 220, rattle: 0.3, rattleHz: 3000,
  }, rnd)]);
  SOUNDS.push(['backspace', click({
    ms: 46, peak: 0.82, tickHz: 4300, tick: 1, modes: [[420, 0.55, 10], [1100, 0.4, 6], [2400, 0.2, 3.5]],
    thump: 0.7, thumpHz: 165, rattle: 0.3, rattleHz: 2900, second: { at: 0.0045, level: 0.25 },
  }, rnd)]);
  // mouse micro-switches: short, bright, little body
  SOUNDS.push(['mouse_down0', click({
    ms: 22, peak: 0.75, tickHz: 3600, tick: 1.4, modes: [[2900, 0.5, 2.2], [5200, 0.25, 1.2], [700, 0.2, 3]],
    thump: 0.2, thumpHz: 300, lowpass: 11000,
  }, rnd)]);
  SOUNDS.push(['mouse_up0', click({
    ms: 18, peak: 0.6, tickHz: 4400, tick: 1.2, modes: [[3400, 0.45, 1.8], [6000, 0.2, 1]], thump: 0, lowpass: 11000,
  }, rnd)]);
  SOUNDS.push(['mouse_down1', click({
    ms: 24, peak: 0.72, tickHz: 3100, tick: 1.3, modes: [[2500, 0.5, 2.5], [4700, 0.25, 1.4], [620, 0.22, 3.2]],
    thump: 0.25, thumpHz: 260, lowpass: 10000,
  }, rnd)]);
}

// A purr: a low pulse train of 23..27 Hz whose each pulse is a soft glottal
// flap through the chest's resonances, louder and slightly faster while
// breathing in, with breath noise, gaps between breaths and a slow drift.
function purr(rate, seconds) {
  const rnd = seeded(7);
  const n = Math.round(rate * seconds);
  const out = new Float64Array(n);
  const breath = 1.85;
  let phase = 0, jit = 0, lp1 = 0, lp2 = 0, hp = 0, prev = 0;
  const noise = new Float64Array(n);
  for (let i = 0; i < n; i++) noise[i] = rnd() * 2 - 1;
  const breathNoise = bandpass(noise, rate, 900, 0.7);
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    const b = (t % breath) / breath;
    const inhale = b < 0.44;
    const exhale = b >= 0.5 && b < 0.96;
    let env = 0.04;
    if (inhale) env = 0.8 * Math.sin((b / 0.44) * Math.PI) ** 0.6;
    else if (exhale) env = Math.sin(((b - 0.5) / 0.46) * Math.PI) ** 0.55;
    jit = 0.9993 * jit + 0.04 * (rnd() * 2 - 1);
    const f = (inhale ? 24.2 : 26.4) + 1.2 * jit + 0.6 * Math.sin(t * 0.7);
    phase += f / rate;
    if (phase >= 1) phase -= 1;
    let pulse = 0;
    if (phase < 0.34) pulse = 0.5 * (1 - Math.cos((Math.PI * phase) / 0.34));
    else if (phase < 0.5) pulse = Math.cos((0.5 * Math.PI * (phase - 0.34)) / 0.16);
    const snap = phase > 0.46 && phase < 0.6 ? 0.35 * Math.sin(((phase - 0.46) / 0.14) * Math.PI) : 0;
    const air = breathNoise[i] * (0.05 + 0.22 * pulse) * (exhale ? 1.2 : 0.85);
    const w = ((pulse - 0.3) * 1.2 + snap) * env + air * env;
    lp1 += (w - lp1) * 0.09;
    lp2 += (lp1 - lp2) * 0.16;
    const body = 1.6 * lp2 + 0.55 * (w - lp2) * 0.5;
    hp = 0.997 * (hp + body - prev);
    prev = body;
    out[i] = hp;
  }
  // fade the ends, normalise
  let peak = 1e-9;
  const fade = Math.round(0.05 * rate);
  for (let i = 0; i < n; i++) {
    if (i < fade) out[i] *= i / fade;
    if (i >= n - fade) out[i] *= (n - i) / fade;
    peak = Math.max(peak, Math.abs(out[i]));
  }
  return out.map((v) => (v / peak) * 0.7);
}

function wav(samples, rate) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((v, i) => data.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(v * 32767))), i * 2));
  const h = Buffer.alloc(44);
  h.write('RIFF', 0); h.writeUInt32LE(36 + data.length, 4); h.write('WAVE', 8);
  h.write('fmt ', 12); h.writeUInt32LE(16, 16); h.writeUInt16LE(1, 20); h.writeUInt16LE(1, 22);
  h.writeUInt32LE(rate, 24); h.writeUInt32LE(rate * 2, 28); h.writeUInt16LE(2, 32); h.writeUInt16LE(16, 34);
  h.write('data', 36); h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

function main() {
  const wavDirArg = process.argv.indexOf('--wav-dir');
  const wavDir = wavDirArg > 0 ? process.argv[wavDirArg + 1] : null;
  if (wavDir) fs.mkdirSync(wavDir, { recursive: true });

  const samples = {};
  for (const [name, s] of SOUNDS) {
    const ms = (s.length / RATE) * 1000;
    if (ms < 18 || ms > 55) throw new Error(`${name}: ${ms} ms is outside 18..55 ms`);
    const file = wav(s, RATE);
    samples[name] = file.toString('base64');
    if (wavDir) fs.writeFileSync(path.join(wavDir, `${name}.wav`), file);
  }

  const purrRate = 22050;
  const purrWav = wav(purr(purrRate, 7.4), purrRate);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-purr-'));
  const inWav = path.join(tmp, 'purr.wav');
  const outMp3 = path.join(tmp, 'purr.mp3');
  fs.writeFileSync(inWav, purrWav);
  const decodedWav = path.join(tmp, 'purr-decoded.wav');
  execFileSync('lame', ['--quiet', '-m', 'm', '-b', '64', '--cbr', '-q', '2', '--resample', '22.05', inWav, outMp3]);
  // The decoder skips the encoder's delay and padding (the MP3's LAME tag), so
  // the WAV is the 7.4 s of the purr as the MP3 carries it.
  execFileSync('lame', ['--quiet', '--decode', outMp3, decodedWav]);
  const mp3 = fs.readFileSync(outMp3);
  const purrPcm = fs.readFileSync(decodedWav);
  if (purrPcm.length !== purrWav.length) throw new Error(`the decoded purr has ${purrPcm.length} bytes, the source ${purrWav.length}`);
  if (wavDir) {
    fs.writeFileSync(path.join(wavDir, 'purr.wav'), purrWav);
    fs.writeFileSync(path.join(wavDir, 'purr.mp3'), mp3);
    fs.writeFileSync(path.join(wavDir, 'purr-decoded.wav'), purrPcm);
  }
  fs.rmSync(tmp, { recursive: true, force: true });

  const order = ['k0', 'k1', 'k2', 'k3', 'k4', 'k5', 'k6', 'k7', 'up0', 'up1', 'up2', 'up3', 'space0', 'space1',
    'space_up', 'enter', 'enter_up', 'backspace', 'mouse_down0', 'mouse_up0', 'mouse_down1'];
  const lines = [
    '// Generated by tools/gen-sounds.mjs: do not edit by hand.',
    '// Key and mouse clicks (16-bit mono 44.1 kHz WAV) and the purr (MPEG-2 Layer III,',
    '// 22.05 kHz mono 64 kbit/s, and the same decoded as 16-bit mono 22.05 kHz WAV), as',
    '// base64 text, loaded by the sound engine when the first click or purr is about to play.',
    'export const TYPING_SAMPLES = Object.freeze({',
    ...order.map((k) => `  ${JSON.stringify(k)}: ${JSON.stringify(samples[k])},`),
    '});',
    `export const PURR_MP3_BASE64 = ${JSON.stringify(mp3.toString('base64'))};`,
    `export const PURR_WAV_BASE64 = ${JSON.stringify(purrPcm.toString('base64'))};`,
    '',
  ];
  fs.mkdirSync(path.dirname(OUT), { recursive: true });
  fs.writeFileSync(OUT, lines.join('\n'));
  console.log(`wrote ${path.relative(root, OUT)}: ${order.length} clicks, purr ${mp3.length} bytes (${purrPcm.length} as WAV)`);
}

main();
