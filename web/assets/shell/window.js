import { bridge } from './bridge.js';

// The window this page lives in: its label, a window drag with the pointer, and a
// close request (as the window manager's close button makes one).
export function getCurrentWindow() {
  const b = bridge();
  return {
    label: b.label,
    startDragging: () => b.startDragging(),
    close: () => b.close(),
  };
}
