// The pet page's own copy of the menu, shown when the program has no menu
// window: its sliders and the actions of its rows.
import { translate, normalizeLanguageSetting } from '../i18n.js';
import * as host from './host.js';
import { S, el, update } from './state.js';
import { OPACITY_PERCENT, SCALE_PERCENT, sliderFraction } from './rules.js';
import { applyCanvasOpacity } from './renderers.js';
import { MENU_TOGGLES, applyOpacityUi, applyScaleUi } from './menuView.js';
import { closeMenu } from './menuWindow.js';
import { patchSettings } from './ui.js';
import { requestUpdateCheck } from './notices.js';
import { openTailPicker } from './tailPicker.js';
import { isSettingWord } from '../settingWords.js';

// How long a copy row says "copied" before its hint comes back.
const HINT_RESTORE_MS = 1800;

export function attachSliders() {
  const s = el.scaleSlider;
  if (s) {
    s.addEventListener('pointerdown', () => update({ scaleDragging: true }));
    s.addEventListener('input', () => {
      update({ scaleDragging: true });
      const v = sliderFraction(SCALE_PERCENT, s.value);
      applyScaleUi(v);
      S.engine2d.setRenderScale(v);
    });
    s.addEventListener('change', () => {
      update({ scaleDragging: false });
      patchSettings({ scale: sliderFraction(SCALE_PERCENT, s.value) });
    });
    s.addEventListener('pointerup', () => update({ scaleDragging: false }));
  }
  if (el.scaleValue) {
    el.scaleValue.addEventListener('click', (e) => {
      e.stopPropagation();
      update({ scaleDragging: false });
      applyScaleUi(1);
      patchSettings({ scale: 1 });
    });
  }
  const o = el.opacitySlider;
  if (o) {
    o.addEventListener('pointerdown', () => update({ opacityDragging: true }));
    o.addEventListener('input', () => {
      update({ opacityDragging: true });
      const v = sliderFraction(OPACITY_PERCENT, o.value);
      applyOpacityUi(v);
      applyCanvasOpacity(v);
      host.previewOpacity(v).catch(() => {});
    });
    o.addEventListener('change', () => {
      update({ opacityDragging: false });
      patchSettings({ opacity: sliderFraction(OPACITY_PERCENT, o.value) });
    });
    o.addEventListener('pointerup', () => update({ opacityDragging: false }));
  }
  if (el.opacityValue) {
    el.opacityValue.addEventListener('click', (e) => {
      e.stopPropagation();
      update({ opacityDragging: false });
      applyOpacityUi(1);
      applyCanvasOpacity(1);
      host.previewOpacity(1).catch(() => {});
      patchSettings({ opacity: 1 });
    });
  }
}

// The program's shell puts the text on the system clipboard: inside its windows
// the web view's own clipboard writer leaves the clipboard empty.
function copyText(text) {
  return host.writeClipboard(text);
}

function flashHint(id, text, restore) {
  const hint = document.getElementById(id);
  if (!hint) return;
  hint.textContent = text;
  hint.classList.add('copied');
  setTimeout(() => {
    hint.textContent = restore();
    hint.classList.remove('copied');
  }, HINT_RESTORE_MS);
}

async function copyFrom(fetch, hintId, restoreKey, failText) {
  try {
    const text = await fetch();
    await copyText(typeof text === 'string' ? text : JSON.stringify(text));
    flashHint(hintId, translate('menu.copied_hint'), () => translate(restoreKey));
  } catch (e) {
    console.error(failText, e);
  }
}

export function copyMcpConfig() {
  return copyFrom(host.getMcpConfig, 'mcp-copy-hint', 'menu.mcp_hint', 'Failed to copy MCP config:');
}

export function copyHooksConfig() {
  return copyFrom(host.getAgentHooksConfig, 'hooks-copy-hint', 'menu.hooks_hint', 'Failed to copy Agent hooks config:');
}

export async function createShortcutFromMenu() {
  try {
    await host.createDesktopShortcut();
    flashHint('shortcut-hint', translate('menu.created_hint'), () => 'Mewrix');
  } catch (e) {
    console.error('Failed to create desktop shortcut:', e);
  }
}

const MENU_ATTRS = [
  'data-action', 'data-scale', 'data-breed', 'data-rendermode', 'data-collar', 'data-headphonemode',
  'data-kblayout', 'data-kborient', 'data-tailmode', 'data-fpscap', 'data-lang',
];

export function onMenuClick(event) {
  const target = event.target instanceof Element ? event.target : null;
  const node = target?.closest(MENU_ATTRS.map((a) => `[${a}]`).join(','));
  if (!node || !el.contextMenu.contains(node)) return;
  const attr = (name) => node.getAttribute(name);
  const m = S.mirror;
  const write = (patch, close = false) => {
    patchSettings(patch);
    if (close) closeMenu();
  };

  const fps = attr('data-fpscap');
  if (fps === '0' || fps === '30') return write({ fpsCap: fps === '30' ? 30 : 0 });
  const lang = attr('data-lang');
  if (lang) return write({ language: normalizeLanguageSetting(lang) });
  const headset = attr('data-headphonemode');
  if (isSettingWord('headphoneMode', headset)) return write({ headphoneMode: headset });
  const render = attr('data-rendermode');
  if (isSettingWord('renderMode', render)) return write({ renderMode: render });
  const collar = attr('data-collar');
  if (isSettingWord('collarColor', collar)) return write({ collarColor: collar });
  const layout = attr('data-kblayout');
  if (isSettingWord('keyboardLayout', layout)) return write({ keyboardLayout: layout }, true);
  const orient = attr('data-kborient');
  if (isSettingWord('keyboardOrientation', orient)) return write({ keyboardOrientation: orient }, true);
  const tail = attr('data-tailmode');
  if (isSettingWord('tailKeyMode', tail)) return write({ tailKeyMode: tail });
  const breed = attr('data-breed');
  if (breed) return write({ catBreed: breed }, true);
  const scale = attr('data-scale');
  if (scale) return write({ scale: Number(scale) }, true);

  const action = attr('data-action');
  if (action === 'toggle-privacy') return write({ privacyPasswordGuard: m.privacyPasswordGuard === false });
  if (MENU_TOGGLES[action]) return write({ [MENU_TOGGLES[action]]: !m[MENU_TOGGLES[action]] });
  switch (action) {
    case 'toggle-lock':
      return write({ clickThroughLocked: !m.clickThroughLocked }, true);
    case 'copy-mcp':
      return copyMcpConfig();
    case 'copy-hooks':
      return copyHooksConfig();
    case 'restart-admin':
      if (S.adminStatus.supported && !S.adminStatus.elevated) {
        closeMenu();
        host.restartAsAdmin().catch(() => {});
      }
      return undefined;
    case 'desktop-shortcut':
      return createShortcutFromMenu();
    case 'check-update':
      return requestUpdateCheck();
    case 'open-tail-picker':
      return openTailPicker();
    case 'reset-pos':
      return host.resetPosition()
        .catch(() => {})
        .then(() => closeMenu());
    case 'quit':
      host.quitApp().catch(() => {});
      return undefined;
    default:
      return undefined;
  }
}
