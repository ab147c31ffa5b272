// Choosing the custom tail keys on the drawn keyboard.
import { invoke } from '../shell/core.js';
import { DEFAULT_TAIL_KEY_IDS, getKeyboardLayout, resolveKeyForVk } from '../catEngine.js';
import { translate } from '../i18n.js';
import { S, el } from './state.js';
import { applySettingsToUi, syncRendererMode, replaceMirror } from './controller.js';
import { closeMenu } from './pointer.js';

function layoutId() {
  return S.mirror.keyboardLayout === '108' ? '108' : '65';
}

export function presetKeys(name, layout) {
  const keys = layout?.keys ?? [];
  switch (name) {
    case 'office':
      return keys.filter((k) => k.id === 'enter' || k.id === 'space');
    case 'rightFn':
      return keys.filter(
        (k) => ['up', 'down', 'left', 'right', 'numlk'].includes(k.id) || String(k.id).startsWith('np_'),
      );
    case 'edgeMods':
      return keys.filter((k) => {
        const rowPos = typeof k.rowY === 'number' ? k.rowY : k.row;
        const span = typeof k.rowSpan === 'number' ? k.rowSpan : 1;
        return (
          k.uStart === 0 ||
          k.uStart + k.uWidth >= layout.totalUnits - 0.001 ||
          rowPos === 0 ||
          rowPos + span >= layout.totalRows - 0.001
        );
      });
    default:
      return [];
  }
}

export function presetFullyChosen(keys) {
  return keys.length > 0 && keys.every((k) => S.tailPickerChosen.has(k.id));
}

export async function openTailPicker() {
  if (S.tailPickerOpen || S.tailPickerLoading) return;
  S.tailPickerLoading = true;
  try {
    const reply = await invoke('get_settings');
    replaceMirror(reply);
    const ids = Array.isArray(reply?.tailKeyIds) ? reply.tailKeyIds : DEFAULT_TAIL_KEY_IDS;
    S.tailPickerChosen = new Set(ids);
    S.tailPickerMessage = null;
    S.tailPickerOpen = true;
    closeMenu();
    el.tailPickerBar.classList.remove('hidden');
    applySettingsToUi();
    requestAnimationFrame(() => S.syncWin7Overlay(true));
  } catch (e) {
    console.error('加载自定义尾巴按键失败', e);
  } finally {
    S.tailPickerLoading = false;
  }
}

export function closeTailPicker() {
  if (!S.tailPickerOpen || S.tailPickerSaving) return;
  S.tailPickerOpen = false;
  S.tailPickerMessage = null;
  S.tailPickerChosen = new Set();
  el.tailPickerBar.classList.add('hidden');
  el.canvas2d?.classList.remove('tail-key-hover');
  S.engine2d.setTailPickerActive(false, null);
  reportTailPickerBounds();
  syncRendererMode();
  S.syncWin7Overlay(false);
}

export function toggleTailKey(id) {
  if (S.tailPickerSaving || !id) return;
  if (S.tailPickerChosen.has(id)) S.tailPickerChosen.delete(id);
  else S.tailPickerChosen.add(id);
  S.tailPickerMessage = null;
  refreshTailPicker();
}

export function applyTailPreset(name) {
  if (S.tailPickerSaving) return;
  if (name === 'clear') {
    S.tailPickerChosen.clear();
  } else {
    const keys = presetKeys(name, getKeyboardLayout(layoutId()));
    if (presetFullyChosen(keys)) for (const k of keys) S.tailPickerChosen.delete(k.id);
    else for (const k of keys) S.tailPickerChosen.add(k.id);
  }
  S.tailPickerMessage = null;
  refreshTailPicker();
}

export function refreshTailPicker() {
  const layout = getKeyboardLayout(layoutId());
  const count = (layout?.keys ?? []).filter((k) => S.tailPickerChosen.has(k.id)).length;
  el.tailPickerTitle.textContent = S.tailPickerMessage ?? translate('toast.tail_picker_hint', { count });
  for (const b of el.tailPresetButtons) {
    const name = b.getAttribute('data-tailpreset');
    if (name === 'clear') continue;
    b.setAttribute('aria-pressed', presetFullyChosen(presetKeys(name, layout)) ? 'true' : 'false');
  }
  // The renderer keeps this very set and reads it every frame, so later toggles show at once.
  S.engine2d.setTailPickerActive(true, S.tailPickerChosen);
  reportTailPickerBounds();
}

function fractions(rect) {
  const w = window.innerWidth || 1;
  const h = window.innerHeight || 1;
  return [rect.left / w, rect.top / h, rect.right / w, rect.bottom / h];
}

export function reportTailPickerBounds() {
  let bounds = null;
  if (S.tailPickerOpen) {
    const kb = S.engine2d.getKeyboardClientBounds() ?? { left: 0, top: 0, width: 0, height: 0 };
    const kbRect = { left: kb.left, top: kb.top, right: kb.left + kb.width, bottom: kb.top + kb.height };
    bounds = {
      toolbar: fractions(el.tailPickerBar.getBoundingClientRect()),
      keyboard: fractions(kbRect),
      closeButton: fractions(el.btnTailCancel.getBoundingClientRect()),
    };
  }
  invoke('set_tail_picker_bounds', { bounds }).catch(() => {});
}

export async function saveTailPicker() {
  if (!S.tailPickerOpen || S.tailPickerSaving) return;
  S.tailPickerSaving = true;
  el.btnTailDone.disabled = true;
  el.btnTailCancel.disabled = true;
  try {
    const reply = await invoke('save_tail_picker_selection', { keyIds: [...S.tailPickerChosen] });
    replaceMirror(reply);
  } catch (e) {
    console.error('保存自定义尾巴按键失败', e);
    S.tailPickerMessage = '保存失败，请重试';
    refreshTailPicker();
    el.btnTailDone.disabled = false;
    el.btnTailCancel.disabled = false;
    S.tailPickerSaving = false;
    return;
  }
  el.btnTailDone.disabled = false;
  el.btnTailCancel.disabled = false;
  S.tailPickerSaving = false;
  closeTailPicker();
  applySettingsToUi();
}

export function handlePickerKey(vk, repeat) {
  if (repeat) return;
  const key = resolveKeyForVk(vk, layoutId());
  if (key) toggleTailKey(key.id);
}

export function attachTailPicker() {
  el.btnTailDone.addEventListener('click', (e) => {
    e.stopPropagation();
    saveTailPicker();
  });
  el.btnTailCancel.addEventListener('click', (e) => {
    e.stopPropagation();
    closeTailPicker();
  });
  window.addEventListener('resize', () => {
    if (S.tailPickerOpen) reportTailPickerBounds();
  });
  el.tailPickerBar.addEventListener('animationend', () => {
    if (!S.tailPickerOpen) return;
    reportTailPickerBounds();
    S.syncWin7Overlay(false);
  });
  el.tailPickerBar.addEventListener('click', (e) => {
    const b = e.target instanceof Element ? e.target.closest('[data-tailpreset]') : null;
    if (!b) return;
    e.stopPropagation();
    applyTailPreset(b.getAttribute('data-tailpreset'));
  });
}

export function onPickerCanvasMove(event) {
  if (!S.tailPickerOpen) return;
  const id = S.engine2d.hitTestKeyAtClientPoint(event.clientX, event.clientY)?.id ?? null;
  S.engine2d.setTailPickerHover(id);
  el.canvas2d.classList.toggle('tail-key-hover', !!id);
}

export function onPickerCanvasLeave() {
  if (!S.tailPickerOpen) return;
  S.engine2d.setTailPickerHover(null);
  el.canvas2d.classList.remove('tail-key-hover');
}
