// Serves the built page on this machine only (127.0.0.1), gzipped where the
// browser takes it.
//   node web/serve.mjs DIR [PORT]     PORT 0 picks a free one
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzip } from 'node:zlib';
import { promisify } from 'node:util';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.txt': 'text/plain; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png', '.svg': 'image/svg+xml',
};
// Worth compressing: everything here but the images.
const packed = new Set(['.html', '.js', '.mjs', '.css', '.json', '.txt', '.wasm', '.data', '.svg']);

// Whether an Accept-Encoding header takes gzip ("gzip;q=0" refuses it).
export function takesGzip(header = '') {
  let q = 0;
  for (const part of header.toLowerCase().split(',')) {
    const [coding, ...params] = part.trim().split(';').map((s) => s.trim());
    if (coding !== 'gzip' && coding !== '*') continue;
    const p = params.find((x) => x.startsWith('q='));
    const v = p ? Number(p.slice(2)) : 1;
    if (coding === 'gzip') return v > 0;
    q = v;
  }
  return q > 0;
}

// The path of a request as a file under root, or a status: 400 for a path
// that is not one, 404 for one outside root.
function fileOf(root, url) {
  let path;
  try {
    path = decodeURIComponent(url.split(/[?#]/)[0]);
  } catch {
    return 400;
  }
  if (!path.startsWith('/') || path.includes('\0')) return 400;
  const file = normalize(join(root, path === '/' ? 'index.html' : path));
  return file.startsWith(root + sep) ? file : 404;
}

// Resolves to the server once it listens; its address is server.url.
export function serve(dir, port = 0) {
  const root = resolve(dir);
  const zipped = new Map();   // file -> { key: size and time, body }, compressed once
  const gzipped = promisify(gzip);
  async function body(file, wantGzip) {
    const bytes = await readFile(file);
    if (!wantGzip || !packed.has(extname(file))) return { bytes, gzip: false };
    const s = await stat(file), key = `${s.size} ${s.mtimeMs}`;
    let z = zipped.get(file);
    if (!z || z.key !== key) zipped.set(file, (z = { key, body: await gzipped(bytes, { level: 9 }) }));
    return { bytes: z.body, gzip: true };
  }
  const server = createServer(async (req, res) => {
    try {
      if (req.method !== 'GET' && req.method !== 'HEAD') return res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      const file = fileOf(root, req.url);
      if (typeof file === 'number') return res.writeHead(file).end();
      let b;
      try {
        b = await body(file, takesGzip(req.headers['accept-encoding']));
      } catch {
        return res.writeHead(404).end();
      }
      const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Content-Length': b.bytes.length,
        'Cache-Control': 'no-cache', Vary: 'Accept-Encoding' };
      if (b.gzip) headers['Content-Encoding'] = 'gzip';
      res.writeHead(200, headers).end(req.method === 'HEAD' ? undefined : b.bytes);
    } catch (e) {
      // One request's failure is its own: the server goes on.
      console.error(`serve: ${req.url}: ${e.message}`);
      if (!res.headersSent) res.writeHead(500);
      res.end();
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      done(server);
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dir, port = '8014'] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node web/serve.mjs DIR [PORT]');
    process.exit(2);
  }
  serve(dir, Number(port)).then(
    (s) => console.log(`The tutor is at ${s.url} (Ctrl+C stops the server)`),
    (e) => { console.error(`serve: ${e.message}`); process.exit(1); });
}
