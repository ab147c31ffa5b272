// What the tail-key picker shows: its title with the count of chosen keys, the
// preset buttons' state, the chosen keys on the 2D renderer's keyboard, and the
// clickable areas it reports to the native side.
import { getKeyboardLayout } from '../catEngine.js';
import { translate } from '../i18n.js';
import * as host from './host.js';
import { S, el } from './state.js';

export function layoutId() {
  return S.mirror.keyboardLayout === '108' ? '108' : '65';
}

// The keys of a preset group on a layout.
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

// The picker's clickable areas as fractions of the page (null while it is closed).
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
  host.setTailPickerBounds(bounds).catch(() => {});
}
