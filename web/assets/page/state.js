// The pet page's state (its store: read as S, changed through update), the
// page's elements (looked up once) and its two remembered values in local storage.
import { BUILTIN_SKINS, DEFAULT_TAIL_KEY_IDS } from '../catEngine.js';
import { createStore } from './store.js';

// The native default record, key for key (tests/web/settings_mirror.test.mjs
// compares the two).
export function defaultMirror() {
  return {
    x: null,
    y: null,
    windowsDisplayId: null,
    scale: 1,
    opacity: 1,
    alwaysOnTop: true,
    clickThroughLocked: false,
    showKeyBubbles: true,
    soundEnabled: true,
    typingSoundEnabled: false,
    autostart: false,
    catBreed: 'black',
    mcpEnabled: true,
    mcpPort: 27420,
    keyboardLayout: '65',
    keyboardOrientation: 'cat',
    privacyPasswordGuard: true,
    tailKeyMode: 'smart',
    tailKeyIds: [...DEFAULT_TAIL_KEY_IDS],
    obsEnabled: false,
    obsPort: 27421,
    obsHidePet: false,
    liveCaptureEnabled: false,
    liveChromaColor: 'blue',
    liveHidePet: false,
    renderMode: '3d',
    collarColor: 'none',
    headphoneMode: 'off',
    fpsCap: 0,
    language: 'auto',
  };
}

function readStorage(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStorage(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full or disabled storage only loses the remembered choice.
  }
}

export const DISMISSED_VERSION_KEY = 'mewrix_dismissed_update_version';
export const ADMIN_HINT_KEY = 'mewrix_admin_game_hint_dismissed';

function storedDismissedVersion() {
  const v = readStorage(DISMISSED_VERSION_KEY);
  const t = typeof v === 'string' ? v.trim() : '';
  return t || null;
}

const initialState = {
  // settings mirror and what came with it
  mirror: defaultMirror(),
  // The mirror holds the stored record (a get_settings reply or a settings event)
  // rather than the page's defaults; only then may the page write it back.
  settingsLoaded: false,
  petList: BUILTIN_SKINS.map((p) => ({ ...p })),
  appVersion: '5.1.3',
  resolvedLocale: null,
  adminStatus: { supported: false, elevated: false },

  // renderers
  engine2d: null,
  renderers: null, // the renderer host (rendererHost.js)
  win7Mode: false,
  patchSeq: 0,
  privacyOn: false,
  gameActive: false,
  altOverride: false,
  petHover: false,
  lastDragNx: null,
  companion: null,

  // pointer
  nativeDragCapable: false,
  nativeDragActive: false,
  pageDragActive: false,
  pendingPress: null,
  mouseUpWaiter: null,

  // in-page menu
  scaleDragging: false,
  opacityDragging: false,

  // tail-key picker
  tailPickerOpen: false,
  tailPickerLoading: false,
  tailPickerSaving: false,
  tailPickerChosen: new Set(),
  tailPickerMessage: null,

  // notices
  updateInfo: null,
  updateBusy: false,
  dismissedVersion: storedDismissedVersion(),
  toastKind: null,
  toastTimer: null,
  adminHintShown: false,
  lastClickThroughLocked: null,

  // Windows 7 layered mode: the overlay hook stays empty outside that mode.
  syncWin7Overlay: () => {},
};

export const { S, update } = createStore(initialState);

export const el = {};

export function lookupElements() {
  const byId = (id) => document.getElementById(id);
  Object.assign(el, {
    canvas2d: byId('pet-canvas'),
    canvas3d: byId('pet-canvas-3d'),
    contextMenu: byId('context-menu'),
    breedPills: byId('breed-pills'),
    scaleSlider: byId('scale-slider'),
    scaleValue: byId('scale-value'),
    opacitySlider: byId('opacity-slider'),
    opacityValue: byId('opacity-value'),
    updateToast: byId('update-toast'),
    updateToastText: byId('update-toast-text'),
    btnToastInstall: byId('btn-toast-install'),
    btnToastUnlock: byId('btn-toast-unlock'),
    btnToastAdmin: byId('btn-toast-admin'),
    btnToastOpen: byId('btn-toast-open'),
    btnToastClose: byId('btn-toast-close'),
    tailPickerBar: byId('tail-picker-bar'),
    tailPickerTitle: byId('tail-picker-title'),
    tailPresetButtons: [...document.querySelectorAll('.tail-picker-presets [data-tailpreset]')],
    btnTailDone: byId('btn-tail-done'),
    btnTailCancel: byId('btn-tail-cancel'),
    tailModeBadge: byId('tail-mode-badge'),
    tailKeysCount: byId('tail-keys-count'),
    agentBubble: byId('agent-bubble'),
  });
}

export function bothCanvases() {
  return [el.canvas2d, el.canvas3d].filter(Boolean);
}

export function isHidden(node) {
  return !node || node.classList.contains('hidden');
}
