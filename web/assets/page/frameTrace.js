// Frame timing for measurement, on only when the program runs with its frame
// trace: once a second `report` gets one line with a renderer's frames of
// that second, each as its pacing tier, when it began and how long its update and
// drawing took (ms), the device pixel ratio they were drawn at and which
// renderer drew them ("2d" or "3d").
export function traceFrames(engine, renderer, report, now = () => performance.now()) {
  let frames = [];
  let since = now();
  engine.onFrameTiming = (tier, ts, ms) => {
    frames.push([tier, Math.round(ts * 100) / 100, Math.round(ms * 1000) / 1000]);
    const t = now();
    if (t - since < 1000) return;
    since = t;
    report(JSON.stringify({ dpr: globalThis.devicePixelRatio || 1, renderer, frames }));
    frames = [];
  };
}
