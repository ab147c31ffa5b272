// Live mode: the page inside the live-capture window. It paints a chroma-key
// colour, offers a toolbar to pick that colour and close the window, drags the
// frameless window, and inside the program takes its state from the commands and
// events every page uses.
import {
  O, el, adoptPets, adoptSettings, applyChroma, applyView, routeInput, setGameActive, setPrivacy, update,
} from './page.js';
import { gameFlagOf, isRecord, normalizeChroma } from './view.js';

const TAG = '[Mewrix Live]';

// The host module, once loaded (inside the program only: in a browser source the
// page never loads it).
let host = null;

export function hasBridge() {
  return !!globalThis.__MEWRIX_BRIDGE__;
}

export function setupLiveMode() {
  document.title = 'Mewrix Live';
  document.body.classList.add('live-mode');
  el.toolbar.classList.remove('hidden');
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  for (const swatch of el.swatches) {
    swatch.addEventListener('click', (e) => {
      e.preventDefault();
      e.stopPropagation();
      const colour = normalizeChroma(swatch.dataset.chroma);
      if (!colour) return;
      update({ chroma: colour, chromaExplicit: true, settings: { ...O.settings, liveChromaColor: colour } });
      applyChroma();
      swatch.blur();
      if (hasBridge()) persistChroma(colour);
    });
  }
  el.closeButton.addEventListener('click', (e) => {
    e.preventDefault();
    e.stopPropagation();
    el.closeButton.blur();
    closeLiveWindow();
  });
}

async function closeLiveWindow() {
  if (!hasBridge()) {
    window.close();
    return;
  }
  await O.connected;
  if (host) {
    try {
      await host.closeLiveCaptureWindow();
      return;
    } catch {
      // fall through: close the window directly
    }
  }
  try {
    await (host ? host.closeWindow() : globalThis.__MEWRIX_BRIDGE__.close());
  } catch {
    // nothing more to try
  }
}

// Saves the chosen colour. Only the colour is sent: a whole record built from the
// page's copy could undo a change made elsewhere since that copy arrived.
async function persistChroma(colour) {
  const save = O.colourSaves + 1;
  update({ colourSaves: save });
  await O.connected;
  if (!host) return;
  try {
    const record = await host.setLiveChromaColor(colour);
    if (save !== O.colourSaves) return; // a later click wins
    if (!isRecord(record)) return;
    adoptSettings(record);
    const c = normalizeChroma(record.liveChromaColor);
    if (c) update({ chroma: c });
    applyView();
  } catch (e) {
    console.warn(`${TAG} Failed to persist chroma color:`, e);
  }
}


function startDragOnPress() {
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    if (e.target instanceof Element && e.target.closest('button, .live-swatch, .live-close-btn')) return;
    e.preventDefault();
    Promise.resolve()
      .then(() => host.startWindowDrag())
      .catch(() => {});
  });
}

export async function attachIpc() {
  try {
    host = await import('/assets/page/host.js');
    startDragOnPress();
    const [settings, cats, game] = await Promise.all([
      host.getSettings(),
      host.getCats(),
      host.getGameActive().catch(() => false),
    ]);
    // An explicit choice (a swatch, or bg= in the address) is not undone by a record.
    if (isRecord(settings)) adoptSettings(settings);
    adoptPets(cats);
    update({ gameActive: !!game });
    O.raiseConnected();
    applyView();
    const on = host.on;
    await Promise.all([
      on('mewrix-input', routeInput),
      on('mewrix-settings', (record) => {
        if (!isRecord(record)) return;
        adoptSettings(record);
        applyView();
      }),
      on('mewrix-cats', (list) => {
        adoptPets(list);
        applyView();
      }),
      on('mewrix-privacy', (flag) => setPrivacy(!!flag)),
      on('mewrix-game-active', (p) => setGameActive(gameFlagOf(p))),
      on('mewrix-agent-event', (ev) => O.companion?.handleEvent(ev)),
    ]);
  } catch (e) {
    O.raiseConnected();
    console.warn(`${TAG} could not connect to the application:`, e);
  }
}
