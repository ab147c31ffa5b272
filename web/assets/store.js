// A page's store: one state record that the page's modules read and change only
// through update(changes), so that every change is a visible call. Reading is
// plain field access on the record's read-only view; assigning to the view is a
// fault and throws. Pages run on one script thread, so nothing more is needed.
export function createStore(initial) {
  const state = { ...initial };
  const refuse = (key) => {
    throw new TypeError(`page state: ${String(key)} changes through update()`);
  };
  const view = new Proxy(state, {
    set: (_, key) => refuse(key),
    deleteProperty: (_, key) => refuse(key),
  });
  // Changes fields the record has; an unknown field is a fault.
  function update(changes) {
    for (const key of Object.keys(changes)) {
      if (!Object.hasOwn(state, key)) throw new TypeError(`page state has no field ${key}`);
    }
    Object.assign(state, changes);
  }
  return { S: view, update };
}
