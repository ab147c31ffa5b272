// Creates the WebGL renderer. Tests without a browser install a stand-in.
import * as THREE from 'three';

let factory = null;

export function setRendererFactory(fn) {
  factory = fn;
}

export function createRenderer(params) {
  return factory ? factory(params) : new THREE.WebGLRenderer(params);
}
