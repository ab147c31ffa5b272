// Presses, drags, double clicks and right clicks on the pet, the peek edge, and
// opening and closing the menu.
import { invoke } from '../shell/core.js';
import { getCurrentWindow } from '../shell/window.js';
import { S, el, bothCanvases, isHidden } from './state.js';
import { activeRenderer } from './controller.js';
import { toggleTailKey, closeTailPicker } from './tailPicker.js';

const TAP_DISTANCE_PX = 4;
const TAP_TIME_MS = 220;
const MOUSE_UP_TIMEOUT_MS = 15000;
const MENU_FALLBACK_WIDTH = 236;
const MENU_FALLBACK_HEIGHT = 360;

function engines() {
  return [S.engine2d, S.engine3d].filter(Boolean);
}

function now() {
  return performance.now();
}

function lockBlocks(event) {
  return !!S.mirror.clickThroughLocked && !S.altOverride && !(event && event.altKey);
}

function isPeeking() {
  return engines().some((e) => e.getPeekEdge() !== 'none');
}

function setPeekEdgeAll(edge) {
  for (const e of engines()) e.setPeekEdge(edge);
}

function setPeekPreviewAll(edge) {
  for (const e of engines()) e.setPeekPreview(edge);
}

function edgeValue(v) {
  return v === 'left' || v === 'right' ? v : 'none';
}

export function cancelPendingPress() {
  const cancel = S.pendingPress;
  if (cancel) cancel();
}

export function releaseMouseUpWaiter() {
  const release = S.mouseUpWaiter;
  if (release) release();
}

export function onPetMouseDown(event) {
  if (event.button !== 0) return;
  closeMenu();
  if (S.tailPickerOpen) {
    const key = S.engine2d.hitTestKeyAtClientPoint(event.clientX, event.clientY);
    if (key) {
      event.preventDefault();
      event.stopPropagation();
      toggleTailKey(key.id);
      return;
    }
  }
  if (lockBlocks(event) || S.nativeDragActive || S.pageDragActive) return;
  const x = event.clientX;
  const y = event.clientY;
  const t0 = now();

  if (!S.nativeDragCapable) {
    const r = activeRenderer();
    const zone = r.hitTestCatZoneAtClientPoint(x, y);
    if (zone === 'nose' || zone === 'tail') {
      r.onCatTapAtClientPoint(x, y);
      return;
    }
    startDrag();
    return;
  }

  cancelPendingPress();
  let decided = false;
  let timer = null;
  const stop = () => {
    decided = true;
    window.removeEventListener('mousemove', onMove, true);
    window.removeEventListener('mouseup', onUp, true);
    if (timer) clearTimeout(timer);
    timer = null;
    if (S.pendingPress === cancel) S.pendingPress = null;
  };
  const drag = () => {
    if (decided) return;
    stop();
    if (!S.nativeDragActive) startDrag();
  };
  function onMove(e) {
    if (Math.hypot(e.clientX - x, e.clientY - y) >= TAP_DISTANCE_PX) drag();
  }
  function onUp(e) {
    if (decided) return;
    stop();
    if (S.nativeDragActive) return;
    if (Math.hypot(e.clientX - x, e.clientY - y) < TAP_DISTANCE_PX && now() - t0 <= TAP_TIME_MS) {
      activeRenderer().onCatTapAtClientPoint(x, y);
    }
  }
  function cancel() {
    if (decided) return;
    stop();
  }
  S.pendingPress = cancel;
  window.addEventListener('mousemove', onMove, true);
  window.addEventListener('mouseup', onUp, true);
  timer = setTimeout(drag, TAP_TIME_MS);
}

export function waitForMouseUp() {
  return new Promise((resolve) => {
    let timer = null;
    const done = () => {
      window.removeEventListener('mouseup', done, true);
      window.removeEventListener('blur', done, true);
      if (timer) clearTimeout(timer);
      if (S.mouseUpWaiter === done) S.mouseUpWaiter = null;
      resolve();
    };
    window.addEventListener('mouseup', done, true);
    window.addEventListener('blur', done, true);
    timer = setTimeout(done, MOUSE_UP_TIMEOUT_MS);
    S.mouseUpWaiter = done;
  });
}

async function startDragging() {
  const win = getCurrentWindow();
  await win.startDragging();
}

// The pet hangs by the scruff and comes out of its screen edge. Answers whether
// it was peeking.
function liftPet() {
  S.lastDragNx = null;
  for (const c of bothCanvases()) c.classList.add('pet-dragging');
  const wasPeeking = isPeeking();
  setPeekPreviewAll('none');
  if (wasPeeking) setPeekEdgeAll('none');
  activeRenderer().setDragging(true);
  return wasPeeking;
}

function dropPet() {
  S.lastDragNx = null;
  for (const c of bothCanvases()) c.classList.remove('pet-dragging');
  for (const e of engines()) e.setDragging(false);
  for (const e of engines()) e.onMouseUp('left');
}

export async function startDrag() {
  if (S.pageDragActive) return;
  S.pageDragActive = true;
  const wasPeeking = liftPet();
  let fallbackUsed = false;
  try {
    if (S.nativeDragCapable) {
      const ok = await invoke('start_pet_drag').catch(() => false);
      if (ok !== true) {
        fallbackUsed = true;
        if (wasPeeking) invoke('set_peek_edge', { edge: 'none' }).catch(() => {});
        await invoke('set_dragging', { dragging: true }).catch(() => {});
        await startDragging();
      }
    } else {
      fallbackUsed = true;
      await invoke('set_dragging', { dragging: true }).catch(() => {});
      await startDragging();
      const ended = await invoke('wait_linux_drag_end').catch(() => false);
      if (ended !== true) {
        if (wasPeeking) invoke('set_peek_edge', { edge: 'none' }).catch(() => {});
        await waitForMouseUp();
      }
    }
  } catch (e) {
    console.warn('Window drag failed:', e);
  } finally {
    S.pageDragActive = false;
    dropPet();
    if (fallbackUsed) invoke('set_dragging', { dragging: false }).catch(() => {});
    try {
      const edge = edgeValue(await invoke('sync_peek_edge_after_drag'));
      setPeekEdgeAll(edge);
      await invoke('save_window_pos');
    } catch {
      invoke('save_window_pos').catch(() => {});
    }
  }
}

export function handleNativeDrag(payload) {
  S.nativeDragActive = !!payload;
  if (S.nativeDragActive) {
    cancelPendingPress();
    liftPet();
  } else if (!S.pageDragActive) {
    dropPet();
  }
}

export function handlePeekEdge(payload) {
  setPeekEdgeAll(edgeValue(payload));
}

export function handlePeekPreview(payload) {
  setPeekPreviewAll(edgeValue(payload));
}

export function onPetDoubleClick() {
  if (!isPeeking()) return;
  setPeekEdgeAll('none');
  invoke('set_peek_edge', { edge: 'none' }).catch(() => {});
}

export function onPetContextMenu(event) {
  event.preventDefault();
  if (S.tailPickerSaving) return;
  if (S.tailPickerOpen) closeTailPicker();
  if (lockBlocks(event)) return;
  openMenuAt(event.clientX, event.clientY);
}

export function reportMenuOpen() {
  invoke('set_menu_open', { open: !isHidden(el.contextMenu) }).catch(() => {});
}

function hideInPageMenu() {
  if (isHidden(el.contextMenu)) return;
  el.contextMenu.classList.add('hidden');
  reportMenuOpen();
  S.syncWin7Overlay(false);
}

export async function openMenuAt(x, y) {
  hideInPageMenu();
  try {
    await invoke('open_context_menu');
    return;
  } catch {
    // No menu window: show the page's own copy at the pointer.
  }
  const menu = el.contextMenu;
  if (!menu) return;
  menu.classList.remove('hidden');
  const rect = menu.getBoundingClientRect();
  const w = rect.width || MENU_FALLBACK_WIDTH;
  const h = rect.height || MENU_FALLBACK_HEIGHT;
  const left = Math.max(8, Math.min(window.innerWidth - w - 8, x));
  const top = Math.max(8, Math.min(window.innerHeight - h - 8, y));
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  reportMenuOpen();
  S.syncWin7Overlay(true);
}

export function closeMenu() {
  hideInPageMenu();
  invoke('close_context_menu').catch(() => {});
}

export function onWindowKeyDown(event) {
  if (S.tailPickerOpen) {
    event.preventDefault();
    return;
  }
  if (event.key === 'Escape') closeMenu();
}
