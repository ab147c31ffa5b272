#!/usr/bin/env node
// Builds the pages that are compiled into the executable.
//
//   node tools/build-web.mjs <out-dir> <generated.cpp>
//
// 1. Copies every file under web/ into <out-dir>, except the sources of bundled
//    entries that only exist to be bundled, and writes the pages' locale data
//    module from locales/*.json (tools/gen-locales.mjs).
// 2. Bundles each entry of BUNDLES with esbuild (three.js comes from npm), keeping
//    the shared page modules external so every page shares one instance of them.
// 3. Lists in each page every module its entry script imports statically, as
//    module preloads (see withModulePreloads).
// 4. Brotli-compresses every output file into a C++ table of
//    (name, MIME type, compressed bytes, original size).
import { build } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { PAGE_DATA_MODULE, checkedLocaleDocuments, renderPageModule } from './gen-locales.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const webDir = path.join(root, 'web');

// Entries bundled with their npm dependencies. `sourceDirs` are folders under web/
// that hold the entry's modules; they are not copied into the output as loose
// files unless `keepSources` says other pages or bundles still load some of them
// on their own.
//
// The shared pet module is bundled because a page pays for every module it loads
// separately (a request to the program, its own load and parse): with its engine
// modules in one file and the pet page's own modules in another (PAGE_BUNDLES),
// the pet page loads four modules instead of fifty-odd and sends its first command
// about 20 ms sooner. Both bundles stay readable and keep the syntax of their
// sources (no minifying, no lowering), so they behave as their modules do.
export const BUNDLES = [
  {
    entry: 'assets/catEngine.js',
    out: 'assets/catEngine.js',
    sourceDirs: ['assets/engine', 'assets/sounds'],
    keepSources: true,
    external: [],
    minify: false,
    target: ['esnext'],
  },
  {
    entry: 'assets/catEngine3d.src.js',
    out: 'assets/catEngine3d.js',
    sourceDirs: ['assets/engine3d'],
    external: ['./catEngine.js'],
  },
];

// A page's own modules bundled into its entry script, built from the output
// (where the generated locale data module is). `shared` modules stay separate
// files: the shared pet module, which the 3D renderer imports too, and the page's
// state record, which anything else loaded into the page (its tests included)
// reads through its own import. Modules loaded on demand stay separate as well.
export const PAGE_BUNDLES = [
  { entry: 'assets/main.js', shared: ['assets/catEngine.js', 'assets/page/state.js'] },
];

export const MIME = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.webp': 'image/webp',
  '.json': 'application/json',
  '.wav': 'audio/wav',
  '.ogg': 'audio/ogg',
  '.mp3': 'audio/mpeg',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain',
};

function mimeOf(name) {
  return MIME[path.extname(name).toLowerCase()] ?? 'application/octet-stream';
}

function listFiles(dir, base = dir) {
  const out = [];
  for (const ent of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, ent.name);
    if (ent.isDirectory()) out.push(...listFiles(full, base));
    else if (ent.isFile()) out.push(path.relative(base, full).split(path.sep).join('/'));
  }
  return out.sort();
}

function cString(s) {
  return JSON.stringify(s); // ASCII file names and MIME types: JSON escapes are valid C++
}

// Resolves a bundle's relative imports: the modules `bundled(rel, kind)` accepts
// (paths relative to `srcRoot`) go into the bundle; every other page module stays
// a separate file, addressed from the bundle's output `out`, so that whatever
// else a page loads shares one instance of it.
function pageModules(srcRoot, out, bundled) {
  const outDir = path.posix.dirname(out);
  const address = (rel) => {
    const spec = path.posix.relative(outDir, rel);
    return spec.startsWith('.') ? spec : './' + spec;
  };
  return {
    name: 'page-modules',
    setup(pb) {
      pb.onResolve({ filter: /^\.\.?\// }, (args) => {
        const rel = path.relative(srcRoot, path.resolve(args.resolveDir, args.path)).split(path.sep).join('/');
        if (rel.startsWith('..') || bundled(rel, args.kind)) return undefined;
        return { path: address(rel), external: true };
      });
      // A module that finds its files from its own address keeps finding them
      // once it lives inside the bundle.
      pb.onLoad({ filter: /\.js$/ }, (args) => {
        const rel = path.relative(srcRoot, args.path).split(path.sep).join('/');
        if (rel.startsWith('..')) return undefined;
        const text = fs.readFileSync(args.path, 'utf8');
        if (!text.includes('import.meta.url')) return undefined;
        const own = JSON.stringify(address(rel));
        return { contents: text.replaceAll('import.meta.url', `new URL(${own}, import.meta.url).href`), loader: 'js' };
      });
    },
  };
}

// A bundle of BUNDLES holds its entry and the modules under its source folders.
function sharedPageModules(b) {
  const own = [b.entry, ...b.sourceDirs.map((d) => (d.endsWith('/') ? d : d + '/'))];
  return pageModules(webDir, b.out, (rel) => own.some((o) => rel === o || rel.startsWith(o)));
}

// The modules `entry` (a path under `dir`) imports statically, directly or through
// other modules, in breadth-first order, as paths relative to `dir`. Dynamic imports
// are left out: they load when the page asks for them.
export async function staticImports(dir, entry) {
  const result = await build({
    entryPoints: [path.join(dir, entry)],
    absWorkingDir: dir,
    bundle: true,
    write: false,
    metafile: true,
    format: 'esm',
    logLevel: 'silent',
    plugins: [{
      name: 'static-graph',
      setup(pb) {
        // A dynamic import's target is not followed.
        pb.onResolve({ filter: /.*/ }, (args) => (args.kind === 'dynamic-import' ? { path: args.path, external: true } : undefined));
        // Root-relative addresses (the pages served over HTTP use them) name files under `dir`.
        pb.onResolve({ filter: /^\// }, (args) => (args.kind === 'entry-point' ? undefined : { path: path.join(dir, args.path) }));
      },
    }],
  });
  const inputs = result.metafile.inputs;
  const key = (p) => path.relative(dir, path.resolve(dir, p)).split(path.sep).join('/');
  const start = key(entry);
  const seen = new Set([start]);
  const order = [];
  for (let queue = [start]; queue.length;) {
    const next = [];
    for (const mod of queue) {
      for (const imp of inputs[mod]?.imports ?? []) {
        if (imp.external || imp.kind !== 'import-statement') continue;
        const dep = key(imp.path);
        if (seen.has(dep)) continue;
        seen.add(dep);
        order.push(dep);
        next.push(dep);
      }
    }
    queue = next;
  }
  return order;
}

// A page whose module script imports modules that import further modules would
// fetch them one import depth at a time, each depth a round trip to the program.
// Listing every module of the static graph as a preload lets the engine ask for
// all of them at once. Preloads written in the page by hand are replaced, so the
// list always matches the modules the page really imports.
export async function withModulePreloads(html, dir, pageRel) {
  const script = html.match(/^([ \t]*)<script type="module" src="([^"]+)"><\/script>/m);
  if (!script) return html;
  const [tag, indent, src] = script;
  const rooted = src.startsWith('/');
  const pageDir = path.posix.dirname(pageRel);
  const entry = rooted ? src.slice(1) : path.posix.join(pageDir, src);
  const modules = await staticImports(dir, entry);
  const href = (m) => (rooted ? '/' + m : (m = path.posix.relative(pageDir, m), m.startsWith('.') ? m : './' + m));
  const links = modules.map((m) => `${indent}<link rel="modulepreload" href="${href(m)}">\n`).join('');
  const stripped = html.replace(/^[ \t]*<link rel="modulepreload"[^>]*>\r?\n/gm, '');
  return stripped.replace(tag, links + tag);
}

export async function buildWeb(outDir, cppPath) {
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });

  const skip = new Set();
  const skipDirs = [];
  for (const b of BUNDLES) {
    skip.add(b.entry);
    if (!b.keepSources) for (const d of b.sourceDirs) skipDirs.push(d.endsWith('/') ? d : d + '/');
  }
  for (const rel of listFiles(webDir)) {
    if (skip.has(rel) || skipDirs.some((d) => rel.startsWith(d))) continue;
    const dst = path.join(outDir, rel);
    fs.mkdirSync(path.dirname(dst), { recursive: true });
    fs.copyFileSync(path.join(webDir, rel), dst);
  }
  fs.writeFileSync(path.join(outDir, PAGE_DATA_MODULE), renderPageModule(checkedLocaleDocuments()));
  for (const b of BUNDLES) {
    const entry = path.join(webDir, b.entry);
    if (!fs.existsSync(entry)) continue;
    await build({
      entryPoints: [entry],
      outfile: path.join(outDir, b.out),
      bundle: true,
      format: 'esm',
      minify: b.minify ?? true,
      legalComments: 'inline',
      external: b.external,
      plugins: [sharedPageModules(b)],
      target: b.target ?? ['es2020'],
      logLevel: 'warning',
    });
  }

  for (const p of PAGE_BUNDLES) {
    const entry = path.join(outDir, p.entry);
    await build({
      entryPoints: [entry],
      outfile: entry,
      allowOverwrite: true,
      bundle: true,
      format: 'esm',
      legalComments: 'inline',
      plugins: [pageModules(outDir, p.entry, (rel, kind) => kind !== 'dynamic-import' && !p.shared.includes(rel))],
      target: ['esnext'],
      logLevel: 'warning',
    });
  }
  for (const rel of listFiles(outDir).filter((f) => f.endsWith('.html'))) {
    const file = path.join(outDir, rel);
    fs.writeFileSync(file, await withModulePreloads(fs.readFileSync(file, 'utf8'), outDir, rel));
  }

  const files = listFiles(outDir);
  let body = '';
  let table = '';
  files.forEach((rel, i) => {
    const raw = fs.readFileSync(path.join(outDir, rel));
    const br = zlib.brotliCompressSync(raw, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
      },
    });
    const bytes = [];
    for (let j = 0; j < br.length; j++) bytes.push(br[j]);
    body += `static const unsigned char kPage${i}[] = {`;
    for (let j = 0; j < bytes.length; j += 24) body += '\n  ' + bytes.slice(j, j + 24).join(',') + ',';
    body += '\n};\n';
    table += `  {${cString(rel)}, ${cString(mimeOf(rel))}, kPage${i}, ${br.length}u, ${raw.length}u},\n`;
  });
  const cpp = `// Generated by tools/build-web.mjs from web/. Do not edit.
#include "util/pages.h"

namespace mewrix::pages::generated {
${body}
extern const PageEntry kPages[] = {
${table}};
extern const std::size_t kPageCount = ${files.length};
}  // namespace mewrix::pages::generated
`;
  fs.mkdirSync(path.dirname(cppPath), { recursive: true });
  // Only touch the file when it changed, so an unchanged page set does not recompile.
  if (!fs.existsSync(cppPath) || fs.readFileSync(cppPath, 'utf8') !== cpp) fs.writeFileSync(cppPath, cpp);
  return files;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [outDir, cppPath] = process.argv.slice(2);
  if (!outDir || !cppPath) {
    console.error('usage: build-web.mjs <out-dir> <generated.cpp>');
    process.exit(2);
  }
  buildWeb(path.resolve(outDir), path.resolve(cppPath)).catch((e) => {
    console.error(e);
    process.exit(1);
  });
}
