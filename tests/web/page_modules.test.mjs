// How the pages' modules hang together: no module imports itself round a cycle,
// and only the host module reaches the shell (so every command a page sends is
// listed there).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = process.env.MEWRIX_ROOT || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const assets = path.join(root, 'web/assets');

function listModules(dir) {
  const out = [];
  for (const ent of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, ent.name);
    if (ent.isDirectory()) out.push(...listModules(full));
    else if (ent.name.endsWith('.js')) out.push(full);
  }
  return out;
}

// Module -> the modules it imports (static and dynamic imports with a literal
// address; the bundled three.js and the generated locale data are left out).
function importGraph() {
  const graph = new Map();
  for (const file of listModules(assets)) {
    const src = fs.readFileSync(file, 'utf8');
    const specs = [...src.matchAll(/(?:\bfrom\s*|\bimport\s*\(\s*|^import\s+)['"]([^'"]+)['"]/gm)].map((m) => m[1]);
    const deps = specs
      .filter((s) => s.startsWith('.') || s.startsWith('/assets/'))
      .map((s) => (s.startsWith('/assets/') ? path.join(assets, s.slice('/assets/'.length)) : path.resolve(path.dirname(file), s)))
      .filter((f) => fs.existsSync(f));
    graph.set(file, deps);
  }
  return graph;
}

function findCycle(graph) {
  const state = new Map();
  const stack = [];
  const visit = (node) => {
    state.set(node, 'open');
    stack.push(node);
    for (const dep of graph.get(node) ?? []) {
      if (state.get(dep) === 'open') return [...stack.slice(stack.indexOf(dep)), dep];
      if (!state.has(dep)) {
        const cycle = visit(dep);
        if (cycle) return cycle;
      }
    }
    stack.pop();
    state.set(node, 'done');
    return null;
  };
  for (const node of graph.keys()) {
    if (!state.has(node)) {
      const cycle = visit(node);
      if (cycle) return cycle.map((f) => path.relative(assets, f));
    }
  }
  return null;
}

test('the pages\' modules import each other without a cycle', () => {
  assert.equal(findCycle(importGraph()), null);
});

test('the cycle check finds a cycle', () => {
  const graph = new Map([['a', ['b']], ['b', ['c']], ['c', ['a']], ['d', ['a']]]);
  assert.ok(findCycle(graph));
  assert.equal(findCycle(new Map([['a', ['b']], ['b', []]])), null);
});

test('only the host module reaches the shell', () => {
  const shell = path.join(assets, 'shell');
  const users = [...importGraph()]
    .filter(([file, deps]) => !file.startsWith(shell + path.sep) && deps.some((d) => d.startsWith(shell + path.sep)))
    .map(([file]) => path.relative(assets, file));
  assert.deepEqual(users, ['page/host.js']);
});
