// Keys, paws, the toy mouse and the floating key bubbles of the 2D renderer:
// how key and mouse events become paw strikes on the drawn keyboard, held key
// caps, toy-mouse glows and badges.

import { runtime, stillShown } from './runtime.js';
import { resolveKeyForVk, KEYS_65, KEYS_108, keyRowY, keyRowSpan } from './keyboards.js';
import { ease, clamp, dist } from './springs.js';
import { projectKeyboardPoint, keyStrikePoint, clampToKeyboardSurface } from './scene2d.js';

const HOLD_TIMEOUT_MS = 15000;
const BUTTON_TIMEOUT_MS = 10000;
// The paw modes a pose of the whole cat sets (and ends when the pose does).
const SPECIAL_PAW_MODES = ['scruff', 'peek', 'groom', 'stretch', 'knead'];
// Each mouse button with the engine's field that says it is down.
const BUTTON_FLAGS = [['left', 'mouseLeftDown'], ['right', 'mouseRightDown'], ['middle', 'mouseMiddleDown']];
const MAX_BUBBLES = 6;
const MAX_BADGES = 2;

function sideSign(paw) {
  return paw.side === 'left' ? -1 : 1;
}

export const inputMethods = {
  initInput(now) {
    this.keyAnims = new Map();
    for (const key of [...KEYS_65, ...KEYS_108]) {
      if (!this.keyAnims.has(key.id)) this.keyAnims.set(key.id, { pressed: false, pressAmount: 0, lastHitAt: -10000 });
    }
    // The same caps as a list, which every frame walks by index: the page's
    // script at rest runs mostly unoptimised (a frame a few times a second
    // tiers its code up slowly), where walking a map makes an iterator and a
    // result object per cap.
    this.keyAnimList = [...this.keyAnims.values()];
    this.heldKeys = new Map();
    this.lastSpacePaw = 'left';
    this.recentKeyTimes = [];
    this.lastAnyKeyAt = -10000;
    this.typingEnergy = 0;
    this.mouseOffsetX = 0;
    this.mouseOffsetY = 0;
    this.mouseTargetX = 0;
    this.mouseTargetY = 0;
    this.mouseLeftDown = false;
    this.mouseRightDown = false;
    this.mouseMiddleDown = false;
    this.mouseDownAt = { left: -10000, right: -10000, middle: -10000 };
    this.mouseLeftPress = 0;
    this.mouseRightPress = 0;
    this.mouseMiddlePress = 0;
    this.mouseScrollFlash = 0;
    this.lastMouseMoveAt = -10000;
    this.lastMouseClickAt = -10000;
    this.lastMouseNX = 0.5;
    this.lastMouseNY = 0.5;
    this.mouseBadges = [];
    this.keyBubbles = [];
    this.nextBubbleId = 1;
    this.startedAt = now;
  },

  // ---- keys ---------------------------------------------------------------

  mouseBusy(now, windowMs = 320) {
    return this.mouseLeftDown || this.mouseRightDown || now - this.lastMouseMoveAt < windowMs;
  },

  onKeyDown(vk, repeat = false) {
    const now = runtime.now();
    if (this.privacyMode) {
      if (!repeat) this.onPrivacyTyping();
      return;
    }
    const key = resolveKeyForVk(vk, this.layoutId);
    if (!key) return;
    this.wakeCat(now, repeat ? 'gentle' : 'abrupt', true);
    const anim = this.keyAnims.get(key.id);
    anim.pressed = true;
    anim.pressAmount = 1;
    anim.lastHitAt = now;
    if (repeat) {
      this.lastAnyKeyAt = now;
      const held = this.heldKeys.get(vk);
      if (held) held.at = now;
      if (this.catTailHeldAt.has(vk)) this.catTailHeldAt.set(vk, now);
      return;
    }
    const prev = this.lastAnyKeyAt;
    this.lastAnyKeyAt = now;
    this.recentKeyTimes.push(now);
    if (this.recentKeyTimes.length > 26) this.recentKeyTimes.shift();
    if (this.recentKeyTimes.filter((t) => now - t <= 180).length >= 4) this.pokeAnnoy(0.32, now);
    this.bodyBob = Math.min(1.15, this.bodyBob + 0.65);
    this.kbBounce = Math.min(1, this.kbBounce + 0.45);
    this.squashSpring.kick(1.85);

    const layout = this.layout;
    const strike = keyStrikePoint(this, layout, this.orientation, key);
    const busy = this.mouseBusy(now);
    let useTail = this.shouldUseTailForKey(key, strike, busy, prev, now);

    if (this.isSprite && this.nerimo) {
      if (!useTail && this.mouseBusy(now, 900)) useTail = this.shouldUseTailForKey(key, strike, true, prev, now);
      const target = useTail ? this.getTailTargetPoint(key) : strike;
      this.nerimo.onKeyDown(vk, target, this.buildNerimoLayout(), false, useTail);
      if (this.showKeyBubbles) this.spawnBubble(key.bubble, key.id === 'space', target.x, now);
      return;
    }

    if (runtime.random() < 0.16) {
      if (runtime.random() < 0.5) this.earTwitchLeft = 1;
      else this.earTwitchRight = 1;
    }
    const U = layout.totalUnits;
    const centre = key.uStart + key.uWidth / 2;
    const c = this.orientation === 'cat' ? U - centre : centre;
    this.lastKeyBias = clamp((c - U / 2) / (0.34 * U), -1, 1);
    this.typingGroovePhase += 1.22;

    if (useTail) {
      this.tailStrike(vk, key, now, busy);
      return;
    }

    let paw;
    let point = strike;
    if (key.id === 'space') {
      let side;
      if (busy) side = 'right';
      else {
        side = this.lastSpacePaw === 'left' ? 'right' : 'left';
        this.lastSpacePaw = side;
      }
      paw = side === 'left' ? this.leftPaw : this.rightPaw;
      const frac = this.orientation === 'cat' ? (side === 'left' ? 0.68 : 0.32) : side === 'left' ? 0.32 : 0.68;
      point = projectKeyboardPoint(this, layout, this.orientation, key.uStart + frac * key.uWidth, keyRowY(key) + keyRowSpan(key) / 2);
    } else if (busy) {
      paw = this.rightPaw;
    } else {
      const split = layout.id === '108' ? (this.orientation === 'cat' ? 12.2 : 8.4) : 7.5;
      paw = c < split ? this.leftPaw : this.rightPaw;
    }
    const m = sideSign(paw);
    this.strikeRockVel += m * (1.75 + 1.25 * this.typingEnergy);
    this.headTiltSpring.kick(m * 0.42);
    if (!busy) {
      this.typingSwayVel +=
        (2.1 * this.lastKeyBias + 1.65 * Math.cos(this.typingGroovePhase)) * (0.9 + 0.45 * this.typingEnergy);
    }
    const target = clampToKeyboardSurface(this, point);
    if (paw.mode === 'poke' && dist(target.x, target.y, paw.pos.x, paw.pos.y) > 22) {
      const sh = this.shoulderPoint(paw);
      paw.smears.push({ sx: sh.x, sy: sh.y, px: paw.pos.x, py: paw.pos.y, alpha: 0.28 });
      if (paw.smears.length > 3) paw.smears.shift();
    }
    if (paw.mode === 'curled' || paw.mode === 'idle') paw.pos = this.curledTarget(paw);
    paw.mode = 'poke';
    paw.target = target;
    paw.pokeTime = 0;
    paw.impactSquash = 0.85;
    paw.lastActiveAt = now;
    this.heldKeys.set(vk, { side: paw.side, specId: key.id, x: target.x, y: target.y, at: now });
    const other = paw === this.leftPaw ? this.rightPaw : this.leftPaw;
    if (other.mode === 'idle' && !busy) other.mode = 'curled';
    if (this.showKeyBubbles) this.spawnBubble(key.bubble, key.id === 'space', point.x, now);
  },

  onKeyUp(vk) {
    const now = runtime.now();
    if (this.isSprite && this.nerimo) this.nerimo.onKeyUp(vk);
    this.heldKeys.delete(vk);
    this.releaseTailHold(vk, now);
    if (this.privacyMode) return;
    const key = resolveKeyForVk(vk, this.layoutId);
    if (!key) return;
    this.wakeAction(now);
    this.releaseCapUnlessHeld(key.id);
  },

  releaseCapUnlessHeld(id) {
    for (const held of this.heldKeys.values()) if (held.specId === id) return;
    for (const code of this.catTail.heldVks) {
      if (resolveKeyForVk(code, this.layoutId)?.id === id) return;
    }
    const anim = this.keyAnims.get(id);
    if (anim) anim.pressed = false;
  },

  releaseAllHolds() {
    this.heldKeys.clear();
    this.catTail.heldVks.clear();
    this.catTailHeldAt.clear();
    for (const anim of this.keyAnims.values()) anim.pressed = false;
    if (this.nerimo) this.nerimo.releaseHolds();
  },

  updateStaleInput(now) {
    for (let i = 0; i < BUTTON_FLAGS.length; i++) {
      const b = BUTTON_FLAGS[i][0];
      const flag = BUTTON_FLAGS[i][1];
      if (this[flag] && now - Math.max(this.mouseDownAt[b], this.lastMouseMoveAt, this.lastMouseClickAt) > BUTTON_TIMEOUT_MS) {
        this[flag] = false;
        this.mouseDownAt[b] = -10000;
      }
    }
    if (this.heldKeys.size === 0 && this.catTailHeldAt.size === 0) return;
    for (const [vk, held] of this.heldKeys) {
      if (now - held.at > HOLD_TIMEOUT_MS) {
        this.heldKeys.delete(vk);
        this.releaseCapUnlessHeld(held.specId);
      }
    }
    for (const [vk, at] of this.catTailHeldAt) {
      if (now - at > HOLD_TIMEOUT_MS) {
        this.releaseTailHold(vk, now);
        const key = resolveKeyForVk(vk, this.layoutId);
        if (key) this.releaseCapUnlessHeld(key.id);
      }
    }
  },

  updateTypingRecord(dt, now) {
    if (this.recentKeyTimes.length > 0) this.recentKeyTimes = this.recentKeyTimes.filter((t) => now - t <= 950);
    this.typingEnergy = ease(this.typingEnergy, Math.min(1, this.recentKeyTimes.length / 7), 9, dt);
  },

  updateKeyCaps(dt) {
    const anims = this.keyAnimList;
    for (let i = 0; i < anims.length; i++) {
      const anim = anims[i];
      if (!anim.pressed && anim.pressAmount > 0) anim.pressAmount = Math.max(0, anim.pressAmount - 5 * dt);
    }
  },

  isTyping(now) {
    return now - this.lastAnyKeyAt < 650 || this.heldKeys.size > 0 || this.catTail.heldVks.size > 0;
  },

  // Hunch, squash, strike rock, bob, bounce, sway and lean.
  updatePosture(dt, now) {
    const lifted = this.isLifted(now);
    const parked = this.peekEdge !== 'none' || this.peekPreviewEdge !== 'none';
    const peek = Math.min(1, this.peekAmount);
    const curious = this.curiousAmount;
    let hunchTarget;
    if (lifted || parked) hunchTarget = 0;
    else if (this.isTyping(now)) hunchTarget = 0.45 + 0.55 * this.typingEnergy;
    else hunchTarget = 0.28 * curious + 0.52 * this.groomLickAmount + 0.24 * this.kneadAmount;
    this.typingHunch = this.hunchSpring.step(hunchTarget * (1 - peek), dt);
    const lift = Math.min(1, this.scruffAmount);
    this.squashSpring.step(
      (0.35 * this.sleepAmount - 0.25 * curious - 0.3 * this.yawnAmount - 0.38 * this.stretchAmount - 0.28 * lift) * (1 - peek),
      dt,
    );
    this.strikeRockVel += (-140 * this.strikeRock - 14 * this.strikeRockVel) * dt;
    this.strikeRock = clamp(this.strikeRock + this.strikeRockVel * dt, -1, 1);
    this.bodyBob = Math.max(0, this.bodyBob - 11.5 * dt);
    this.kbBounce = Math.max(0, this.kbBounce - 15 * dt);

    const p = 1 - peek;
    const onMouse = this.leftPaw.mode === 'mouse';
    const typing = now - this.lastAnyKeyAt < 650 || this.heldKeys.size > 0;
    if (typing && !onMouse && !parked) this.typingGroovePhase += (4.8 + 5.2 * this.typingEnergy) * dt;
    let sway = 0;
    if (parked) sway = 0;
    else if (typing && !onMouse) {
      sway = clamp(0.72 * Math.sin(this.typingGroovePhase) * (0.58 + 0.44 * this.typingEnergy) + 0.55 * this.lastKeyBias, -1.1, 1.1);
    } else if (typing && onMouse) sway = 0.16 * Math.sin(this.typingGroovePhase);
    else if (this.kneadAmount > 0.05) sway = 0.22 * Math.sin(this.kneadPhase) * this.kneadAmount;
    this.typingSwayVel += (118 * (sway * p - this.typingSway) - 12.5 * this.typingSwayVel) * dt;
    this.typingSway = clamp(this.typingSway + this.typingSwayVel * dt, -1.2, 1.2);

    let lean = 0;
    if (onMouse && !parked) lean = (this.rightPaw.mode === 'poke' ? -0.52 : -0.96) + (0.22 * this.mouseOffsetX) / 18;
    else if (this.catTail.reach > 0.05 && !parked) {
      lean = 0.14 * this.catTail.reach * clamp((this.catTail.tipX - this.catCenterX) / (this.kbWidth / 2), -1, 1);
    }
    this.spineLean = this.spineLeanSpring.step(lean * p, dt);
  },

  // ---- paws ---------------------------------------------------------------

  shoulderPoint(paw) {
    const sp = this.spinePoint(paw.shoulderNormY, this.breath);
    return { x: sp.x + paw.shoulderHalfX, y: sp.y };
  },

  curledTarget(paw) {
    const sp = this.spinePoint(0.84);
    const left = paw.side === 'left';
    return {
      x: sp.x + (left ? -24 : 24),
      y: sp.y + Math.sin(12 * this.elapsed + (left ? 0 : Math.PI)) * (1.5 + 2 * this.typingEnergy),
    };
  },

  latestHeldKey(paw) {
    let best = null;
    for (const held of this.heldKeys.values()) if (held.side === paw.side && (!best || held.at > best.at)) best = held;
    return best;
  },

  pawToMouse(now, squash) {
    const paw = this.leftPaw;
    paw.mode = 'mouse';
    paw.lastActiveAt = now;
    if (squash !== undefined) paw.impactSquash = squash;
  },

  updatePaw(paw, dt, now) {
    const a = sideSign(paw);
    const M = { x: this.mouseBaseX + this.mouseOffsetX, y: this.mouseBaseY + this.mouseOffsetY };
    const held = this.latestHeldKey(paw);
    const q = this.idleAct ? clamp((now - this.idleAct.t0) / this.idleAct.dur, 0, 1) : 0;
    let target = null;
    const wasSpecial = SPECIAL_PAW_MODES.includes(paw.mode);
    if (this.scruffAmount > 0.14 && !this.privacyMode) {
      const u = clamp(this.scruffSwing, -1.6, 1.6);
      const sp = this.spinePoint(0.72);
      paw.mode = 'scruff';
      target = { x: sp.x + 22 * a + 7.5 * u + 2.5 * Math.sin(5.2 * this.elapsed + 0.7 * a), y: sp.y + 8 + 2 * Math.abs(u) };
    } else if (this.peekAmount > 0.22) {
      const sp = this.spinePoint(1);
      paw.mode = 'peek';
      paw.idleWeight = 1;
      target = { x: sp.x + 19 * a, y: sp.y };
    } else if (this.groomAmount > 0.08 && !held && this.idleAct && this.idleAct.kind === 'groom' && this.idleAct.side === a) {
      paw.mode = 'groom';
      const Hd = this.spinePoint(0.24);
      const x0 = Hd.x + 0.55 * this.faceTurnX + 14 * a;
      const y0 = Hd.y + 20;
      if (q < 0.44) {
        const bob = q > 0.12 ? 5.5 * Math.sin(((((q - 0.12) / 0.32) * 2) % 1) * Math.PI) : 0;
        target = { x: x0, y: y0 - bob };
      } else {
        const c = Math.min(1.999, ((q - 0.44) / 0.4) * 2) % 1;
        if (c < 0.35) {
          const m = c / 0.35;
          target = { x: x0 + 26 * a * m, y: y0 - 52 * m };
        } else {
          const m = (c - 0.35) / 0.65;
          target = { x: Hd.x + a * (42 - 16 * m), y: Hd.y - 34 + 50 * m };
        }
      }
    } else if (this.stretchAmount > 0.1 && !held && paw.mode !== 'mouse') {
      const s = this.stretchAmount;
      paw.mode = 'stretch';
      target = { x: this.catCenterX + a * (24 + 34 * s), y: this.catBaseY + s * (this.kbCenterY - 0.28 * this.kbHeight - this.catBaseY + 12) };
    } else if (this.kneadAmount > 0.1 && !held && paw.mode !== 'mouse') {
      const w = this.kneadPhase + (a > 0 ? Math.PI : 0);
      const up = Math.max(0, Math.sin(w));
      const down = Math.max(0, -Math.sin(w));
      paw.mode = 'knead';
      target = { x: this.catCenterX + 28 * a, y: this.kbCenterY - 0.36 * this.kbHeight - 13 * up + 3.5 * down };
      if (down > 0.72) paw.impactSquash = Math.max(paw.impactSquash, 0.55 * down);
    } else if (wasSpecial) {
      paw.mode = held ? 'poke' : 'idle';
    }

    if (!target) {
      if (paw.mode === 'mouse') {
        const lg = this.mouseLeftPress;
        const rg = this.mouseRightPress;
        target = { x: M.x + 1.2 + 6.4 * (lg - rg), y: M.y - 11.5 + 3.6 * Math.max(lg, rg) };
        if (!this.mouseLeftDown && !this.mouseRightDown && !this.mouseMiddleDown && now - this.lastMouseMoveAt > 2200) {
          paw.mode = held ? 'poke' : 'idle';
        }
      }
      if (paw.mode !== 'mouse') {
        if (held) {
          paw.mode = 'poke';
          paw.target = { x: held.x, y: held.y };
          paw.pokeTime = Math.min(paw.pokeTime + dt, 0.1);
          paw.lastActiveAt = now;
        } else if (paw.mode === 'poke') {
          paw.pokeTime += dt;
          if (paw.pokeTime > 0.13) {
            if (paw.side === 'left' && this.mouseBusy(now, 450)) paw.mode = 'mouse';
            else if (now - this.lastAnyKeyAt < 650 || this.heldKeys.size > 0) paw.mode = 'curled';
            else paw.mode = 'idle';
          }
        } else if (paw.mode === 'curled') {
          if (now - this.lastAnyKeyAt > 680 && this.heldKeys.size === 0) paw.mode = 'idle';
        }
        if (paw.mode === 'poke') target = paw.target;
        else if (paw.mode === 'curled') target = this.curledTarget(paw);
        else if (paw.mode === 'mouse') target = { x: M.x + 1.2, y: M.y - 11.5 };
        else {
          const sp = this.spinePoint(1);
          target = { x: sp.x - 19 * (paw.side === 'left' ? 1 : -1), y: sp.y };
        }
      }
    }
    paw.target = target;
    paw.idleWeight = ease(paw.idleWeight, paw.mode === 'idle' || paw.mode === 'peek' ? 1 : 0, 20, dt);
    paw.curlWeight = ease(paw.curlWeight, paw.mode === 'curled' ? 1 : 0, 20, dt);
    const rate =
      paw.mode === 'poke' ? 42 : paw.mode === 'mouse' ? 32 : ['groom', 'knead', 'scruff'].includes(paw.mode) ? 24 : 22;
    paw.pos.x = ease(paw.pos.x, target.x, rate, dt);
    paw.pos.y = ease(paw.pos.y, target.y, rate, dt);
    if (paw.mode === 'poke') {
      const c = clampToKeyboardSurface(this, paw.pos);
      paw.pos.x = c.x;
      if (paw.pos.y > c.y) paw.pos.y = c.y;
    }
    paw.impactSquash = Math.max(0, paw.impactSquash - 7.5 * dt);
    for (const s of paw.smears) s.alpha -= 3.8 * dt;
    paw.smears = paw.smears.filter((s) => s.alpha >= 0.02);
  },

  // ---- toy mouse --------------------------------------------------------------

  onGlobalMouseMove(nx, ny) {
    const now = runtime.now();
    if (!Number.isFinite(nx) || !Number.isFinite(ny)) return;
    const d = Math.hypot(nx - this.lastMouseNX, ny - this.lastMouseNY);
    const threshold = this.asleep || this.sleepAmount > 0.35 ? 0.006 : 0.0028;
    if (d < threshold) return;
    this.lastMouseNX = nx;
    this.lastMouseNY = ny;
    if ((now - this.lastAnyKeyAt < 500 || this.heldKeys.size > 0) && d < 0.015) return;
    this.wakeCat(now, 'abrupt', false);
    if (!this.embedded) this.samplePointer(nx, ny, now);
    const sx = this.isSprite ? 14 : 20;
    const sy = this.isSprite ? 11 : 18;
    this.mouseTargetX = (nx - 0.5) * sx;
    this.mouseTargetY = (ny - 0.5) * sy;
    this.lastMouseMoveAt = now;
    this.pawToMouse(now);
  },

  onMouseDown(button) {
    const now = runtime.now();
    this.wakeCat(now, 'abrupt', true);
    this.squashSpring.kick(1.2);
    if (button === 'left' || button === 'right' || button === 'middle') {
      const cap = button[0].toUpperCase() + button.slice(1);
      this[`mouse${cap}Down`] = true;
      this.mouseDownAt[button] = now;
      this[`mouse${cap}Press`] = 1;
      this.spawnMouseBadge(button, now);
    }
    this.lastMouseMoveAt = now;
    this.lastMouseClickAt = now;
    this.resetStrokes();
    if (this.isSprite && this.nerimo) {
      this.nerimo.onMouseAction(now);
      this.nerimo.resetLeftHandForMouse();
    }
    this.pawToMouse(now, 0.72);
  },

  onMouseUp(button) {
    const now = runtime.now();
    this.wakeAction(now);
    if (button === 'left' || button === 'right' || button === 'middle') {
      const cap = button[0].toUpperCase() + button.slice(1);
      this[`mouse${cap}Down`] = false;
      this.mouseDownAt[button] = -10000;
    }
  },

  onMouseWheel() {
    const now = runtime.now();
    this.wakeCat(now, 'abrupt', true);
    this.mouseScrollFlash = 1;
    this.lastMouseMoveAt = now;
    this.lastMouseClickAt = now;
    if (this.isSprite && this.nerimo) this.nerimo.onMouseAction(now);
    this.pawToMouse(now);
  },

  updateToyMouse(dt, now) {
    this.mouseOffsetX = ease(this.mouseOffsetX, this.mouseTargetX, 28, dt);
    this.mouseOffsetY = ease(this.mouseOffsetY, this.mouseTargetY, 28, dt);
    if (!this.mouseLeftDown) this.mouseLeftPress = Math.max(0, this.mouseLeftPress - 5.8 * dt);
    if (!this.mouseRightDown) this.mouseRightPress = Math.max(0, this.mouseRightPress - 5.8 * dt);
    if (!this.mouseMiddleDown) this.mouseMiddlePress = Math.max(0, this.mouseMiddlePress - 5.8 * dt);
    this.mouseScrollFlash = Math.max(0, this.mouseScrollFlash - 4.5 * dt);
    this.mouseBadges = stillShown(this.mouseBadges, now);
  },

  accentColors() {
    if (this.look === 'custom' && this.customSkin) return [this.customSkin.accentColor, this.customSkin.accentSideColor];
    if (this.look === 'sprite') return ['#5cc8ff', '#2563eb'];
    if (this.look === 'ragdoll') return ['#7ac7ff', '#4690d8'];
    return null;
  },

  getMouseButtonColors() {
    const acc = this.accentColors();
    const left = acc ? acc[0] : '#d4f044';
    const middle = acc ? acc[1] : '#92ba12';
    const warm = /^#(f[0-9a-f][89abc]|ff[789abc]|e[89a-f][789a])/i.test(String(left));
    return { left, right: warm ? '#58c7ff' : '#ff7b3b', middle };
  },

  spawnMouseBadge(button, now) {
    if (!this.showKeyBubbles) return;
    const colors = this.getMouseButtonColors();
    const M = { x: this.mouseBaseX + this.mouseOffsetX, y: this.mouseBaseY + this.mouseOffsetY };
    const dx = button === 'left' ? 10 : button === 'right' ? -10 : 0;
    this.mouseBadges.push({
      id: this.nextBubbleId++,
      label: button === 'left' ? 'LMB' : button === 'right' ? 'RMB' : 'MMB',
      color: colors[button],
      x: Math.max(24, M.x + dx),
      y: M.y - 30,
      createdAt: now,
      lifetime: 560,
    });
    while (this.mouseBadges.length > MAX_BADGES) this.mouseBadges.shift();
  },

  // ---- key bubbles ------------------------------------------------------------

  spawnBubble(label, isSpace, x, now) {
    const lo = this.layoutId === '108' ? 145 : 125;
    const id = this.nextBubbleId++;
    const startX = clamp(0.45 * x + 0.55 * this.kbCenterX, lo, this.logicalW - 105);
    this.keyBubbles.push({
      id, label: String(label), isSpace, x: startX, targetX: startX, y: 292,
      targetY: 258 + ((id % 3) - 1) * 10 + (runtime.random() - 0.5) * 6,
      rot: (((runtime.random() - 0.5) * 4.5) * Math.PI) / 180,
      createdAt: now, lifetime: 940,
    });
    while (this.keyBubbles.length > MAX_BUBBLES) this.keyBubbles.shift();
    this.layoutBubbles();
  },

  layoutBubbles() {
    const widths = this.keyBubbles.map((b) => (b.isSpace ? 40 : Math.max(25, 7.5 * b.label.length + 14)));
    const gap = 3.5;
    const total = widths.reduce((s, w) => s + w, 0) + gap * Math.max(0, widths.length - 1);
    const lo = this.layoutId === '108' ? 140 : 126;
    let left = this.kbCenterX + 12 - total / 2;
    left = Math.min(left, this.logicalW - 82 - total);
    left = Math.max(left, lo);
    let x = left;
    this.keyBubbles.forEach((b, i) => {
      b.targetX = x + widths[i] / 2;
      x += widths[i] + gap;
    });
  },

  updateBubbles(dt, now) {
    if (this.keyBubbles.length === 0) return;
    const before = this.keyBubbles.length;
    this.keyBubbles = stillShown(this.keyBubbles, now);
    if (this.keyBubbles.length !== before) this.layoutBubbles();
    for (const b of this.keyBubbles) {
      const age = (now - b.createdAt) / b.lifetime;
      b.x = ease(b.x, b.targetX, 18, dt);
      b.y = ease(b.y, b.targetY - 10 * age, 16, dt);
    }
  },
};
