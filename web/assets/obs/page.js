// The OBS page's state and its drawing: which pet, keyboard and renderer, the
// chroma-key background, and where input, privacy and game changes go.
import { BUILTIN_SKINS, DEFAULT_TAIL_KEY_IDS } from '../catEngine.js';
import { RendererHost } from '../rendererHost.js';
import { createStore } from '../store.js';
import { CHROMA_COLORS, initialSettingsView, mergeSettings, normalizeChroma, resolveView } from './view.js';

export const el = {};

// The page's state: read as O, changed through update.
export const { S: O, update } = createStore({
  params: null,
  settings: initialSettingsView(),
  pets: BUILTIN_SKINS.map((p) => ({ ...p })),
  chroma: 'blue',
  chromaExplicit: false,
  privacy: false,
  gameActive: false,
  colourSaves: 0,
  engine2d: null,
  renderers: null, // the renderer host (rendererHost.js)
  companion: null,
  connected: null, // resolves once the live-mode connection is set up or has failed
  raiseConnected: () => {},
});

export function lookupElements() {
  const byId = (id) => document.getElementById(id);
  Object.assign(el, {
    canvas2d: byId('obs-canvas'),
    canvas3d: byId('obs-canvas-3d'),
    toolbar: byId('live-toolbar'),
    swatches: [...document.querySelectorAll('.live-swatch')],
    closeButton: byId('live-close-btn'),
    agentBubble: byId('agent-bubble'),
  });
  let raiseConnected;
  const connected = new Promise((resolve) => {
    raiseConnected = resolve;
  });
  update({ connected, raiseConnected });
}

export function activeEngine() {
  return O.renderers.active;
}

// ---- settings -------------------------------------------------------------------

// Takes a settings record into the view; in live mode its chroma colour becomes
// the choice unless the address or a swatch chose one.
export function adoptSettings(record) {
  update({ settings: mergeSettings({ ...O.settings }, record) });
  if (O.params.live && !O.chromaExplicit) {
    const c = normalizeChroma(record && record.liveChromaColor);
    if (c) update({ chroma: c });
  }
}

export function adoptPets(list) {
  if (Array.isArray(list) && list.length > 0) update({ pets: list });
}

// ---- drawing --------------------------------------------------------------------

function chromaColour() {
  if (O.params.live) return CHROMA_COLORS[O.chroma] ?? CHROMA_COLORS.blue;
  return O.params.bg ? CHROMA_COLORS[O.params.bg] : null;
}

export function applyChroma() {
  const colour = chromaColour();
  const css = colour ?? 'transparent';
  document.documentElement.style.background = css;
  document.body.style.background = css;
  for (const e of O.renderers.engines) e.setChromaKeyBg(colour);
  if (O.params.live) {
    for (const s of el.swatches) {
      const on = s.dataset.chroma === O.chroma;
      s.classList.toggle('active', on);
      s.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
  }
}

function currentView() {
  return resolveView({
    params: O.params, settings: O.settings, pets: O.pets, gameActive: O.gameActive, defaultTailKeys: DEFAULT_TAIL_KEY_IDS,
  });
}

export function applyView() {
  const v = currentView();
  applyChroma();
  // The 2D renderer is kept configured even while 3D draws, so a switch back is seamless.
  const e2 = O.engine2d;
  e2.showKeyBubbles = v.bubbles;
  e2.setCatAppearance(v.pet ? v.pet.id : 'black', v.pet);
  e2.setHeadphones(v.headphones);
  e2.setKeyboardConfig(v.layout, v.orientation);
  e2.setTailKeyConfig(v.tailMode, v.tailKeys);
  e2.setRenderScale(v.scale);
  e2.setGameActive(O.gameActive);
  O.renderers.sync();
}

// The 3D renderer takes the same view as the 2D one, and the privacy cover.
function configure3D(e3) {
  const v = currentView();
  e3.showKeyBubbles = v.bubbles;
  e3.setRenderStyle('3d');
  if (v.pet) e3.setCatSkin(v.pet);
  e3.setCollar(v.collar);
  e3.setHeadphones(v.headphones);
  e3.setKeyboardConfig(v.layout, v.orientation);
  e3.setTailKeyConfig(v.tailMode, v.tailKeys);
  e3.setRenderScale(v.scale);
  e3.setPrivacyMode(O.privacy);
  e3.setGameActive(O.gameActive);
  e3.setChromaKeyBg(chromaColour());
}

// The renderer host, once the 2D renderer exists. A 3D failure keeps the page in 2D.
export function createRenderers() {
  update({ renderers: new RendererHost({
    engine2d: O.engine2d,
    canvas2d: el.canvas2d,
    canvas3d: el.canvas3d,
    want3D: () => {
      const v = currentView();
      return v.renderer === '3d' && !v.sprite;
    },
    configure3D,
    onCanvas3D: (canvas) => {
      el.canvas3d = canvas;
    },
    logPrefix: '[Mewrix OBS] ',
  }) });
}

// ---- events ---------------------------------------------------------------------

export function routeInput(ev) {
  if (!ev || typeof ev !== 'object') return;
  const target = activeEngine();
  switch (ev.kind) {
    case 'keyDown':
      O.companion?.notifyRealUserInput();
      target.onKeyDown(ev.vk, !!ev.repeat);
      return;
    case 'keyUp':
      target.onKeyUp(ev.vk);
      return;
    case 'mouseMove':
      target.onGlobalMouseMove(ev.nx, ev.ny);
      target.onWindowCursor(ev.nx, ev.ny, false);
      return;
    case 'mouseDown':
      target.onMouseDown(ev.button);
      return;
    case 'mouseUp':
      target.onMouseUp(ev.button);
      return;
    case 'mouseWheel':
      target.onMouseWheel();
      return;
    case 'privacyTyping':
      target.onPrivacyTyping();
      return;
    default:
  }
}

// The privacy cover goes to both renderers and to the companion, whichever path
// the flag came by, so a reconnect during password entry leaves none behind.
export function setPrivacy(on) {
  update({ privacy: !!on });
  for (const e of O.renderers.engines) e.setPrivacyMode(O.privacy);
  O.companion?.setPrivacyMode(O.privacy);
}

export function setGameActive(on) {
  update({ gameActive: !!on });
  applyView();
}
