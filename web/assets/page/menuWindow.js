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

// Shows the menu at the pointer, inside the window: it keeps a margin of 8 px
// (2 px in a small window), is never wider or taller than the room left, and
// scrolls when its rows do not fit, so at any scale every row can be reached
// and no more of the pet is covered than the menu needs.
function placeInPageMenu(menu, x, y) {
  const w = window.innerWidth;
  const h = window.innerHeight;
  const margin = Math.min(w, h) < 260 ? 2 : 8;
  menu.style.setProperty('--menu-margin', `${margin}px`);
  menu.classList.remove('hidden');
  menu.scrollTop = 0;
  const rect = menu.getBoundingClientRect();
  const mw = rect.width || Math.min(MENU_FALLBACK_WIDTH, w - 2 * margin);
  const mh = rect.height || Math.min(MENU_FALLBACK_HEIGHT, h - 2 * margin);
  menu.style.left = `${Math.max(margin, Math.min(w - mw - margin, x))}px`;
  menu.style.top = `${Math.max(margin, Math.min(h - mh - margin, y))}px`;
}

export async function openMenuAt(x, y) {
  hideInPageMenu();
  if (await menuWindowOpened()) return;
  if (!el.contextMenu) return;
  placeInPageMenu(el.contextMenu, x, y);
  reportMenuOpen();
  S.syncWin7Overlay(true);
}

export function closeMenu() {
  hideInPageMenu();
  host.closeContextMenu().catch(() => {});
}
