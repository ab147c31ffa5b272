#!/usr/bin/env node
// Benchmark of the 3D pet in headless Chromium (WebGL on SwiftShader), run by hand:
//   node bench/3d-frames.mjs            (needs the built pages in build/web-dist)
// 1. Frame time (update + render, with a read-back so the GPU work counts) at the
//    420 x 440 window and pixel ratio 1.5: median and p99, idle and typing 10 keys/s.
// 2. Frames per second of the real loop: active, idle, deep asleep and capped at 30,
//    against the pacing (55 ms inactive, 85 ms deep sleep, 33.3 ms capped), once
//    drawing and once with drawing skipped (the pacing alone).
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, startServer } from '../tests/browser/engine3d_harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = process.env.MEWRIX_WEB_DIST || path.join(root, 'build/web-dist');
const FRAMES = Number(process.env.FRAMES || 300);
const SECONDS = Number(process.env.SECONDS || 6);

const server = await startServer(dist);
const chrome = await launch({ deviceScaleFactor: 1.5 });
const page = await chrome.browser.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/__engine3d.html`);
await page.waitForFunction(() => window.ready === true);

const frameTimes = await page.evaluate(async (frames) => {
  const make = () => {
    document.getElementById('c')?.remove();
    const c = document.createElement('canvas');
    c.id = 'c';
    document.getElementById('wrap').appendChild(c);
    const e = new window.MewrixEngine3D(c);
    e.setCatSkin({ id: 'orange-tabby', builtin: true });
    e.resize();
    return e;
  };
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
    return { median: +at(0.5).toFixed(2), p99: +at(0.99).toFixed(2) };
  };
  const run = (typing) => {
    const e = make();
    const gl = e.renderer.getContext();
    const px = new Uint8Array(4);
    const times = [];
    for (let i = 0; i < frames + 30; i++) {
      // 10 keys per second at 60 frames per second: a press every 6th frame, released 3 frames later.
      if (typing && i % 6 === 0) e.onKeyDown(65 + ((i / 6) % 20));
      if (typing && i % 6 === 3) e.onKeyUp(65 + (((i - 3) / 6) % 20));
      const t0 = performance.now();
      e.update(1 / 60);
      e.renderer.render(e.scene, e.camera);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      if (i >= 30) times.push(performance.now() - t0);
    }
    const size = [gl.drawingBufferWidth, gl.drawingBufferHeight];
    e.dispose();
    return { ...stats(times), buffer: size.join('x') };
  };
  return { idle: run(false), typing: run(true) };
}, FRAMES);

const measureFps = (skipDrawing) => page.evaluate(async ({ seconds, skipDrawing }) => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  document.getElementById('c')?.remove();
  const c = document.createElement('canvas');
  c.id = 'c';
  document.getElementById('wrap').appendChild(c);
  const e = new window.MewrixEngine3D(c);
  e.setCatSkin({ id: 'black', builtin: true });
  // Without drawing, the counts show the loop's pacing alone (SwiftShader draws on the CPU).
  let frames = 0;
  const draw = e.renderer.render.bind(e.renderer);
  e.renderer.render = (scene, camera) => {
    frames++;
    if (!skipDrawing) draw(scene, camera);
  };
  e.start();
  const measure = async (prepare, keepActive) => {
    await prepare();
    const f0 = frames;
    const t0 = performance.now();
    let x = 0.3;
    while (performance.now() - t0 < seconds * 1000) {
      if (keepActive) {
        x = x > 0.7 ? 0.3 : x + 0.01;
        e.onWindowCursor(x, 0.3, false);
      }
      await sleep(100);
    }
    return +((frames - f0) / ((performance.now() - t0) / 1000)).toFixed(1);
  };
  const quiet = async () => {
    e.nextIdleAct = 1e9;
    e.yawnDoneThisIdle = e.dozeDoneThisIdle = true;
    e.lastInput = e.elapsed - 5;
    e.cursorActiveAt = -100;
    await sleep(3000);
  };
  const out = {};
  out.active = await measure(async () => sleep(500), true);
  e.setFpsCap(30);
  out.capped30 = await measure(async () => sleep(500), true);
  e.setFpsCap(0);
  out.idle = await measure(quiet, false);
  e.triggerSleepDemo();
  e.wakeRendering();
  await measure(async () => {}, false); // let it sink into deep sleep
  out.deepAsleep = await measure(async () => {}, false);
  out.sleepAmt = +e.sleepAmt.toFixed(3);
  out.vsyncMs = +e.vsyncMs.toFixed(2);
  e.dispose();
  return out;
}, { seconds: SECONDS, skipDrawing });
const fps = { drawing: await measureFps(false), pacingOnly: await measureFps(true) };

console.log(JSON.stringify({ frameTimesMs: frameTimes, fps, pacingFpsLimits: { idle: +(1000 / 55).toFixed(1), deepAsleep: +(1000 / 85).toFixed(1), capped30: 30 } }, null, 2));
await chrome.close();
server.close();
