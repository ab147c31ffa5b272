// The pet page's notice toast (update progress and offer, click-through lock,
// game elevation hint) and the in-page menu's update hint.
import { translate } from '../i18n.js';
import { isMacPlatform, isWindowsPlatform } from '../platform.js';
import * as host from './host.js';
import { S, el, isHidden, update, writeStorage, DISMISSED_VERSION_KEY, ADMIN_HINT_KEY } from './state.js';
import { patchSettings } from './ui.js';
import { petHidden } from '../settingsSchema.js';
import { closeMenu } from './menuWindow.js';

const RELEASE_PAGE_URL = 'https://github.com/mewrix/mewrix/releases/latest';

function hasUpdate(info) {
  return !!(info && info.hasUpdate);
}

function narrow(px) {
  return window.innerWidth < px;
}

export function offerText(version) {
  if (narrow(250)) return `⬆ v${version}`;
  return `✨ ${translate('toast.available', { ver: version })}`;
}

function lockText() {
  if (narrow(260)) return '🔒';
  return `🔒 ${translate(isMacPlatform() ? 'toast.locked_macos' : 'toast.locked_windows')}`;
}

function unlockText() {
  return narrow(260) ? '🔓' : `🔓 ${translate('toast.unlocked')}`;
}

function gameHintText() {
  return narrow(260) ? '🛡️' : `🛡️ ${translate('toast.game_admin_hint')}`;
}

export function setUpdateHint(text, tone = 'default') {
  const hint = document.getElementById('update-hint');
  if (!hint) return;
  hint.textContent = text;
  hint.classList.remove('update-ready', 'update-error');
  if (tone === 'ready') hint.classList.add('update-ready');
  else if (tone === 'error') hint.classList.add('update-error');
}

function nextFrame(fn) {
  requestAnimationFrame(() => fn());
}

export function showToast(text, opts = {}) {
  if (S.toastTimer) clearTimeout(S.toastTimer);
  update({ toastTimer: null, toastKind: opts.kind || 'transient' });
  el.updateToastText.textContent = text;
  el.btnToastInstall.classList.toggle('hidden', !opts.showInstall);
  el.btnToastInstall.disabled = !!opts.busy;
  el.btnToastUnlock.classList.toggle('hidden', !opts.showUnlock);
  el.btnToastAdmin.classList.toggle('hidden', !opts.showAdmin);
  el.btnToastOpen.classList.toggle('hidden', !opts.showOpen);
  el.updateToast.classList.remove('hidden');
  host.setUpdateBannerOpen(true).catch(() => {});
  nextFrame(() => S.syncWin7Overlay(false));
  if (opts.autoHideMs > 0) {
    const timer = setTimeout(() => {
      update({ toastTimer: null });
      hideToast(true);
    }, opts.autoHideMs);
    update({ toastTimer: timer });
  }
}

// Shows the messages the native side keeps for the user (a save that failed after
// a tray action, a settings file kept aside), each once.
export async function showNativeNotices() {
  let texts = [];
  try {
    texts = await host.takeNotices();
  } catch {
    return;
  }
  if (Array.isArray(texts) && texts.length > 0) showProblem(texts.join(' · '));
}

// Shows the user a problem (a failed save, a settings file kept aside).
export function showProblem(text) {
  showToast(`⚠ ${text}`, { autoHideMs: 8000 });
}

export function hideToast(automatic = false) {
  if (S.toastTimer) clearTimeout(S.toastTimer);
  const kind = S.toastKind;
  update({ toastTimer: null, toastKind: null });
  if (automatic && (kind === 'transient' || kind === 'admin') && showOfferIfDue()) return;
  if (!isHidden(el.updateToast)) {
    el.updateToast.classList.add('hidden');
    host.setUpdateBannerOpen(false).catch(() => {});
    S.syncWin7Overlay(false);
  }
}

function showOffer(info) {
  showToast(offerText(info.latestVersion), {
    showInstall: !!info.downloadUrl,
    showOpen: !info.downloadUrl,
    kind: 'update',
  });
}

export function showOfferIfDue() {
  const info = S.updateInfo;
  if (S.updateBusy || !hasUpdate(info) || S.dismissedVersion === info.latestVersion) return false;
  showOffer(info);
  return true;
}

export function handleUpdateStatus(status, fromUser = false) {
  if (!status || typeof status !== 'object') return;
  if (status.info) {
    update({ updateInfo: status.info });
    if (status.info.currentVersion) update({ appVersion: status.info.currentVersion });
  }
  const info = S.updateInfo;
  switch (status.stage) {
    case 'checking':
      update({ updateBusy: true });
      setUpdateHint(translate('menu.checking_short'));
      showToast(translate('toast.checking'), { busy: true });
      break;
    case 'available':
      update({ updateBusy: false });
      if (hasUpdate(info)) {
        setUpdateHint(`⬆ v${info.latestVersion}`, 'ready');
        if (fromUser || S.dismissedVersion !== info.latestVersion) showOffer(info);
      }
      break;
    case 'up_to_date':
      update({ updateBusy: false });
      if (hasUpdate(info) && status.message) {
        // The newer version was handed to the browser: say so, not "up to date".
        setUpdateHint(`⬆ v${info.latestVersion}`, 'ready');
        showToast(`✓ ${status.message}`, { autoHideMs: 2600 });
        break;
      }
      setUpdateHint(`✓ v${S.appVersion}`);
      showToast(`✓ ${translate('toast.up_to_date', { ver: S.appVersion })}`, { autoHideMs: 2600 });
      break;
    case 'downloading':
    case 'verifying':
    case 'installing':
      update({ updateBusy: true });
      setUpdateHint(translate('menu.checking_short'), 'ready');
      showToast(`⏳ ${status.message ?? ''}`, { busy: true });
      break;
    case 'error':
      update({ updateBusy: false });
      setUpdateHint('⚠', 'error');
      showToast(`⚠ ${status.message ?? ''}`, { showOpen: true, autoHideMs: 5200 });
      break;
    default:
  }
}

export async function startUpdateInstall() {
  const info = S.updateInfo;
  if (S.updateBusy || !hasUpdate(info)) return;
  update({ updateBusy: true });
  closeMenu();
  showToast(`⏳ 正在下载 v${info.latestVersion}...`, { busy: true });
  setUpdateHint('下载中...', 'ready');
  try {
    await host.installUpdate(info);
  } catch (e) {
    update({ updateBusy: false });
    const message = typeof e === 'string' ? e : String(e?.message ?? e);
    setUpdateHint('更新失败', 'error');
    showToast(`⚠ ${message}`, { showOpen: true, autoHideMs: 6500 });
  }
}

export async function requestUpdateCheck() {
  if (S.updateBusy) return;
  if (hasUpdate(S.updateInfo) && S.updateInfo.downloadUrl) {
    startUpdateInstall();
    return;
  }
  update({ updateBusy: true });
  setUpdateHint(translate('menu.checking_short'));
  closeMenu();
  showToast(translate('toast.checking'), { busy: true });
  try {
    const r = await host.checkForUpdate();
    const available = !!(r && r.hasUpdate);
    handleUpdateStatus(
      {
        stage: available ? 'available' : 'up_to_date',
        message: available
          ? translate('toast.available', { ver: r.latestVersion })
          : translate('toast.up_to_date', { ver: r?.currentVersion }),
        info: r,
      },
      true,
    );
  } catch (e) {
    handleUpdateStatus({ stage: 'error', message: typeof e === 'string' ? e : String(e?.message ?? e) }, true);
  }
}

function onToastClose() {
  if (S.toastKind === 'update' && hasUpdate(S.updateInfo)) {
    update({ dismissedVersion: S.updateInfo.latestVersion });
    writeStorage(DISMISSED_VERSION_KEY, S.dismissedVersion);
    hideToast(false);
    return;
  }
  if (S.toastKind === 'admin') writeStorage(ADMIN_HINT_KEY, '1');
  hideToast(true);
}

export function attachToastButtons() {
  const on = (node, fn) =>
    node.addEventListener('click', (e) => {
      e.stopPropagation();
      fn();
    });
  on(el.btnToastInstall, () => startUpdateInstall());
  on(el.btnToastUnlock, () => {
    hideToast(false);
    patchSettings({ clickThroughLocked: false });
  });
  on(el.btnToastAdmin, () => {
    hideToast(false);
    host.restartAsAdmin().catch(() => {});
  });
  on(el.btnToastOpen, () => {
    host.openReleasePage(S.updateInfo?.releaseUrl || RELEASE_PAGE_URL).catch(() => {});
  });
  on(el.btnToastClose, onToastClose);
}

export function refreshToastOnResize() {
  if (!isHidden(el.updateToast) && S.toastKind === 'update' && hasUpdate(S.updateInfo) && !S.updateBusy) {
    el.updateToastText.textContent = offerText(S.updateInfo.latestVersion);
  }
}

// At start the pet recalls a click-through lock, unless it is hidden for streaming.
export function remindLockAtStart() {
  const m = S.mirror;
  if (m.clickThroughLocked === true && !petHidden(m)) showToast(lockText(), { showUnlock: true, autoHideMs: 5200 });
}

export function lockNoticeAfterSettings(locked) {
  const now = !!locked;
  if (S.lastClickThroughLocked !== null && S.lastClickThroughLocked !== now) {
    if (now) showToast(lockText(), { showUnlock: true, autoHideMs: 4200 });
    else showToast(unlockText(), { autoHideMs: 2200 });
  }
  update({ lastClickThroughLocked: now });
}

function adminHintDismissed() {
  try {
    return window.localStorage.getItem(ADMIN_HINT_KEY) === '1';
  } catch {
    return false;
  }
}

export function gameHintAfterEvent(rec) {
  if (!rec || typeof rec !== 'object') return;
  if (!isWindowsPlatform() || !rec.active || rec.needsAdmin !== true || S.updateBusy || S.adminHintShown) return;
  if (adminHintDismissed()) return;
  update({ adminHintShown: true });
  showToast(gameHintText(), { showAdmin: true, autoHideMs: 14000, kind: 'admin' });
}

export function applyCachedUpdateInfo(info) {
  if (!info || !info.hasUpdate) return;
  update({ updateInfo: info });
  setUpdateHint(`⬆ v${info.latestVersion}`, 'ready');
  if (isHidden(el.updateToast)) showOfferIfDue();
}
