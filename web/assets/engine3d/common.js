// Small helpers shared by the 3D pet's modules.

// A time long before the engine's clock started: "never happened".
export const NEVER = -100;

export const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));
