import { COMMON_GLSL } from './common.glsl.js';

// Fur vertex stage: pattern coordinates, the one-piece body's bend and head
// turn (the head region moves rigidly with the head pivot) and the arm-root tuck.
export const FUR_VERTEX = /* glsl */ `
${COMMON_GLSL}
uniform vec4 uBend;     // shift, hunch, squash, belly swell
uniform vec3 uHeadRot;  // pitch, yaw, roll
// 1 on the tail where it shares the arms' program (LIMB).
uniform float uTail;
#if defined(CAT_BODY) || defined(EAR)
attribute vec3 rest;
#endif
#if defined(TAIL) || defined(ARM) || defined(LIMB)
attribute float along;
#endif
varying vec3 vRest;
varying float vAlong;
varying vec3 vNormalV;
varying vec3 vViewDir;

mat3 rotX(float a) { float c = cos(a), s = sin(a); return mat3(1.0, 0.0, 0.0, 0.0, c, s, 0.0, -s, c); }
mat3 rotY(float a) { float c = cos(a), s = sin(a); return mat3(c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c); }
mat3 rotZ(float a) { float c = cos(a), s = sin(a); return mat3(c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0); }

void main() {
#if defined(CAT_BODY) || defined(EAR)
  vRest = rest;
#else
  vRest = position;
#endif
#if defined(TAIL) || defined(ARM) || defined(LIMB)
  vAlong = along;
#else
  vAlong = 0.0;
#endif
  vec3 p = position;
  vec3 n = normal;
#ifdef CAT_BODY
  const float HEAD_Y = 1.56;
  float shift = uBend.x, hunch = uBend.y, squash = uBend.z, swellAmt = uBend.w;
  float y0 = rest.y;
  float hw = sstep(1.14, 1.44, y0);
  float spine = pow(sstep(0.14, 1.75, y0), 1.45);
  float spineHead = pow(sstep(0.14, 1.75, HEAD_Y), 1.45);
  float w = mix(spine, spineHead, hw);
  float k = sstep(0.18, 1.98, y0);
  float headSink = HEAD_Y * (1.0 - squash * sstep(0.18, 1.98, HEAD_Y));
  float swell = 1.0 + swellAmt * sstep(1.30, 0.65, y0) * sstep(0.0, 0.25, y0);
  p = vec3(rest.x * swell, rest.y, rest.z * swell);
  if (hw > 0.001) {
    mat3 r = rotY(uHeadRot.y * hw) * rotX(uHeadRot.x * hw) * rotZ(uHeadRot.z * hw);
    p = vec3(0.0, HEAD_Y, 0.0) + r * (p - vec3(0.0, HEAD_Y, 0.0));
    n = r * n;
  }
  if (1.0 - hw > 0.001) {
    n.y -= (shift * n.x + hunch * n.z) * 0.68 * (1.0 - hw);
    n.y /= max(0.75, 1.0 - squash * k * (1.0 - hw));
  }
  p = vec3(p.x + shift * w, mix(p.y * (1.0 - squash * k), p.y - HEAD_Y + headSink, hw), p.z + hunch * w);
#endif
  vec4 mv = vec4(p, 1.0);
#ifdef USE_INSTANCING
  mv = instanceMatrix * mv;
#endif
  mv = modelViewMatrix * mv;
#if defined(ARM) || defined(LIMB)
  float r0 = 1.0 - sstep(0.0, 0.28, along);
#ifdef LIMB
  r0 *= 1.0 - uTail;
#endif
  mv.xyz += normalize(mv.xyz) * 0.34 * r0 * r0;
#endif
  vNormalV = normalize(normalMatrix * normalize(n));
  vViewDir = normalize(-mv.xyz);
  gl_Position = projectionMatrix * mv;
}
`;
