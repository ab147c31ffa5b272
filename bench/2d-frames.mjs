#!/usr/bin/env node
// Benchmark of the 2D pet in headless Chromium, run by hand:
//   node bench/2d-frames.mjs        (FRAMES=1200 SECONDS=6 to change the run length)
// 1. Time to draw one frame (update + drawing + a one-pixel read-back so the
//    canvas rasterisation counts) at render scale 1 and device pixel ratio 2,
//    while typing 10 keys per second (fast enough that the cat turns cross):
//    median and p99. The clock is virtual (one frame = 1/60 s), so the typing
//    rate is exact however slow the machine.
// 2. Frames per second of the real loop when active, capped at 30, idle and
//    asleep, against the pacing tiers (action 16.67 ms, capped 33.33 ms, idle
//    66 ms, sleep 100 ms), with each frame's tier and the gaps between frames
//    checked against the tier's minimum gap (12.5, 28, 56, 85 ms).
import os from 'node:os';
import { startServer } from '../tests/browser/serve2d.mjs';
import { launch } from '../tests/browser/engine3d_harness.mjs';

const FRAMES = Number(process.env.FRAMES || 1200);
const SECONDS = Number(process.env.SECONDS || 6);

const { server, url } = await startServer();
const chrome = await launch();
const page = await chrome.browser.newPage();
// Device pixel ratio 2 (the launcher's context has 1), the way Playwright's deviceScaleFactor sets it.
const cdp = await chrome.browser.newCDPSession(page);
await cdp.send('Emulation.setDeviceMetricsOverride', { width: 420, height: 440, deviceScaleFactor: 2, mobile: false });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(e.message));
await page.goto(`${url}/fixtures/renderer2d.html`);
await page.waitForFunction(() => window.ready === true, null, { timeout: 15000 });

const frameTimes = await page.evaluate(async (frames) => {
  const pet = window.pet;
  const { drawFrame } = await import('/assets/engine/draw2d.js');
  const { installRuntime, resetRuntime } = window.mewrix;
  pet.stop();
  pet.setRenderScale(1);
  pet.resize();
  let vnow = performance.now();
  installRuntime({ now: () => vnow });
  const px = () => pet.ctx.getImageData(0, 0, 1, 1);
  const script = [];
  const total = [];
  const readBack = [];
  const warmup = 60;
  for (let i = 0; i < frames + warmup; i++) {
    vnow += 1000 / 60;
    // 10 keys per second at 60 frames per second: a press every 6th frame, released 3 frames later.
    const vk = 65 + (Math.floor(i / 6) % 26);
    if (i % 6 === 0) pet.onKeyDown(vk, false);
    if (i % 6 === 3) pet.onKeyUp(vk);
    const t0 = performance.now();
    pet.lastRenderMs = vnow;
    pet.update(1 / 60, vnow);
    drawFrame(pet);
    const t1 = performance.now();
    px();
    const t2 = performance.now();
    px(); // nothing left to rasterise: the cost of the read-back itself
    const t3 = performance.now();
    if (i >= warmup) {
      script.push(t1 - t0);
      total.push(t2 - t0);
      readBack.push(t3 - t2);
    }
  }
  resetRuntime();
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
    return { median: +at(0.5).toFixed(2), p99: +at(0.99).toFixed(2), max: +s[s.length - 1].toFixed(2) };
  };
  return { canvas: `${pet.canvas.width}x${pet.canvas.height}`, dpr: devicePixelRatio, total: stats(total), script: stats(script), readBack: stats(readBack) };
}, FRAMES);

// A fresh page for the real loop: the virtual clock above left the engine's timestamps ahead of real time.
await page.reload();
await page.waitForFunction(() => window.ready === true, null, { timeout: 15000 });

const pacing = await page.evaluate(async (seconds) => {
  const pet = window.pet;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const MIN_GAP = { action: 12.5, ambient: 36, idle: 56, sleep: 85 };
  const frames = [];
  pet.onAfterRender = () => frames.push({ ts: pet.lastRenderMs, tier: pet.pacingTier, capped: pet.capped });
  pet.stop();
  pet.start();

  // 5 keys per second keeps the action tier; faster typing would make the cat cross, which outlasts
  // the idle row's settling time.
  let vk = 65;
  let ticks = 0;
  const typeKey = () => {
    if (ticks++ % 2) return;
    const k = vk;
    vk = vk >= 90 ? 65 : vk + 1;
    pet.onKeyDown(k, false);
    setTimeout(() => pet.onKeyUp(k), 40);
  };
  // Keeps the pet still: no blink, no idle act, and recent enough input that it does not fall asleep.
  const hush = () => {
    pet.nextIdleActAt = Infinity;
    if (!pet.isBlinking) pet.nextBlinkAt = pet.elapsed + 1000;
    pet.lastInputAt = performance.now();
  };
  // Idle for 5 s: blinks and the calm idle acts come, yawn, doze and sleep do not.
  const idleFiveSeconds = () => {
    pet.lastInputAt = performance.now() - 5000;
  };

  // Runs `every` each 100 ms for `settle` ms, then counts the frames of `seconds`.
  const measure = async (every, settle) => {
    const tick = async (ms) => {
      const end = performance.now() + ms;
      while (performance.now() < end) {
        every();
        await sleep(100);
      }
    };
    await tick(settle);
    const from = frames.length;
    const t0 = performance.now();
    await tick(seconds * 1000);
    const t1 = performance.now();
    const got = frames.slice(from).filter((f) => f.ts >= t0 && f.ts <= t1);
    const tiers = {};
    for (const f of got) tiers[f.tier] = (tiers[f.tier] || 0) + 1;
    let minGap = Infinity;
    let tooSoon = 0;
    for (let i = 1; i < got.length; i++) {
      const gap = got[i].ts - got[i - 1].ts;
      minGap = Math.min(minGap, gap);
      const allowed = got[i].tier === 'action' && got[i].capped ? 28 : MIN_GAP[got[i].tier];
      if (gap < allowed - 0.01) tooSoon++;
    }
    return { fps: +(got.length / ((t1 - t0) / 1000)).toFixed(1), tiers, minGap: +minGap.toFixed(1), tooSoon };
  };

  const out = {};
  out.active = { limit: 60, ...(await measure(typeKey, 500)) };
  pet.setFpsCap(30);
  out.capped30 = { limit: 30, ...(await measure(typeKey, 500)) };
  pet.setFpsCap(0);
  // 2200 ms of action and 1800 ms of ambient pacing after the last key, then the springs settle.
  out.idle = { limit: +(1000 / 66).toFixed(1), ...(await measure(hush, 5000)) };
  pet.nextBlinkAt = pet.elapsed + 0.5;
  pet.nextIdleActAt = performance.now() + 500;
  out.idleNatural = { limit: `${(1000 / 66).toFixed(1)}-${(1000 / 44).toFixed(1)}`, ...(await measure(idleFiveSeconds, 0)) };
  pet.triggerSleepDemo();
  out.asleep = { limit: 10, ...(await measure(() => {}, 4000)) };
  out.asleep.sleepAmount = +pet.sleepAmount.toFixed(3);
  pet.onAfterRender = null;
  pet.stop();
  return out;
}, SECONDS);

const pad = (s, n) => String(s).padEnd(n);
console.log(`2D frame benchmark  load average ${os.loadavg().map((x) => x.toFixed(2)).join(' ')}  (${os.cpus().length} cores)`);
console.log(`\nFrame time, typing 10 keys/s, scale 1, dpr ${frameTimes.dpr}, canvas ${frameTimes.canvas}, ${FRAMES} frames (target median < 2 ms, p99 < 6 ms)`);
console.log(`${pad('', 26)}${pad('median ms', 11)}${pad('p99 ms', 9)}max ms`);
console.log(`${pad('update+draw+rasterise', 26)}${pad(frameTimes.total.median, 11)}${pad(frameTimes.total.p99, 9)}${frameTimes.total.max}`);
console.log(`${pad('update+draw (script)', 26)}${pad(frameTimes.script.median, 11)}${pad(frameTimes.script.p99, 9)}${frameTimes.script.max}`);
console.log(`${pad('1-pixel read-back alone', 26)}${pad(frameTimes.readBack.median, 11)}${pad(frameTimes.readBack.p99, 9)}${frameTimes.readBack.max}`);
console.log(`\nFrames per second of the real loop over ${SECONDS} s each`);
console.log(`${pad('state', 14)}${pad('fps', 7)}${pad('tier fps', 11)}${pad('min gap ms', 12)}${pad('too soon', 10)}frames by tier`);
const rows = [['active', pacing.active], ['capped 30', pacing.capped30], ['idle', pacing.idle], ['idle+acts', pacing.idleNatural], ['asleep', pacing.asleep]];
for (const [name, r] of rows) {
  const tiers = Object.entries(r.tiers).map(([t, n]) => `${t} ${n}`).join(', ');
  console.log(`${pad(name, 14)}${pad(r.fps, 7)}${pad(r.limit, 11)}${pad(r.minGap, 12)}${pad(r.tooSoon, 10)}${tiers}`);
}
if (pageErrors.length) console.log(`\npage errors: ${pageErrors.join('; ')}`);

await chrome.close();
server.close();
