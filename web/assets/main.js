// The pet window's page: builds the renderer and the companion, loads the
// settings and wires every native event and DOM listener.
import { LOCALE_DOCUMENTS } from './localeData.js';
import { installLocaleDocuments } from './i18n.js';
import { MewrixEngine2D } from './catEngine.js';
import { AgentCompanion } from './agentCompanion.js';
import { isLinuxPlatform, isMacBrowser, isMacPlatform, isWindowsPlatform } from './platform.js';
import * as host from './page/host.js';
import { on } from './page/host.js';
import { S, el, lookupElements, update } from './page/state.js';
import { adoptSettings } from './page/settings.js';
import {
  activeRenderer, applyCanvasOpacity, createRenderers, syncRendererMode, trimIdleMemory,
} from './page/renderers.js';
import { applySettingsToUi, handleCatsEvent, handleSettingsEvent } from './page/ui.js';
import {
  applyGameState, handleCursor, handleInput, handleMapped, handleOpacityPreview, handlePrivacy, handleScalePreview,
} from './page/controller.js';
import {
  handleNativeDrag, handlePeekEdge, handlePeekPreview, onPetContextMenu, onPetDoubleClick, onPetMouseDown,
  onWindowKeyDown,
} from './page/pointer.js';
import { closeMenu, openMenuAt } from './page/menuWindow.js';
import { createFrameSender, createOnScreen, createOverlaySync, overlayRects } from './page/layered.js';
import { traceFrames } from './page/frameTrace.js';
import {
  applyCachedUpdateInfo, attachToastButtons, gameHintAfterEvent, handleUpdateStatus, lockNoticeAfterSettings,
  refreshToastOnResize, remindLockAtStart, setUpdateHint, showNativeNotices, showProblem,
} from './page/notices.js';
import { attachSliders, onMenuClick } from './page/menu.js';
import {
  attachTailPicker, onPickerCanvasLeave, onPickerCanvasMove, openTailPicker,
} from './page/tailPicker.js';

installLocaleDocuments(LOCALE_DOCUMENTS);
lookupElements();
// A settings write that fails is told in the notice toast.
update({ tellUser: showProblem });

const engine2d = new MewrixEngine2D(el.canvas2d);
engine2d.onDeepSleep = trimIdleMemory;
// Frame timing for measurement, where the program runs with its frame trace on.
const frameTrace = globalThis.__MEWRIX_BRIDGE__?.traceFrames;
if (typeof frameTrace === 'function') traceFrames(engine2d, '2d', frameTrace);
update({ engine2d });
const CANVAS_HANDLERS = { mousedown: onPetMouseDown, contextmenu: onPetContextMenu, dblclick: onPetDoubleClick };
createRenderers(CANVAS_HANDLERS);

update({
  companion: new AgentCompanion({
    bubbleEl: el.agentBubble,
    getTarget: activeRenderer,
    allowSound: () => S.mirror.soundEnabled !== false,
  }),
});


async function loadInitialState() {
  try {
    const [settings, cats, version, locale, admin] = await Promise.all([
      host.getSettings(),
      host.getCats(),
      host.getAppVersion(),
      host.getResolvedLocale().catch(() => ''),
      host.getAdminStatus().catch(() => ({ supported: false, elevated: false })),
    ]);
    adoptSettings(settings);
    update({
      adminStatus: admin && typeof admin === 'object' ? admin : { supported: false, elevated: false },
      lastClickThroughLocked: !!S.mirror.clickThroughLocked,
    });
    if (Array.isArray(cats) && cats.length > 0) update({ petList: cats });
    if (typeof version === 'string' && version) {
      update({ appVersion: version });
      setUpdateHint(`v${version}`);
    }
    if (typeof locale === 'string' && locale) update({ resolvedLocale: locale });
    applySettingsToUi();
  } catch (e) {
    console.error('Failed to load settings or cats:', e);
    applySettingsToUi();
  }
}

async function enterWin7Mode() {
  let on7 = false;
  try {
    on7 = (await host.isWin7UlwMode()) === true;
  } catch {
    return;
  }
  if (!on7) return;
  try {
    update({ win7Mode: true });
    applyCanvasOpacity(S.mirror.opacity);
    syncRendererMode();
    document.documentElement.classList.add('win7-ulw-mode');
    const frames = createFrameSender({
      canvas: el.canvas2d,
      context: el.canvas2d.getContext('2d'),
      send: host.presentWin7Frame,
      sendBatch: host.presentWin7Frames,
      now: () => performance.now(),
      // Resting frames may wait for the next ones; a frame the pet draws in answer to the user goes at once.
      hold: () => !S.engine2d.answersUser(),
      changed: () => S.engine2d.takeChangedRect(),
    });
    update({ syncWin7Overlay: createOverlaySync({ rects: () => overlayRects(), send: host.syncWin7Overlay }) });
    await on('mewrix-win7-contextmenu', (p) => openMenuAt(Number(p?.x) || 0, Number(p?.y) || 0));
    await on('mewrix-win7-close-menu', () => closeMenu());
    const onScreen = createOnScreen({ frames, renderer: S.engine2d });
    await on('mewrix-win7-visibility', (p) => onScreen.setShown(p));
    await on('mewrix-win7-mapped', (p) => onScreen.setMapped(p));
    S.engine2d.onAfterRender = () => frames.present();
    setTimeout(() => frames.present(), 30);
    setInterval(() => S.syncWin7Overlay(false), 200);
  } catch (e) {
    // The renderer and the opacity already follow the mode, so without the
    // hand-over the pet would be drawn nowhere: say so where errors are read.
    const report = globalThis.reportError ?? console.error;
    report(new Error(`the pet page could not hand its frames to the layered window: ${e?.message ?? e}`));
  }
}

export async function startPetWindow() {
  // The pet draws from the start, with the built-in defaults until the settings come.
  S.engine2d.start();
  // The in-page menu offers no desktop shortcut on a Mac.
  if (isMacBrowser()) {
    const shortcut = document.getElementById('btn-desktop-shortcut');
    if (shortcut) shortcut.style.display = 'none';
  }
  // Settings, pets, version, locale and admin state, all at once.
  await loadInitialState();
  // Update progress reported by the native side.
  await on('mewrix-update-status', (p) => handleUpdateStatus(p, false));
  // The notice toast's buttons; its long and short texts switch with the width.
  attachToastButtons();
  window.addEventListener('resize', refreshToastOnResize);
  // The in-page menu's scale and opacity sliders.
  attachSliders();
  // Settings, pet list, picker request and the previews sent while the menu window's sliders move.
  await on('mewrix-settings', (p) => {
    const m = handleSettingsEvent(p);
    if (m) lockNoticeAfterSettings(m.clickThroughLocked);
  });
  await on('mewrix-cats', handleCatsEvent);
  await on('mewrix-open-tail-picker', () => openTailPicker());
  await on('mewrix-scale-preview', handleScalePreview);
  await on('mewrix-opacity-preview', handleOpacityPreview);
  // The tail-key picker's bar.
  attachTailPicker();
  // Input, privacy, agent events, peeking and native drags.
  await on('mewrix-input', handleInput);
  await on('mewrix-privacy', handlePrivacy);
  await on('mewrix-agent-event', (p) => S.companion.handleEvent(p));
  await on('mewrix-peek-edge', handlePeekEdge);
  await on('mewrix-peek-preview', handlePeekPreview);
  await on('mewrix-native-drag', handleNativeDrag);
  // The window off the screen and back (a window manager's other workspace).
  await on('mewrix-window-mapped', handleMapped);
  // The game state once; later changes come as events.
  try {
    applyGameState(await host.getGameActive());
  } catch {
    // The next game-active event brings the state.
  }
  // Game changes and the cursor over the window.
  await on('mewrix-game-active', (p) => {
    applyGameState(!!p?.active);
    gameHintAfterEvent(p);
  });
  await on('mewrix-cursor', handleCursor);
  // Key hover while the picker is open.
  el.canvas2d.addEventListener('mousemove', onPickerCanvasMove);
  el.canvas2d.addEventListener('mouseleave', onPickerCanvasLeave);
  // Where a native drag loop exists, a press waits to tell a tap from a drag.
  // Linux X11 has the native drag loop too (a polled pointer and window moves).
  update({ nativeDragCapable: isWindowsPlatform() || isMacPlatform() || isLinuxPlatform() });
  // Presses, right clicks and double clicks on either canvas (the 3D one is replaced after a lost context).
  for (const [name, fn] of Object.entries(CANVAS_HANDLERS)) el.canvas2d.addEventListener(name, fn);
  // Escape closes the menu; clicks in the in-page menu.
  window.addEventListener('keydown', onWindowKeyDown);
  el.contextMenu.addEventListener('click', onMenuClick);
  // The layered-window mode, where this build has one.
  await enterWin7Mode();
  // Remind the user of the click-through lock.
  remindLockAtStart();
  // Messages the native side kept for the user (a failed save, a settings file
  // kept aside): those waiting from before the page listened, then each new one.
  await on('mewrix-notice', () => showNativeNotices());
  await showNativeNotices();
  // An update found by an earlier check.
  try {
    applyCachedUpdateInfo(await host.getCachedUpdateInfo());
  } catch {
    // No cached check result.
  }
}

startPetWindow();
