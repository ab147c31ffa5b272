// Both real renderers against the renderer contract, in headless Chromium (WebGL
// on SwiftShader) from the built pages: every operation and property exists,
// every operation takes the contract's arguments and answers the contract's
// type, and both go on drawing frames afterwards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, openPage, webDist } from './engine3d_harness.mjs';
import { RENDERER_OPERATIONS, argumentProblems } from '../../web/assets/engine/contract.js';

const PAGE = `<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;background:transparent}canvas{width:420px;height:440px;display:block}</style>
</head><body><canvas id="c2"></canvas><div id="wrap" style="width:420px;height:440px"><canvas id="c3"></canvas></div>
<script type="module">
import * as pet from './assets/catEngine.js';
import { MewrixEngine3D } from './assets/catEngine3d.js';
window.renderers = {
  '2d': new pet.MewrixEngine2D(document.getElementById('c2'), { embedded: true }),
  '3d': new MewrixEngine3D(document.getElementById('c3'), { embedded: false }),
};
window.pet = pet;
window.ready = true;
</script></body></html>`;

// One call of every operation (stop, start and dispose have tests of their own),
// in an order a page could send them. Placeholders resolved in the page:
// {set} a Set, {skin} a built-in pet record.
const SWEEP = [
  ['setCatAppearance', ['ragdoll', { skin: 1 }]],
  ['setCatSkin', [{ skin: 1 }]],
  ['setRenderStyle', ['3d']],
  ['setCollar', ['red']],
  ['setHeadphones', [true]],
  ['setKeyboardConfig', ['108', 'viewer']],
  ['setTailKeyConfig', ['custom', ['enter', 'space']]],
  ['setRenderScale', [0.8]],
  ['setChromaKeyBg', ['#00ff00']],
  ['setChromaKeyBg', [null]],
  ['setFpsCap', [30]],
  ['setGameActive', [false]],
  ['setPrivacyMode', [true]],
  ['onPrivacyTyping', []],
  ['setPrivacyMode', [false]],
  ['setOnScreen', [false]],
  ['setOnScreen', [true]],
  ['onKeyDown', [65, false]],
  ['onKeyUp', [65]],
  ['onKeyDown', [13]],
  ['onKeyUp', [13]],
  ['onGlobalMouseMove', [0.3, 0.6]],
  ['onMouseDown', ['left']],
  ['onMouseUp', ['left']],
  ['onMouseWheel', []],
  ['onWindowCursor', [0.5, 0.4, true]],
  ['onWindowCursor', [0.5, 0.4, false, 'pointer']],
  ['setTailPickerActive', [true, { set: ['enter', 'space'] }]],
  ['setTailPickerHover', ['enter']],
  ['hitTestKeyAtClientPoint', [210, 380]],
  ['getKeyboardClientBounds', []],
  ['setTailPickerHover', [null]],
  ['setTailPickerActive', [false, null]],
  ['previewTailTap', ['enter']],
  ['setPeekPreview', ['left']],
  ['setPeekPreview', ['none']],
  ['setPeekEdge', ['right']],
  ['getPeekEdge', []],
  ['setPeekEdge', ['none']],
  ['setDragging', [true, 0.5]],
  ['updateDragVelocity', [1.2]],
  ['setDragging', [false]],
  ['hitTestCatZoneAtClientPoint', [210, 200]],
  ['onCatTapAtClientPoint', [210, 200]],
  ['triggerCuriousDemo', [1500]],
  ['triggerCrossDemo', []],
  ['triggerSleepDemo', []],
  ['triggerHappyDemo', [1500]],
  ['triggerWakeDemo', []],
  ['triggerTailPatDemo', []],
  ['triggerDozeDemo', []],
  ['triggerYawnDemo', []],
  ['triggerStretchDemo', []],
  ['triggerGroomDemo', []],
  ['triggerKneadDemo', []],
  ['triggerScruffDemo', [800]],
  ['triggerBoopDemo', []],
  ['triggerChinScratchDemo', [1500]],
  ['triggerTailPokeDemo', []],
  ['getStateSummary', []],
  ['releaseCachedResources', []],
  ['resize', []],
  ['getLogicalSize', []],
  ['isContextLost', []],
];

let server;
let browser;
let page;
let errors;

before(async () => {
  const dist = webDist();
  assert.ok(fs.existsSync(path.join(dist, 'assets/catEngine3d.js')), `built pages in ${dist}`);
  server = await startServer(dist, { '/__contract.html': PAGE });
  browser = await launch();
  ({ page, errors } = await openPage(browser.browser, server, '/__contract.html'));
});

after(async () => {
  await browser?.close();
  await new Promise((r) => server?.close(r));
});

// Frames each renderer has finished so far.
function frames(kind) {
  return page.evaluate((k) => {
    const e = window.renderers[k];
    return k === '2d' ? e.framesDrawn : e.renderer.info.render.frame;
  }, kind);
}

async function waitForFrames(kind, more, what) {
  const start = await frames(kind);
  const deadline = Date.now() + 15000;
  while ((await frames(kind)) < start + more) {
    if (Date.now() > deadline) throw new Error(`${kind}: no new frames ${what}`);
    await new Promise((r) => setTimeout(r, 30));
  }
}

test('the contract checks the arguments a page passes', () => {
  assert.deepEqual(argumentProblems('setTailPickerActive', [true, new Set(['enter'])]), []);
  assert.deepEqual(argumentProblems('setTailPickerActive', [false, null]), []);
  const cases = [
    ['a picker selection given as a list', 'setTailPickerActive', [true, ['enter']], /argument 2 is not keySet\|null/],
    ['a button that is no button', 'onMouseDown', ['primary'], /argument 1 is not button/],
    ['a missing argument', 'onKeyUp', [], /takes 1\.\.1 arguments/],
    ['an operation outside the contract', 'setCatLook', [], /not an operation/],
  ];
  for (const [name, op, args, want] of cases) {
    assert.match(argumentProblems(op, args).join('; '), want, name);
  }
  const covered = new Set(SWEEP.map(([name]) => name));
  const left = RENDERER_OPERATIONS.map((o) => o.name).filter((n) => !covered.has(n));
  assert.deepEqual(left, ['start', 'stop', 'dispose'], 'the sweep calls every other operation');
});

for (const kind of ['2d', '3d']) {
  test(`${kind}: every operation and property of the contract, with its initial value`, async () => {
    const r = await page.evaluate((k) => {
      const e = window.renderers[k];
      const initial = Object.fromEntries(window.pet.RENDERER_PROPERTIES.map((p) => [p.name, e[p.name]]));
      return { missing: window.pet.missingFromRenderer(e), initial };
    }, kind);
    assert.deepEqual(r.missing, []);
    assert.deepEqual(r.initial, { showKeyBubbles: true, onDeepSleep: null, onAfterRender: null });
  });

  test(`${kind}: every operation takes the contract's arguments, answers its type, and frames go on`, async () => {
    await page.evaluate((k) => window.renderers[k].start(), kind);
    await waitForFrames(kind, 3, 'after start');
    const problems = await page.evaluate(([k, sweep]) => {
      const pet = window.pet;
      const e = window.renderers[k];
      const resolve = (a) => {
        if (a && typeof a === 'object' && 'set' in a) return new Set(a.set);
        if (a && typeof a === 'object' && 'skin' in a) return pet.BUILTIN_SKINS[a.skin];
        return a;
      };
      const out = [];
      for (const [name, raw] of sweep) {
        const args = raw.map(resolve);
        out.push(...pet.argumentProblems(name, args));
        const spec = pet.RENDERER_OPERATIONS.find((o) => o.name === name);
        try {
          const answer = e[name](...args);
          if (!pet.conforms(spec.returns, answer, { answer: true })) {
            out.push(`${name} answered ${JSON.stringify(answer)}, not ${spec.returns}`);
          }
        } catch (err) {
          out.push(`${name} threw ${err}`);
        }
      }
      return out;
    }, [kind, SWEEP]);
    assert.deepEqual(problems, []);
    await waitForFrames(kind, 3, 'after the sweep');
    assert.equal(await page.evaluate((k) => window.renderers[k].lastFrameError, kind), null, 'no frame failed');
  });

  test(`${kind}: with the tail-key picker open the renderer keeps drawing`, async () => {
    await page.evaluate((k) => window.renderers[k].setTailPickerActive(true, new Set(['enter', 'esc'])), kind);
    await waitForFrames(kind, 3, 'with the picker open');
    await page.evaluate((k) => window.renderers[k].setTailPickerActive(false, null), kind);
    await waitForFrames(kind, 3, 'after the picker closed');
    assert.equal(await page.evaluate((k) => window.renderers[k].lastFrameError, kind), null);
  });

  test(`${kind}: stop, start and dispose`, async () => {
    await page.evaluate((k) => {
      const e = window.renderers[k];
      e.stop();
      e.start();
    }, kind);
    await waitForFrames(kind, 3, 'after stop and start');
    await page.evaluate((k) => window.renderers[k].dispose(), kind);
  });
}

test('no page errors', () => {
  assert.deepEqual(errors, []);
});
