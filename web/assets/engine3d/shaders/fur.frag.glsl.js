import { COMMON_GLSL } from './common.glsl.js';

// Fur fragment stage: coat markings, calico patches, spots and the two lighting
// models (velvet sheen for dark coats, soft wrap for light ones). Every marking
// branch tests uniforms only, and is compiled in only where the coat has that
// marking (the COAT_ and FUR_DARK defines): a software GL runs both sides of a
// branch, so a plain coat would otherwise pay for every marking.
export const FUR_FRAGMENT = /* glsl */ `
${COMMON_GLSL}
uniform vec3 uFur, uLight, uDark, uPatchA, uPatchB, uPoint, uInner, uPawColor;
uniform vec3 uEarOuter, uEarTip, uArmColor, uTailBase, uTailTip;
uniform float uStripes, uMuzzle, uBib, uCalico, uTuxedo, uPoints;
uniform float uInnerAmt, uShade, uIsDarkFur;
uniform float uEarOuterAmt, uEarTipAmt, uArmColorAmt, uTailBaseAmt, uTailTipAmt, uTailStripes;
uniform int uSpotCount;
uniform vec4 uSpotPos[16];
uniform vec4 uSpotCol[16];
uniform vec4 uSpotMeta[16];
// 1 on the figure's left ear and arm, 0 elsewhere: a uniform, so that both
// sides share one program.
uniform float uLeft;
// The tail and the arms can share one program (LIMB), told apart by uTail (1 on
// the tail); with a part's own define the test is a constant.
uniform float uTail;
#if defined(TAIL)
#define TAIL_PART true
#define ARM_PART false
#elif defined(ARM)
#define TAIL_PART false
#define ARM_PART true
#else
#define TAIL_PART (uTail > 0.5)
#define ARM_PART (uTail < 0.5)
#endif
varying vec3 vRest;
varying float vAlong;
varying vec3 vNormalV;
varying vec3 vViewDir;

float blob(vec2 p, vec2 c, vec2 r) { return 1.0 - sstep(0.92, 1.0, length((p - c) / r)); }
float blob3(vec3 p, vec3 c, float r) { return 1.0 - sstep(0.92 * r, r, length(p - c)); }
float strokeSeg(vec2 p, vec2 a, vec2 b, float w, float taper) {
  vec2 ab = b - a;
  float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-6), 0.0, 1.0);
  float r = w * mix(1.0, taper, t);
  float d = length(p - (a + ab * t));
  return 1.0 - sstep(0.84 * r, r, d);
}
float rings(float x, float n, float fill) {
  return 1.0 - sstep(fill * 0.5 - 0.03, fill * 0.5, abs(fract(x * n) - 0.5));
}
vec2 rot2(vec2 v, float a) { float c = cos(a), s = sin(a); return vec2(c * v.x - s * v.y, s * v.x + c * v.y); }

void main() {
  vec3 p = vRest;
  vec3 n = normalize(vNormalV);
  vec3 v = normalize(vViewDir);
  float t = vAlong;
  float lightM = 0.0, darkM = 0.0, innerM = 0.0, pointM = 0.0, patchA = 0.0, patchB = 0.0;
  vec3 h = vec3(p.x / 0.62, (p.y - 1.56) / 0.44, p.z / 0.5);
  float headZone = sstep(1.22, 1.42, p.y);
  float torsoZone = 1.0 - sstep(1.18, 1.42, p.y);
  float bibMask = 0.0;
  vec3 col;

#ifdef PAW
  col = uPawColor;
#else

#ifdef CAT_BODY
#if defined(COAT_POINTS) || defined(COAT_MUZZLE) || defined(COAT_TUXEDO) || defined(COAT_STRIPES)
  if (uPoints + uMuzzle + uTuxedo + uStripes > 0.01 && h.z > -0.10) {
    vec2 q = h.xy;
    if (uPoints > 0.01) {
      float d = length((q - vec2(0.0, 0.08)) / vec2(0.95, 0.86));
      pointM = max(pointM, (1.0 - sstep(0.62, 1.04, d)) * sstep(-0.35, 0.05, q.y) * sstep(-0.08, 0.25, h.z) * headZone);
    }
    if (uMuzzle > 0.01 || uTuxedo > 0.01) {
      float m = max(max(blob(q, vec2(-0.18, -0.34), vec2(0.28, 0.24)), blob(q, vec2(0.18, -0.34), vec2(0.28, 0.24))),
                    blob(q, vec2(0.0, -0.54), vec2(0.32, 0.24)));
      lightM = max(lightM, m * uMuzzle * headZone);
      if (uTuxedo > 0.01) {
        float peak = (1.0 - sstep(0.0, 0.14, abs(q.x) - max(0.0, (0.34 - q.y) * 0.72))) * sstep(-0.75, -0.25, q.y)
                   * (1.0 - sstep(0.26, 0.42, q.y)) * sstep(0.12, 0.36, h.z);
        lightM = max(lightM, max(m, peak) * uTuxedo * headZone);
      }
    }
    if (uStripes > 0.01) {
      vec2 qm = vec2(abs(q.x), q.y);
      float s = strokeSeg(q, vec2(0.0, 0.36), vec2(0.0, 0.82), 0.072, 0.52);
      s = max(s, strokeSeg(qm, vec2(0.16, 0.34), vec2(0.30, 0.80), 0.062, 0.44));
      s = max(s, strokeSeg(qm, vec2(0.66, 0.04), vec2(0.96, 0.14), 0.058, 0.42));
      s = max(s, strokeSeg(qm, vec2(0.68, -0.18), vec2(0.96, -0.12), 0.052, 0.42));
      darkM = max(darkM, s * uStripes * headZone * sstep(0.05, 0.30, h.z));
    }
  }
#endif
#if defined(COAT_BIB) || defined(COAT_TUXEDO) || defined(COAT_STRIPES) || defined(COAT_CALICO)
  if (uBib > 0.01 || uTuxedo > 0.01 || uStripes > 0.01 || uCalico > 0.01 || (uPoints > 0.5 && uTuxedo > 0.5)) {
    float a = abs(atan(p.x, p.z));
    if (uBib > 0.01 || uTuxedo > 0.01 || uCalico > 0.01) {
      float W = mix(0.46, 0.74, sstep(0.45, 1.35, p.y));
      bibMask = (1.0 - sstep(0.88 * W, W, a)) * (1.0 - sstep(1.30, 1.48, p.y));
      lightM = max(lightM, bibMask * max(uBib, uTuxedo));
    }
    if (uPoints > 0.5 && uTuxedo > 0.5) {
      pointM = max(pointM, 0.62 * sstep(0.75, 1.35, a) * sstep(0.08, 0.45, p.y) * (1.0 - sstep(0.85, 1.25, p.y)));
    }
    if (uStripes > 0.01) {
      darkM = max(darkM, rings(0.88 * p.y + 0.05 * sin(3.0 * a), 5.2, 0.36 * sstep(0.55, 1.05, a)) * step(0.18, p.y) * torsoZone * uStripes);
    }
  }
#endif
#ifdef COAT_CALICO
  if (uCalico > 0.01) {
    patchA = max(blob3(p, vec3(-0.38, 1.82, 0.14), 0.44), blob3(p, vec3(-0.54, 0.76, 0.08), 0.62) * (1.0 - 0.85 * bibMask));
    patchB = max(blob3(p, vec3(0.44, 1.76, 0.06), 0.40), blob3(p, vec3(0.56, 0.72, 0.06), 0.62) * (1.0 - 0.85 * bibMask));
  }
#endif
#endif

#ifdef EAR
  pointM = sstep(0.02, 0.15, p.y);
  float R = mix(0.24, 0.0, clamp((p.y + 0.05) / 0.36, 0.0, 1.0));
  innerM = (1.0 - sstep(0.46, 0.58, abs(p.x) / max(R, 0.001))) * sstep(0.04, 0.08, p.y) * (1.0 - sstep(0.22, 0.25, p.y)) * sstep(-0.02, 0.04, p.z);
  patchA = mix(patchA, 1.0, uLeft);
  patchB = mix(patchB, 1.0, 1.0 - uLeft);
#endif

#if defined(TAIL) || defined(LIMB)
  if (TAIL_PART) {
    float ts = max(uStripes, uTailStripes);
    darkM = max(darkM, max(rings(t, 5.0, 0.40) * step(0.16, t) * ts, sstep(0.88, 0.91, t) * ts));
    patchA = rings(t + 0.14, 1.0, 0.32);
    patchB = 1.0 - patchA;
    pointM = sstep(0.0, 0.34, t);
    lightM = max(lightM, sstep(0.85, 0.90, t) * uTuxedo * (1.0 - uPoints));
  }
#endif

#if defined(ARM) || defined(LIMB)
  if (ARM_PART) {
    darkM = max(darkM, rings(t, 3.0, 0.34) * step(0.32, t) * uStripes);
    patchA = mix(patchA, 1.0 - sstep(0.24, 0.48, t), uLeft);
    patchB = mix(patchB, 1.0 - sstep(0.24, 0.48, t), 1.0 - uLeft);
#ifdef COAT_POINTS
    if (uPoints > 0.5 && uTuxedo < 0.5) pointM = sstep(0.20, 0.78, t);
    if (uPoints > 0.5 && uTuxedo > 0.5) {
      lightM = sstep(0.18, 0.48, t);
      if (uLeft < 0.5) {
        pointM = (1.0 - sstep(0.05, 0.14, abs(t - 0.62))) * sstep(-0.15, 0.45, n.z) * 0.82;
        lightM *= 1.0 - pointM;
      }
    }
#endif
  }
#endif

  col = uFur;
#ifdef EAR
  col = mix(col, uEarOuter, uEarOuterAmt * sstep(0.0, 0.14, p.y));
  col = mix(col, uEarTip, uEarTipAmt * sstep(0.16, 0.31, p.y));
#endif
#if defined(ARM) || defined(LIMB)
  if (ARM_PART) col = mix(col, uArmColor, uArmColorAmt * sstep(0.04, 0.28, t));
#endif
#if defined(TAIL) || defined(LIMB)
  if (TAIL_PART) col = mix(col, uTailBase, uTailBaseAmt * sstep(0.0, 0.24, t));
#endif
  col = mix(col, uPatchA, patchA * uCalico);
  col = mix(col, uPatchB, patchB * uCalico);
  col = mix(col, uPoint, pointM * uPoints);
  col = mix(col, uDark, darkM);
  col = mix(col, uLight, lightM);
  col = mix(col, uInner, innerM * uInnerAmt);

#ifdef COAT_SPOTS
  for (int i = 0; i < 16; i++) {
    if (i >= uSpotCount) break;
    vec4 sp = uSpotPos[i];
    vec4 sc = uSpotCol[i];
    vec4 sm = uSpotMeta[i];
    float mask = 0.0;
#ifdef CAT_BODY
    if (sm.x < 0.5) {
      vec2 d = rot2(h.xy - sp.xy, sm.y);
      float dist = length(d / max(sp.zw, vec2(0.04)));
      mask = (1.0 - sstep(0.84, 1.0, dist)) * headZone * sstep(-0.05, 0.25, h.z);
    } else if (sm.x < 1.5) {
      vec2 b = vec2(p.x / 0.68, (p.y - 0.66) / 0.56);
      vec2 d = rot2(b - sp.xy, sm.y);
      float dist = length(d / max(sp.zw, vec2(0.04)));
      mask = (1.0 - sstep(0.84, 1.0, dist)) * torsoZone * sstep(-0.05, 0.22, p.z);
    }
#endif
#if defined(ARM) || defined(LIMB)
    float code = mix(3.0, 2.0, uLeft);
    if (ARM_PART && abs(sm.x - code) < 0.5) {
      mask = (1.0 - sstep(0.75, 1.0, abs(t - sp.x) / max(sp.z, 0.05))) * sstep(-0.20, 0.35, n.z);
    }
#endif
    if (mask > 0.001) col = mix(col, sc.rgb, clamp(mask * sc.a, 0.0, 1.0));
  }
#endif
#if defined(TAIL) || defined(LIMB)
  if (TAIL_PART) col = mix(col, uTailTip, sstep(0.70, 0.90, t) * uTailTipAmt);
#endif
#endif

  float c = clamp(dot(n, v), 0.0, 1.0);
  float key = dot(n, vec3(-0.2785, 0.7361, 0.6167));
  float fill = dot(n, vec3(0.7510, 0.3108, 0.5827));
  float ao = 1.0;
#ifdef CAT_BODY
  key = mix(key, max(key, 0.56), 0.55 * sstep(1.66, 1.94, p.y));
  ao = mix(0.84, 1.0, sstep(0.0, 0.24, p.y));
#endif
#ifdef EAR
  key = mix(key, 0.56, 0.48);
#endif
#ifdef FUR_DARK
  {
    col += (vec3(0.0115, 0.0125, 0.0165) * (pow(max(0.0, key), 1.65) + 0.16 * max(0.0, fill))
           + vec3(0.022, 0.025, 0.034) * pow(1.0 - c, 2.7)) * uShade;
    col *= mix(1.0, ao, uShade);
  }
#else
  {
    col *= mix(1.0, mix(0.84, 1.08, sstep(0.12, 0.92, 0.5 * key + 0.5)) * ao, uShade);
    col += vec3(0.036, 0.032, 0.028) * max(0.0, key) * uShade * 0.45;
    col *= 1.0 - 0.14 * uShade * pow(1.0 - c, 2.2);
  }
#endif
  gl_FragColor = vec4(col, 1.0);
  #include <colorspace_fragment>
}
`;
