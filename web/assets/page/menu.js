// The pet page's own copy of the menu, shown when the menu window cannot open.
import { invoke } from '../shell/core.js';
import { translate, breedName, normalizeLanguageSetting } from '../i18n.js';
import { S, el } from './state.js';
import { patchSettings, normalizeOpacity, applyCanvasOpacity } from './controller.js';
import { closeMenu } from './pointer.js';
import { requestUpdateCheck } from './notices.js';
import { openTailPicker } from './tailPicker.js';

const HINT_RESTORE_MS = 1800;

function petName(pet) {
  return breedName(pet.id, pet.name ?? pet.id ?? '', pet.builtin);
}

export function breedPillLabel(pet) {
  const name = petName(pet);
  if (pet.emoji) return name.startsWith(pet.emoji) ? name : `${pet.emoji} ${name}`;
  return `🐱 ${name}`;
}

export function menuHeaderText(pet) {
  const emoji = pet.emoji || '🐱';
  let name = petName(pet);
  if (name.startsWith(emoji)) name = name.slice(emoji.length).replace(/^\s+/, '');
  return `${emoji} Mewrix ${name}`;
}

export function renderBreedPills() {
  const box = el.breedPills;
  if (!box) return;
  box.replaceChildren();
  for (const pet of S.petList) {
    if (!pet || typeof pet !== 'object') continue;
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'breed-pill';
    b.setAttribute('data-breed', String(pet.id ?? ''));
    const label = breedPillLabel(pet);
    b.textContent = label;
    b.title = label;
    b.style.setProperty('--pill-accent', pet.accentColor || (pet.id === 'ragdoll' ? '#7ac7ff' : '#c8f538'));
    if (pet.id === S.mirror.catBreed) b.classList.add('active');
    box.appendChild(b);
  }
}

export function applyScaleUi(scale) {
  const n = Math.min(150, Math.max(20, Math.round(Number(scale) * 100) || 20));
  if (el.scaleSlider) {
    el.scaleSlider.value = String(n);
    el.scaleSlider.style.setProperty('--pct', `${(((n - 20) / 130) * 100).toFixed(1)}%`);
  }
  if (el.scaleValue) el.scaleValue.textContent = `${n}%`;
}

export function applyOpacityUi(opacity) {
  const n = Math.round(normalizeOpacity(opacity) * 100);
  if (el.opacitySlider) {
    el.opacitySlider.value = String(n);
    el.opacitySlider.style.setProperty('--pct', `${(((n - 20) / 80) * 100).toFixed(1)}%`);
  }
  if (el.opacityValue) el.opacityValue.textContent = `${n}%`;
}

function sliderValue(slider, max) {
  return Math.min(max, Math.max(0.2, Number(slider.value) / 100));
}

export function attachSliders() {
  const s = el.scaleSlider;
  if (s) {
    s.addEventListener('pointerdown', () => { S.scaleDragging = true; });
    s.addEventListener('input', () => {
      S.scaleDragging = true;
      const v = sliderValue(s, 1.5);
      applyScaleUi(v);
      S.engine2d?.setRenderScale?.(v);
    });
    s.addEventListener('change', () => {
      S.scaleDragging = false;
      patchSettings({ scale: sliderValue(s, 1.5) });
    });
    s.addEventListener('pointerup', () => { S.scaleDragging = false; });
  }
  if (el.scaleValue) {
    el.scaleValue.addEventListener('click', (e) => {
      e.stopPropagation();
      S.scaleDragging = false;
      applyScaleUi(1);
      patchSettings({ scale: 1 });
    });
  }
  const o = el.opacitySlider;
  if (o) {
    o.addEventListener('pointerdown', () => { S.opacityDragging = true; });
    o.addEventListener('input', () => {
      S.opacityDragging = true;
      const v = sliderValue(o, 1);
      applyOpacityUi(v);
      applyCanvasOpacity(v);
      invoke('preview_opacity', { opacity: v }).catch(() => {});
    });
    o.addEventListener('change', () => {
      S.opacityDragging = false;
      patchSettings({ opacity: sliderValue(o, 1) });
    });
    o.addEventListener('pointerup', () => { S.opacityDragging = false; });
  }
  if (el.opacityValue) {
    el.opacityValue.addEventListener('click', (e) => {
      e.stopPropagation();
      S.opacityDragging = false;
      applyOpacityUi(1);
      applyCanvasOpacity(1);
      invoke('preview_opacity', { opacity: 1 }).catch(() => {});
      patchSettings({ opacity: 1 });
    });
  }
}

// The program's shell puts the text on the system clipboard: inside its windows
// the web view's own clipboard writer leaves the clipboard empty.
function copyText(text) {
  return invoke('write_clipboard', { text });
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

async function copyFrom(command, hintId, restoreKey, failText) {
  try {
    const text = await invoke(command);
    await copyText(typeof text === 'string' ? text : JSON.stringify(text));
    flashHint(hintId, translate('menu.copied_hint'), () => translate(restoreKey));
  } catch (e) {
    console.error(failText, e);
  }
}

export function copyMcpConfig() {
  return copyFrom('get_mcp_config', 'mcp-copy-hint', 'menu.mcp_hint', 'Failed to copy MCP config:');
}

export function copyHooksConfig() {
  return copyFrom('get_agent_hooks_config', 'hooks-copy-hint', 'menu.hooks_hint', 'Failed to copy Agent hooks config:');
}

export async function createShortcutFromMenu() {
  try {
    await invoke('create_desktop_shortcut');
    flashHint('shortcut-hint', translate('menu.created_hint'), () => 'Mewrix');
  } catch (e) {
    console.error('Failed to create desktop shortcut:', e);
  }
}

const MENU_ATTRS = [
  'data-action', 'data-scale', 'data-breed', 'data-rendermode', 'data-collar', 'data-headphonemode',
  'data-kblayout', 'data-kborient', 'data-tailmode', 'data-fpscap', 'data-lang',
];

const TOGGLES = {
  'toggle-bubbles': 'showKeyBubbles',
  'toggle-sound': 'soundEnabled',
  'toggle-typing-sound': 'typingSoundEnabled',
  'toggle-top': 'alwaysOnTop',
  'toggle-autostart': 'autostart',
  'toggle-mcp': 'mcpEnabled',
};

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
  if (['auto', 'on', 'off'].includes(headset)) return write({ headphoneMode: headset });
  const render = attr('data-rendermode');
  if (render === '2d' || render === '3d') return write({ renderMode: render });
  const collar = attr('data-collar');
  if (['none', 'red', 'blue', 'pink', 'green'].includes(collar)) return write({ collarColor: collar });
  const layout = attr('data-kblayout');
  if (layout === '65' || layout === '108') return write({ keyboardLayout: layout }, true);
  const orient = attr('data-kborient');
  if (orient === 'cat' || orient === 'viewer') return write({ keyboardOrientation: orient }, true);
  const tail = attr('data-tailmode');
  if (['smart', 'custom', 'edge', 'off'].includes(tail)) return write({ tailKeyMode: tail });
  const breed = attr('data-breed');
  if (breed) return write({ catBreed: breed }, true);
  const scale = attr('data-scale');
  if (scale) return write({ scale: Number(scale) }, true);

  const action = attr('data-action');
  if (action === 'toggle-privacy') return write({ privacyPasswordGuard: m.privacyPasswordGuard === false });
  if (TOGGLES[action]) return write({ [TOGGLES[action]]: !m[TOGGLES[action]] });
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
        invoke('restart_as_admin').catch(() => {});
      }
      return undefined;
    case 'desktop-shortcut':
      return createShortcutFromMenu();
    case 'check-update':
      return requestUpdateCheck();
    case 'open-tail-picker':
      return openTailPicker();
    case 'reset-pos':
      return invoke('reset_position')
        .catch(() => {})
        .then(() => closeMenu());
    case 'quit':
      invoke('quit_app').catch(() => {});
      return undefined;
    default:
      return undefined;
  }
}
