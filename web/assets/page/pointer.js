// Presses, drags, double clicks and right clicks on the pet, and the peek edge.
import * as host from './host.js';
import { S, bothCanvases, update } from './state.js';
import { activeRenderer, engines } from './renderers.js';
import { toggleTailKey, closeTailPicker } from './tailPicker.js';
import { closeMenu, openMenuAt } from './menuWindow.js';

// A press that moves less than this and ends within TAP_TIME_MS is a tap; any
// other press drags the window.
const TAP_DISTANCE_PX = 4;
const TAP_TIME_MS = 220;
// A fallback drag whose release never arrives ends after this long.
const MOUSE_UP_TIMEOUT_MS = 15000;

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
    if (S.pendingPress === cancel) update({ pendingPress: null });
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
  update({ pendingPress: cancel });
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
      if (S.mouseUpWaiter === done) update({ mouseUpWaiter: null });
      resolve();
    };
    window.addEventListener('mouseup', done, true);
    window.addEventListener('blur', done, true);
    timer = setTimeout(done, MOUSE_UP_TIMEOUT_MS);
    update({ mouseUpWaiter: done });
  });
}

// The pet hangs by the scruff and comes out of its screen edge. Answers whether
// it was peeking.
function liftPet() {
  update({ lastDragNx: null });
  for (const c of bothCanvases()) c.classList.add('pet-dragging');
  const wasPeeking = isPeeking();
  setPeekPreviewAll('none');
  if (wasPeeking) setPeekEdgeAll('none');
  activeRenderer().setDragging(true);
  return wasPeeking;
}

function dropPet() {
  update({ lastDragNx: null });
  for (const c of bothCanvases()) c.classList.remove('pet-dragging');
  for (const e of engines()) e.setDragging(false);
  for (const e of engines()) e.onMouseUp('left');
}

export async function startDrag() {
  if (S.pageDragActive) return;
  update({ pageDragActive: true });
  const wasPeeking = liftPet();
  let fallbackUsed = false;
  try {
    if (S.nativeDragCapable) {
      const ok = await host.startPetDrag().catch(() => false);
      if (ok !== true) {
        fallbackUsed = true;
        if (wasPeeking) host.setPeekEdge('none').catch(() => {});
        await host.setDragging(true).catch(() => {});
        await host.startWindowDrag();
      }
    } else {
      fallbackUsed = true;
      await host.setDragging(true).catch(() => {});
      await host.startWindowDrag();
      const ended = await host.waitLinuxDragEnd().catch(() => false);
      if (ended !== true) {
        if (wasPeeking) host.setPeekEdge('none').catch(() => {});
        await waitForMouseUp();
      }
    }
  } catch (e) {
    console.warn('Window drag failed:', e);
  } finally {
    update({ pageDragActive: false });
    dropPet();
    if (fallbackUsed) host.setDragging(false).catch(() => {});
    try {
      const edge = edgeValue(await host.syncPeekEdgeAfterDrag());
      setPeekEdgeAll(edge);
      await host.saveWindowPos();
    } catch {
      host.saveWindowPos().catch(() => {});
    }
  }
}

export function handleNativeDrag(payload) {
  update({ nativeDragActive: !!payload });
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
  host.setPeekEdge('none').catch(() => {});
}

export function onPetContextMenu(event) {
  event.preventDefault();
  if (S.tailPickerSaving) return;
  if (S.tailPickerOpen) closeTailPicker();
  if (lockBlocks(event)) return;
  openMenuAt(event.clientX, event.clientY);
}

export function onWindowKeyDown(event) {
  if (S.tailPickerOpen) {
    event.preventDefault();
    return;
  }
  if (event.key === 'Escape') closeMenu();
}
