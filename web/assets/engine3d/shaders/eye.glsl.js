import { COMMON_GLSL } from './common.glsl.js';

// Eye patch: iris gradient, five pupil shapes, grumpy and resting lids with
// lashes, catchlights. The patch's own coordinates run -1..1 across it.
export const EYE_VERTEX = /* glsl */ `
varying vec2 vEye;
void main() {
  vEye = uv * 2.0 - 1.0;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
`;

export const EYE_FRAGMENT = /* glsl */ `
${COMMON_GLSL}
uniform float uSide;
uniform vec2 uScale;
uniform float uTilt;
uniform vec3 uEyeTop, uEyeBottom, uPupilCol, uLashCol;
uniform vec2 uPupilCenter, uPupilRad;
uniform int uPupilShape;
uniform float uCross, uRestSquint, uCurious, uShineAmt, uIs3D, uLimbalAmt;
varying vec2 vEye;

float disc(vec2 p, vec2 c, float r, float inner, float outer) {
  return 1.0 - sstep(r + inner, r + outer, length(p - c));
}

void main() {
  float ct = cos(uTilt), st = sin(uTilt);
  vec2 q = vec2(ct * vEye.x - st * vEye.y, st * vEye.x + ct * vEye.y);
  vec2 p = q / max(uScale, vec2(0.05));
  float r = length(p);
  float aa = max(fwidth(r), 0.016);
  float outer = 1.0 - sstep(1.0 - aa, 1.0 + aa, r);
  if (outer < 0.004) discard;

  float lidAlpha = 1.0, lashMask = 0.0, lidShadow = 0.0;
  if (uCross > 0.01 || uRestSquint > 0.01) {
    float crossLine = uCross > 0.01 ? mix(1.18, 0.22, uCross) + uSide * p.x * 0.34 * uCross : 2.0;
    float restLine = uRestSquint > 0.01 ? mix(1.06, -0.08, uRestSquint) : 2.0;
    float lid = min(crossLine, restLine);
    float amount = max(uCross, uRestSquint);
    float lash = 0.105 * sstep(0.05, 0.32, amount);
    float d = p.y - lid;
    if (d > lash + aa) discard;
    lidAlpha = 1.0 - sstep(lash - aa, lash + aa, d);
    lashMask = sstep(-aa, aa, d);
    lidShadow = sstep(-0.24, 0.0, d) * 0.22 * amount;
  }

  vec3 col = mix(uEyeTop, uEyeBottom, clamp(0.5 - 0.5 * p.y, 0.0, 1.0));
  if (uIs3D > 0.5) {
    col *= mix(1.0, 0.88, sstep(0.26, 0.94, p.y));
    float k = sstep(0.08, 0.85, -p.y) * (1.0 - sstep(0.68, 0.94, r));
    col = mix(col, min(1.18 * col + 0.04, vec3(1.0)), 0.36 * k);
  }
  col = mix(col, 0.5 * col + 0.01, sstep(0.84, 0.98, r) * uLimbalAmt);

  vec2 e = (p - uPupilCenter) / max(uPupilRad, vec2(0.05));
  float dist = uPupilShape == 2
    ? length(vec2(e.x / max(0.24, 1.0 - 0.66 * clamp(e.y * e.y, 0.0, 1.0)), e.y))
    : length(e);
  float pa = max(fwidth(dist), 0.032);
  float pupil = (1.0 - sstep(1.0 - pa, 1.0 + pa, dist)) * (1.0 - sstep(0.90, 0.96, r));
  col = mix(col, uPupilCol, pupil);
  if (uPupilShape == 4) {
    vec2 s = 1.18 * abs(e);
    float R = pow(pow(s.x, 0.52) + pow(s.y, 0.52), 1.92);
    col = mix(col, vec3(1.0), 0.92 * (1.0 - sstep(0.68, 0.84, R)) * pupil);
  }
  col *= 1.0 - lidShadow;

  if (uShineAmt > 0.02) {
    float A = clamp(uShineAmt, 0.0, 1.35);
    float s1 = disc(p, 0.42 * uPupilCenter + vec2(-0.28, 0.32), 0.205 * A, -0.026, 0.020);
    float s2 = disc(p, 0.34 * uPupilCenter + vec2(0.29, -0.30), 0.10 * A, -0.022, 0.018);
    float s3 = uCurious > 0.15 ? disc(p, 0.30 * uPupilCenter + vec2(-0.36, -0.17), 0.085 * uCurious, -0.020, 0.016) : 0.0;
    float shine = max(max(s1, s2), s3) * (1.0 - sstep(0.90, 0.97, r));
    col = mix(col, vec3(1.0), shine * min(1.0, 1.15 * uShineAmt));
  }
  col = mix(col, uLashCol, lashMask);
  float alpha = outer * lidAlpha;
  if (alpha < 0.008) discard;
  gl_FragColor = vec4(col, alpha);
  #include <colorspace_fragment>
}
`;
