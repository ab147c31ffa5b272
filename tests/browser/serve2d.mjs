// A tiny static server for the 2D renderer's browser tests: the pages from
// web/ at /, the fixtures at /fixtures/ and the shared test data at /testdata/.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.MEWRIX_ROOT || path.resolve(here, '../..');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.png': 'image/png', '.css': 'text/css' };

function resolve(urlPath) {
  const clean = decodeURIComponent(urlPath.split('?')[0]);
  const map = [
    ['/fixtures/', path.join(here, 'fixtures')],
    ['/testdata/', path.join(root, 'tests/web')],
    ['/', path.join(root, 'web')],
  ];
  for (const [prefix, dir] of map) {
    if (clean.startsWith(prefix)) {
      const file = path.resolve(dir, '.' + clean.slice(prefix.length - 1));
      if (!file.startsWith(dir + path.sep)) return null;
      return file;
    }
  }
  return null;
}

export function startServer() {
  const server = http.createServer((req, res) => {
    const file = resolve(req.url);
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream', 'cache-control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok({ server, url: `http://127.0.0.1:${server.address().port}` })));
}
