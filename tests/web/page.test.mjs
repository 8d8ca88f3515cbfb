// The page around the program, in Debian's chromium: what it says when it
// cannot start (each file blocked in turn, WebAssembly, IndexedDB or
// JavaScript missing), the bytes it shows while loading, the picture in
// whole device pixels at any pixel ratio, and which keys reach the tutor
// (letters as the keyboard layout marks them).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';

const why = await h.missing();
if (why && process.env.CI) throw new Error(`web tests cannot run: ${why}`);
if (why) console.log(`web tests skipped: ${why}`);

let web;
before(async () => { if (!why) web = await h.start(); });
after(async () => { if (web) await web.close(); });

// The text in place of the loading one, once the page has given up.
async function failure(page) {
  await page.waitForSelector('#message.failed', { timeout: 20000 });
  return { text: await page.textContent('#message'), canvas: await page.isVisible('#screen') };
}

test('a page that cannot start says why, in Chinese and English', { skip: why || false }, async () => {
  const html = { status: 200, contentType: 'text/html', body: '<!doctype html><p>Not here</p>' };
  const cases = [
    ['tutor.js', { status: 404 }, '找不到 tutor.js（服务器答复 404）', 'tutor.js is missing (the server answered 404)'],
    ['tutor.js', 'abort', 'tutor.js 没有下载完', 'the download of tutor.js broke off'],
    ['tutor.js', html, 'tutor.js 无法运行', 'tutor.js does not run'],
    ['tutor.wasm', { status: 404 }, '找不到 tutor.wasm', 'tutor.wasm is missing'],
    ['tutor.wasm', { status: 503 }, '服务器没有给出 tutor.wasm（答复 503）', 'the server did not give tutor.wasm (it answered 503)'],
    ['tutor.wasm', 'abort', 'tutor.wasm 没有下载完', 'the download of tutor.wasm broke off'],
    ['tutor.wasm', html, 'tutor.wasm 不是 WebAssembly 程序', 'tutor.wasm is not a WebAssembly module'],
    ['tutor.wasm', { status: 200, contentType: 'application/wasm', body: Buffer.from('\0asm\x01\0\0\0\x05\xff\xff', 'latin1') },
      '程序出错', 'the program failed'],
    ['tutor.data', { status: 404 }, '找不到 tutor.data', 'tutor.data is missing'],
    ['tutor.data', 'abort', 'tutor.data 没有下载完', 'the download of tutor.data broke off'],
    ['tutor.data', html, 'tutor.data 已损坏，或与 tutor.js 不是同一版本', 'tutor.data is damaged, or not from the build of tutor.js'],
  ];
  const context = await web.browser.newContext();
  const says = async (what, prepare, parts) => {
    const page = await context.newPage();
    await prepare(page);
    await page.goto(web.url);
    const got = await failure(page);
    for (const part of [...parts, 'reload the page'])
      assert.ok(got.text.includes(part), `${what}: "${got.text}" says "${part}"`);
    assert.ok(!/正在载入|Loading/.test(got.text), `${what}: no longer loading`);
    assert.equal(got.canvas, false, `${what}: no canvas`);
    await page.close();
  };
  await Promise.all([
    ...cases.map(([file, answer, zh, en]) => says(`${file} ${answer === 'abort' ? 'aborted' : answer.status}`,
      (page) => page.route(`**/${file}`, (route) => (answer === 'abort' ? route.abort('connectionreset') : route.fulfill(answer))),
      ['无法启动：' + zh, 'Cannot start: ' + en])),
    // What the browser lacks.
    ...[
      ['delete window.WebAssembly', '不能运行 WebAssembly', 'cannot run WebAssembly'],
      ['Object.defineProperty(window, "indexedDB", { value: undefined })', '不让本页保存数据（IndexedDB）', 'keep data (IndexedDB)'],
      ['IDBFactory.prototype.open = () => { throw new DOMException("denied", "SecurityError"); }', '不让本页保存数据',
        'does not let this page keep data'],
    ].map(([script, zh, en]) => says(script, (page) => page.addInitScript(script), [zh, en])),
  ]);
  await context.close();

  const off = await web.browser.newContext({ javaScriptEnabled: false });
  const page = await off.newPage();
  await page.goto(web.url);
  const text = await page.innerText('body');
  assert.ok(text.includes('本页需要 JavaScript') && text.includes('This page needs JavaScript'), text);
  assert.ok(!/正在载入|Loading/.test(text));
  await off.close();
});

test('loading shows the bytes as they come', { skip: why || false }, async () => {
  const context = await web.browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.loadTexts = [];
    new MutationObserver(() => {
      const m = document.getElementById('message');
      if (m && !m.hidden) window.loadTexts.push(m.textContent);
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 20, downloadThroughput: 600e3, uploadThroughput: -1 });
  await h.open(page, web.url);
  const seen = (await page.evaluate(() => window.loadTexts)).map((t) => /正在载入 (\d+) \/ (\d+) KB.*Loading \1 of \2 KB/.exec(t))
    .filter(Boolean).map((m) => [Number(m[1]), Number(m[2])]);
  const total = seen[0][1];
  assert.ok(total > 500, `the page's bytes: ${total} KB`);
  assert.ok(seen.filter(([n]) => n > 0 && n < total).length >= 3, `steps on the way: ${JSON.stringify(seen)}`);
  assert.ok(seen.every(([n], i) => i === 0 || n >= seen[i - 1][0]), 'never backwards');
  assert.equal(seen.at(-1)[0], total);
  assert.equal(await page.isVisible('#message'), false, 'gone at the title');
  await context.close();
});

test('the picture takes whole device pixels at any pixel ratio', { skip: why || false }, async () => {
  for (const [ratio, display, scale] of [[1, 'vga', 1], [1.25, 'vga', 1], [1.5, 'ega', 2], [2, 'hercules', 2]]) {
    const context = await web.browser.newContext({ deviceScaleFactor: ratio, viewport: { width: 1000, height: 760 } });
    const page = await context.newPage();
    await h.open(page, web.url, display);
    await h.idle(page);
    const at = await page.evaluate(() => {
      const c = document.getElementById('screen'), r = c.getBoundingClientRect(), d = devicePixelRatio;
      return { x: r.left * d, y: r.top * d, w: r.width * d, h: r.height * d, png: c.toDataURL('image/png') };
    });
    const picture = h.readPng(Buffer.from(at.png.split(',')[1], 'base64'));
    [at.width, at.height, at.rgb] = [picture.width, picture.height, picture.rgb];
    const what = `${display} at ${ratio}`;
    for (const k of ['x', 'y', 'w', 'h']) assert.ok(Math.abs(at[k] - Math.round(at[k])) < 0.02, `${what}: ${k} = ${at[k]} device pixels`);
    const [x, y] = [Math.round(at.x), Math.round(at.y)];
    assert.deepEqual([Math.round(at.w), Math.round(at.h)], [at.width * scale, at.height * scale], `${what}: scaled by ${scale}`);
    // Every device pixel of the canvas on the screen shows its picture pixel.
    const shot = h.readPng(await page.screenshot());
    let wrong = 0;
    for (let sy = 0; sy < at.height * scale; sy++)
      for (let sx = 0; sx < at.width * scale; sx++) {
        const s = ((y + sy) * shot.width + x + sx) * 3, p = (Math.floor(sy / scale) * at.width + Math.floor(sx / scale)) * 3;
        if (shot.rgb[s] !== at.rgb[p] || shot.rgb[s + 1] !== at.rgb[p + 1] || shot.rgb[s + 2] !== at.rgb[p + 2]) wrong++;
      }
    assert.equal(wrong, 0, `${what}: device pixels that differ from their picture pixel`);
    assert.equal(await page.textContent('#status'), '', `${what}: nothing to say`);
    await context.close();
  }

  // A window too small for the picture: shrunk, smoothed, and a note.
  const context = await web.browser.newContext({ viewport: { width: 600, height: 400 } });
  const page = await context.newPage();
  await h.open(page, web.url);
  const small = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return { width: c.getBoundingClientRect().width, rendering: getComputedStyle(c).imageRendering };
  });
  assert.ok(small.width < 600 && small.width > 400, `shrunk to ${small.width}`);
  assert.equal(small.rendering, 'auto');
  const note = await page.textContent('#status');
  assert.ok(note.includes('窗口太小') && note.includes('enlarge it'), note);
  await page.setViewportSize({ width: 1000, height: 760 });
  await page.waitForFunction(() => getComputedStyle(document.getElementById('screen')).imageRendering !== 'auto');
  assert.equal(await page.textContent('#status'), '', 'the note goes with it');
  await context.close();
});

test('a phone is told that the tutor needs a keyboard; the page names itself', { skip: why || false }, async () => {
  const context = await web.browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
    isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await h.open(page, web.url);
  const note = await page.textContent('#status');
  assert.ok(note.includes('要用键盘') && note.includes('keyboard'), note);
  await page.keyboard.press('x');
  await page.waitForFunction(() => !document.getElementById('status').textContent.includes('keyboard'));
  assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN');
  const label = await page.getAttribute('#screen', 'aria-label');
  assert.ok(/屏幕/.test(label) && /screen/.test(label), label);
  await context.close();
});

test('keys with Ctrl or Alt are the browser\'s; a composition is typed by its keys', { skip: why || false }, async () => {
  const codes = new h.Codes(), wang = codes.keys('王');
  const dir = h.scratch('web-keys');
  h.headless(dir, 'vga', `x<shot:entry.png>${wang}<shot:typed.png>`);

  const context = await web.browser.newContext();
  const page = await context.newPage();
  await h.open(page, web.url);
  await page.evaluate(() => {
    window.seen = [];
    addEventListener('keydown', (e) => window.seen.push([e.code, e.ctrlKey || e.altKey || e.metaKey, e.defaultPrevented]));
  });
  await page.keyboard.press('x');
  for (const k of ['Control+KeyF', 'Control+KeyL', 'Control+KeyR', 'Control+KeyW', 'Alt+KeyX', 'Control+Alt+KeyA', 'Meta+KeyQ'])
    await page.keyboard.press(k);
  h.compare({ entry: await h.canvasRgb(page) }, dir);
  const seen = (await page.evaluate(() => window.seen)).filter(([c, modified]) => modified && c.startsWith('Key'));
  assert.equal(seen.length, 7);
  assert.deepEqual(seen.filter(([, , prevented]) => prevented), [], 'the browser keeps its shortcuts');

  // An input method composing: every key as keyCode 229 ("Process"), then
  // the text it commits, which the tutor does not take.
  await page.evaluate((keys) => {
    const t = document.body;
    t.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true, data: '' }));
    for (const c of keys) {
      const code = c === ' ' ? 'Space' : `Key${c.toUpperCase()}`;
      t.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, code, key: 'Process', keyCode: 229, isComposing: true }));
    }
    t.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: '王' }));
    t.dispatchEvent(new InputEvent('input', { bubbles: true, data: '王', inputType: 'insertCompositionText' }));
  }, wang);
  h.compare({ typed: await h.canvasRgb(page) }, dir);
  await context.close();
});

// Letters as the keyboard layout marks the keys, as in the window: on a
// German layout the key in the US Y place types z, and the key in the US "/"
// place, marked "-", stays "/" as punctuation is read by its place.
test('letters follow the keyboard layout', { skip: why || false }, async () => {
  const dir = h.scratch('web-layout');
  h.headless(dir, 'vga', 'xz/<shot:name.png>');
  const context = await web.browser.newContext({ viewport: { width: 1400, height: 1060 } });
  const page = await context.newPage();
  const errors = await h.open(page, web.url);
  await page.keyboard.press('KeyX');
  for (const [code, key] of [['KeyY', 'z'], ['Slash', '-']])
    await page.evaluate(([c, k]) => dispatchEvent(new KeyboardEvent('keydown', { code: c, key: k })), [code, key]);
  h.compare({ name: await h.canvasRgb(page) }, dir);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the page links the keyboard chart of the elements, served beside it', { skip: why || false }, async () => {
  const context = await web.browser.newContext();
  const page = await context.newPage();
  await h.open(page, web.url);
  const href = await page.getAttribute('#chart', 'href');
  assert.equal(href, 'zelvan-chart.svg');
  for (const file of ['zelvan-chart.svg', 'zelvan-chart.png']) {
    const got = await page.request.get(new URL(file, web.url).href);
    assert.equal(got.status(), 200, file);
  }
  const svg = await (await page.request.get(new URL(href, web.url).href)).text();
  assert.ok(svg.includes('【横区】') && svg.includes('</svg>'), 'the chart, zone by zone');
  await context.close();
});
