// The build's library graph is the architecture: every folder under src/ is one
// library, linked to the folders it really uses, and nothing below the
// application includes it. This reads the libraries from CMakeLists.txt and checks
// every #include of every source against them, so an include across the layers
// (or one the build does not declare) fails here rather than in review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const ROOT = process.env.MEWRIX_ROOT || path.resolve(import.meta.dirname, '../..');
const cmake = fs.readFileSync(path.join(ROOT, 'CMakeLists.txt'), 'utf8');

// Library name -> folder it builds, and its direct link dependencies.
function libraries() {
  const folderOf = {
    mewrix_util: 'util', mewrix_pages: 'util/pages',
    mewrix_linux_keys: 'platform/linux/keys',
  };
  const deps = { mewrix_util: [], mewrix_pages: [], mewrix_linux_keys: [] };
  for (const m of cmake.matchAll(/mewrix_folder_library\((\w+)\s+([\w/]+)([^)]*)\)/g)) {
    folderOf[m[1]] = m[2];
    deps[m[1]] = m[3].split(/\s+/).filter((d) => d.startsWith('mewrix_'));
  }
  return { folderOf, deps };
}

// The library a header or source belongs to: the longest folder that holds it.
function ownerOf(file, folderOf) {
  let best = null;
  for (const [lib, folder] of Object.entries(folderOf)) {
    const hit = folder === 'util/pages' ? file === 'util/pages.h' || file === 'util/pages.cpp'
      : file.startsWith(folder + '/') && !file.slice(folder.length + 1).includes('/');
    if (hit && (!best || folder.length > folderOf[best].length)) best = lib;
  }
  return best;
}

function sources(dir, rel = '') {
  const out = [];
  for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
    const r = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...sources(dir, r));
    else if (/\.(h|cpp)$/.test(e.name)) out.push(r);
  }
  return out;
}

test('every folder under src/ is one library, and includes follow its declared links', () => {
  const { folderOf, deps } = libraries();
  const src = path.join(ROOT, 'src');
  const problems = [];
  for (const file of sources(src)) {
    // The two entry points (the executable's and the desktop object's) compose the rest.
    if (file === 'main.cpp' || file === 'desktop.cpp') continue;
    const lib = ownerOf(file, folderOf);
    if (!lib) { problems.push(`${file}: no library builds this folder`); continue; }
    const text = fs.readFileSync(path.join(src, file), 'utf8');
    for (const m of text.matchAll(/^#include "([^"]+)"/gm)) {
      const target = ownerOf(m[1], folderOf);
      if (!target) { problems.push(`${file}: includes ${m[1]}, which no library builds`); continue; }
      if (target !== lib && !deps[lib].includes(target)) problems.push(`${file} (${lib}): includes ${m[1]} of ${target}, not linked`);
    }
  }
  assert.deepEqual(problems, []);
});

test('no library below the application links it, and the graph has no cycle', () => {
  const { deps } = libraries();
  for (const [lib, ds] of Object.entries(deps)) if (lib !== 'mewrix_app') assert.ok(!ds.includes('mewrix_app'), lib);
  const seen = new Map();
  const visit = (lib, trail) => {
    assert.ok(!trail.includes(lib), `cycle: ${[...trail, lib].join(' -> ')}`);
    if (seen.has(lib)) return;
    seen.set(lib, true);
    for (const d of deps[lib] || []) visit(d, [...trail, lib]);
  };
  for (const lib of Object.keys(deps)) visit(lib, []);
});
