// The pet page's routing of native events: input to the renderer that draws
// (or to the tail-key picker), the cursor over the window, privacy, the game
// state, and the scale and opacity previews of the menu window's sliders.
import { petSound, resolveKeyForVk, getKeyboardLayout } from '../catEngine.js';
import { S, bothCanvases, update } from './state.js';
import { headphonesWanted } from './settings.js';
import { activeRenderer, applyCanvasOpacity, engines } from './renderers.js';
import { clampScale } from './rules.js';
import { handlePickerKey } from './tailPicker.js';
import { cancelPendingPress, releaseMouseUpWaiter } from './pointer.js';

export function handleScalePreview(payload) {
  if (typeof payload === 'number' && Number.isFinite(payload)) S.engine2d.setRenderScale(clampScale(payload));
}

export function handleOpacityPreview(payload) {
  if (typeof payload === 'number' && Number.isFinite(payload)) applyCanvasOpacity(payload);
}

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
    case 'keyUp': {
      if (!S.tailPickerOpen && m.typingSoundEnabled) petSound.playKeyUp(ev.vk, typingSoundPan(ev.vk));
      const r = S.renderers;
      if (r?.threeDActive || S.tailPickerOpen) r?.engine3d?.onKeyUp(ev.vk);
      if (!r?.threeDActive) S.engine2d.onKeyUp(ev.vk);
      return;
    }
    case 'mouseMove': {
      const r = activeRenderer();
      if (draggingNow()) {
        if (S.lastDragNx !== null) r.updateDragVelocity((ev.nx - S.lastDragNx) * 68);
        update({ lastDragNx: ev.nx });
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
  update({ altOverride: !!rec.altOverride });
  activeRenderer().onWindowCursor(rec.relX, rec.relY, !!rec.overCat);
  const hover = !!rec.overCat && (!S.mirror.clickThroughLocked || S.altOverride);
  if (hover !== S.petHover) {
    update({ petHover: hover });
    for (const c of bothCanvases()) c.classList.toggle('pet-hover', hover);
  }
}

export function handlePrivacy(payload) {
  update({ privacyOn: !!payload });
  S.engine2d.setPrivacyMode(S.privacyOn);
  S.renderers?.engine3d?.setPrivacyMode(S.privacyOn);
  S.companion?.setPrivacyMode(S.privacyOn);
}

// A window a window manager takes off the screen (another workspace) leaves the
// page visible to the browser: the renderers hear it from the native side, so
// that they draw nothing for nobody.
export function handleMapped(payload) {
  update({ onScreen: payload !== false });
  for (const e of engines()) e.setOnScreen(S.onScreen);
}

export function applyGameState(active) {
  update({ gameActive: !!active });
  for (const e of engines()) {
    e.setGameActive(S.gameActive);
    e.setHeadphones(headphonesWanted());
  }
}
