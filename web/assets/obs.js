// The OBS page: the pet for broadcasting. Loaded by an OBS browser source (or any
// browser) from the OBS server, it reads /obs/state and follows the program through
// /obs/events; loaded as obs.html?live=1 in the live-capture window, it uses the
// program's commands and events and paints a chroma-key colour.
import { MewrixEngine2D, petSound } from './catEngine.js';
import { AgentCompanion } from './agentCompanion.js';
import { O, el, activeEngine, applyView, createRenderers, lookupElements, update } from './obs/page.js';
import { readParams } from './obs/view.js';
import { attachEventSource, loadState } from './obs/stream.js';
import { attachIpc, hasBridge, setupLiveMode } from './obs/live.js';

lookupElements();

// The 2D renderer always exists; the companion talks to whichever renderer draws.
update({ engine2d: new MewrixEngine2D(el.canvas2d) });
createRenderers();
update({
  companion: new AgentCompanion({
    bubbleEl: el.agentBubble,
    getTarget: activeEngine,
    allowSound: () => false,
  }),
});
// The OBS page makes no sound of its own.
petSound.setEnabled(false);
petSound.setTypingSoundEnabled(false);
// What the address asks for: live mode, a chroma colour.
update({ params: readParams(window.location.search) });
if (O.params.bg) update({ chroma: O.params.bg, chromaExplicit: true });
// The live-capture window's toolbar.
if (O.params.live) setupLiveMode();
// Draw at once with the defaults; the settings follow from the stream or the host.
applyView();
O.engine2d.start();
// Follow the program: through the host's events in live mode, else through
// /obs/state and /obs/events.
if (O.params.live && hasBridge()) {
  attachIpc();
} else {
  O.raiseConnected();
  loadState();
  attachEventSource();
}

export { O };
