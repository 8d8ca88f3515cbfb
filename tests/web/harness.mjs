// What the browser tests and the measurement share: the built page served
// on 127.0.0.1, Debian's chromium through playwright-core, key scripts of
// the headless program's syntax typed into the page, the code table as
// `szlc dump` gives it, and PNG files.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { deflateSync, inflateSync } from 'node:zlib';

import { serve } from '../../web/serve.mjs';

export const env = {
  bin: process.env.ZLV_BIN_DIR || 'build/bin',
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

// The page's server and a browser; close() ends both.
export async function start() {
  const { chromium } = await import('playwright-core');
  const server = await serve(env.web);
  // The machine may have no network: nothing in the background reaches out.
  const browser = await chromium.launch({
    executablePath: process.env.ZLV_CHROMIUM || onPath('chromium'),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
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

const named = { '<enter>': 'Enter', '<esc>': 'Escape', '<bs>': 'Backspace', '<space>': 'Space', '<tab>': 'Tab',
  '<up>': 'ArrowUp', '<down>': 'ArrowDown', '<left>': 'ArrowLeft', '<right>': 'ArrowRight', '<pgup>': 'PageUp',
  '<pgdn>': 'PageDown', '<home>': 'Home', '<end>': 'End', '<ins>': 'Insert', '<del>': 'Delete', '<lt>': 'Shift+Comma' };

// The key playwright presses for a key of the script.
export function pressed(key) {
  if (named[key]) return named[key];
  const f = /^<f([0-9]+)>$/.exec(key);
  if (f) return `F${f[1]}`;
  if (key === ' ') return 'Space';
  if (/^[A-Z]$/.test(key)) return `Shift+Key${key}`;
  return key;
}

// Settles when the program waits for a key with none queued.
export const idle = (page) => page.evaluate(() => zlvPage.idle());

// The canvas as RGB bytes, once the program waits for a key.
export async function canvasRgb(page) {
  const b64 = await page.evaluate(async () => {
    await zlvPage.idle();
    const c = document.getElementById('screen');
    const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < rgba.length; i += 4) s += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return { width: c.width, height: c.height, rgb: btoa(s) };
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
  for (const f of ['help.hlp', 'testtext.txt']) copyFileSync(join(env.data, f), join(dir, f));
  return dir;
}

// ---- the code table ----

// GB 2312 bytes of a text: two a character outside ASCII.
const gbLength = (text) => [...text].reduce((n, c) => n + (c.codePointAt(0) < 0x80 ? 1 : 2), 0);

export class Codes {
  constructor(dat = join(env.data, 'szl.dat')) {
    this.texts = new Map();   // code -> texts in candidate order
    this.codes = new Map();   // text -> codes in table order
    const dump = execFileSync(join(env.bin, 'szlc'), ['dump', dat], { encoding: 'utf8', maxBuffer: 1 << 26 });
    for (const line of dump.split('\n')) {
      const tab = line.indexOf('\t');
      if (!line || line[0] === '#' || tab < 0) continue;
      const code = line.slice(0, tab), text = line.slice(tab + 1);
      if (!this.texts.has(code)) this.texts.set(code, []);
      this.texts.get(code).push(text);
      if (!this.codes.has(text)) this.codes.set(text, []);
      this.codes.get(text).push(code);
    }
  }

  // The keys that commit `text` from an idle composer: a code that shows it
  // on the first page (candidates while their widths, length + 3, add up to
  // at most 50 columns), then Space or its digit; a four-letter code that
  // has it alone commits it by itself. '' when no code does.
  keys(text) {
    for (const code of this.codes.get(text) || []) {
      const list = this.texts.get(code);
      let width = 0;
      for (let rank = 0; rank < list.length && rank < 10; rank++) {
        width += gbLength(list[rank]) + 3;
        if (rank > 0 && width > 50) break;
        if (list[rank] !== text) continue;
        if (code.length === 4 && list.length === 1) return code;
        return code + (rank === 0 ? ' ' : String((rank + 1) % 10));
      }
    }
    return '';
  }

  // The key of an element: its one-letter code.
  element(text) {
    return (this.codes.get(text) || []).find((c) => c.length === 1) || '';
  }
}

// ---- the menu ----

// Keys that walk the menu bar to an item (1 to 22) and choose it, keeping
// track of what the menu remembers between calls.
export class Nav {
  static entries = [7, 3, 2, 5, 2, 2];   // items under each heading; "退出" last
  head = 0;
  open = false;
  selected = [0, 0, 0, 0, 0, 0, 0];

  go(item) {
    let head = 6, entry = 0;
    for (let h = 0, first = 1; h < 6; first += Nav.entries[h++])
      if (item >= first && item < first + Nav.entries[h]) [head, entry] = [h, item - first];
    let keys = '';
    for (; this.head !== head; this.head = (this.head + 1) % 7) keys += '<right>';
    if (head === 6) return keys + '<enter>';
    if (!this.open) keys += '<down>';
    this.open = true;
    for (; this.selected[head] !== entry; this.selected[head] = (this.selected[head] + 1) % Nav.entries[head])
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

// 8-bit RGB PNG files, as the headless program writes them.
export function readPng(bytes) {
  let at = 8, width = 0, height = 0;
  const idat = [];
  while (at < bytes.length) {
    const len = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error('not an 8-bit RGB PNG');
    }
    if (type === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat)), stride = width * 3, rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0, b = y ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y ? rgb[(y - 1) * stride + x - 3] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predict = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rgb[y * stride + x] = (line[x] + predict) & 255;
    }
  }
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
