// The settings reach everything on the page: the in-page menu, the renderers,
// the sound engine and the picker. Changes the user makes are written back to
// the native side from here, and the native side's settings and pet-list events
// come in here.
import { petSound } from '../catEngine.js';
import { setLocale, applyTranslations, translate, normalizeLanguageSetting } from '../i18n.js';
import { S, el, update } from './state.js';
import { createSettingsWriter } from '../menuActions.js';
import { adoptSettings, currentPet, headphonesWanted, normalizedSettings } from './settings.js';
import { applyCanvasOpacity, retry3D, syncRendererMode } from './renderers.js';
import {
  applyOpacityUi, applyScaleUi, markPills, menuHeaderText, renderBreedPills, setChecks, setHidden, showAdminRow,
} from './menuView.js';
import { refreshTailPicker } from './pickerView.js';

export function applySettingsToUi() {
  const m = S.mirror;
  // The language first: every text set below is looked up in it.
  setLocale(m.language, S.resolvedLocale);
  applyTranslations();

  // The administrator row shows only where an elevated restart exists.
  showAdminRow();

  // Check marks of the on/off rows.
  setChecks(m);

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
  S.renderers?.engine3d?.setFpsCap(n.fpsCap);
  petSound.setEnabled(!!m.soundEnabled);
  petSound.setTypingSoundEnabled(!!m.typingSoundEnabled);

  // Which renderer draws may have changed with the settings.
  syncRendererMode();

  // An open tail-key picker follows a changed layout or key list.
  if (S.tailPickerOpen) refreshTailPicker();
}

const writeSettings = createSettingsWriter({
  S,
  update,
  refresh: () => applySettingsToUi(),
  tell: (text) => S.tellUser(text),
});

// A change the user made: shown at once, then written back as the whole record
// (menuActions.js says how, and what a failed write does). Resolves true when the
// change was stored.
export function patchSettings(patch) {
  if (patch.renderMode === '3d') retry3D();
  return writeSettings(patch);
}

// "mewrix-settings": the stored record changed. Answers the new mirror, or null
// for a payload that is no record.
export function handleSettingsEvent(payload) {
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return null;
  const prevRenderMode = S.mirror.renderMode;
  adoptSettings(payload);
  // Leaving 2D is asking for 3D again, even after a WebGL failure.
  if (prevRenderMode === '2d' && S.mirror.renderMode !== '2d') retry3D();
  applySettingsToUi();
  return S.mirror;
}

// "mewrix-cats": the pet list changed.
export function handleCatsEvent(payload) {
  if (Array.isArray(payload) && payload.length > 0) {
    update({ petList: payload });
    applySettingsToUi();
  }
}
