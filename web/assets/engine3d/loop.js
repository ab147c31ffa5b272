// The 3D pet's frame loop: one step and one drawing per frame, at the display's
// rate while something moves, otherwise on a timer at an idle pace. Where WebGL
// is drawn on the CPU (software GL), a frame costs a large share of a core, so
// the pet's own slow motions (idle acts, falling asleep and waking) come at an
// ambient pace and its rest and sleep at slower paces than with a GPU; input is
// answered at 30 frames a second (the display's rate is out of reach there, and
// fewer frames queued let input in sooner), and what follows it settles (bubbles
// fading, springs coming to rest, a cross mood) at the ambient pace.
import { clamp } from './common.js';
import { runFrameGuarded, runtime } from './shared.js';

export function runFrame(e, timestamp, onTimer = false) {
  if (e.disposed) return;
  e._rafId = null;
  if (!onTimer) e._dueAt = null;
  const gen = e._loopGen;
  const t0 = runtime.now();
  if (e._lastTs !== null && e._vsyncSamples < 8 && e._lastFrameDirect) {
    const iv = timestamp - e._lastTs;
    if (iv >= 3.2 && iv <= 25) {
      e.vsyncMs = e._vsyncSamples === 0 ? iv : Math.min(e.vsyncMs, iv);
      e._vsyncSamples++;
    }
  }
  // The pet's clock follows the time between frames, also at the slow paces;
  // its springs step in small sub-steps whatever the step. At the display's rate
  // a stalled frame counts as a short one, so nothing jumps.
  const tier = e._tier;
  const longest = tier === 'action' ? 0.05 : 0.5;
  const dt = e._lastTs === null ? 1 / 60 : clamp((timestamp - e._lastTs) / 1000, 0.001, longest);
  e._lastTs = timestamp;
  if (onTimer && e.softwareGl) {
    // On a software GL the drawing holds the page's thread for milliseconds
    // (the GL's vertex work and set-up run there), and an input that comes
    // meanwhile waits for all of the frame: the step and the drawing go in two
    // tasks, so that an input that came during the step is handled before the
    // drawing starts. The drawing shows what the step left, with what that
    // input changed since.
    runFrameGuarded(e, 'MewrixEngine3D', () => e.update(dt));
    const stepMs = runtime.now() - t0;
    if (!e._drawPending) {
      e._drawPending = true;
      runtime.nextTask(() => {
        e._drawPending = false;
        if (e.disposed || gen !== e._loopGen) return;
        const d0 = runtime.now();
        runFrameGuarded(e, 'MewrixEngine3D', () => drawTimed(e));
        if (typeof e.onFrameTiming === 'function') e.onFrameTiming(tier, timestamp, stepMs + runtime.now() - d0);
      });
    }
  } else {
    runFrameGuarded(e, 'MewrixEngine3D', () => {
      e.update(dt);
      if (onTimer) drawTimed(e);
      else e.renderer.render(e.scene, e.camera);
    });
    if (typeof e.onFrameTiming === 'function') e.onFrameTiming(tier, timestamp, runtime.now() - t0);
  }
  if (gen !== e._loopGen || e._rafId !== null || e._timerId !== null || e.disposed) return;

  if (e.mood.takeDeepSleep() && typeof e.onDeepSleep === 'function') e.onDeepSleep();
  const capped = e.gameActive || e.fpsCap === 30 || e.softwareGl;
  const next = pacingTier(e);
  e._tier = next;
  e._idleWait = next !== 'action';
  if (next === 'action' && (e._vsyncSamples < 8 || (!capped && e.vsyncMs >= 13.5))) {
    // The next frame at the display's next refresh, but only after a turn of
    // the page's task queue: the web engine runs a due frame ahead of its
    // other tasks, so frames asked for straight from a frame come back to back
    // on a busy machine and an input event waits behind them for as long as
    // the pet moves. After the turn, an input that came during this frame is
    // handled before the next frame starts.
    e._lastFrameDirect = true;
    e._drawOnTimer = false;
    e._timerId = runtime.setTimer(e._onTimer, 0);
    return;
  }
  // A paced frame is drawn by its timer, not in the animation frame after it: an
  // animation frame waits for the display's next refresh, which put every paced
  // tier behind its rate, and the web engine runs it and the showing of what it
  // drew as one task, where drawn by the timer they are two. The next frame is
  // due one interval after this one was, so a timer that fires late does not
  // slow the rate; one far behind starts afresh.
  const target = pacingInterval(next, capped, e.softwareGl);
  const due = e._dueAt !== null && t0 - e._dueAt < target ? e._dueAt + target : t0 + target;
  e._dueAt = due;
  e._lastFrameDirect = false;
  e._drawOnTimer = true;
  e._timerId = runtime.setTimer(e._onTimer, Math.max(4, Math.round(due - runtime.now())));
}

// Drawn by a timer, the frame is shown at the display's next refresh; sent to
// GL now, its rasterising starts on GL's own threads before that.
function drawTimed(e) {
  e.renderer.render(e.scene, e.camera);
  e.renderer.getContext?.()?.flush?.();
}

/**
 * A frame timer fired: a paced frame is drawn now; the display-rate frame, and
 * the frame of a page hidden or off the screen (the browser holds animation
 * frames back until the page is shown again), waits for an animation frame.
 */
export function timerFired(e) {
  e._timerId = null;
  e._idleWait = false;
  if (e.disposed) return;
  if (e._drawOnTimer && e.onScreen && !pageHidden()) runFrame(e, runtime.now(), true);
  else e._rafId = runtime.requestFrame(e._onFrame);
}

function pageHidden() {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

/**
 * The pace of the next frame: "action" (the display's rate, or the cap) while
 * something follows input, "ambient" while the pet moves on its own on a
 * software GL and there while what follows input settles (elsewhere those are
 * "action" too), else "idle", or "sleep" once the pet is asleep.
 */
export function pacingTier(e) {
  if (followsInput(e)) return !e.softwareGl || inputNow(e) ? 'action' : 'ambient';
  if (movesOnItsOwn(e)) return e.softwareGl ? 'ambient' : 'action';
  return e.sleepAmt > 0.95 ? 'sleep' : 'idle';
}

/** Milliseconds between frames of a tier that waits on a timer. */
export function pacingInterval(tier, capped, softwareGl) {
  if (tier === 'action') return capped || softwareGl ? 33.33 : 16.67;
  if (tier === 'ambient') return 66;
  if (tier === 'sleep') return softwareGl ? 250 : 85;
  return softwareGl ? 100 : 55;
}

/** Whether something moves, so that the loop keeps more than an idle pace. */
export function isActive(e) {
  return followsInput(e) || movesOnItsOwn(e);
}

// The pet's own slow motions: an idle act, falling asleep or waking up.
function movesOnItsOwn(e) {
  return e.idleAct !== null || (e.sleepAmt > 0.02 && e.sleepAmt < 0.98);
}

// Motion that answers input (keys, pointer, drags, taps, settings) or lasts a
// moment after it.
function followsInput(e) {
  const now = e.elapsed;
  return (
    now - e.lastInput < 3 ||
    now - e.cursorActiveAt < 2.4 ||
    e.isCross ||
    e.petting ||
    e.scruffAmt > 0.02 ||
    (e.peekAmt > 0.01 && e.peekAmt < 0.99) ||
    moving(e.sPeek, 0.02) ||
    moving(e.sPeekHover, 0.02) ||
    e.boopAmt > 0.02 ||
    e.chinAmt > 0.02 ||
    e.tailGlanceAmt > 0.02 ||
    e.tailRecoil > 0.02 ||
    now < e.curiousUntil ||
    e.popups.length > 0 ||
    e.sprites.hasLiveFx() ||
    moving(e.sHeadset, 0.02) ||
    Math.abs(e.sHeadset.x - (e.headsetOn ? 1 : 0)) > 0.01 ||
    moving(e.sOrbitAz, 0.05) ||
    moving(e.sOrbitEl, 0.05)
  );
}

// Input coming now: a key or button lately, the pointer moving over the pet, a
// drag or a stroke in progress.
function inputNow(e) {
  const now = e.elapsed;
  return now - e.lastInput < INPUT_NOW_S || now - e.cursorActiveAt < INPUT_NOW_S || e.isDragging || e.petting;
}
const INPUT_NOW_S = 0.6;

function moving(spring, speed) {
  return Math.abs(spring.v) > speed;
}

