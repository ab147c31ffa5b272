// Lit material of the headset: wrapped key light, a tight highlight and a rim.
export const SHADED_VERTEX = /* glsl */ `
varying vec3 vNormalV;
varying vec3 vViewDir;
void main() {
  vec4 mv = vec4(position, 1.0);
#ifdef USE_INSTANCING
  mv = instanceMatrix * mv;
#endif
  mv = modelViewMatrix * mv;
  vNormalV = normalize(normalMatrix * normal);
  vViewDir = normalize(-mv.xyz);
  gl_Position = projectionMatrix * mv;
}
`;

export const SHADED_FRAGMENT = /* glsl */ `
uniform vec3 uBase, uRim;
uniform float uSpec, uRimAmt, uIs3D;
varying vec3 vNormalV;
varying vec3 vViewDir;
void main() {
  vec3 col = uBase;
  if (uIs3D > 0.5) {
    vec3 N = normalize(vNormalV);
    vec3 V = normalize(vViewDir);
    vec3 L = normalize(vec3(-0.35, 0.72, 0.60));
    vec3 H = normalize(L + V);
    float wrap = clamp(0.52 * dot(N, L) + 0.58, 0.22, 1.15);
    col = uBase * mix(0.62, 1.18, wrap) + pow(max(dot(N, H), 0.0), 26.0) * uSpec
        + uRim * pow(1.0 - max(dot(N, V), 0.0), 2.4) * uRimAmt;
  }
  gl_FragColor = vec4(col, 1.0);
  #include <colorspace_fragment>
}
`;
