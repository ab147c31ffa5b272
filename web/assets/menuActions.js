// What the rows of the menus do. Two menus show the same rows: the settings
// panel of the menu window (menu/window.js) and the pet page's own copy of the
// menu (page/menu.js), a popup at the pointer where the program has no menu
// window. The popup also closes after the choices that change what lies under it
// (the pet, the keyboard); the panel beside the pet stays open for them.
//
// Every settings change goes through one writer (createSettingsWriter) with one
// rule for a failed write: the user is told why, and the page takes the stored
// record back, so it never shows a change that was not saved.
import { translate, normalizeLanguageSetting } from './i18n.js';
import * as host from './page/host.js';
import { isSettingWord, isSettingsRecord } from './settingsSchema.js';
import { OPACITY_PERCENT, SCALE_PERCENT, sliderFraction } from './page/rules.js';

// How long a hint says "copied" (or shows a failure) before its own text comes back.
const HINT_RESTORE_MS = 1800;
const OBS_HINT_RESTORE_MS = 2000;

const nonEmpty = (v) => v !== '';
const wordRow = (attr, key, more = {}) => ({ attr, accepts: (v) => isSettingWord(key, v), change: (v) => ({ [key]: v }), ...more });

// The one-of-several rows, in the order a control's attributes are tried: the
// attribute, the values it accepts, the change it writes, and whether choosing
// closes the popup.
export const CHOICE_ROWS = Object.freeze([
  wordRow('data-livechroma', 'liveChromaColor'),
  { attr: 'data-fpscap', accepts: (v) => v === '0' || v === '30', change: (v) => ({ fpsCap: Number(v) }) },
  { attr: 'data-lang', accepts: nonEmpty, change: (v) => ({ language: normalizeLanguageSetting(v) }) },
  wordRow('data-headphonemode', 'headphoneMode'),
  wordRow('data-rendermode', 'renderMode'),
  wordRow('data-collar', 'collarColor'),
  wordRow('data-kblayout', 'keyboardLayout', { closesPopup: true }),
  wordRow('data-kborient', 'keyboardOrientation', { closesPopup: true }),
  wordRow('data-tailmode', 'tailKeyMode'),
  { attr: 'data-breed', accepts: nonEmpty, change: (v) => ({ catBreed: v }), closesPopup: true },
  { attr: 'data-scale', accepts: nonEmpty, change: (v) => ({ scale: Number(v) }), closesPopup: true },
]);

const negate = (key, more = {}) => ({ change: (m) => ({ [key]: !m[key] }), ...more });

// The switches by their action names: the change each writes from the current
// record, and whether either menu closes after it (given the change).
export const SWITCH_ROWS = Object.freeze({
  // A record without the key counts as on.
  'toggle-privacy': { change: (m) => ({ privacyPasswordGuard: m.privacyPasswordGuard === false }) },
  'toggle-bubbles': negate('showKeyBubbles'),
  'toggle-sound': negate('soundEnabled'),
  'toggle-typing-sound': negate('typingSoundEnabled'),
  'toggle-top': negate('alwaysOnTop'),
  'toggle-autostart': negate('autostart'),
  'toggle-mcp': negate('mcpEnabled'),
  'toggle-lock': negate('clickThroughLocked', { closes: () => true }),
  // Turning a feature off clears its hide-pet flag; turning it on keeps the flag.
  'toggle-obs': { change: (m) => ({ obsEnabled: !m.obsEnabled, obsHidePet: m.obsEnabled ? false : m.obsHidePet }) },
  'toggle-obs-hide': negate('obsHidePet', { closes: (c) => c.obsHidePet }),
  'toggle-live-capture': {
    change: (m) => ({ liveCaptureEnabled: !m.liveCaptureEnabled, liveHidePet: m.liveCaptureEnabled ? false : m.liveHidePet }),
  },
  'toggle-live-hide': negate('liveHidePet', { closes: (c) => c.liveHidePet }),
});

// The attributes that make an element a menu control.
export const CONTROL_SELECTOR = ['data-action', ...CHOICE_ROWS.map((r) => r.attr)].map((a) => `[${a}]`).join(',');

function errorText(e) {
  if (typeof e === 'string') return e;
  return e && typeof e.message === 'string' ? e.message : String(e);
}

// Takes a stored record (a get_settings reply, a settings event or a write's
// answer) as a page's mirror; anything but a record is ignored. Answers whether
// it was taken.
export function adoptSettings(update, record) {
  if (!isSettingsRecord(record)) return false;
  update({ mirror: { ...record }, settingsLoaded: true });
  return true;
}

// The writer of a page's settings. The page's store holds `mirror`, `patchSeq`
// and `settingsLoaded`; `refresh` shows the mirror; `tell(text)` shows the user a
// problem. write(patch) merges the change into the mirror, shows it at once and
// sends the whole record; only the answer to the newest write is taken. It
// resolves true when the change was stored. A failed write is told to the user
// and brings the stored record back.
export function createSettingsWriter({ S, update, refresh, tell }) {
  const adopt = (record) => adoptSettings(update, record);

  // The stored record again, unless a later write started meanwhile.
  async function restore(seq) {
    try {
      const stored = await host.getSettings();
      if (seq === S.patchSeq && adopt(stored)) refresh();
    } catch {
      // The next settings event brings the stored record.
    }
  }

  return async function write(patch) {
    let unloaded = null;
    if (!S.settingsLoaded) {
      // Writing the page's defaults back would overwrite the user's stored
      // settings, so fetch the stored record first and apply the change to it.
      try {
        adopt(await host.getSettings());
      } catch (e) {
        unloaded = e;
      }
    }
    const seq = S.patchSeq + 1;
    update({ patchSeq: seq, mirror: { ...S.mirror, ...patch } });
    refresh();
    if (!S.settingsLoaded) {
      console.warn('Settings not loaded; change kept in the page only:', unloaded);
      tell(errorText(unloaded));
      return false;
    }
    try {
      const reply = await host.updateSettings(S.mirror);
      if (seq === S.patchSeq && adopt(reply)) refresh();
      return true;
    } catch (e) {
      console.error('Failed to update settings:', e);
      tell(errorText(e));
      await restore(seq);
      return false;
    }
  };
}

// Puts `text` on the hint `id` for `ms` (with the class `copied` when `copied`),
// then the hint's own text (`restText(id)`) comes back.
function flashHint(id, text, ms, restText, copied = true) {
  const hint = document.getElementById(id);
  if (!hint) return;
  hint.textContent = text;
  hint.classList.toggle('copied', copied);
  setTimeout(() => {
    hint.classList.remove('copied');
    hint.textContent = restText(id);
  }, ms);
}

// A menu's actions. `popup` says the menu is the pet page's popup; `mirror()` is
// the current record; `write` the page's settings writer; `close()` closes the
// menu; `admin()` the administrator status ({supported, elevated, macInputDiag});
// `hintText(id)` a hint's own text; `actions` the page's own ways of doing the
// update check and opening the tail-key picker (and anything else by name).
// Answers handle(node), which runs the control `node`.
export function createMenuActions({ popup, mirror, write, close, admin, hintText, actions }) {
  async function copyInto(hintId, getText, ms, failText) {
    try {
      const text = await getText();
      // The program's shell puts the text on the system clipboard: inside its
      // windows the web view's own clipboard writer leaves the clipboard empty.
      await host.writeClipboard(typeof text === 'string' ? text : JSON.stringify(text));
      flashHint(hintId, translate('menu.copied_hint'), ms, hintText);
    } catch (e) {
      console.error(failText, e);
    }
  }

  // The OBS address, once OBS is on: a switched-off OBS is turned on and stored first.
  async function obsUrl() {
    if (!mirror().obsEnabled && !(await write({ obsEnabled: true }))) throw new Error('OBS could not be turned on');
    return host.getObsUrl();
  }

  async function createShortcut() {
    try {
      await host.createDesktopShortcut();
      flashHint('shortcut-hint', translate('menu.created_hint'), HINT_RESTORE_MS, hintText);
    } catch (e) {
      console.error('Failed to create desktop shortcut:', e);
      flashHint('shortcut-hint', '✕', HINT_RESTORE_MS, hintText, false);
    }
  }

  const run = {
    'copy-mcp': () => copyInto('mcp-copy-hint', host.getMcpConfig, HINT_RESTORE_MS, 'Failed to copy MCP config:'),
    'copy-hooks': () => copyInto('hooks-copy-hint', host.getAgentHooksConfig, HINT_RESTORE_MS,
      'Failed to copy Agent hooks config:'),
    'copy-obs': () => copyInto('obs-copy-hint', obsUrl, OBS_HINT_RESTORE_MS, 'Failed to copy OBS url:'),
    'desktop-shortcut': createShortcut,
    'restart-admin': () => {
      const a = admin();
      if (!a.supported || a.elevated) return;
      close();
      host.restartAsAdmin().catch(() => {});
    },
    'mac-input-diag': () => {
      if (!admin().macInputDiag) return;
      close();
      host.diagnoseMacosInput().catch(() => {});
    },
    'reset-pos': () => host.resetPosition().catch(() => {}).then(() => close()),
    quit: () => {
      host.quitApp().catch(() => {});
    },
    ...actions,
  };

  function choose(change, closes) {
    const written = write(change);
    if (closes) close();
    return written;
  }

  return function handle(node) {
    for (const row of CHOICE_ROWS) {
      const value = node.getAttribute(row.attr);
      if (value !== null && row.accepts(value)) return choose(row.change(value), popup && !!row.closesPopup);
    }
    const action = node.getAttribute('data-action');
    const sw = SWITCH_ROWS[action];
    if (sw) {
      const change = sw.change(mirror());
      return choose(change, !!sw.closes?.(change));
    }
    return Object.hasOwn(run, action) ? run[action]() : undefined;
  };
}

// The scale and opacity sliders with their value buttons (`nodes`: scaleSlider,
// scaleValue, opacitySlider, opacityValue; any may be missing). Moving a slider
// marks it as dragged in the store (`scaleDragging`, `opacityDragging`), shows
// the value (`showScale`, `showOpacity`) and previews it (`previewScale`,
// `previewOpacity`); releasing it writes the value. A value button resets its
// slider to 100 %.
export function attachSliders({ nodes, update, write, showScale, showOpacity, previewScale, previewOpacity }) {
  const sliders = [
    [nodes.scaleSlider, nodes.scaleValue, SCALE_PERCENT, 'scale', 'scaleDragging', showScale, previewScale, false],
    [nodes.opacitySlider, nodes.opacityValue, OPACITY_PERCENT, 'opacity', 'opacityDragging', showOpacity, previewOpacity, true],
  ];
  for (const [slider, valueButton, range, key, dragging, show, preview, previewReset] of sliders) {
    if (slider) {
      slider.addEventListener('pointerdown', () => update({ [dragging]: true }));
      slider.addEventListener('input', () => {
        update({ [dragging]: true });
        const v = sliderFraction(range, slider.value);
        show(v);
        preview(v);
      });
      slider.addEventListener('change', () => {
        update({ [dragging]: false });
        write({ [key]: sliderFraction(range, slider.value) });
      });
      slider.addEventListener('pointerup', () => update({ [dragging]: false }));
    }
    if (valueButton) {
      valueButton.addEventListener('click', (e) => {
        e.stopPropagation();
        update({ [dragging]: false });
        show(1);
        if (previewReset) preview(1);
        write({ [key]: 1 });
      });
    }
  }
}
