// The OBS page's state and its drawing: which pet, keyboard and renderer, the
// chroma-key background, and where input, privacy and game changes go.
import { BUILTIN_SKINS, DEFAULT_TAIL_KEY_IDS } from '../catEngine.js';
import { CHROMA_COLORS, initialSettingsView, mergeSettings, normalizeChroma, resolveView } from './view.js';

export const el = {};

export const O = {
  params: null,
  settings: initialSettingsView(DEFAULT_TAIL_KEY_IDS),
  pets: BUILTIN_SKINS.map((p) => ({ ...p })),
  chroma: 'blue',
  chromaExplicit: false,
  privacy: false,
  gameActive: false,
  colourSaves: 0,
  engine2d: null,
  engine3d: null,
  engine3dState: 'absent', // 'absent' | 'loading' | 'failed' | 'ready'
  threeDActive: false,
  companion: null,
  connected: null, // resolves once the live-mode connection is set up or has failed
  raiseConnected: () => {},
};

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
  O.connected = new Promise((resolve) => {
    O.raiseConnected = resolve;
  });
}

export function activeEngine() {
  return O.threeDActive && O.engine3dState === 'ready' && O.engine3d ? O.engine3d : O.engine2d;
}

// ---- settings -------------------------------------------------------------------

// Takes a settings record into the view; in live mode its chroma colour becomes
// the choice unless the address or a swatch chose one.
export function adoptSettings(record) {
  mergeSettings(O.settings, record);
  if (O.params.live && !O.chromaExplicit) {
    const c = normalizeChroma(record && record.liveChromaColor);
    if (c) O.chroma = c;
  }
}

export function adoptPets(list) {
  if (Array.isArray(list) && list.length > 0) O.pets = list;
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
  O.engine2d.setChromaKeyBg(colour);
  O.engine3d?.setChromaKeyBg(colour);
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
  syncRendererMode(v);
}

function syncRendererMode(v) {
  const wanted = v.renderer === '3d' && !v.sprite && O.engine3dState !== 'failed';
  if (!wanted) {
    if (O.threeDActive) {
      O.engine3d?.stop();
      O.threeDActive = false;
      el.canvas3d.classList.add('hidden');
      el.canvas2d.classList.remove('hidden');
      O.engine2d.setChromaKeyBg(chromaColour());
      O.engine2d.resize();
      O.engine2d.start();
    }
    return;
  }
  if (O.engine3dState === 'ready') {
    const e3 = O.engine3d;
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
    if (!O.threeDActive) {
      O.engine2d.stop();
      el.canvas2d.classList.add('hidden');
      el.canvas3d.classList.remove('hidden');
      e3.resize();
      e3.start();
      O.threeDActive = true;
    }
    return;
  }
  if (O.engine3dState === 'absent') load3D();
}

// Loads the 3D renderer once; the 2D one goes on drawing meanwhile. A failure
// keeps the page in 2D for good.
async function load3D() {
  O.engine3dState = 'loading';
  try {
    const { MewrixEngine3D } = await import('/assets/catEngine3d.js');
    const engine = new MewrixEngine3D(el.canvas3d, { embedded: false });
    engine.setChromaKeyBg(chromaColour());
    window.addEventListener('resize', () => engine.resize());
    O.engine3d = engine;
    O.engine3dState = 'ready';
  } catch (e) {
    console.warn('[Mewrix OBS] 3D renderer unavailable, staying in 2D:', e);
    O.engine3dState = 'failed';
    return;
  }
  applyView();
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
  O.privacy = !!on;
  O.engine2d.setPrivacyMode(O.privacy);
  O.engine3d?.setPrivacyMode(O.privacy);
  O.companion?.setPrivacyMode(O.privacy);
}

export function setGameActive(on) {
  O.gameActive = !!on;
  applyView();
}
