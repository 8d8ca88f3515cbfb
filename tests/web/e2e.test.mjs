// The browser edition end to end, in Debian's chromium: a new learner
// registered with Zelvan codes, a menu walk, sound on, the element drill
// with its result, "退出", a reload that finds the learner and the score,
// and a display chosen in the page, where Esc in the list ends the program.
// The headless program runs the same keys: every screenshot of the page
// must equal its screenshot pixel for pixel, the tones its sound log, and
// the learner's files kept in IndexedDB the files it left.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';

const why = await h.missing();
if (why && process.env.CI) throw new Error(`web tests cannot run: ${why}`);
if (why) console.log(`web tests skipped: ${why}`);

// Both runs start at 08:00:00.00: the drill's page is random, seeded by the clock.
const kStart = Date.UTC(2024, 0, 8, 8, 0, 0);
const kName = '林小华';

let web;
before(async () => { if (!why) web = await h.start(); });
after(async () => { if (web) await web.close(); });

// A script of keys and shots: `shot('menu')` marks where both runs take one.
const shot = (name) => `<shot:${name}.png>`;

test('a learner registers, drills, leaves and comes back', { skip: why || false }, async () => {
  const codes = new h.Codes();
  const name = h.typing(codes, kName);
  const nav = new h.Nav();
  const login = shot('title') + 'x' + name + shot('name') + '<enter>' + shot('menu');
  // Sound on: the option sounds the sweep, and so does each answer of the drill.
  const walk = nav.go(1) + shot('reader') + '<esc>' + nav.go(14) + shot('board') + '<esc>' +
    nav.go(19) + '<down><enter>' + nav.go(8) + shot('drill');

  const answers = h.elementAnswers(codes, login + walk, 'web-page')
    .map((k, i) => (i === 2 ? '<f1>' + shot('f1') : '') + k).join('');
  const visit = login + walk + answers + '<wait:30><esc>' + shot('result') + 'x' + nav.go(22);
  const back = new h.Nav();
  const comeBack = shot('again') + 'x' + shot('list') + '<down><enter>' + back.go(13) + shot('record') + 'x' + back.go(22);

  const dir = h.scratch('web-e2e');
  for (const [script, extra] of [[visit, ['--sound-log', 'sound.log']], [comeBack, []]]) {
    const r = h.headless(dir, 'vga', script, ['--clock', '08:00:00', ...extra]);
    assert.equal(r.status, 0, r.err);
  }

  const context = await web.browser.newContext({ timezoneId: 'UTC', viewport: { width: 1400, height: 1060 } });
  const page = await context.newPage();
  const clock = { now: kStart };
  await page.clock.setFixedTime(clock.now);
  const errors = await h.open(page, web.url);
  const shots = {};
  await page.evaluate(() => { zlvPage.soundLog = []; });
  await h.type(page, visit, clock, shots);
  const end = await page.evaluate(() => zlvPage.ended);
  assert.deepEqual(end, { messageOnScreen: false });
  const sounded = await page.evaluate(() => zlvPage.soundLog);
  assert.equal(sounded.length, 6 * 49, 'six sweeps');
  assert.deepEqual(sounded, readFileSync(join(dir, 'sound.log'), 'utf8').split('\n').filter(Boolean));
  for (const file of ['user.tst', 'lfb.tmp'])
    assert.deepEqual(await h.kept(page, file), Array.from(readFileSync(join(dir, file))), `${file} as kept`);

  clock.now = kStart;
  await page.clock.setFixedTime(clock.now);
  await page.reload();
  await page.waitForFunction(() => window.zlvPage && zlvPage.titleAt !== undefined);
  await h.type(page, comeBack, clock, shots);
  await page.evaluate(() => zlvPage.ended);
  h.compare(shots, dir);

  // Another display, chosen in the page.
  const herc = h.scratch('web-hercules');
  h.headless(herc, 'hercules', shot('title'));
  await page.selectOption('#display', 'hercules');
  await page.waitForURL(/display=hercules/);
  await page.waitForFunction(() => window.zlvPage && zlvPage.titleAt !== undefined);
  h.compare({ title: await h.canvasRgb(page) }, herc);
  // Esc in the list of learners ends the program there: main returns.
  await h.type(page, 'x<esc>', clock, shots);
  const left = await Promise.race([page.evaluate(() => zlvPage.ended), new Promise((r) => setTimeout(r, 5000))]);
  assert.deepEqual(left, { messageOnScreen: false }, 'the page sees the end');
  assert.deepEqual(errors, []);
  await context.close();
});
