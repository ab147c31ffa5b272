// Which renderer draws the pet: the 2D renderer always exists; the 3D renderer
// is loaded when wanted, given up after a WebGL failure, rebuilt on a fresh
// canvas after a lost context and disposed when it has not drawn for a while.
// Also the canvases' opacity, which both renderers share.
import * as host from './host.js';
import { S, el, bothCanvases, update } from './state.js';
import { currentPet, headphonesWanted, normalizedSettings } from './settings.js';
import { normalizeOpacity } from './rules.js';

// A 3D renderer kept while 2D draws is freed after this long (with the memory it held).
const IDLE_3D_DISPOSE_MS = 8000;
// After a lost WebGL context the page waits this long before building a new 3D renderer.
const LOST_CONTEXT_RETRY_MS = 300;

export function activeRenderer() {
  return S.threeDActive && S.engine3d ? S.engine3d : S.engine2d;
}

// The renderers that exist: the 2D one, and the 3D one when loaded.
export function engines() {
  return [S.engine2d, S.engine3d].filter(Boolean);
}

export function trimIdleMemory() {
  host.trimIdleMemory().catch(() => {});
}

export function applyCanvasOpacity(value) {
  const css = S.win7Mode ? '1' : normalizeOpacity(value).toFixed(3);
  for (const c of bothCanvases()) c.style.opacity = css;
}

export function shouldUse3D() {
  return (
    S.mirror.renderMode !== '2d' &&
    S.mirror.catBreed !== 'nerimo' &&
    !S.tailPickerOpen &&
    !S.win7Mode &&
    !S.webglFailed
  );
}

export function apply3DSettings() {
  const e3 = S.engine3d;
  if (!e3) return;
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
  e3.setFpsCap(n.fpsCap);
  // The 2D renderer holds the peek edge while 3D does not draw.
  e3.setPeekEdge(S.engine2d.getPeekEdge());
  e3.resize();
}

function show2D() {
  el.canvas3d?.classList.add('hidden');
  el.canvas2d?.classList.remove('hidden');
  S.engine2d.resize();
  S.engine2d.start();
}

function cancelDisposal() {
  if (S.disposeTimer) {
    clearTimeout(S.disposeTimer);
    update({ disposeTimer: null });
  }
}

export function syncRendererMode() {
  if (!shouldUse3D()) {
    if (S.threeDActive) {
      S.engine3d?.stop();
      update({ threeDActive: false });
      show2D();
    }
    scheduleIdle3DDisposal();
    return;
  }
  cancelDisposal();
  if (S.engine3d?.isContextLost()) dispose3D();
  if (S.engine3d) {
    apply3DSettings();
    if (!S.threeDActive) {
      S.engine2d.stop();
      S.engine2d.releaseCachedResources();
      el.canvas2d?.classList.add('hidden');
      el.canvas3d?.classList.remove('hidden');
      S.engine3d.resize();
      S.engine3d.start();
      update({ threeDActive: true });
    }
    return;
  }
  if (S.engine3dLoading) return;
  if (S.canvasLost) replace3DCanvas();
  update({ engine3dLoading: load3D() });
}

async function load3D() {
  let engine = null;
  try {
    const mod = await import('../catEngine3d.js');
    const Engine = mod.MewrixEngine3D;
    if (S.canvasLost) replace3DCanvas();
    engine = new Engine(el.canvas3d, { embedded: false });
    if (engine.isContextLost()) {
      engine.dispose();
      replace3DCanvas();
      throw new Error('WebGL context lost immediately after creation');
    }
    engine.onDeepSleep = trimIdleMemory;
    update({ engine3d: engine });
  } catch (e) {
    console.warn('3D WebGL unavailable, keeping 2D mode:', e);
    update({ engine3dLoading: null, webglFailed: true, threeDActive: false });
    replace3DCanvas();
    show2D();
    return;
  }
  update({ engine3dLoading: null });
  syncRendererMode();
}

export function scheduleIdle3DDisposal() {
  cancelDisposal();
  const idle = () => S.engine3d && !S.threeDActive && !S.tailPickerOpen && !shouldUse3D();
  if (!idle()) return;
  const timer = setTimeout(() => {
    update({ disposeTimer: null });
    if (!idle()) return;
    dispose3D();
    trimIdleMemory();
  }, IDLE_3D_DISPOSE_MS);
  update({ disposeTimer: timer });
}

export function dispose3D() {
  const e3 = S.engine3d;
  if (!e3) return;
  update({ engine3d: null, threeDActive: false });
  e3.dispose();
  const canvas = replace3DCanvas();
  canvas.classList.add('hidden');
}

export function replace3DCanvas() {
  const old = el.canvas3d;
  const handlers = S.canvasHandlers;
  if (handlers) {
    old.removeEventListener('mousedown', handlers.mousedown);
    old.removeEventListener('contextmenu', handlers.contextmenu);
    old.removeEventListener('dblclick', handlers.dblclick);
  }
  const canvas = document.createElement('canvas');
  canvas.id = 'pet-canvas-3d';
  canvas.className = old.className;
  canvas.classList.remove('pet-hover', 'pet-dragging');
  canvas.style.opacity = old.style.opacity;
  old.replaceWith(canvas);
  el.canvas3d = canvas;
  update({ canvasLost: false });
  attachCanvasListeners(canvas);
  return canvas;
}

export function attachCanvasListeners(canvas) {
  const handlers = S.canvasHandlers;
  if (handlers) {
    canvas.addEventListener('mousedown', handlers.mousedown);
    canvas.addEventListener('contextmenu', handlers.contextmenu);
    canvas.addEventListener('dblclick', handlers.dblclick);
  }
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault();
    if (canvas !== el.canvas3d) return;
    update({ canvasLost: true });
    if (S.engine3d) {
      const e3 = S.engine3d;
      update({ engine3d: null });
      e3.stop();
      if (S.threeDActive) {
        update({ threeDActive: false });
        show2D();
      }
    }
    setTimeout(() => {
      if (shouldUse3D() && !S.engine3d && !S.engine3dLoading) syncRendererMode();
    }, LOST_CONTEXT_RETRY_MS);
  });
}
