// The 3D pet renderer, loaded on demand by the pages when they ask for 3D.
export { MewrixEngine3D } from './engine3d/engine.js';
