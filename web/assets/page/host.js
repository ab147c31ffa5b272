// Everything the pages ask of the program that hosts them: every command, one
// function each, with the arguments it sends; the events the pages listen to;
// and the page window's own operations. Page modules reach the native side only
// through this module (the shell modules under ../shell/ carry the calls).
//
// Every command answers a promise of its JSON reply, or rejects with the error
// text. Commands without an argument list send none.
import { invoke } from '../shell/core.js';
import { listen } from '../shell/event.js';
import { getCurrentWindow } from '../shell/window.js';

const send = (name) => () => invoke(name);

// ---- settings, pets and start-up facts ----------------------------------------------
export const getSettings = send('get_settings');
// The whole settings record as the page wants it stored; answers the stored record.
export const updateSettings = (patch) => invoke('update_settings', { patch });
export const getCats = send('get_cats');
// Messages for the user waiting on the native side (a failed save, a settings file kept aside), each given once.
export const takeNotices = send('take_notices');
export const getAppVersion = send('get_app_version');
export const getResolvedLocale = send('get_resolved_locale');
// Answers {supported, elevated}.
export const getAdminStatus = send('get_admin_status');
export const getGameActive = send('get_game_active');
export const isWin7UlwMode = send('is_win7_ulw_mode');
// Hands RGBA pixels of a frame of the 2D canvas to the layered window, as a byte
// body: the frame's size, the first row the bytes cover and, when they cover
// less than whole rows, the first column and how many columns of each row; with
// `ops`, the body codes the changed pixels of those columns of the rows from the
// first on against the frame the window holds (see changedOps in layered.js).
export const presentWin7Frame = (bytes, width, height, top = 0, left = 0, columns = width, ops = false) => {
  const headers = { 'x-w': String(width), 'x-h': String(height), 'x-y': String(top) };
  if (left !== 0 || columns !== width) Object.assign(headers, { 'x-x': String(left), 'x-cw': String(columns) });
  if (ops) headers['x-ops'] = '1';
  return invoke('win7_present_frame', bytes, { headers });
};
// Several frames' changes in one body, one part after the other: each part as
// presentWin7Frame's bytes (`bytes`, `top`, `left`, `columns`, `ops`) and `at`,
// the milliseconds after the first part at which it is to be shown.
export const presentWin7Frames = (parts, width, height) => {
  const body = new Uint8Array(parts.reduce((n, p) => n + p.bytes.byteLength, 0));
  let k = 0;
  for (const p of parts) {
    body.set(p.bytes, k);
    k += p.bytes.byteLength;
  }
  const list = parts.map((p) => [p.bytes.byteLength, p.top, p.left, p.columns, p.ops ? 1 : 0, p.at].join(','));
  const headers = { 'x-w': String(width), 'x-h': String(height), 'x-parts': list.join(';') };
  return invoke('win7_present_frame', body, { headers });
};
// The page's visible controls as rectangles (five numbers each); `focusMenu`
// brings the page's window to the front for the menu.
export const syncWin7Overlay = (rects, focusMenu) => invoke('win7_sync_overlay', { rects, focusMenu });
export const trimIdleMemory = send('trim_idle_memory');

// ---- the pet window: drags, peeking, position ---------------------------------------
// Answers true once the native drag loop has moved the window until the release,
// false where there is no such loop.
export const startPetDrag = send('start_pet_drag');
export const setDragging = (dragging) => invoke('set_dragging', { dragging });
export const waitLinuxDragEnd = send('wait_linux_drag_end');
export const setPeekEdge = (edge) => invoke('set_peek_edge', { edge });
// Answers the edge the window snapped to: "left", "right" or "none".
export const syncPeekEdgeAfterDrag = send('sync_peek_edge_after_drag');
export const saveWindowPos = send('save_window_pos');
export const resetPosition = send('reset_position');

// ---- the menu ----------------------------------------------------------------------
// Opens the menu window beside the pet. Answers {menuWindow}: true when the menu
// window is showing, false when this program has none (the page then shows its
// own copy of the menu).
export const openContextMenu = send('open_context_menu');
export const closeContextMenu = send('close_context_menu');
export const setMenuOpen = (open) => invoke('set_menu_open', { open });
export const previewOpacity = (opacity) => invoke('preview_opacity', { opacity });
export const previewScale = (scale) => invoke('preview_scale', { scale });
// Hides the menu window; the pet page opens its tail-key picker.
export const openTailPickerFromMenu = send('open_tail_picker_from_menu');
export const setTailPickerBounds = (bounds) => invoke('set_tail_picker_bounds', { bounds });
// Answers the stored settings record.
export const saveTailPickerSelection = (keyIds) => invoke('save_tail_picker_selection', { keyIds });
export const getMcpConfig = send('get_mcp_config');
// Puts the text on the system clipboard.
export const writeClipboard = (text) => invoke('write_clipboard', { text });
export const getAgentHooksConfig = send('get_agent_hooks_config');
export const getObsUrl = send('get_obs_url');
export const getObsStatus = send('get_obs_status');
export const createDesktopShortcut = send('create_desktop_shortcut');
export const restartAsAdmin = send('restart_as_admin');
export const diagnoseMacosInput = send('diagnose_macos_input');
export const quitApp = send('quit_app');

// ---- updates -----------------------------------------------------------------------
export const getCachedUpdateInfo = send('get_cached_update_info');
export const checkForUpdate = send('check_for_update');
export const installUpdate = (info) => invoke('install_update', { info });
export const openReleasePage = (url) => invoke('open_release_page', { url });
export const setUpdateBannerOpen = (open) => invoke('set_update_banner_open', { open });

// ---- the live-capture window -------------------------------------------------------
// Answers the stored settings record.
export const setLiveChromaColor = (color) => invoke('set_live_chroma_color', { color });
export const closeLiveCaptureWindow = send('close_live_capture_window');

// ---- the page's own window ---------------------------------------------------------
export const startWindowDrag = () => getCurrentWindow().startDragging();
export const closeWindow = () => getCurrentWindow().close();

// ---- events ------------------------------------------------------------------------
// The native events the pages listen to, by name.
export const EVENTS = Object.freeze([
  'mewrix-update-status', 'mewrix-settings', 'mewrix-cats', 'mewrix-open-tail-picker', 'mewrix-scale-preview',
  'mewrix-opacity-preview', 'mewrix-input', 'mewrix-privacy', 'mewrix-agent-event', 'mewrix-peek-edge',
  'mewrix-peek-preview', 'mewrix-native-drag', 'mewrix-game-active', 'mewrix-cursor', 'mewrix-win7-contextmenu',
  'mewrix-win7-close-menu', 'mewrix-win7-visibility', 'mewrix-win7-mapped', 'mewrix-menu-opened', 'mewrix-notice',
  'mewrix-obs-status', 'mewrix-window-mapped',
]);

// Calls handler(payload) for every event `name`; resolves once listening.
export function on(name, handler) {
  if (!EVENTS.includes(name)) throw new Error(`${name} is not an event the pages listen to`);
  return listen(name, (event) => handler(event ? event.payload : undefined));
}
