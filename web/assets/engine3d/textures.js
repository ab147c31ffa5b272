// Textures drawn into canvases, owned by one renderer. Where WebGL is drawn on
// the CPU, the GL keeps each texture's pixels in the page's own memory, so a
// canvas kept behind it holds the same picture a second time: there the canvas
// is let go once the GL has its pixels, and drawn again only when the GL must be
// given them again (a restored context). A renderer made later (after a lost
// context) has textures of its own and draws its canvases afresh.
import * as THREE from 'three';
import { createCanvas } from './canvas.js';

export class DrawnTextures {
  // release: let each canvas go once uploaded (software GL).
  constructor({ release = false } = {}) {
    this.release = release;
    this.live = new Set();
  }

  /**
   * A texture of `width` x `height` drawn by `draw(ctx)`; `setup(texture)` sets
   * its sampling. Its colours are sRGB.
   */
  make(width, height, draw, setup) {
    const paint = () => {
      const canvas = createCanvas(width, height);
      draw(canvas.getContext('2d'));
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
