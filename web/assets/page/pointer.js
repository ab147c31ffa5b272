// Presses, drags, double clicks and right clicks on the pet, and the peek edge.
import * as host from './host.js';
import { S, bothCanvases, update } from './state.js';
import { activeRenderer, engines } from './renderers.js';
import { toggleTailKey, closeTailPicker } from './tailPicker.js';
import { closeMenu, openMenuAt } from './menuWindow.js';

// A press that moves less than this and ends within TAP_TIME_MS is a tap; any
// other press drags the window. The time is the one between the events' own
// stamps, so a release the page handles late (a busy machine) still counts at
// the moment the user let go.
const TAP_DISTANCE_PX = 4;
const TAP_TIME_MS = 220;
// A fallback drag whose release never arrives ends after this long.
const MOUSE_UP_TIMEOUT_MS = 15000;

function isTap(down, up) {
  return Math.hypot(up.clientX - down.clientX, up.clientY - down.clientY) < TAP_DISTANCE_PX
    && up.timeStamp - down.timeStamp <= TAP_TIME_MS;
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
  const down = { clientX: x, clientY: y, timeStamp: event.timeStamp };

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
  // The press as the drag sees it: whether its release came, and whether that
  // release makes it a tap by the events' own timing.
  const press = { x, y, released: false, tap: false };
  let decided = false;
  let timer = null;
  const stop = () => {
    decided = true;
    window.removeEventListener('mousemove', onMove, true);
    if (timer) clearTimeout(timer);
    timer = null;
    if (S.pendingPress === cancel) update({ pendingPress: null });
  };
  const drag = () => {
    if (decided) return;
    stop();
    if (!S.nativeDragActive) startDrag(press);
  };
  function onMove(e) {
    if (Math.hypot(e.clientX - x, e.clientY - y) >= TAP_DISTANCE_PX) drag();
  }
  function onUp(e) {
    window.removeEventListener('mouseup', onUp, true);
    press.released = true;
    press.tap = isTap(down, e);
    if (decided) return;  // the drag started for it decides
    stop();
    if (S.nativeDragActive) return;
    if (press.tap) activeRenderer().onCatTapAtClientPoint(x, y);
  }
  function cancel() {
    if (decided) return;
    window.removeEventListener('mouseup', onUp, true);
    stop();
  }
  update({ pendingPress: cancel });
  window.addEventListener('mousemove', onMove, true);
  window.addEventListener('mouseup', onUp, true);
  // Held this long by the page's clock, the press becomes a drag; if it was in
  // fact let go in time, the native loop finds the button up and the release
  // still makes it a tap.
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

// `press`, when the page's own press started the drag: { released, tap } as its
// release sets them.
export async function startDrag(press = null) {
  if (S.pageDragActive) return;
  update({ pageDragActive: true });
  const peekEdge = activeRenderer().getPeekEdge();
  const wasPeeking = liftPet();
  let fallbackUsed = false;
  let neverStarted = false;
  try {
    if (S.nativeDragCapable) {
      const ok = await host.startPetDrag().catch(() => false);
      if (ok !== true && press?.released) {
        // Let go before the drag could begin: nothing moved, nothing to store.
        neverStarted = true;
      } else if (ok !== true) {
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
    if (neverStarted) {
      if (wasPeeking) setPeekEdgeAll(peekEdge);
      if (press.tap) activeRenderer().onCatTapAtClientPoint(press.x, press.y);
    } else {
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
