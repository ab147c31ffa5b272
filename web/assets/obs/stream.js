// The OBS page's feed in a browser: the OBS server's event stream, whose first
// frame is the whole state and whose later frames carry every change.
import { O, adoptPets, adoptSettings, applyView, routeInput, setGameActive, setPrivacy } from './page.js';
import { gameFlagOf, isRecord } from './view.js';

function parsed(handler) {
  return (event) => {
    let data;
    try {
      data = JSON.parse(event.data);
    } catch {
      return; // not JSON: ignored
    }
    handler(data);
  };
}

const HANDLERS = {
  state: (doc) => {
    if (!isRecord(doc)) return;
    adoptPets(doc.cats);
    if (isRecord(doc.settings)) adoptSettings(doc.settings);
    if (typeof doc.privacy === 'boolean') setPrivacy(doc.privacy);
    if (typeof doc.gameActive === 'boolean') O.gameActive = doc.gameActive;
    applyView();
  },
  settings: (record) => {
    if (!isRecord(record)) return;
    adoptSettings(record);
    applyView();
  },
  cats: (list) => {
    adoptPets(list);
    applyView();
  },
  privacy: (data) => setPrivacy(data === true),
  gameActive: (data) => setGameActive(gameFlagOf(data)),
  input: routeInput,
  agentEvent: (ev) => O.companion?.handleEvent(ev),
};

export function attachEventSource() {
  if (typeof EventSource !== 'function') return;
  let source;
  try {
    source = new EventSource('/obs/events');
  } catch {
    return;
  }
  // The browser reconnects by itself after the server went away. A live window
  // opened in a browser has no server to wait for: once the browser gives up, so
  // does the page.
  source.addEventListener('error', () => {
    if (O.params.live && source.readyState === EventSource.CLOSED) source.close();
  });
  for (const [name, handler] of Object.entries(HANDLERS)) source.addEventListener(name, parsed(handler));
}
