// Choosing the custom tail keys on the drawn keyboard: opening and closing the
// picker, toggling keys by click, key press or preset, and saving the choice.
import { DEFAULT_TAIL_KEY_IDS, getKeyboardLayout, resolveKeyForVk } from '../catEngine.js';
import * as host from './host.js';
import { S, el, update } from './state.js';
import { adoptSettings } from './settings.js';
import { syncRendererMode } from './renderers.js';
import { closeMenu } from './menuWindow.js';
import { layoutId, presetFullyChosen, presetKeys, refreshTailPicker, reportTailPickerBounds } from './pickerView.js';
import { applySettingsToUi } from './ui.js';

export async function openTailPicker() {
  if (S.tailPickerOpen || S.tailPickerLoading) return;
  update({ tailPickerLoading: true });
  try {
    const reply = await host.getSettings();
    adoptSettings(reply);
    const ids = Array.isArray(reply?.tailKeyIds) ? reply.tailKeyIds : DEFAULT_TAIL_KEY_IDS;
    update({ tailPickerChosen: new Set(ids), tailPickerMessage: null, tailPickerOpen: true });
    closeMenu();
    el.tailPickerBar.classList.remove('hidden');
    applySettingsToUi();
    requestAnimationFrame(() => S.syncWin7Overlay(true));
  } catch (e) {
    console.error('加载自定义尾巴按键失败', e);
  } finally {
    update({ tailPickerLoading: false });
  }
}

export function closeTailPicker() {
  if (!S.tailPickerOpen || S.tailPickerSaving) return;
  update({ tailPickerOpen: false, tailPickerMessage: null, tailPickerChosen: new Set() });
  el.tailPickerBar.classList.add('hidden');
  el.canvas2d?.classList.remove('tail-key-hover');
  S.engine2d.setTailPickerActive(false, null);
  reportTailPickerBounds();
  syncRendererMode();
  S.syncWin7Overlay(false);
}

// The chosen keys are one Set the 2D renderer reads every frame: toggles change
// it in place, so the keyboard shows them at the next frame.
export function toggleTailKey(id) {
  if (S.tailPickerSaving || !id) return;
  if (S.tailPickerChosen.has(id)) S.tailPickerChosen.delete(id);
  else S.tailPickerChosen.add(id);
  update({ tailPickerMessage: null });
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
  update({ tailPickerMessage: null });
  refreshTailPicker();
}

function setSaving(saving) {
  update({ tailPickerSaving: saving });
  el.btnTailDone.disabled = saving;
  el.btnTailCancel.disabled = saving;
}

export async function saveTailPicker() {
  if (!S.tailPickerOpen || S.tailPickerSaving) return;
  update({ tailPickerSaving: true });
  el.btnTailDone.disabled = true;
  el.btnTailCancel.disabled = true;
  try {
    adoptSettings(await host.saveTailPickerSelection([...S.tailPickerChosen]));
  } catch (e) {
    console.error('保存自定义尾巴按键失败', e);
    update({ tailPickerMessage: '保存失败，请重试' });
    refreshTailPicker();
    setSaving(false);
    return;
  }
  setSaving(false);
  closeTailPicker();
  applySettingsToUi();
}

// A key pressed anywhere while the picker is open toggles the key it strikes.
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
