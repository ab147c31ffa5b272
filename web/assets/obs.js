// The OBS page: the pet for broadcasting. Loaded by an OBS browser source (or any
// browser) from the OBS server, it follows the program through /obs/events; loaded
// as obs.html?live=1 in the live-capture window, it uses the program's commands
// and events and paints a chroma-key colour.
import { MewrixEngine2D, petSound } from './catEngine.js';
import { AgentCompanion } from './agentCompanion.js';
import { O, el, activeEngine, applyView, lookupElements } from './obs/page.js';
import { readParams } from './obs/view.js';
import { attachEventSource } from './obs/stream.js';
import { attachIpc, hasBridge, setupLiveMode } from './obs/live.js';

lookupElements();

// 1
O.engine2d = new MewrixEngine2D(el.canvas2d);
O.companion = new AgentCompanion({
  bubbleEl: el.agentBubble,
  getTarget: activeEngine,
  is3DTarget: () => activeEngine() !== O.engine2d,
  allowSound: () => false,
});
// 2
petSound.setEnabled(false);
petSound.setTypingSoundEnabled(false);
// 3
O.params = readParams(window.location.search);
if (O.params.bg) {
  O.chroma = O.params.bg;
  O.chromaExplicit = true;
}
// 4
if (O.params.live) setupLiveMode();
// 5
applyView();
O.engine2d.start();
// 6
if (O.params.live && hasBridge()) {
  attachIpc();
} else {
  O.raiseConnected();
  attachEventSource();
}

export { O };
