// The pet page's controller: the settings mirror and its write-back, pushing the
// settings into the menu, the renderers and the sound engine, choosing the
// renderer, and routing native input, cursor, privacy and game events.
import { invoke } from '../shell/core.js';
import { petSound, DEFAULT_TAIL_KEY_IDS, resolveKeyForVk, getKeyboardLayout } from '../catEngine.js';
import { setLocale, applyTranslations, translate, normalizeLanguageSetting } from '../i18n.js';
import { S, el, bothCanvases } from './state.js';
import { renderBreedPills, applyScaleUi, applyOpacityUi, menuHeaderText } from './menu.js';
import { refreshTailPicker, handlePickerKey } from './tailPicker.js';
import { cancelPendingPress, releaseMouseUpWaiter } from './pointer.js';

const IDLE_3D_DISPOSE_MS = 8000;
const LOST_CONTEXT_RETRY_MS = 300;

export function normalizedSettings(m = S.mirror) {
  return {
    layout: m.keyboardLayout === '108' ? '108' : '65',
    orientation: m.keyboardOrientation === 'viewer' ? 'viewer' : 'cat',
    tailMode: ['custom', 'edge', 'off'].includes(m.tailKeyMode) ? m.tailKeyMode : 'smart',
    tailKeys: Array.isArray(m.tailKeyIds) ? m.tailKeyIds : DEFAULT_TAIL_KEY_IDS,
    collar: ['red', 'blue', 'pink', 'green'].includes(m.collarColor) ? m.collarColor : 'none',
    renderMode: m.renderMode === '2d' ? '2d' : '3d',
    headphoneMode: m.headphoneMode === 'auto' || m.headphoneMode === 'on' ? m.headphoneMode : 'off',
    fpsCap: m.fpsCap === 30 ? 30 : 0,
  };
}

export function currentPet() {
  return S.petList.find((p) => p && p.id === S.mirror.catBreed) ?? S.petList[0] ?? null;
}

export function activeRenderer() {
  return S.threeDActive && S.engine3d ? S.engine3d : S.engine2d;
}

function trimIdleMemory() {
  invoke('trim_idle_memory').catch(() => {});
}

// ---- settings -------------------------------------------------------------------

function replaceMirror(record) {
  if (record && typeof record === 'object' && !Array.isArray(record)) {
    S.mirror = { ...record };
    S.settingsLoaded = true;
  }
}

export { replaceMirror };

export async function patchSettings(patch) {
  if (patch.renderMode === '3d') S.webglFailed = false;
  if (!S.settingsLoaded) {
    // Writing the page's defaults back would overwrite the user's stored
    // settings, so fetch the stored record first and apply the change to it.
    try {
      replaceMirror(await invoke('get_settings'));
    } catch (e) {
      console.warn('Settings not loaded; change kept in the page only:', e);
    }
  }
  const seq = ++S.patchSeq;
  S.mirror = { ...S.mirror, ...patch };
  applySettingsToUi();
  if (!S.settingsLoaded) return;
  try {
    const reply = await invoke('update_settings', { patch: S.mirror });
    if (seq === S.patchSeq) {
      replaceMirror(reply);
      applySettingsToUi();
    }
  } catch {
    // The optimistic mirror stays until the next settings event corrects it.
  }
}

export function handleSettingsEvent(payload) {
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return null;
  const prevRenderMode = S.mirror.renderMode;
  replaceMirror(payload);
  if (prevRenderMode === '2d' && S.mirror.renderMode !== '2d') S.webglFailed = false;
  applySettingsToUi();
  return S.mirror;
}

export function handleCatsEvent(payload) {
  if (Array.isArray(payload) && payload.length > 0) {
    S.petList = payload;
    applySettingsToUi();
  }
}

export function handleScalePreview(payload) {
  if (typeof payload === 'number' && Number.isFinite(payload)) {
    S.engine2d.setRenderScale(Math.min(1.5, Math.max(0.2, payload)));
  }
}

export function handleOpacityPreview(payload) {
  if (typeof payload === 'number' && Number.isFinite(payload)) applyCanvasOpacity(payload);
}

export function normalizeOpacity(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 1;
  let v = value;
  if (v >= 10 && v <= 100) v /= 100;
  return Math.min(1, Math.max(0.2, v));
}

export function applyCanvasOpacity(value) {
  const css = S.win7Mode ? '1' : normalizeOpacity(value).toFixed(3);
  for (const c of bothCanvases()) c.style.opacity = css;
}

export function headphonesWanted() {
  if (S.mirror.catBreed === 'nerimo') return false;
  const mode = normalizedSettings().headphoneMode;
  if (mode === 'on') return true;
  if (mode === 'auto') return S.gameActive;
  return false;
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

function setChecks() {
  const m = S.mirror;
  const checks = {
    'chk-privacy': m.privacyPasswordGuard !== false,
    'chk-bubbles': !!m.showKeyBubbles,
    'chk-lock': !!m.clickThroughLocked,
    'chk-sound': !!m.soundEnabled,
    'chk-typing-sound': !!m.typingSoundEnabled,
    'chk-top': !!m.alwaysOnTop,
    'chk-autostart': !!m.autostart,
    'chk-mcp': !!m.mcpEnabled,
  };
  for (const [id, on] of Object.entries(checks)) {
    const node = document.getElementById(id);
    if (node) node.textContent = on ? '✓' : '';
  }
}

function markPills(attr, value) {
  if (!el.contextMenu) return;
  for (const pill of el.contextMenu.querySelectorAll(`[${attr}]`)) {
    pill.classList.toggle('active', pill.getAttribute(attr) === value);
  }
}

function setHidden(id, hidden) {
  const node = document.getElementById(id);
  if (node) node.classList.toggle('hidden', hidden);
}

export function applySettingsToUi() {
  const m = S.mirror;
  // The language first: every text set below is looked up in it.
  setLocale(m.language, S.resolvedLocale);
  applyTranslations();

  // The administrator row shows only where an elevated restart exists.
  const adminBtn = document.getElementById('btn-restart-admin');
  if (adminBtn) {
    adminBtn.classList.toggle('hidden', !S.adminStatus.supported);
    adminBtn.disabled = !!S.adminStatus.elevated;
  }
  const adminLabel = document.getElementById('admin-restart-label');
  if (adminLabel) adminLabel.textContent = translate(S.adminStatus.elevated ? 'menu.admin_ready' : 'menu.admin_restart');

  // Check marks of the on/off rows.
  setChecks();

  // Sliders, unless the user is dragging one (the drag wins until it ends).
  if (!S.scaleDragging) applyScaleUi(m.scale);
  if (!S.opacityDragging) {
    applyOpacityUi(m.opacity);
    applyCanvasOpacity(m.opacity);
  }

  // Pills of the one-of-several settings, marked from the normalised values.
  const n = normalizedSettings(m);
  markPills('data-kblayout', n.layout);
  markPills('data-kborient', n.orientation);
  markPills('data-tailmode', n.tailMode);
  markPills('data-fpscap', n.fpsCap === 30 ? '30' : '0');
  markPills('data-lang', normalizeLanguageSetting(m.language));

  // The tail row's summary: mode badge and number of chosen keys.
  if (el.tailModeBadge) el.tailModeBadge.textContent = translate(`menu.tail_badge_${n.tailMode}`);
  if (el.tailKeysCount) el.tailKeysCount.textContent = translate('menu.tail_keys_count', { count: n.tailKeys.length });

  // The pet pills, rebuilt from the pet list.
  const pet = currentPet();
  renderBreedPills();

  // Style rows; the sprite pet has no 3D look, headset or collar.
  markPills('data-rendermode', n.renderMode);
  markPills('data-collar', n.collar);
  markPills('data-headphonemode', n.headphoneMode);
  const sprite = m.catBreed === 'nerimo';
  setHidden('render-mode-row', sprite);
  setHidden('headphone-row', sprite);
  setHidden('collar-row', n.renderMode === '2d' || sprite);

  // The menu header names the current pet in its accent colour.
  const header = document.getElementById('menu-header');
  if (header && pet) {
    header.textContent = menuHeaderText(pet);
    header.style.color = pet.accentColor || '#c8f538';
  }

  // The update row's label, without the version (the hint beside it shows that).
  const updateLabel = document.getElementById('update-btn-label');
  if (updateLabel) {
    updateLabel.textContent = translate('menu.check_update', { ver: S.appVersion }).replace(/\s*v[\d.]+$/i, '');
  }

  // The renderers and the sound engine take the settings.
  const e2 = S.engine2d;
  if (e2) {
    e2.showKeyBubbles = !!m.showKeyBubbles;
    e2.setCatAppearance(pet ? pet.id : 'black', pet ?? null);
    e2.setHeadphones(headphonesWanted());
    e2.setKeyboardConfig(n.layout, n.orientation);
    e2.setTailKeyConfig(n.tailMode, n.tailKeys);
    e2.setFpsCap(n.fpsCap);
    if (!S.scaleDragging) e2.setRenderScale(m.scale);
  }
  S.engine3d?.setFpsCap(n.fpsCap);
  petSound.setEnabled(!!m.soundEnabled);
  petSound.setTypingSoundEnabled(!!m.typingSoundEnabled);

  // Which renderer draws may have changed with the settings.
  syncRendererMode();

  // An open tail-key picker follows a changed layout or key list.
  if (S.tailPickerOpen) refreshTailPicker();
}

// ---- renderers ------------------------------------------------------------------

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
  e3.setPeekEdge(S.engine2d.getPeekEdge());
  e3.resize();
}

function show2D() {
  el.canvas3d?.classList.add('hidden');
  el.canvas2d?.classList.remove('hidden');
  S.engine2d.resize();
  S.engine2d.start();
}

export function syncRendererMode() {
  if (!shouldUse3D()) {
    if (S.threeDActive) {
      S.engine3d?.stop();
      S.threeDActive = false;
      show2D();
    }
    scheduleIdle3DDisposal();
    return;
  }
  if (S.disposeTimer) {
    clearTimeout(S.disposeTimer);
    S.disposeTimer = null;
  }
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
      S.threeDActive = true;
    }
    return;
  }
  if (S.engine3dLoading) return;
  if (S.canvasLost) replace3DCanvas();
  S.engine3dLoading = load3D();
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
    S.engine3d = engine;
  } catch (e) {
    console.warn('3D WebGL unavailable, keeping 2D mode:', e);
    S.engine3dLoading = null;
    S.webglFailed = true;
    S.threeDActive = false;
    replace3DCanvas();
    show2D();
    return;
  }
  S.engine3dLoading = null;
  syncRendererMode();
}

export function scheduleIdle3DDisposal() {
  if (S.disposeTimer) {
    clearTimeout(S.disposeTimer);
    S.disposeTimer = null;
  }
  const idle = () => S.engine3d && !S.threeDActive && !S.tailPickerOpen && !shouldUse3D();
  if (!idle()) return;
  S.disposeTimer = setTimeout(() => {
    S.disposeTimer = null;
    if (!idle()) return;
    dispose3D();
    trimIdleMemory();
  }, IDLE_3D_DISPOSE_MS);
}

export function dispose3D() {
  const e3 = S.engine3d;
  if (!e3) return;
  S.engine3d = null;
  S.threeDActive = false;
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
  S.canvasLost = false;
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
    S.canvasLost = true;
    if (S.engine3d) {
      const e3 = S.engine3d;
      S.engine3d = null;
      e3.stop();
      if (S.threeDActive) {
        S.threeDActive = false;
        show2D();
      }
    }
    setTimeout(() => {
      if (shouldUse3D() && !S.engine3d && !S.engine3dLoading) syncRendererMode();
    }, LOST_CONTEXT_RETRY_MS);
  });
}

// ---- native events --------------------------------------------------------------

export function typingSoundPan(vk) {
  const layoutId = S.mirror.keyboardLayout === '108' ? '108' : '65';
  const key = resolveKeyForVk(vk, layoutId);
  if (!key) return 0;
  const layout = getKeyboardLayout(layoutId);
  const centre = (key.uStart + key.uWidth / 2) / layout.totalUnits;
  return (Math.min(1, Math.max(0, centre)) * 2 - 1) * 0.35;
}

function draggingNow() {
  return bothCanvases().some((c) => c.classList.contains('pet-dragging'));
}

export function handleInput(ev) {
  if (!ev || typeof ev !== 'object') return;
  const m = S.mirror;
  switch (ev.kind) {
    case 'keyDown':
      S.companion?.notifyRealUserInput();
      if (S.tailPickerOpen) {
        handlePickerKey(ev.vk, !!ev.repeat);
        return;
      }
      if (!ev.repeat && m.typingSoundEnabled) petSound.playKeyDown(ev.vk, typingSoundPan(ev.vk));
      activeRenderer().onKeyDown(ev.vk, !!ev.repeat);
      return;
    case 'keyUp':
      if (!S.tailPickerOpen && m.typingSoundEnabled) petSound.playKeyUp(ev.vk, typingSoundPan(ev.vk));
      if (S.threeDActive || S.tailPickerOpen) S.engine3d?.onKeyUp(ev.vk);
      if (!S.threeDActive) S.engine2d.onKeyUp(ev.vk);
      return;
    case 'mouseMove': {
      const r = activeRenderer();
      if (draggingNow()) {
        if (S.lastDragNx !== null) r.updateDragVelocity((ev.nx - S.lastDragNx) * 68);
        S.lastDragNx = ev.nx;
      }
      r.onGlobalMouseMove(ev.nx, ev.ny);
      return;
    }
    case 'mouseDown':
      S.companion?.notifyRealUserInput();
      if (m.typingSoundEnabled) petSound.playMouseDown(ev.button);
      activeRenderer().onMouseDown(ev.button);
      return;
    case 'mouseUp':
      if (ev.button === 'left') {
        releaseMouseUpWaiter();
        cancelPendingPress();
      }
      if (m.typingSoundEnabled) petSound.playMouseUp(ev.button);
      activeRenderer().onMouseUp(ev.button);
      return;
    case 'mouseWheel':
      activeRenderer().onMouseWheel();
      return;
    case 'privacyTyping':
      activeRenderer().onPrivacyTyping();
      return;
    default:
  }
}

export function handleCursor(rec) {
  if (!rec || typeof rec !== 'object') return;
  S.altOverride = !!rec.altOverride;
  activeRenderer().onWindowCursor(rec.relX, rec.relY, !!rec.overCat);
  const hover = !!rec.overCat && (!S.mirror.clickThroughLocked || S.altOverride);
  if (hover !== S.petHover) {
    S.petHover = hover;
    for (const c of bothCanvases()) c.classList.toggle('pet-hover', hover);
  }
}

export function handlePrivacy(payload) {
  S.privacyOn = !!payload;
  S.engine2d.setPrivacyMode(S.privacyOn);
  S.engine3d?.setPrivacyMode(S.privacyOn);
  S.companion?.setPrivacyMode(S.privacyOn);
}

export function applyGameState(active) {
  S.gameActive = !!active;
  for (const e of [S.engine2d, S.engine3d].filter(Boolean)) {
    e.setGameActive(S.gameActive);
    e.setHeadphones(headphonesWanted());
  }
}
