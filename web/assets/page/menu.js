// The pet page's own copy of the menu, shown when the program has no menu
// window: its sliders and its rows, whose actions the menu window shares
// (menuActions.js).
import { translate } from '../i18n.js';
import * as host from './host.js';
import { S, el, update } from './state.js';
import { applyCanvasOpacity } from './renderers.js';
import { applyOpacityUi, applyScaleUi } from './menuView.js';
import { closeMenu } from './menuWindow.js';
import { patchSettings } from './ui.js';
import { requestUpdateCheck } from './notices.js';
import { openTailPicker } from './tailPicker.js';
import { CONTROL_SELECTOR, attachSliders as attachMenuSliders, createMenuActions } from '../menuActions.js';

export function attachSliders() {
  attachMenuSliders({
    nodes: el,
    update,
    write: patchSettings,
    showScale: applyScaleUi,
    showOpacity: applyOpacityUi,
    // The scale previews in the page only: the window takes its size on release.
    previewScale: (v) => S.engine2d.setRenderScale(v),
    previewOpacity: (v) => {
      applyCanvasOpacity(v);
      host.previewOpacity(v).catch(() => {});
    },
  });
}

// The hints' own texts, shown again after a confirmation.
const HINT_TEXTS = {
  'mcp-copy-hint': () => translate('menu.mcp_hint'),
  'hooks-copy-hint': () => translate('menu.hooks_hint'),
  'shortcut-hint': () => 'Mewrix',
};

const runControl = createMenuActions({
  popup: true,
  mirror: () => S.mirror,
  write: patchSettings,
  close: closeMenu,
  admin: () => S.adminStatus,
  hintText: (id) => HINT_TEXTS[id]?.() ?? '',
  actions: {
    'check-update': requestUpdateCheck,
    'open-tail-picker': openTailPicker,
  },
});

export function onMenuClick(event) {
  const target = event.target instanceof Element ? event.target : null;
  const node = target?.closest(CONTROL_SELECTOR);
  if (!node || !el.contextMenu.contains(node)) return undefined;
  return runControl(node);
}
