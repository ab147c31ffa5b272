// Which renderer draws the pet (the shared renderer host, with this page's wishes
// and settings), and the canvases' opacity, which both renderers share.
import * as host from './host.js';
import { S, el, bothCanvases, update } from './state.js';
import { currentPet, headphonesWanted, normalizedSettings } from './settings.js';
import { normalizeOpacity } from './rules.js';
import { RendererHost } from '../rendererHost.js';
import { traceFrames } from './frameTrace.js';

// A 3D renderer kept while 2D draws is freed after this long (with the memory it held).
const IDLE_3D_DISPOSE_MS = 8000;

export function activeRenderer() {
  return S.renderers.active;
}

// The renderers that exist: the 2D one, and the 3D one when loaded.
export function engines() {
  return S.renderers.engines;
}

export function trimIdleMemory() {
  host.trimIdleMemory().catch(() => {});
}

export function applyCanvasOpacity(value) {
  const css = S.win7Mode ? '1' : normalizeOpacity(value).toFixed(3);
  for (const c of bothCanvases()) c.style.opacity = css;
}

function wants3D() {
  return S.mirror.renderMode !== '2d' && S.mirror.catBreed !== 'nerimo' && !S.tailPickerOpen && !S.win7Mode;
}

function configure3D(e3) {
  const n = normalizedSettings();
  const pet = currentPet();
  e3.showKeyBubbles = !!S.mirror.showKeyBubbles;
  e3.setRenderStyle('3d');
  if (pet) e3.setCatSkin(pet);
  e3.setCollar(n.collar);
  e3.setHeadphones(headphonesWanted());
  e3.setGameActive(S.gameActive);
  e3.setKeyboardConfig(n.layout, n.orientation);
  e3.setTailKeyConfig(n.tailMode, n.tailKeys);
  e3.setPrivacyMode(S.privacyOn);
  e3.setOnScreen(S.onScreen);
  e3.setFpsCap(n.fpsCap);
  // The 2D renderer holds the peek edge while 3D does not draw.
  e3.setPeekEdge(S.engine2d.getPeekEdge());
  e3.resize();
}

// The host, once the 2D renderer exists; `handlers` are the presses, right clicks
// and double clicks a fresh 3D canvas takes too.
export function createRenderers(handlers) {
  const attach = (canvas) => {
    for (const [name, fn] of Object.entries(handlers)) canvas.addEventListener(name, fn);
  };
  attach(el.canvas3d);
  update({
    renderers: new RendererHost({
      engine2d: S.engine2d,
      canvas2d: el.canvas2d,
      canvas3d: el.canvas3d,
      want3D: wants3D,
      configure3D,
      idleDisposeMs: IDLE_3D_DISPOSE_MS,
      onCanvas3D: (canvas) => {
        el.canvas3d = canvas;
        attach(canvas);
      },
      onCreated3D: (engine) => {
        engine.onDeepSleep = trimIdleMemory;
        const report = globalThis.__MEWRIX_BRIDGE__?.traceFrames;
        if (typeof report === 'function') traceFrames(engine, '3d', report);
      },
      onDisposed3D: trimIdleMemory,
    }),
  });
}

export function syncRendererMode() {
  S.renderers.sync();
}

// The user asked for 3D (again): a renderer that failed gets another chance.
export function retry3D() {
  S.renderers.retry3D();
}
