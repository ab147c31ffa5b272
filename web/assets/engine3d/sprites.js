// Camera-facing sprites: key bubbles over struck keys, short-lived particles and
// the drawn textures they use, kept in one cache per renderer.
import * as THREE from 'three';
import { createCanvas } from './canvas.js';
import { DrawnTextures } from './textures.js';

export const MAX_POPUPS = 5;
export const MAX_BUBBLE_TEXTURES = 48;
// Sprites kept for the next bubbles and particles once theirs are gone.
const MAX_SPARE_SPRITES = 16;
const BUBBLE_FONT = '700 48px "Segoe UI", system-ui, sans-serif';

const smoothstep = (a, b, x) => {
  const t = Math.min(1, Math.max(0, (x - a) / (b - a)));
  return t * t * (3 - 2 * t);
};

function drawBubble(ctx, text, width) {
  ctx.beginPath();
  ctx.roundRect(4, 5, width - 8, 100, 24);
  ctx.fillStyle = '#fbfaf3';
  ctx.fill();
  ctx.lineWidth = 6;
  ctx.strokeStyle = '#24262e';
  ctx.stroke();
  ctx.font = BUBBLE_FONT;
  ctx.fillStyle = '#181a20';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, width / 2, 55 + 2);
}

function star(ctx, points, r0, r1) {
  ctx.beginPath();
  for (let i = 0; i < points * 2; i++) {
    const a = (i * Math.PI) / points;
    const r = i % 2 === 0 ? r0 : r1;
    const x = 64 + Math.cos(a) * r;
    const y = 64 + Math.sin(a) * r;
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  }
  ctx.closePath();
}

function puff(ctx, radius, fill, width, stroke) {
  ctx.beginPath();
  ctx.arc(64, 64, radius, 0, Math.PI * 2);
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.lineWidth = width;
  ctx.strokeStyle = stroke;
  ctx.stroke();
}

const FX_DRAW = {
  z(ctx) {
    ctx.font = '800 84px "Segoe UI", system-ui, sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.lineJoin = 'round';
    ctx.lineWidth = 14;
    ctx.strokeStyle = '#15161c';
    ctx.strokeText('Z', 64, 68);
    ctx.fillStyle = '#f8f8f2';
    ctx.fillText('Z', 64, 68);
  },
  anger(ctx) {
    const arcs = [[24, 24, 0.1, 1.45], [104, 24, 1.7, 3.05], [104, 104, 3.25, 4.6], [24, 104, 4.82, 6.18]];
    ctx.lineCap = 'round';
    for (const [w, color] of [[28, '#14151a'], [14, '#e5483d']]) {
      ctx.lineWidth = w;
      ctx.strokeStyle = color;
      for (const [x, y, a0, a1] of arcs) {
        ctx.beginPath();
        ctx.arc(x, y, 31, a0, a1);
        ctx.stroke();
      }
    }
  },
  bang(ctx) {
    star(ctx, 10, 58, 26);
    ctx.fillStyle = '#fbfaf3';
    ctx.fill();
    ctx.lineWidth = 7;
    ctx.strokeStyle = '#1d1d1b';
    ctx.stroke();
  },
  heart(ctx) {
    ctx.beginPath();
    ctx.moveTo(64, 108);
    ctx.bezierCurveTo(6, 62, 16, 12, 64, 42);
    ctx.bezierCurveTo(112, 12, 122, 62, 64, 108);
    ctx.closePath();
    ctx.fillStyle = '#ffcb52';
    ctx.fill();
    ctx.lineJoin = 'round';
    ctx.lineWidth = 9;
    ctx.strokeStyle = '#241f1c';
    ctx.stroke();
  },
  sparkle(ctx) {
    star(ctx, 4, 54, 15);
    ctx.fillStyle = '#fff5b8';
    ctx.fill();
    ctx.lineJoin = 'round';
    ctx.lineWidth = 6;
    ctx.strokeStyle = '#332e22';
    ctx.stroke();
  },
  sneeze: (ctx) => puff(ctx, 38, '#e7f5ff', 10, '#fbfaf3'),
  dust: (ctx) => puff(ctx, 44, '#f4f1e6', 8, '#b9b4a4'),
};

/** The kinds of particles there are. */
export const FX_KINDS = Object.keys(FX_DRAW);

/** A radial gradient over a square canvas of `size`. */
export function drawRadial(ctx, size, r0, r1, stops) {
  const g = ctx.createRadialGradient(size / 2, size / 2, r0, size / 2, size / 2, r1);
  for (const [at, color] of stops) g.addColorStop(at, color);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, size, size);
}

/**
 * The drawn textures of one renderer's sprites and figure: key bubbles (the
 * one used longest ago let go past MAX_BUBBLE_TEXTURES), particles, the pet's shadow and its
 * blush, each made once. `drawn` makes them (textures.js).
 */
export class SpriteTextures {
  constructor(drawn = new DrawnTextures()) {
    this.drawn = drawn;
    this.cache = new Map(); // key -> { texture, aspect }
  }

  cached(key, make) {
    let entry = this.cache.get(key);
    if (!entry) {
      entry = make();
      this.cache.set(key, entry);
    }
    return entry;
  }

  /** Number of cached textures, and their keys (for tests and diagnostics). */
  count() {
    return this.cache.size;
  }

  keys() {
    return [...this.cache.keys()];
  }

  bubble(text) {
    const key = 'pop:' + text;
    const hit = this.cache.get(key);
    if (hit) {
      // Used again, it goes last: the texture let go is the one used longest
      // ago, never that of a bubble still shown (a bubble lives 1.2 s, and at
      // most MAX_POPUPS at once), whose released canvas could not draw it again.
      this.cache.delete(key);
      this.cache.set(key, hit);
      return hit;
    }
    if (this.cache.size >= MAX_BUBBLE_TEXTURES) {
      for (const [k, v] of this.cache) {
        if (k.startsWith('pop:')) {
          v.texture.dispose();
          this.cache.delete(k);
          break;
        }
      }
    }
    const probe = this.drawn.context(createCanvas(1, 1));
    probe.font = BUBBLE_FONT;
    const width = Math.max(114, Math.ceil(probe.measureText(text).width + 52));
    const entry = { texture: this.drawn.make(width, 110, (ctx) => drawBubble(ctx, text, width)), aspect: width / 110 };
    this.cache.set(key, entry);
    return entry;
  }

  fx(kind) {
    return this.cached('fx:' + kind, () => ({
      texture: this.drawn.make(128, 128, (ctx) => (FX_DRAW[kind] ?? FX_DRAW.sparkle)(ctx)), aspect: 1,
    })).texture;
  }

  radial(key, size, r0, r1, stops) {
    return this.cached(key, () => ({ texture: this.drawn.make(size, size, (ctx) => drawRadial(ctx, size, r0, r1, stops)), aspect: 1 })).texture;
  }

  catShadow() {
    return this.radial('shadow:cat', 256, 28, 122, [[0, 'rgba(0, 0, 0, 0.50)'], [0.55, 'rgba(0, 0, 0, 0.22)'], [1, 'rgba(0, 0, 0, 0)']]);
  }

  blush() {
    return this.radial('blush:soft', 64, 4, 30, [[0, 'rgba(255, 255, 255, 1)'], [0.55, 'rgba(255, 255, 255, 0.52)'], [1, 'rgba(255, 255, 255, 0)']]);
  }

  dispose() {
    for (const v of this.cache.values()) v.texture.dispose();
    this.cache.clear();
  }
}

/**
 * Key bubbles and particles of one scene. `keyTop(keyId, out)` gives the world
 * point over a key's cap; `textures` (a SpriteTextures) draws their pictures.
 */
export class SpriteField {
  constructor(scene, keyTop, textures) {
    this.scene = scene;
    this.keyTop = keyTop;
    this.textures = textures;
    this.popups = [];
    this.fxList = [];
    this.spare = [];
  }

  // A sprite in the scene wearing `map`, one whose bubble or particle is gone
  // where there is one. Every sprite's material shares one shader program, and
  // the renderer frees a program once the last material using it is freed: freed
  // with their sprites, the materials took the program along whenever no bubble
  // or particle was left (after the warm-up, after each pause in typing), and the
  // next bubble had it compiled and linked again, which on a software GL held
  // that frame 10-25 ms longer. Kept, they keep the program, and a bubble needs
  // no new material either.
  _sprite(map, order) {
    const sprite = this.spare.pop() ?? new THREE.Sprite(new THREE.SpriteMaterial({ transparent: true, depthTest: false }));
    sprite.material.map = map;
    sprite.material.opacity = 1;
    sprite.renderOrder = order;
    this.scene.add(sprite);
    return sprite;
  }

  _letGo(sprite) {
    this.scene.remove(sprite);
    if (this.spare.length < MAX_SPARE_SPRITES) this.spare.push(sprite);
    else sprite.material.dispose();
  }

  _removePopup(i) {
    this._letGo(this.popups[i].sprite);
    this.popups.splice(i, 1);
  }

  /** A bubble over the key; none while the pet peeks (peekAmt > 0.35). */
  spawnKeyPopup(keyId, text, now, peekAmt = 0) {
    if (peekAmt > 0.35) return null;
    const label = [...String(text ?? '')].slice(0, 6).join('');
    const { texture, aspect } = this.textures.bubble(label);
    const sprite = this._sprite(texture, 40);
    const baseH = 0.25;
    const baseW = 0.25 * aspect;
    sprite.scale.set(baseW, baseH, 1);
    this.keyTop(keyId, sprite.position);
    sprite.position.y += 0.14;
    const entry = { keyId, sprite, baseW, baseH, t0: now, upAt: null };
    this.popups.push(entry);
    while (this.popups.length > MAX_POPUPS) this._removePopup(0);
    // Its first look, as aged by no time: a bubble born from an input between a
    // frame's step and its drawing is drawn before any step ages it.
    this.agePopups(now, 0);
    return entry;
  }

  /** Marks every bubble of that key that is not yet released. */
  releaseKey(keyId, now) {
    for (const p of this.popups) if (p.keyId === keyId && p.upAt === null) p.upAt = now;
  }

  clearPopups() {
    while (this.popups.length) this._removePopup(this.popups.length - 1);
  }

  agePopups(now, dt) {
    for (let i = this.popups.length - 1; i >= 0; i--) {
      const p = this.popups[i];
      const age = now - p.t0;
      if (age > 1.2 || (p.upAt !== null && now - p.upAt > 0.55)) {
        this._removePopup(i);
        continue;
      }
      p.sprite.position.y += 0.2 * dt;
      const s = 0.72 + 0.28 * smoothstep(0, 0.12, age);
      p.sprite.scale.set(p.baseW * s, p.baseH * s, 1);
      p.sprite.material.opacity = p.upAt === null ? 1 : 1 - smoothstep(0.18, 0.55, now - p.upAt);
    }
  }

  spawnFx(kind, position, velocity, size, duration, now) {
    const sprite = this._sprite(this.textures.fx(kind), 44);
    sprite.position.copy(position);
    sprite.scale.set(size, size, 1);
    const fx = { sprite, kind, vel: new THREE.Vector3().copy(velocity), t0: now, dur: duration, size, baseX: position.x };
    this.fxList.push(fx);
    this.ageFx(now, 0);
    return fx;
  }

  ageFx(now, dt) {
    for (let i = this.fxList.length - 1; i >= 0; i--) {
      const f = this.fxList[i];
      const p = (now - f.t0) / f.dur;
      if (p >= 1) {
        this._letGo(f.sprite);
        this.fxList.splice(i, 1);
        continue;
      }
      const s = f.sprite;
      if (f.kind === 'sneeze') f.vel.multiplyScalar(Math.exp(-3.5 * dt));
      else if (f.kind === 'dust') f.vel.multiplyScalar(Math.exp(-3.2 * dt));
      s.position.addScaledVector(f.vel, dt);
      let scale = f.size;
      let opacity = 1;
      switch (f.kind) {
        case 'z':
          s.position.x = f.baseX + 0.08 * Math.sin(2.2 * Math.PI * p) + 0.14 * p;
          scale = f.size * (0.65 + 0.65 * p);
          opacity = smoothstep(0, 0.18, p) * (1 - smoothstep(0.62, 1, p));
          break;
        case 'heart': {
          s.position.x = f.baseX + 0.09 * Math.sin(2.8 * Math.PI * p);
          const a = smoothstep(0, 0.18, p);
          scale = f.size * (0.65 + 0.45 * a) * (1 - 0.15 * p);
          opacity = a * (1 - smoothstep(0.66, 1, p));
          break;
        }
        case 'sparkle': {
          const a = Math.sin(Math.PI * p);
          scale = f.size * (0.45 + 0.75 * a);
          opacity = a;
          break;
        }
        case 'sneeze':
          scale = f.size * (0.6 + 0.8 * p);
          opacity = 0.9 * (1 - p);
          break;
        case 'bang':
          scale = f.size * (0.55 + 0.65 * smoothstep(0, 0.4, p));
          opacity = 1 - smoothstep(0.35, 1, p);
          break;
        case 'dust':
          scale = f.size * (0.8 + 0.9 * p);
          opacity = 0.85 * (1 - p);
          break;
        default:
      }
      s.scale.set(scale, scale, 1);
      s.material.opacity = opacity;
    }
  }

  /** True when a particle other than a sleep "z" is alive. */
  hasLiveFx() {
    for (const f of this.fxList) if (f.kind !== 'z') return true;
    return false;
  }

  /** Removes every bubble and particle. */
  clear() {
    this.clearPopups();
    for (const f of this.fxList) this._letGo(f.sprite);
    this.fxList.length = 0;
  }

  dispose() {
    this.clear();
    for (const s of this.spare) s.material.dispose();
    this.spare.length = 0;
  }
}
