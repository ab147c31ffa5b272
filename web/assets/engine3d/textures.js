// Textures drawn into canvases, owned by one renderer. Where WebGL is drawn on
// the CPU, the GL keeps each texture's pixels in the page's own memory, so a
// canvas kept behind it holds the same picture a second time: there the canvas
// is let go once the GL has its pixels, and drawn again only when the GL must be
// given them again (a restored context). A renderer made later (after a lost
// context) has textures of its own and draws its canvases afresh.
import * as THREE from 'three';
import { createCanvas } from './canvas.js';

export class DrawnTextures {
  // release: let each canvas go once uploaded (software GL). inMemory: the
  // canvases draw in the page's memory (software GL): a canvas the engine would
  // otherwise accelerate brings a whole GPU drawing context of its own onto the
  // software GL, its shaders and caches held for the page's life, to draw a few
  // pictures once.
  constructor({ release = false, inMemory = false } = {}) {
    this.release = release;
    this.inMemory = inMemory;
    this.live = new Set();
  }

  /** A 2D context of `canvas`, drawn where this renderer's textures are. */
  context(canvas) {
    return this.inMemory ? canvas.getContext('2d', { willReadFrequently: true }) : canvas.getContext('2d');
  }

  /**
   * A texture of `width` x `height` drawn by `draw(ctx)`; `setup(texture)` sets
   * its sampling. Its colours are sRGB.
   */
  make(width, height, draw, setup) {
    const paint = () => {
      const canvas = createCanvas(width, height);
      draw(this.context(canvas));
      return canvas;
    };
    const texture = new THREE.CanvasTexture(paint());
    texture.colorSpace = THREE.SRGBColorSpace;
    setup?.(texture);
    if (this.release) {
      texture.onUpdate = () => {
        const canvas = texture.image;
        // A canvas of no size holds no pixels.
        if (canvas) {
          canvas.width = 0;
          canvas.height = 0;
        }
      };
      texture.userData.redraw = () => {
        texture.image = paint();
        texture.needsUpdate = true;
      };
    }
    this.live.add(texture);
    texture.addEventListener('dispose', () => this.live.delete(texture));
    return texture;
  }

  /**
   * A 1 x 1 white texture. A translucent unlit material given it as its map
   * draws as before and shares the textured materials' program: each program
   * a software GL compiles holds megabytes for as long as it lives.
   */
  white() {
    if (!this.whiteTexture) {
      const t = new THREE.DataTexture(new Uint8Array([255, 255, 255, 255]), 1, 1);
      t.needsUpdate = true;
      this.live.add(t);
      t.addEventListener('dispose', () => {
        this.live.delete(t);
        this.whiteTexture = null;
      });
      this.whiteTexture = t;
    }
    return this.whiteTexture;
  }

  /** A restored context holds no texture: each let-go canvas is drawn again for its upload. */
  redrawReleased() {
    for (const t of this.live) t.userData.redraw?.();
  }

  dispose() {
    for (const t of [...this.live]) t.dispose();
    this.live.clear();
  }
}
