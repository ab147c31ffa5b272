// Opening and closing the menu: the host's menu window where the program has
// one, else the page's own copy of the menu at the pointer.
import * as host from './host.js';
import { S, el, isHidden } from './state.js';

// The in-page menu's size while it is not laid out yet.
const MENU_FALLBACK_WIDTH = 236;
const MENU_FALLBACK_HEIGHT = 360;

export function reportMenuOpen() {
  host.setMenuOpen(!isHidden(el.contextMenu)).catch(() => {});
}

function hideInPageMenu() {
  if (isHidden(el.contextMenu)) return;
  el.contextMenu.classList.add('hidden');
  reportMenuOpen();
  S.syncWin7Overlay(false);
}

// Whether the host showed its menu window: its answer says so; a failed request
// counts as no menu window.
async function menuWindowOpened() {
  try {
    const reply = await host.openContextMenu();
    return reply?.menuWindow === true;
  } catch (e) {
    console.warn('The menu window could not open:', e);
    return false;
  }
}

export async function openMenuAt(x, y) {
  hideInPageMenu();
  if (await menuWindowOpened()) return;
  const menu = el.contextMenu;
  if (!menu) return;
  menu.classList.remove('hidden');
  const rect = menu.getBoundingClientRect();
  const w = rect.width || MENU_FALLBACK_WIDTH;
  const h = rect.height || MENU_FALLBACK_HEIGHT;
  const left = Math.max(8, Math.min(window.innerWidth - w - 8, x));
  const top = Math.max(8, Math.min(window.innerHeight - h - 8, y));
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
  reportMenuOpen();
  S.syncWin7Overlay(true);
}

export function closeMenu() {
  hideInPageMenu();
  host.closeContextMenu().catch(() => {});
}
