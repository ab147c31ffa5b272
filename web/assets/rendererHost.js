// Which renderer draws a page's pet (the pet window and the OBS page): the 2D
// renderer always exists; the 3D renderer is loaded when wanted while 2D goes on
// drawing, given up after a WebGL failure (until `retry3D`), rebuilt on a fresh
// canvas after a lost context, and, where the page asks for it, freed when it
// has not drawn for a while.

// After a lost WebGL context the host waits this long before building a new 3D renderer.
const LOST_CONTEXT_RETRY_MS = 300;

// Resolves after a turn of the page's task queue: input that came meanwhile is
// handled first. A posted message, not a timer: it is not held back by timer
// clamping, nor by a page clock that tests drive by hand.
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export class RendererHost {
  // engine2d, canvas2d, canvas3d: the 2D renderer and the two canvases.
  // want3D(): whether the page wants 3D now (the host adds its own failure).
  // configure3D(engine): gives the 3D renderer the page's settings.
  // onCanvas3D(canvas): a new 3D canvas took the old one's place.
  // onCreated3D(engine), onDisposed3D(): around the 3D renderer's life.
  // idleDisposeMs: frees a 3D renderer kept this long while 2D draws (0: keep it).
  // loadModule(): the 3D renderer's module. logPrefix: before the page's warnings.
  constructor(options) {
    this.engine2d = options.engine2d;
    this.canvas2d = options.canvas2d;
    this.canvas3d = options.canvas3d;
    this.want3D = options.want3D;
    this.configure3D = options.configure3D;
    this.onCanvas3D = options.onCanvas3D ?? (() => {});
    this.onCreated3D = options.onCreated3D ?? (() => {});
    this.onDisposed3D = options.onDisposed3D ?? (() => {});
    this.idleDisposeMs = options.idleDisposeMs ?? 0;
    this.loadModule = options.loadModule ?? (() => import('./catEngine3d.js'));
    this.logPrefix = options.logPrefix ?? '';

    this.engine3d = null;
    this.state = 'absent'; // 'absent' | 'loading' | 'ready' | 'failed'
    this.threeDActive = false;
    this.canvasLost = false;
    this.disposeTimer = null;
    this.watchCanvas(this.canvas3d);
    if (typeof window !== 'undefined') window.addEventListener('resize', () => this.engine3d?.resize());
  }

  // The renderer that draws now.
  get active() {
    return this.threeDActive && this.engine3d ? this.engine3d : this.engine2d;
  }

  // The renderers that exist: the 2D one, and the 3D one when loaded.
  get engines() {
    return [this.engine2d, this.engine3d].filter(Boolean);
  }

  get webglFailed() {
    return this.state === 'failed';
  }

  // The user asked for 3D again: a renderer that failed gets another chance.
  retry3D() {
    if (this.state === 'failed') this.state = 'absent';
  }

  wanted() {
    return this.state !== 'failed' && !!this.want3D();
  }

  // Brings the drawing renderer in line with what the page wants.
  sync() {
    if (!this.wanted()) {
      if (this.threeDActive) {
        this.engine3d?.stop();
        this.threeDActive = false;
        this.show2D();
      }
      this.scheduleIdleDisposal();
      return;
    }
    this.cancelDisposal();
    if (this.engine3d?.isContextLost()) this.dispose3D();
    if (this.engine3d) {
      this.configure3D(this.engine3d);
      if (!this.threeDActive) {
        this.engine2d.stop();
        this.engine2d.releaseCachedResources();
        this.canvas2d?.classList.add('hidden');
        this.canvas3d?.classList.remove('hidden');
        this.engine3d.resize();
        this.engine3d.start();
        this.threeDActive = true;
      }
      return;
    }
    if (this.state === 'loading') return;
    if (this.canvasLost) this.replaceCanvas();
    this.load3D();
  }

  show2D() {
    this.canvas3d?.classList.add('hidden');
    this.canvas2d?.classList.remove('hidden');
    this.engine2d.resize();
    this.engine2d.start();
  }

  async load3D() {
    this.state = 'loading';
    try {
      const { MewrixEngine3D } = await this.loadModule();
      await nextTask();
      if (this.canvasLost) this.replaceCanvas();
      const engine = new MewrixEngine3D(this.canvas3d, { embedded: false, softwareGl: globalThis.__MEWRIX_BRIDGE__?.softwareGl === true });
      // The renderer's work before its first frame, a step per task while 2D
      // goes on drawing, so that input is not held behind all of it.
      const steps = engine.warmUp?.();
      if (steps) {
        this.configure3D(engine);
        for (const it = steps[Symbol.iterator](); ; ) {
          await nextTask();
          if (it.next().done) break;
        }
      }
      if (engine.isContextLost()) {
        engine.dispose();
        this.replaceCanvas();
        throw new Error('WebGL context lost immediately after creation');
      }
      this.engine3d = engine;
      this.state = 'ready';
      this.onCreated3D(engine);
    } catch (e) {
      console.warn(`${this.logPrefix}3D WebGL unavailable, keeping 2D mode:`, e);
      this.state = 'failed';
      this.threeDActive = false;
      this.replaceCanvas();
      this.show2D();
      return;
    }
    this.sync();
  }

  cancelDisposal() {
    if (this.disposeTimer) clearTimeout(this.disposeTimer);
    this.disposeTimer = null;
  }

  scheduleIdleDisposal() {
    this.cancelDisposal();
    const idle = () => this.engine3d && !this.threeDActive && !this.wanted();
    if (!this.idleDisposeMs || !idle()) return;
    this.disposeTimer = setTimeout(() => {
      this.disposeTimer = null;
      if (!idle()) return;
      this.dispose3D();
      this.onDisposed3D();
    }, this.idleDisposeMs);
  }

  dispose3D() {
    const e3 = this.engine3d;
    if (!e3) return;
    this.engine3d = null;
    this.state = 'absent';
    this.threeDActive = false;
    e3.dispose();
    this.replaceCanvas().classList.add('hidden');
  }

  // A fresh 3D canvas in the old one's place: a canvas whose WebGL context was
  // lost, or that a disposed renderer used, cannot be used again.
  replaceCanvas() {
    const old = this.canvas3d;
    const canvas = document.createElement('canvas');
    canvas.id = old.id;
    canvas.className = old.className;
    canvas.classList.remove('pet-hover', 'pet-dragging');
    canvas.style.opacity = old.style.opacity;
    old.replaceWith(canvas);
    this.canvas3d = canvas;
    this.canvasLost = false;
    this.watchCanvas(canvas);
    this.onCanvas3D(canvas);
    return canvas;
  }

  watchCanvas(canvas) {
    canvas?.addEventListener('webglcontextlost', (event) => {
      event.preventDefault();
      if (canvas !== this.canvas3d) return;
      this.canvasLost = true;
      const e3 = this.engine3d;
      if (e3) {
        this.engine3d = null;
        this.state = 'absent';
        e3.stop();
        if (this.threeDActive) {
          this.threeDActive = false;
          this.show2D();
        }
      }
      setTimeout(() => {
        if (this.wanted() && !this.engine3d && this.state !== 'loading') this.sync();
      }, LOST_CONTEXT_RETRY_MS);
    });
  }
}
