// What the browser tests and the measurement share: the built page served
// on 127.0.0.1, Debian's chromium through playwright-core, key scripts of
// the headless program's syntax typed into the page, the keys that type a
// text on the bundled table, and PNG files.
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { deflateSync, inflateSync } from 'node:zlib';

import { serve } from '../../web/serve.mjs';

export const env = {
  bin: process.env.ZLV_BIN_DIR || 'build/bin',
  tests: join(process.env.ZLV_BIN_DIR || 'build/bin', '..', 'tests'),   // the test programs and keys.json
  data: process.env.ZLV_DATA_DIR || 'build/data',
  web: process.env.ZLV_WEB_DIR || 'build/web',
  tmp: process.env.ZLV_TEST_TMP || tmpdir(),
};

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(delimiter))
    if (dir && existsSync(join(dir, name))) return join(dir, name);
  return null;
}

// What is missing to run the page in a browser, or null.
export async function missing() {
  if (!existsSync(join(env.web, 'tutor.wasm'))) return `no page in ${env.web} (make web builds it)`;
  if (!(process.env.ZLV_CHROMIUM || onPath('chromium'))) return 'no chromium on PATH';
  try {
    await import('playwright-core');
  } catch {
    // scripts/install-deps.sh test installs it, or says here why it could not.
    const failed = new URL('./node_modules/.npm-ci-failed', import.meta.url);
    const why = existsSync(failed) ? readFileSync(failed, 'utf8').trim() : 'scripts/install-deps.sh test installs it';
    return `no playwright-core (${why})`;
  }
  return null;
}

// How chromium is launched. The machine may have no network: nothing in the
// background reaches out.
export const launchOptions = () => ({
  executablePath: process.env.ZLV_CHROMIUM || onPath('chromium'),
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

// The page's server and a browser; close() ends both.
export async function start() {
  const { chromium } = await import('playwright-core');
  const server = await serve(env.web);
  const browser = await chromium.launch(launchOptions());
  return {
    url: server.url,
    browser,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// Opens the page on `display` and waits for the title screen.
export async function open(page, url, display = 'vga') {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${url}?display=${display}`);
  await page.waitForFunction(() => window.zlvPage && zlvPage.titleAt !== undefined, null, { timeout: 20000 });
  return errors;
}

// A new page of `context` whose clock stands at `start`, opened on the
// title screen (after `prepare(page)`, when given): the page, the errors it
// throws, and its clock for type().
export async function tab(context, url, start, prepare) {
  const page = await context.newPage();
  if (prepare) await prepare(page);
  await page.clock.setFixedTime(start);
  const errors = await open(page, url);
  return { page, errors, clock: { now: start } };
}

// A page (before it opens) whose storage refuses every write, as a full
// disk does, while window.full is true.
export const fullDisk = (page) => page.addInitScript(() => {
  const put = IDBObjectStore.prototype.put;
  window.full = false;
  IDBObjectStore.prototype.put = function () {
    if (window.full) throw new DOMException('the disk is full', 'QuotaExceededError');
    return put.apply(this, arguments);
  };
});

// A key script ("x<enter><wait:30>") as its items: keys by their script
// names, and the actions.
export function items(script) {
  const out = [];
  for (let i = 0; i < script.length; i++) {
    if (script[i] !== '<') {
      out.push(script[i]);
      continue;
    }
    const end = script.indexOf('>', i);
    out.push(script.slice(i, end + 1));
    i = end;
  }
  return out;
}

// The browser keys of the script's named keys, from the key table of
// platform/keys.h (keys.json), read when first asked for.
let named = null;

// The key playwright presses for a key of the script.
export function pressed(key) {
  named ||= new Map(JSON.parse(readFileSync(join(env.tests, 'keys.json'), 'utf8')).named
    .map((k) => [`<${k.token}>`, (k.shift ? 'Shift+' : '') + k.browser]));
  if (named.has(key)) return named.get(key);
  if (key === ' ') return 'Space';
  if (/^[A-Z]$/.test(key)) return `Shift+Key${key}`;
  return key;
}

// Settles when the program waits for a key with none queued and what it
// wrote is kept.
export const idle = (page) => page.evaluate(() => zlvPage.idle());

// Types `script` into the page as the headless program reads it: keys,
// <wait:S> (the page's clock, { now }, moves on), <shot:F> (the display
// kept in shots[F]).
export async function type(page, script, clock, shots = {}) {
  for (const item of items(script)) {
    const s = /^<shot:(.*)\.png>$/.exec(item), w = /^<wait:([0-9]+)>$/.exec(item);
    if (s) {
      shots[s[1]] = await canvasRgb(page);
    } else if (w) {
      await idle(page);
      clock.now += Number(w[1]) * 1000;
      await page.clock.setFixedTime(clock.now);
    } else {
      await page.keyboard.press(pressed(item));
    }
  }
  return shots;
}

// The page's shots against the headless program's PNG files in `dir`; a
// mismatch leaves NAME.actual.png beside NAME.png.
export function compare(shots, dir) {
  for (const [name, got] of Object.entries(shots)) {
    const want = readPng(readFileSync(join(dir, `${name}.png`)));
    let differ = 0, first = -1;
    for (let i = 0; i < want.rgb.length; i++)
      if (want.rgb[i] !== got.rgb[i]) differ++, first = first < 0 ? i : first;
    const same = got.width === want.width && got.height === want.height && differ === 0;
    if (!same) writeFileSync(join(dir, `${name}.actual.png`), writePng(got));
    const at = first < 0 ? '' : ` from pixel (${(first / 3) % want.width}, ${Math.floor(first / 3 / want.width)})`;
    assert.ok(same, `${name}: the page shows ${got.width}x${got.height}, the headless program ` +
      `${want.width}x${want.height}, ${differ} bytes differ${at}; see ${join(dir, name)}.actual.png`);
  }
}

// A learner's file as the page keeps it in IndexedDB, or null.
export function kept(page, name) {
  return page.evaluate(async (path) => {
    const db = await new Promise((ok, fail) => {
      const r = indexedDB.open('/learner');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const entry = await new Promise((ok) => {
      const r = db.transaction('FILE_DATA').objectStore('FILE_DATA').get(path);
      r.onsuccess = () => ok(r.result);
    });
    db.close();
    if (!entry || !entry.contents) return null;
    const c = entry.contents;
    return Array.from(new Uint8Array(c.buffer, c.byteOffset, c.length));
  }, `/learner/${name}`);
}

// The display as RGB bytes, once the program waits for a key: the canvas
// holds the 4:3 picture, in which a display row stands in the picture rows
// that show it, the first of them from ceil(y * picture rows / rows).
export async function canvasRgb(page) {
  const b64 = await page.evaluate(async () => {
    await zlvPage.idle();
    const c = document.getElementById('screen'), rows = zlvPage.displayRows;
    const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let y = 0; y < rows; y++) {
      const t = Math.ceil((y * c.height) / rows);
      for (let i = t * c.width * 4; i < (t + 1) * c.width * 4; i += 4) s += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return { width: c.width, height: rows, rgb: btoa(s) };
  });
  return { width: b64.width, height: b64.height, rgb: Buffer.from(b64.rgb, 'base64') };
}

// The headless program on a key script in `dir`: its exit status and stderr.
export function headless(dir, display, script, extra = []) {
  try {
    execFileSync(join(env.bin, 'tutor'), ['--headless', '--display', display, '--keys', script, ...extra],
      { cwd: dir, env: { PATH: env.data }, stdio: ['ignore', 'ignore', 'pipe'] });
    return { status: 0, err: '' };
  } catch (e) {
    return { status: e.status, err: String(e.stderr) };
  }
}

// A fresh working directory ZLV_TEST_TMP/NAME with the read-only data the program opens
// there (the page has them in its installed data directory).
export function scratch(name) {
  const dir = join(env.tmp, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  for (const f of ['help.hlp', 'testtext.txt', 'zlvsplit.txt']) copyFileSync(join(env.data, f), join(dir, f));
  return dir;
}

// ---- the code table ----

// The keys that type texts on the bundled table, by the rule the C++ tests
// use (testlib/typing.h, through build/tests/typing_keys).
export class Codes {
  // The keys that commit `text` from an idle composer; '' when no code does.
  keys(text) { return typingKeys([text])[0]; }
  // The key of an element: its one-letter code.
  element(text) { return typingKeys(['--element', text])[0]; }
}

function typingKeys(args) {
  return execFileSync(join(env.tests, 'typing_keys'), args, { encoding: 'utf8' }).split('\n');
}

// The keys that type `text` on the bundled table.
export function typing(codes, text) {
  return [...text].map((c) => {
    const k = codes.keys(c);
    assert.ok(k, `${c} cannot be typed on the bundled table`);
    return k;
  }).join('');
}

// The keys that answer the first page of the element drill that `script`
// leads to (on VGA, from 08:00:00: the page is random, seeded by the clock),
// from a headless run in ZLV_TEST_TMP/NAME that stops there; `files` (name
// -> bytes) are there before it starts.
export function elementAnswers(codes, script, name, files = {}) {
  const dir = scratch(name);
  for (const [file, bytes] of Object.entries(files)) writeFileSync(join(dir, file), bytes);
  headless(dir, 'vga', script + '<text:drill.txt>', ['--clock', '08:00:00']);
  const page0 = rowChars(readFileSync(join(dir, 'drill.txt'), 'utf8'), 9 * 18 + 5, 6).slice(0, 5);
  assert.equal(page0.length, 5, 'the drill shows its elements');
  return page0.map((e) => {
    const k = codes.element(e);
    assert.ok(k, `${e} is no element`);
    return k;
  });
}

// ---- the menu ----

// Keys that walk the menu bar to an item (1 to 24) and choose it, keeping
// track of what the menu remembers between calls.
export class Nav {
  // Item numbers by heading and entry, as the bar lists them; "退出" last.
  static items = [[1, 2, 3, 4, 5, 6, 7], [8, 9, 10, 23], [11, 12], [13, 14, 15, 16, 17, 24], [18, 19], [20, 21]];
  head = 0;
  open = false;
  selected = [0, 0, 0, 0, 0, 0, 0];

  go(item) {
    let head = 6, entry = 0;
    Nav.items.forEach((list, h) => {
      if (list.includes(item)) [head, entry] = [h, list.indexOf(item)];
    });
    let keys = '';
    for (; this.head !== head; this.head = (this.head + 1) % 7) keys += '<right>';
    if (head === 6) return keys + '<enter>';
    if (!this.open) keys += '<down>';
    this.open = true;
    for (; this.selected[head] !== entry; this.selected[head] = (this.selected[head] + 1) % Nav.items[head].length)
      keys += '<down>';
    return keys + '<enter>';
  }
}

// ---- screen text and PNG ----

// The full-width characters of a screen-text dump on pixel row y, from
// column `from` on, in column order.
export function rowChars(dump, y, from) {
  const cols = [];
  for (const line of dump.split('\n')) {
    const [row, col, , , text] = line.split('\t');
    if (Number(row) !== y || text === undefined) continue;
    let at = Number(col);
    for (const ch of text) {
      const wide = ch.codePointAt(0) >= 0x80;
      if (wide && at >= from) cols[at] = ch;
      at += wide ? 2 : 1;
    }
  }
  return cols.filter(Boolean);
}

// 8-bit RGB PNG files, as the headless program writes them (and RGBA, as
// chromium's screenshots come), as RGB.
export function readPng(bytes) {
  let at = 8, width = 0, height = 0, channels = 3;
  const idat = [];
  while (at < bytes.length) {
    const len = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) throw new Error('not an 8-bit RGB(A) PNG');
      channels = body[9] === 6 ? 4 : 3;
    }
    if (type === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const n = channels, raw = inflateSync(Buffer.concat(idat)), stride = width * n, px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= n ? px[y * stride + x - n] : 0, b = y ? px[(y - 1) * stride + x] : 0;
      const c = x >= n && y ? px[(y - 1) * stride + x - n] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predict = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      px[y * stride + x] = (line[x] + predict) & 255;
    }
  }
  if (n === 3) return { width, height, rgb: px };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < px.length; i += 4, j += 3) px.copy(rgb, j, i, i + 3);
  return { width, height, rgb };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xFFFFFFFF;
  for (const b of buf) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

export function writePng({ width, height, rgb }) {
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])));
    return Buffer.concat([head, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
