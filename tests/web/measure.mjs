// Figures of the browser edition (make measure-web): the page's size,
// gzipped as web/serve.mjs sends it; the bytes a first visit takes and the
// time from navigation to the title screen drawn, on a fresh profile (a new
// browser context: no cache, no storage), on this machine and on a link of
// 1.6 Mbit/s; and the work of one key in the browser, beside the native
// window's figure for the same keys (bench_window). Medians of RUNS loads.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import * as h from './harness.mjs';

const runs = Number(process.argv[2] || 11), keys = 1000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(3)} ms`;

const why = await h.missing();
if (why) {
  console.error(`measure-web: ${why}`);
  process.exit(1);
}

let raw = 0, packed = 0;
for (const f of ['index.html', 'tutor.js', 'tutor.wasm', 'tutor.data']) {
  const bytes = readFileSync(join(h.env.web, f)), z = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += z;
  console.log(`${f.padEnd(12)} ${String(bytes.length).padStart(8)} bytes, gzip ${String(z).padStart(8)}`);
}
console.log(`${'page'.padEnd(12)} ${String(raw).padStart(8)} bytes, gzip ${String(packed).padStart(8)}`);

const web = await h.start();
// A first visit: the time to the title screen and the bytes that came
// (bodies and headers, as the page's resource timing counts them).
async function visit(link) {
  const context = await web.browser.newContext();
  const page = await context.newPage();
  if (link) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: link.latency,
      downloadThroughput: link.bytesPerSecond, uploadThroughput: link.bytesPerSecond });
  }
  await h.open(page, web.url);
  const r = await page.evaluate(() => ({
    title: zlvPage.titleAt,
    bytes: performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
      .reduce((n, e) => n + e.transferSize, 0),
  }));
  await context.close();
  return r;
}
for (const [what, link, n] of [['this machine', null, runs], ['1.6 Mbit/s, 40 ms', { bytesPerSecond: 200e3, latency: 40 }, 3]]) {
  const seen = [];
  for (let i = 0; i < n; i++) seen.push(await visit(link));
  const title = seen.map((v) => v.title);
  console.log(`first visit (${what}): ${median(seen.map((v) => v.bytes))} bytes sent, title screen after ` +
    `${ms(median(title))} (median of ${n}, min ${ms(Math.min(...title))})`);
}

// The composer's keystroke at the name entry, as bench_window types it:
// 'b', then '/' and Backspace in turn, each searched and shown.
const context = await web.browser.newContext();
const page = await context.newPage();
await h.open(page, web.url);
const cdp = await context.newCDPSession(page);
await cdp.send('Performance.enable');
const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
for (const k of ['x', 'b']) await page.keyboard.press(k);
await h.idle(page);
const before = await task();
for (let i = 0; i < keys; i++) {
  await page.keyboard.press(i % 2 ? 'Backspace' : '/');
  await h.idle(page);
}
const main = ((await task()) - before) * 1000 / keys;
// The same keys sent from inside the page: the main thread's time for the
// key event, the program and the canvas, without the driver's messages.
const inPage = await page.evaluate(async (n) => {
  const t0 = performance.now();
  for (let i = 0; i < n; i++) {
    const [code, key] = i % 2 ? ['Backspace', 'Backspace'] : ['Slash', '/'];
    dispatchEvent(new KeyboardEvent('keydown', { code, key }));
    await zlvPage.idle();
  }
  return (performance.now() - t0) / n;
}, keys);
await context.close();
await web.close();
console.log(`one key in the browser (${keys} keys), key event to the next wait with the canvas drawn: ` +
  `${ms(inPage)} sent inside the page; ${ms(main)} of the page's main thread with playwright's key messages`);

try {
  const out = execFileSync(join(h.env.bin, 'bench_window'), ['--benchmark_filter=BM_WindowKey_PromptBar$',
    '--benchmark_format=json'], { encoding: 'utf8', env: { ...process.env, SDL_VIDEODRIVER: 'dummy' },
    cwd: h.env.data, stdio: ['ignore', 'pipe', 'ignore'] });
  const b = JSON.parse(out).benchmarks[0];
  const scale = { ns: 1e-6, us: 1e-3, ms: 1 }[b.time_unit];
  console.log(`one key in the native window (bench_window, SDL dummy driver): ${ms(b.cpu_time * scale / 2)}`);
} catch (e) {
  console.log(`native figure: bench_window did not run (${e.message.split('\n')[0]})`);
}
