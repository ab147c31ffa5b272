import { bridge } from './bridge.js';

// The window this page lives in: its label, and a window drag with the pointer.
export function getCurrentWindow() {
  const b = bridge();
  return {
    label: b.label,
    startDragging: () => b.startDragging(),
  };
}
