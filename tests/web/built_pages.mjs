// The page modules as the build wrote them. Modules that read the native
// constants (the version and the settings schema) import a module the build
// generates from the native side, so their tests load the built copies.
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const ROOT = process.env.MEWRIX_ROOT || path.resolve(import.meta.dirname, '../..');
export const WEB_DIST = process.env.MEWRIX_WEB_DIST || path.join(ROOT, 'build/web-dist');

// Imports the built copy of `rel` (a path under web/).
export function importBuilt(rel) {
  return import(pathToFileURL(path.join(WEB_DIST, rel)).href);
}
