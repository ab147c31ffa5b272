// The pages' only way to the native side: commands, events and the page's own window.
export { invoke } from './core.js';
export { listen } from './event.js';
export { getCurrentWindow } from './window.js';
