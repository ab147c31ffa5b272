// GLSL helpers shared by the figurine's shaders. GLSL's smoothstep is undefined
// for falling edges, so the shaders use their own Hermite step.
export const COMMON_GLSL = /* glsl */ `
float sstep(float a, float b, float x) {
  float t = clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
`;
