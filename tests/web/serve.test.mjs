// web/serve.mjs on a scratch folder: a bad request gets its 4xx and the
// server goes on; files go out gzipped where the client takes it, with
// their types.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { gunzipSync } from 'node:zlib';

import { serve, takesGzip } from '../../web/serve.mjs';

const scratch = process.env.ZLV_TEST_TMP || tmpdir();
mkdirSync(scratch, { recursive: true });
const dir = mkdtempSync(join(scratch, 'serve-'));
const files = {
  'index.html': '<!doctype html><title>t</title>'.repeat(40),
  'tutor.js': 'var x = 1;\n'.repeat(500),
  'tutor.wasm': Buffer.concat([Buffer.from('\0asm\x01\0\0\0', 'latin1'), Buffer.alloc(4000, 7)]),
  'tutor.data': Buffer.alloc(5000, 1),
  'icon.png': Buffer.alloc(300, 3),
};
let server;
before(async () => {
  for (const [name, body] of Object.entries(files)) writeFileSync(join(dir, name), body);
  server = await serve(dir);
});
after(() => {
  server.close();
  rmSync(dir, { recursive: true, force: true });
});

function get(path, { method = 'GET', encoding } = {}) {
  return new Promise((ok, fail) => {
    const headers = encoding === undefined ? {} : { 'Accept-Encoding': encoding };
    const r = request(new URL(server.url), { method, path, headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    r.on('error', fail);
    r.end();
  });
}

test('bad requests get their answer and the server goes on', async () => {
  for (const [path, status, method] of [
    ['/%', 400], ['/%E0%A4%A', 400], ['/tutor.js%00', 400], ['/%2e%2e/%2e%2e/etc/passwd', 404],
    ['/../../etc/passwd', 404], ['/missing.js', 404], ['/', 405, 'POST'], ['/', 405, 'DELETE'],
  ]) {
    const r = await get(path, { method });
    assert.equal(r.status, status, `${method || 'GET'} ${path}`);
    assert.equal((await get('/')).status, 200, `the server still answers after ${path}`);
  }
});

test('files go out gzipped where taken, with their types', async () => {
  const kinds = { 'index.html': 'text/html', 'tutor.js': 'text/javascript', 'tutor.wasm': 'application/wasm',
    'tutor.data': 'application/octet-stream' };
  for (const [name, type] of Object.entries(kinds)) {
    const want = Buffer.from(files[name]);
    for (const [encoding, zipped] of [['gzip, deflate, br', true], [undefined, false], ['gzip;q=0, br', false], ['*', true]]) {
      const r = await get(name === 'index.html' ? '/' : `/${name}`, { encoding });
      assert.equal(r.status, 200);
      assert.ok(r.headers['content-type'].startsWith(type), `${name}: ${r.headers['content-type']}`);
      assert.equal(r.headers['content-encoding'], zipped ? 'gzip' : undefined, `${name} with ${encoding}`);
      assert.equal(Number(r.headers['content-length']), r.body.length);
      assert.deepEqual(zipped ? gunzipSync(r.body) : r.body, want, `${name} with ${encoding}`);
      if (zipped) assert.ok(r.body.length < want.length / 4, `${name} is compressed`);
    }
  }
  const png = await get('/icon.png', { encoding: 'gzip' });
  assert.equal(png.headers['content-type'], 'image/png');
  assert.equal(png.headers['content-encoding'], undefined, 'images are sent as they are');
  const head = await get('/tutor.wasm', { method: 'HEAD', encoding: 'gzip' });
  assert.equal(head.body.length, 0);
  assert.equal(head.headers['content-encoding'], 'gzip');
});

test('Accept-Encoding is read with its weights', () => {
  for (const [header, want] of [['gzip', true], ['GZIP', true], ['deflate, gzip;q=0.5', true], ['gzip;q=0', false],
    ['gzip; q=0.0', false], ['br', false], ['', false], ['*;q=0.1', true], ['*, gzip;q=0', false], [undefined, false]])
    assert.equal(takesGzip(header), want, String(header));
});
