// The menu window's page: the settings panel in three tabs beside the pet. It
// keeps its own copy of the settings, writes every change as the whole record,
// previews the size and opacity live while a slider moves, copies the set-up
// texts, and runs the update check. Its rows do what the pet page's own menu
// does (menuActions.js). The window is hidden and reused, so every
// "mewrix-menu-opened" reloads what it shows.
import { LOCALE_DOCUMENTS } from '../localeData.js';
import {
  installLocaleDocuments, translate, setLocale, normalizeLanguageSetting, applyTranslations,
} from '../i18n.js';
import { isMacPlatform } from '../platform.js';
import { BUILTIN_SKINS, DEFAULT_TAIL_KEY_IDS } from '../catEngine.js';
import * as host from '../page/host.js';
import { createStore } from '../store.js';
import { headerParts, renderPetChips, showScale, showOpacity } from '../page/menuView.js';
import { APP_VERSION, defaultMirror, isSettingWord, settingWord } from '../settingsSchema.js';
import {
  CONTROL_SELECTOR, adoptSettings, attachSliders as attachMenuSliders, createMenuActions, createSettingsWriter,
} from '../menuActions.js';

const TABS = ['appearance', 'interact', 'system'];
const UPDATE_RESULT_MS = 2200;
// How long a problem stays in the notice line.
const NOTICE_MS = 8000;

// The hints' own texts, shown again after a confirmation.
const HINT_KEYS = {
  'mcp-copy-hint': 'menu.copy_mcp',
  'hooks-copy-hint': 'menu.copy_hooks',
  'obs-copy-hint': 'menu.obs_hint',
  'shortcut-hint': 'menu.desktop_shortcut_short',
};

// The page's state: read as M, changed through update.
export const { S: M, update } = createStore({
  mirror: defaultMirror(),
  // The mirror holds the stored record rather than the defaults; only then may
  // the page write it back.
  settingsLoaded: false,
  petList: BUILTIN_SKINS.map((p) => ({ ...p })),
  resolvedLocale: null,
  appVersion: APP_VERSION,
  updateInfo: null,
  // Whether the OBS server the settings ask for listens: {enabled, port, listening, error}.
  obsStatus: null,
  updateBusy: false,
  tab: 'appearance',
  patchSeq: 0,
  admin: { supported: false, elevated: false, macInputDiag: false },
  scaleDragging: false,
  opacityDragging: false,
  inShell: false,
  noticeTimer: null,
});

const $ = (id) => document.getElementById(id);

function replaceMirror(record) {
  adoptSettings(update, record);
}

function applyPetList(cats) {
  if (Array.isArray(cats) && cats.length > 0) update({ petList: cats });
}

function applyUpdateInfo(info) {
  if (info && typeof info === 'object') update({ updateInfo: info });
}

function hasUpdate(info) {
  return !!(info && info.hasUpdate);
}

// ---- refresh ---------------------------------------------------------------------

function setSwitch(id, on) {
  const sw = $(id);
  if (!sw) return;
  sw.classList.toggle('is-on', !!on);
  sw.setAttribute('aria-checked', on ? 'true' : 'false');
}

function setHidden(node, hidden) {
  if (node) node.classList.toggle('hidden', !!hidden);
}

function activate(attr, value) {
  for (const b of document.querySelectorAll(`[${attr}]`)) b.classList.toggle('active', b.getAttribute(attr) === value);
}

function setCopyLabel(id, key) {
  const node = $(id);
  if (node && !node.classList.contains('copied')) node.textContent = translate(key);
}

function currentPet() {
  return M.petList.find((p) => p && p.id === M.mirror.catBreed) ?? M.petList[0] ?? { id: 'black' };
}

function applyAdmin() {
  const { supported, elevated, macInputDiag } = M.admin;
  const textA = translate(elevated ? 'menu.admin_ready' : 'menu.admin_restart');
  const textB = translate('menu.mac_input_diag');
  const head = $('btn-header-admin');
  setHidden(head, !(supported || macInputDiag));
  head.classList.toggle('is-elevated', supported && elevated);
  head.disabled = supported && elevated;
  head.setAttribute('data-action', supported ? 'restart-admin' : 'mac-input-diag');
  head.title = supported ? textA : textB;
  head.setAttribute('aria-label', supported ? textA : textB);
  const restart = $('btn-restart-admin');
  setHidden(restart, !supported);
  restart.classList.toggle('is-elevated', !!elevated);
  restart.disabled = !!elevated;
  restart.title = textA;
  $('admin-restart-label').textContent = textA;
  const diag = $('btn-mac-input-diag');
  setHidden(diag, !macInputDiag);
  diag.title = textB;
  $('mac-input-diag-label').textContent = textB;
}

// The OBS row's port chip; it warns when the server the settings ask for is not
// listening (its port taken, say), with the reason as its tooltip.
export function showObsStatus() {
  const m = M.mirror;
  const st = M.obsStatus;
  const pill = $('obs-port-pill');
  const port = m.obsPort || defaultMirror().obsPort;
  const down = !!(m.obsEnabled && st && st.enabled && st.port === port && !st.listening);
  pill.textContent = down ? `:${port} ⚠ ${translate('menu.obs_not_listening')}` : `:${port}`;
  pill.classList.toggle('menu-chip-warn', down);
  pill.title = down && st.error ? st.error : '';
  setHidden(pill, !m.obsEnabled);
}

function takeObsStatus(status) {
  update({ obsStatus: status && typeof status === 'object' ? status : null });
}

function applyObsStatus(status) {
  takeObsStatus(status);
  showObsStatus();
}

export function applyMenuSettings() {
  const m = M.mirror;
  // 1 texts
  setLocale(m.language, M.resolvedLocale);
  applyTranslations(document);
  $('lock-kbd').textContent = isMacPlatform() ? 'Option' : 'Alt';
  // 2 switches
  setSwitch('sw-privacy', m.privacyPasswordGuard !== false);
  setSwitch('sw-bubbles', m.showKeyBubbles);
  setSwitch('sw-lock', m.clickThroughLocked);
  setSwitch('sw-sound', m.soundEnabled);
  setSwitch('sw-typing-sound', m.typingSoundEnabled);
  setSwitch('sw-top', m.alwaysOnTop);
  setSwitch('sw-autostart', m.autostart);
  setSwitch('sw-mcp', m.mcpEnabled);
  setSwitch('sw-obs', m.obsEnabled);
  setSwitch('sw-obs-hide', m.obsEnabled && m.obsHidePet);
  setSwitch('sw-live', m.liveCaptureEnabled);
  setSwitch('sw-live-hide', m.liveCaptureEnabled && m.liveHidePet);
  const lock = $('btn-header-lock');
  lock.classList.toggle('is-locked', !!m.clickThroughLocked);
  lock.setAttribute('aria-pressed', m.clickThroughLocked ? 'true' : 'false');
  // 3 administrator controls
  applyAdmin();
  // 4 cards
  setHidden($('mcp-card-body'), !m.mcpEnabled);
  setHidden($('obs-card-body'), !m.obsEnabled);
  showObsStatus();
  setHidden($('live-card-body'), !m.liveCaptureEnabled);
  // 5 chroma
  activate('data-livechroma', settingWord('liveChromaColor', m.liveChromaColor));
  // 6 copy labels
  for (const [id, key] of Object.entries(HINT_KEYS)) setCopyLabel(id, key);
  // 7 sliders
  if (!M.scaleDragging) showScale($('scale-slider'), $('scale-value'), m.scale);
  if (!M.opacityDragging) showOpacity($('opacity-slider'), $('opacity-value'), m.opacity);
  // 8 segmented choices
  activate('data-kblayout', settingWord('keyboardLayout', m.keyboardLayout));
  activate('data-kborient', settingWord('keyboardOrientation', m.keyboardOrientation));
  activate('data-fpscap', m.fpsCap === 30 ? '30' : '0');
  $('lang-select').value = normalizeLanguageSetting(m.language);
  // 9 tail
  const mode = settingWord('tailKeyMode', m.tailKeyMode);
  const keys = Array.isArray(m.tailKeyIds) ? m.tailKeyIds : DEFAULT_TAIL_KEY_IDS;
  activate('data-tailmode', mode);
  $('tail-mode-badge').textContent = translate(`menu.tail_badge_${mode}`);
  $('tail-keys-count').textContent = translate('menu.tail_keys_count', { count: keys.length });
  setHidden($('btn-open-tail-picker'), mode !== 'custom');
  // 10 breeds
  const pet = currentPet();
  renderPetChips($('breed-pills'), M.petList, (p) => p === pet);
  // 11 style
  activate('data-rendermode', settingWord('renderMode', m.renderMode));
  const collar = settingWord('collarColor', m.collarColor);
  for (const s of document.querySelectorAll('[data-collar]')) {
    const on = s.getAttribute('data-collar') === collar;
    s.classList.toggle('active', on);
    s.setAttribute('aria-checked', on ? 'true' : 'false');
  }
  activate('data-headphonemode', settingWord('headphoneMode', m.headphoneMode));
  const sprite = m.catBreed === 'nerimo';
  setHidden($('style-card'), sprite);
  setHidden($('render-mode-row'), sprite);
  setHidden($('headphone-row'), sprite);
  setHidden($('collar-row'), sprite || m.renderMode === '2d');
  // 12 header
  const { emoji, name } = headerParts(pet);
  const header = $('menu-header');
  header.textContent = `${emoji} Mewrix · ${name}`;
  header.style.color = pet.accentColor || '#c8f538';
  // 13 update row
  if (!M.updateBusy) renderUpdateRow();
}

// ---- settings writes -------------------------------------------------------------

// A problem the user should know of (a settings write that failed), shown in the
// notice line above the footer for a while.
function showNotice(text) {
  const line = $('menu-notice');
  line.textContent = `⚠ ${text}`;
  setHidden(line, false);
  clearTimeout(M.noticeTimer);
  update({ noticeTimer: setTimeout(() => setHidden(line, true), NOTICE_MS) });
}

// Writes a change (menuActions.js: shown at once, the whole record sent, a failed
// write told and the stored record brought back). Resolves true when stored.
export const patchSettings = createSettingsWriter({ S: M, update, refresh: () => applyMenuSettings(), tell: showNotice });

function closeMenu() {
  host.closeContextMenu().catch(() => {});
}

// ---- tabs ------------------------------------------------------------------------

export function selectTab(name) {
  if (!TABS.includes(name)) return;
  update({ tab: name });
  for (const b of document.querySelectorAll('[data-tab]')) {
    const on = b.getAttribute('data-tab') === name;
    b.classList.toggle('active', on);
    b.setAttribute('aria-selected', on ? 'true' : 'false');
  }
  for (const p of document.querySelectorAll('[data-tab-panel]')) setHidden(p, p.getAttribute('data-tab-panel') !== name);
  $('menu-tab-body').scrollTop = 0;
}

// ---- update row ------------------------------------------------------------------

function renderUpdateRow(text, ready = false) {
  const info = M.updateInfo;
  $('btn-check-update').classList.toggle('update-ready', ready || hasUpdate(info));
  $('update-hint').textContent = text ?? (hasUpdate(info)
    ? `⬆ ${translate('menu.update_ready', { ver: info.latestVersion })}`
    : translate('menu.check_update', { ver: M.appVersion }));
}

async function onCheckUpdate() {
  if (M.updateBusy) return;
  const info = M.updateInfo;
  if (hasUpdate(info)) {
    if (info.downloadUrl) {
      update({ updateBusy: true });
      renderUpdateRow(translate('menu.checking_short'), true);
      closeMenu();
      try {
        await host.installUpdate(info);
      } catch {
        update({ updateBusy: false });
        renderUpdateRow();
      }
    } else if (info.releaseUrl) {
      host.openReleasePage(info.releaseUrl).catch(() => {});
      closeMenu();
    }
    return;
  }
  update({ updateBusy: true });
  renderUpdateRow(translate('menu.checking_short'));
  try {
    const r = await host.checkForUpdate();
    update({ updateBusy: false });
    applyUpdateInfo(r);
    if (hasUpdate(r)) {
      renderUpdateRow(`⬆ ${translate('menu.update_ready', { ver: r.latestVersion })}`, true);
    } else {
      renderUpdateRow(`✓ v${r?.currentVersion ?? M.appVersion}`);
      setTimeout(() => { if (!M.updateBusy) renderUpdateRow(); }, UPDATE_RESULT_MS);
    }
  } catch {
    update({ updateBusy: false });
    renderUpdateRow('⚠ Retry');
    setTimeout(() => { if (!M.updateBusy) renderUpdateRow(); }, UPDATE_RESULT_MS);
  }
}

export function handleUpdateStatus(status) {
  if (!status || typeof status !== 'object') return;
  applyUpdateInfo(status.info);
  switch (status.stage) {
    case 'available':
      if (hasUpdate(M.updateInfo)) {
        update({ updateBusy: false });
        renderUpdateRow();
      }
      break;
    case 'downloading':
    case 'verifying':
    case 'installing':
      update({ updateBusy: true });
      renderUpdateRow(translate('menu.checking_short'), true);
      break;
    case 'up_to_date':
    case 'error':
      update({ updateBusy: false });
      renderUpdateRow();
      break;
    default:
  }
}

// ---- clicks and sliders ----------------------------------------------------------

const handleControl = createMenuActions({
  popup: false,
  mirror: () => M.mirror,
  write: patchSettings,
  close: closeMenu,
  admin: () => M.admin,
  hintText: (id) => (HINT_KEYS[id] ? translate(HINT_KEYS[id]) : ''),
  actions: {
    'check-update': onCheckUpdate,
    'open-tail-picker': () => {
      host.openTailPickerFromMenu().catch(() => {});
    },
  },
});

function attachSliders() {
  attachMenuSliders({
    nodes: {
      scaleSlider: $('scale-slider'), scaleValue: $('scale-value'),
      opacitySlider: $('opacity-slider'), opacityValue: $('opacity-value'),
    },
    update,
    write: patchSettings,
    showScale: (v) => showScale($('scale-slider'), $('scale-value'), v),
    showOpacity: (v) => showOpacity($('opacity-slider'), $('opacity-value'), v),
    previewScale: (v) => host.previewScale(v).catch(() => {}),
    previewOpacity: (v) => host.previewOpacity(v).catch(() => {}),
  });
}

// ---- loading ---------------------------------------------------------------------

async function reloadOnOpen() {
  try {
    const [settings, cats, info, locale, obsStatus] = await Promise.all([
      host.getSettings(),
      host.getCats(),
      host.getCachedUpdateInfo().catch(() => null),
      host.getResolvedLocale().catch(() => ''),
      host.getObsStatus().catch(() => null),
    ]);
    takeObsStatus(obsStatus);
    replaceMirror(settings);
    applyPetList(cats);
    applyUpdateInfo(info);
    if (typeof locale === 'string' && locale) update({ resolvedLocale: locale });
    applyMenuSettings();
    if (!M.updateBusy) renderUpdateRow();
    $('menu-tab-body').scrollTop = 0;
  } catch {
    // The page keeps what it shows.
  }
}

function previewFromAddress() {
  const q = new URLSearchParams(location.search);
  const m = { ...M.mirror };
  if (q.has('lang')) m.language = q.get('lang');
  if (q.get('obs') === '1') m.obsEnabled = true;
  if (q.get('live') === '1') m.liveCaptureEnabled = true;
  if (q.get('mcp') === '0') m.mcpEnabled = false;
  if (isSettingWord('tailKeyMode', q.get('tail'))) m.tailKeyMode = q.get('tail');
  if (q.get('breed')) m.catBreed = q.get('breed');
  update({ mirror: m });
  if (TABS.includes(q.get('tab'))) update({ tab: q.get('tab') });
  const [first, second, third] = BUILTIN_SKINS;
  const copies = [
    ['orange-tabby', '大橘猫', '🍊', '#ff9f43'],
    ['calico', '三花猫', '🌸', '#ff7eb3'],
    ['tuxedo', '奶牛猫', '🐄', '#d0d7de'],
    ['siamese', '暹罗猫', '☕', '#c9a679'],
  ].map(([id, name, emoji, accentColor]) => ({ ...first, id, name, emoji, accentColor }));
  update({ petList: [first, second, ...copies, third].filter(Boolean) });
}

export async function startMenu() {
  installLocaleDocuments(LOCALE_DOCUMENTS);
  // 1
  if (isMacPlatform()) {
    setHidden($('btn-desktop-shortcut'), true);
    $('sys-action-row').classList.add('single-action');
  }
  // 2
  let markReady;
  const ready = new Promise((resolve) => { markReady = resolve; });
  $('context-menu').addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const tab = target?.closest('[data-tab]');
    if (tab) {
      selectTab(tab.getAttribute('data-tab'));
      return;
    }
    const node = target?.closest(CONTROL_SELECTOR);
    if (!node) return;
    ready.then(() => handleControl(node));
  });
  $('lang-select').addEventListener('change', (event) => {
    const value = event.target.value;
    ready.then(() => patchSettings({ language: normalizeLanguageSetting(value) }));
  });
  // 3
  const results = await Promise.allSettled([
    host.getSettings(),
    host.getCats(),
    host.getAppVersion(),
    host.getCachedUpdateInfo(),
    host.getResolvedLocale(),
    host.getAdminStatus(),
  ]);
  const [settings, cats, version, info, locale, admin] = results.map((r) => (r.status === 'fulfilled' ? r.value : undefined));
  update({ inShell: results.slice(0, 3).every((r) => r.status === 'fulfilled') });
  replaceMirror(settings);
  applyPetList(cats);
  if (typeof version === 'string' && version) update({ appVersion: version });
  applyUpdateInfo(info);
  if (typeof locale === 'string' && locale) update({ resolvedLocale: locale });
  if (admin && typeof admin === 'object') {
    update({ admin: { supported: !!admin.supported, elevated: !!admin.elevated, macInputDiag: !!admin.macInputDiag } });
  }
  // 4
  if (!M.inShell) {
    console.warn('The menu runs outside the shell\'s command channel: showing a design preview');
    previewFromAddress();
  }
  // 5
  applyMenuSettings();
  renderUpdateRow();
  selectTab(M.tab);
  markReady();
  // 6
  if (M.inShell) {
    try {
      if ((await host.isWin7UlwMode()) === true) document.documentElement.classList.add('win7-ulw-mode');
    } catch {
      // Not the layered path.
    }
  }
  document.documentElement.classList.add('menu-ready');
  // 7
  $('btn-close-menu').addEventListener('click', (e) => {
    e.stopPropagation();
    closeMenu();
  });
  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') closeMenu();
  });
  // 8
  attachSliders();
  if (!M.inShell) return;
  await host.on('mewrix-settings', (payload) => {
    replaceMirror(payload);
    applyMenuSettings();
  });
  await host.on('mewrix-cats', (payload) => {
    applyPetList(payload);
    applyMenuSettings();
  });
  await host.on('mewrix-update-status', (payload) => handleUpdateStatus(payload));
  await host.on('mewrix-menu-opened', () => reloadOnOpen());
  await host.on('mewrix-obs-status', (payload) => applyObsStatus(payload));
  applyObsStatus(await host.getObsStatus().catch(() => null));
}

startMenu();
