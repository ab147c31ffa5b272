// A loopback HTTPS server standing in for the release sources and their download
// host, with a certificate authority made for this run only (openssl), a second
// HTTPS server whose certificate nobody trusts, and a plain HTTP server as a
// redirect target that must never be reached. Every request is logged.
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';

function openssl(dir, args) {
  execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
}

// A throw-away CA and a leaf for 127.0.0.1 and localhost signed by it, plus a
// self-signed leaf for the same names that no one trusts.
function makeCertificates(dir) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl(dir, ['req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Mewrix test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  openssl(dir, ['req', ...ec, '-keyout', 'leaf.key', '-out', 'leaf.csr', '-subj', '/CN=127.0.0.1']);
  fs.writeFileSync(path.join(dir, 'leaf.ext'),
    'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n');
  openssl(dir, ['x509', '-req', '-in', 'leaf.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out', 'leaf.pem',
    '-days', '2', '-extfile', 'leaf.ext']);
  openssl(dir, ['req', '-x509', ...ec, '-keyout', 'bad.key', '-out', 'bad.pem', '-days', '2', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost']);
  const read = (f) => fs.readFileSync(path.join(dir, f));
  return { caFile: path.join(dir, 'ca.pem'), key: read('leaf.key'), cert: read('leaf.pem'), badKey: read('bad.key'), badCert: read('bad.pem') };
}

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));

export const sha256 = (buf) => createHash('sha256').update(buf).digest('hex');
export const randomAsset = (n) => randomBytes(n);

// Starts the three servers. `routes` maps a path to a handler (req, res, server);
// unknown paths answer 404.
export async function startUpdateServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-update-server-'));
  const certs = makeCertificates(dir);
  const routes = new Map();
  const log = [];
  const sockets = new Set();
  const handler = (name) => (req, res) => {
    log.push({ server: name, method: req.method, path: req.url, headers: req.headers });
    const route = name === 'https' ? routes.get(req.url) : null;
    if (!route) {
      res.writeHead(404).end();
      return;
    }
    route(req, res);
  };
  const track = (server) => server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  const main = track(https.createServer({ key: certs.key, cert: certs.cert }, handler('https')));
  const untrusted = track(https.createServer({ key: certs.badKey, cert: certs.badCert }, handler('untrusted')));
  const plain = track(http.createServer(handler('http')));
  const port = await listen(main);
  const untrustedPort = await listen(untrusted);
  const plainPort = await listen(plain);
  const origin = `https://127.0.0.1:${port}`;
  return {
    origin,
    port,
    caFile: certs.caFile,
    untrustedOrigin: `https://127.0.0.1:${untrustedPort}`,
    plainOrigin: `http://127.0.0.1:${plainPort}`,
    mirrorPath: '/mewrix/releases/latest.json',
    apiPath: '/repos/mewrix/mewrix/releases/latest',
    log,
    route(p, fn) { routes.set(p, fn); },
    clear() { routes.clear(); log.length = 0; },
    requests(p) { return log.filter((r) => r.path === p); },
    async stop() {
      for (const s of sockets) s.destroy();
      await Promise.all([main, untrusted, plain].map((s) => new Promise((r) => s.close(r))));
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Route handlers.
export const reply = (status, body = '', headers = {}) => (req, res) => {
  res.writeHead(status, { 'Content-Length': Buffer.byteLength(body), ...headers });
  res.end(body);
};
export const json = (value) => reply(200, JSON.stringify(value), { 'Content-Type': 'application/json' });
export const redirect = (location, status = 302) => (req, res) => res.writeHead(status, { Location: location }).end();
// Headers, then nothing: the body never comes.
export const stall = () => (req, res) => { res.writeHead(200, { 'Content-Length': 10 }); res.flushHeaders(); };
// No answer at all.
export const silent = () => () => {};
// Some of the announced body, then the connection is cut.
export const cutShort = (buf, sendBytes) => (req, res) => {
  res.writeHead(200, { 'Content-Length': buf.length });
  res.write(buf.subarray(0, sendBytes), () => setTimeout(() => res.socket?.destroy(), 50));
};
// A body with no length announced, ended by closing the connection.
export const unsized = (buf) => (req, res) => {
  res.writeHead(200, { Connection: 'close' });
  res.end(buf);
};
// Half the body at once, then the rest only when `gate` resolves.
export const held = (buf, gate) => (req, res) => {
  res.writeHead(200, { 'Content-Length': buf.length });
  const half = Math.floor(buf.length / 2);
  res.write(buf.subarray(0, half));
  gate.then(() => res.end(buf.subarray(half)));
};

// A release document with one asset.
export function release(server, { tag = 'v5.2.0', name = 'Mewrix-5.2.0-linux-x86_64', assetPath, size, digest, body = '- faster paws' }) {
  return {
    tag_name: tag,
    html_url: `https://example.test/mewrix/releases/${tag}`,
    body,
    assets: [{ name, browser_download_url: `${server.origin}${assetPath}`, size, digest: digest === undefined ? null : digest }],
  };
}
