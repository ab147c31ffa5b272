// Key caps: every cap of the board in one mesh. A cap's sides wear its side
// colour; its top shows its label from the atlas, tinted towards the accent
// while struck.
export const KEYCAP_VERTEX = /* glsl */ `
attribute vec3 aTint;   // a side's colour, or a top's tint
attribute float aLabel; // 1 on a cap's top, 0 on its sides
varying vec2 vUv;
varying vec3 vTint;
varying float vLabel;
void main() {
  vUv = uv;
  vTint = aTint;
  vLabel = aLabel;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
`;

export const KEYCAP_FRAGMENT = /* glsl */ `
uniform sampler2D uAtlas;
varying vec2 vUv;
varying vec3 vTint;
varying float vLabel;
void main() {
  // Sampled outside any branch: the label's filtering needs the texture
  // coordinate's rate of change across neighbouring pixels.
  vec3 label = texture2D(uAtlas, vUv).rgb;
  gl_FragColor = vec4(vTint * mix(vec3(1.0), label, vLabel), 1.0);
  #include <colorspace_fragment>
}
`;
