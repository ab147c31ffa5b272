// Key-cap tops: one instanced mesh; each instance reads its label from the atlas
// rectangle it carries and is tinted towards the accent while struck.
export const KEYCAP_VERTEX = /* glsl */ `
attribute vec4 aRect;
attribute vec3 aTint;
varying vec2 vUv;
varying vec3 vTint;
void main() {
  vUv = aRect.xy + uv * aRect.zw;
  vTint = aTint;
  vec4 mv = vec4(position, 1.0);
#ifdef USE_INSTANCING
  mv = instanceMatrix * mv;
#endif
  gl_Position = projectionMatrix * modelViewMatrix * mv;
}
`;

export const KEYCAP_FRAGMENT = /* glsl */ `
uniform sampler2D uAtlas;
varying vec2 vUv;
varying vec3 vTint;
void main() {
  vec4 texel = texture2D(uAtlas, vUv);
  gl_FragColor = vec4(texel.rgb * vTint, 1.0);
  #include <colorspace_fragment>
}
`;
