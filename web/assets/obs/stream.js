// The OBS page's feed in a browser: the state document at load, then the OBS
// server's event stream, whose first frame is the whole state again and whose
// later frames carry every change.
import { O, adoptPets, adoptSettings, applyView, routeInput, setGameActive, setPrivacy, update } from './page.js';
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

// Set once the stream's own state frame has been applied; the stream is newer
// than any document fetched before it.
let streamSynced = false;

function applyState(doc) {
  if (!isRecord(doc)) return;
  adoptPets(doc.cats);
  if (isRecord(doc.settings)) adoptSettings(doc.settings);
  if (typeof doc.privacy === 'boolean') setPrivacy(doc.privacy);
  if (typeof doc.gameActive === 'boolean') update({ gameActive: doc.gameActive });
  applyView();
}

const HANDLERS = {
  state: (doc) => {
    if (!isRecord(doc)) return;
    streamSynced = true;
    applyState(doc);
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

// The state document at load: the pet is drawn as the user set it up even where
// the event stream cannot be opened (no EventSource, or the server's streams are
// all taken).
export async function loadState() {
  try {
    const res = await fetch('/obs/state', { cache: 'no-store' });
    if (!res.ok) return;
    const doc = await res.json();
    if (!streamSynced) applyState(doc);
  } catch {
    // The stream's first frame brings the same document.
  }
}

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
