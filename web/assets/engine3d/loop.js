// The 3D pet's frame loop: one step and one drawing per frame, at the display's
// rate while something moves, otherwise on a timer at an idle pace.
import { clamp } from './common.js';
import { runFrameGuarded, runtime } from './shared.js';

export function runFrame(e, timestamp) {
  if (e.disposed) return;
  e._rafId = null;
  const gen = e._loopGen;
  const t0 = runtime.now();
  if (e._lastTs !== null && e._vsyncSamples < 8 && e._lastFrameDirect) {
    const iv = timestamp - e._lastTs;
    if (iv >= 3.2 && iv <= 25) {
      e.vsyncMs = e._vsyncSamples === 0 ? iv : Math.min(e.vsyncMs, iv);
      e._vsyncSamples++;
    }
  }
  const dt = e._lastTs === null ? 1 / 60 : clamp((timestamp - e._lastTs) / 1000, 0.001, 0.05);
  e._lastTs = timestamp;
  runFrameGuarded(e, 'MewrixEngine3D', () => {
    e.update(dt);
    e.renderer.render(e.scene, e.camera);
  });
  if (gen !== e._loopGen || e._rafId !== null || e._timerId !== null || e.disposed) return;

  const active = isActive(e);
  if (e.mood.takeDeepSleep() && typeof e.onDeepSleep === 'function') e.onDeepSleep();
  const capped = e.gameActive || e.fpsCap === 30;
  if (active && (e._vsyncSamples < 8 || (!capped && e.vsyncMs >= 13.5))) {
    e._lastFrameDirect = true;
    e._rafId = runtime.requestFrame(e._onFrame);
    return;
  }
  const target = pacingInterval(active, capped, e.sleepAmt);
  const spent = runtime.now() - t0;
  const delay = Math.max(4, Math.round(target - spent - 0.35 * e.vsyncMs));
  e._idleWait = !active;
  e._lastFrameDirect = false;
  e._timerId = runtime.setTimer(e._onTimer, delay);
}

/** Whether something moves, so that the loop keeps the display rate. */
export function isActive(e) {
  const now = e.elapsed;
  return (
    now - e.lastInput < 3 ||
    now - e.cursorActiveAt < 2.4 ||
    e.isCross ||
    e.petting ||
    e.idleAct !== null ||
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
    (e.sleepAmt > 0.02 && e.sleepAmt < 0.98) ||
    moving(e.sHeadset, 0.02) ||
    Math.abs(e.sHeadset.x - (e.headsetOn ? 1 : 0)) > 0.01 ||
    moving(e.sOrbitAz, 0.05) ||
    moving(e.sOrbitEl, 0.05)
  );
}

function moving(spring, speed) {
  return Math.abs(spring.v) > speed;
}

/** Milliseconds between frames when the loop waits on a timer. */
export function pacingInterval(active, capped, sleepAmt) {
  if (active) return capped ? 33.33 : 16.67;
  return sleepAmt > 0.95 ? 85 : 55;
}
