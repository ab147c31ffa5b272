// The pet page's state (its store: read as S, changed through update), the
// page's elements (looked up once) and its two remembered values in local storage.
import { BUILTIN_SKINS } from '../catEngine.js';
import { createStore } from '../store.js';
import { APP_VERSION, defaultMirror } from '../settingsSchema.js';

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
  appVersion: APP_VERSION,
  resolvedLocale: null,
  adminStatus: { supported: false, elevated: false },

  // renderers
  engine2d: null,
  renderers: null, // the renderer host (rendererHost.js)
  win7Mode: false,
  patchSeq: 0,
  privacyOn: false,
  onScreen: true,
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
  // Shows the user a problem (a settings write that failed); the page's notices
  // set it at start.
  tellUser: (text) => console.warn(text),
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
