// Shared fixture for the 3D engine's browserless tests: stub canvases, a stand-in
// renderer and the virtual runtime, so the engine runs frame by frame in Node.
import { setCanvasFactory } from '../../web/assets/engine3d/canvas.js';
import { setRendererFactory } from '../../web/assets/engine3d/renderer.js';

function stubContext() {
  const gradient = { addColorStop() {} };
  return new Proxy(
    {},
    {
      get(target, key) {
        if (key in target) return target[key];
        if (key === 'measureText') return (t) => ({ width: 26 * [...String(t)].length });
        if (key === 'createLinearGradient' || key === 'createRadialGradient') return () => gradient;
        if (key === 'createImageData') return (width, height) => ({ data: new Uint8ClampedArray(width * height * 4), width, height });
        if (key === 'getImageData') return (x, y, width, height) => ({ data: new Uint8ClampedArray(width * height * 4), width, height });
        return () => {};
      },
      set(target, key, value) {
        target[key] = value;
        return true;
      },
    },
  );
}

// The options of every 2D context asked for since the stub canvas was installed.
export const contextOptions = [];

export function installStubCanvas() {
  contextOptions.length = 0;
  setCanvasFactory((width, height) => ({
    width,
    height,
    getContext: (kind, options) => {
      contextOptions.push(options);
      return stubContext();
    },
  }));
}

export function makeFakeRenderer() {
  const calls = { render: 0, clear: [], flushes: 0 };
  return {
    calls,
    info: { memory: { geometries: 0, textures: 0 }, programs: [] },
    setPixelRatio() {},
    setClearColor(c, a) {
      calls.clear.push([c, a]);
    },
    setSize(w, h) {
      calls.size = [w, h];
    },
    render() {
      calls.render++;
    },
    dispose() {
      calls.disposed = true;
    },
    forceContextLoss() {
      calls.lost = true;
    },
    getContext: () => ({ isContextLost: () => !!calls.lost, flush: () => calls.flushes++ }),
  };
}

export function makeFakeCanvas(width = 420, height = 440) {
  const listeners = new Map();
  return {
    width,
    height,
    clientWidth: width,
    clientHeight: height,
    parentElement: { clientWidth: width, clientHeight: height },
    getBoundingClientRect: () => ({ left: 0, top: 0, width, height }),
    addEventListener: (n, f) => listeners.set(n, f),
    removeEventListener: (n) => listeners.delete(n),
    listeners,
  };
}

/** Installs the stubs and a virtual runtime; returns { vr, renderer }. */
export async function setupEnv({ seed = 7, hour = 14 } = {}) {
  const { createVirtualRuntime } = await import('../../web/assets/catEngine.js');
  installStubCanvas();
  const renderer = makeFakeRenderer();
  setRendererFactory(() => renderer);
  const vr = createVirtualRuntime({ seed, hour }).install();
  return { vr, renderer };
}

export async function teardownEnv() {
  const { resetRuntime } = await import('../../web/assets/catEngine.js');
  setRendererFactory(null);
  resetRuntime();
}

/** Steps the engine's per-frame update directly for `seconds` of engine time. */
export function stepFor(engine, seconds, dt = 1 / 60) {
  const n = Math.round(seconds / dt);
  for (let i = 0; i < n; i++) engine.update(dt);
}
