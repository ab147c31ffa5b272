// Turns AI agent events into what the user sees and hears: a pet reaction, a
// one-line status bubble, a short notice sound and, while an agent works,
// simulated typing on the drawn keyboard.
import { petSound } from './catEngine.js';

const DEFAULT_TTL_MS = 6500;
const MIN_TTL_MS = 1200;
const MAX_TTL_MS = 300000;
const REAL_INPUT_HOLD_MS = 1800;
const NOTICE_GAP_MS = 1200;
const PAUSED_TICK_MS = 260;

const VIRTUAL_KEYS = [
  65, 67, 68, 69, 70, 71, 73, 76, 77, 78, 79, 80, 82, 83, 84, 85, 86, 87, 88, 32, 32, 13, 8, 188, 190,
];

const TONE_ICONS = {
  working: '💻',
  thinking: '🧠',
  waiting: '⏳',
  done: '✅',
  error: '❌',
  info: '🐾',
};

// Status rows: simulated typing, reaction, text when none, tone, timer, notice.
const STATUS_ROWS = {
  working: { typing: (ev) => ev.autoType !== false, text: '写代码中…', ttl: 45000 },
  thinking: { typing: (ev) => ev.autoType === true, react: 'curious', ms: 2600, text: '思考中…', ttl: 35000 },
  waiting: { react: 'curious', ms: 4200, text: '等你确认操作', ttl: 90000, notice: 'waiting' },
  done: { react: 'happy', ms: 2800, fallbackMs: 2200, text: '任务完成！', ttl: 6500, notice: 'done' },
  error: { react: 'cross', text: '任务出错了', ttl: 8500, notice: 'error' },
};

function randInt(n) {
  return Math.floor(Math.random() * n);
}

function hasFn(target, name) {
  return !!target && typeof target[name] === 'function';
}

export class AgentCompanion {
  constructor({ bubbleEl, getTarget, allowSound }) {
    this.bubbleEl = bubbleEl ?? null;
    this.getTarget = getTarget;
    this.allowSound = allowSound;
    this.activeStatus = 'idle';
    this.privacyPaused = false;
    this.autoTyping = false;
    this.realUserInputUntil = 0;
    this.typeTimer = null;
    this.releaseTimers = new Set();
    this.heldVirtualVks = new Set();
    this.ttlTimer = null;
    this.burstRemaining = 0;
    this.lastSoundAt = 0;
  }

  getStatus() {
    return this.activeStatus;
  }

  setPrivacyMode(flag) {
    const on = !!flag;
    const turnedOn = on && !this.privacyPaused;
    this.privacyPaused = on;
    if (turnedOn) {
      this.releaseAllVirtualKeys();
      this.hideBubble();
    }
  }

  notifyRealUserInput() {
    if (!this.autoTyping) return;
    this.realUserInputUntil = performance.now() + REAL_INPUT_HOLD_MS;
    this.releaseAllVirtualKeys();
  }

  dispose() {
    this.clearTtlTimer();
    this.stopAutoTyping();
    this.hideBubble();
  }

  handleEvent(ev) {
    if (!ev || typeof ev !== 'object' || Array.isArray(ev)) return;
    if (this.privacyPaused) return;
    this.clearTtlTimer();
    const target = this.getTarget();
    const ttlGiven = typeof ev.ttlMs === 'number' && Number.isFinite(ev.ttlMs);
    const clamped = Math.min(MAX_TTL_MS, Math.max(MIN_TTL_MS, ttlGiven ? ev.ttlMs : DEFAULT_TTL_MS));
    const text = typeof ev.text === 'string' ? ev.text : '';
    const source = typeof ev.source === 'string' ? ev.source : '';

    if (ev.kind === 'action' && typeof ev.action === 'string' && ev.action) {
      this.stopAutoTyping();
      this.activeStatus = 'idle';
      this.dispatchAction(ev.action, target);
      if (text) {
        this.showBubble(source, text, 'info');
        this.scheduleTtlClear(clamped);
      }
      if (ev.sound === true && this.allowSound()) {
        this.playNoticeThrottled(ev.action === 'angry' ? 'error' : 'done');
      }
      return;
    }
    if (ev.kind === 'bubble') {
      if (text) {
        this.showBubble(source, text, 'info');
        this.scheduleTtlClear(clamped);
      } else {
        this.hideBubble();
      }
      return;
    }

    const status = typeof ev.status === 'string' && ev.status ? ev.status.toLowerCase() : 'idle';
    this.activeStatus = status;
    const row = Object.prototype.hasOwnProperty.call(STATUS_ROWS, status) ? STATUS_ROWS[status] : null;
    if (row && row.typing && row.typing(ev)) this.startAutoTyping();
    else this.stopAutoTyping();
    if (row && row.react) this.react(row, target);
    const shown = text || (row ? row.text : '');
    if (shown) this.showBubble(source, shown, row ? status : 'info');
    else this.hideBubble();
    this.scheduleTtlClear(ttlGiven ? ev.ttlMs : row ? row.ttl : 3200);
    if (row && row.notice && ev.sound !== false && this.allowSound()) this.playNoticeThrottled(row.notice);
  }

  react(row, target) {
    if (!target) return;
    if (row.react === 'curious') {
      target.triggerCuriousDemo?.(row.ms);
    } else if (row.react === 'happy') {
      if (hasFn(target, 'triggerHappyDemo')) target.triggerHappyDemo(row.ms);
      else target.triggerCuriousDemo?.(row.fallbackMs);
    } else if (row.react === 'cross') {
      target.triggerCrossDemo?.();
    }
  }

  dispatchAction(action, target) {
    if (!target) return;
    switch (action.toLowerCase()) {
      case 'happy':
      case 'pet':
        if (hasFn(target, 'triggerHappyDemo')) target.triggerHappyDemo(2800);
        else target.triggerCuriousDemo?.(2400);
        break;
      case 'angry':
        target.triggerCrossDemo?.();
        break;
      case 'curious':
        target.triggerCuriousDemo?.(3500);
        break;
      case 'sleep':
        target.triggerSleepDemo?.();
        break;
      case 'wake':
        if (hasFn(target, 'triggerWakeDemo')) target.triggerWakeDemo();
        else target.triggerCuriousDemo?.(1500);
        break;
      case 'tail_pat':
        if (hasFn(target, 'triggerTailPatDemo')) {
          target.triggerTailPatDemo();
        } else {
          target.onKeyDown?.(13, false);
          setTimeout(() => target.onKeyUp?.(13), 140);
        }
        break;
      default:
    }
  }

  playNoticeThrottled(kind) {
    const now = performance.now();
    if (this.lastSoundAt && now - this.lastSoundAt < NOTICE_GAP_MS) return;
    this.lastSoundAt = now;
    petSound.playAgentNotice(kind);
  }

  startAutoTyping() {
    if (this.autoTyping) return;
    this.autoTyping = true;
    this.burstRemaining = 5 + randInt(7);
    this.scheduleNextVirtualKey(40);
  }

  stopAutoTyping() {
    this.autoTyping = false;
    if (this.typeTimer) clearTimeout(this.typeTimer);
    this.typeTimer = null;
    this.releaseAllVirtualKeys();
  }

  releaseAllVirtualKeys() {
    for (const t of this.releaseTimers) clearTimeout(t);
    this.releaseTimers.clear();
    const target = this.heldVirtualVks.size ? this.getTarget() : null;
    for (const vk of this.heldVirtualVks) target?.onKeyUp?.(vk);
    this.heldVirtualVks.clear();
  }

  scheduleNextVirtualKey(delay) {
    if (this.typeTimer) clearTimeout(this.typeTimer);
    this.typeTimer = setTimeout(() => this.virtualKeyTick(), delay);
  }

  virtualKeyTick() {
    this.typeTimer = null;
    if (!this.autoTyping) return;
    if (this.privacyPaused || performance.now() < this.realUserInputUntil) {
      this.scheduleNextVirtualKey(PAUSED_TICK_MS);
      return;
    }
    const target = this.getTarget();
    if (target) {
      const vk = VIRTUAL_KEYS[randInt(VIRTUAL_KEYS.length)];
      target.onKeyDown?.(vk, false);
      this.heldVirtualVks.add(vk);
      const timer = setTimeout(() => {
        this.releaseTimers.delete(timer);
        if (this.heldVirtualVks.delete(vk)) this.getTarget()?.onKeyUp?.(vk);
      }, 55 + randInt(55));
      this.releaseTimers.add(timer);
    }
    this.burstRemaining -= 1;
    if (this.burstRemaining <= 0) {
      this.burstRemaining = 5 + randInt(8);
      this.scheduleNextVirtualKey(260 + randInt(340));
    } else {
      this.scheduleNextVirtualKey(75 + randInt(105));
    }
  }

  showBubble(source, text, tone) {
    const bubble = this.bubbleEl;
    if (!bubble) return;
    const icon = TONE_ICONS[tone] ?? TONE_ICONS.info;
    const who = source && source !== 'AI' && source !== 'MCP' ? `${source} · ` : '';
    bubble.setAttribute('data-tone', TONE_ICONS[tone] ? tone : 'info');
    bubble.textContent = `${icon} ${who}${text}`;
    bubble.classList.remove('hidden');
  }

  hideBubble() {
    this.bubbleEl?.classList.add('hidden');
  }

  clearTtlTimer() {
    if (this.ttlTimer) clearTimeout(this.ttlTimer);
    this.ttlTimer = null;
  }

  scheduleTtlClear(ms) {
    this.clearTtlTimer();
    this.ttlTimer = setTimeout(() => {
      this.ttlTimer = null;
      this.activeStatus = 'idle';
      this.stopAutoTyping();
      this.hideBubble();
    }, ms);
  }
}
