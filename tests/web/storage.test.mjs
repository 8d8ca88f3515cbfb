// The learner's files in the browser lose nothing: two tabs that register
// a learner each and leave keep both, two tabs on one learner keep the
// higher best, and a tab closed right after a drill's result keeps the
// score. The headless program on the same keys gives the files a user.tst
// must equal byte for byte.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';

const why = await h.missing();
if (why && process.env.CI) throw new Error(`web tests cannot run: ${why}`);
if (why) console.log(`web tests skipped: ${why}`);

const kStart = Date.UTC(2024, 0, 8, 8, 0, 0);

let web, codes;
before(async () => {
  if (why) return;
  web = await h.start();
  codes = new h.Codes();
});
after(async () => { if (web) await web.close(); });

const tab = (context, prepare) => h.tab(context, web.url, kStart, prepare);

test('two tabs register a learner each, leave, and both are kept', { skip: why || false }, async () => {
  const [wang, li] = [h.typing(codes, '王芳'), h.typing(codes, '李雷')];
  // The same two registrations one after the other in the headless program.
  const dir = h.scratch('web-tabs');
  for (const script of ['x' + wang + '<enter>' + new h.Nav().go(22), 'x<enter>' + li + '<enter>' + new h.Nav().go(22)])
    assert.equal(h.headless(dir, 'vga', script).status, 0);
  const both = Array.from(readFileSync(join(dir, 'user.tst')));
  assert.equal(both.length, 62);

  const context = await web.browser.newContext({ timezoneId: 'UTC' });
  const a = await tab(context), b = await tab(context);
  // Both open on an empty register, so both go straight to the name entry.
  await h.type(a.page, 'x', a.clock);
  await h.type(b.page, 'x', b.clock);
  await h.type(a.page, wang + '<enter>', a.clock);
  await h.type(b.page, li + '<enter>', b.clock);
  for (const t of [a, b]) {
    await h.type(t.page, new h.Nav().go(22), t.clock);
    await t.page.evaluate(() => zlvPage.ended);
  }
  assert.deepEqual(await h.kept(a.page, 'user.tst'), both, 'both learners, in the order they registered');

  // A third tab lists them both.
  const c = await tab(context);
  const shots = await h.type(c.page, 'x<shot:list.png>', c.clock);
  h.headless(dir, 'vga', 'x<shot:list.png>');
  h.compare(shots, dir);
  for (const t of [a, b, c]) assert.deepEqual(t.errors, []);
  await context.close();
});

test('a tab closed right after a drill\'s result keeps the score', { skip: why || false }, async () => {
  const nav = new h.Nav();
  const login = 'x' + h.typing(codes, '林小华') + '<enter>';
  const drill = login + nav.go(8);
  const answers = h.elementAnswers(codes, drill, 'web-close-page').join('');
  const result = drill + answers + '<wait:30><esc>';
  // What the headless program keeps when the learner leaves after the result.
  const dir = h.scratch('web-close');
  assert.equal(h.headless(dir, 'vga', result + 'x' + nav.go(22), ['--clock', '08:00:00']).status, 0);
  const want = Array.from(readFileSync(join(dir, 'user.tst')));
  assert.ok(want[21] | want[22], 'the drill leaves a score');

  const context = await web.browser.newContext({ timezoneId: 'UTC' });
  const t = await tab(context);
  await h.type(t.page, result, t.clock);
  await h.idle(t.page);
  assert.notEqual(await t.page.evaluate(() => zlvPage.persistence()), null, 'the page asked to keep its storage');
  await t.page.close();

  const again = await tab(context);
  assert.deepEqual(await h.kept(again.page, 'user.tst'), want, 'the score as leaving would have kept it');
  const record = await h.kept(again.page, 'record.db');
  assert.equal(record && Buffer.from(record.slice(0, 15)).toString(), 'SQLite format 3', 'and the run in the learning record');
  assert.deepEqual([...t.errors, ...again.errors], []);
  await context.close();
});

// A tab that hears nothing of the other tabs' changes: a browser without
// BroadcastChannel, or a save made while their notice is on its way.
const deaf = (page) => page.addInitScript(() => { window.BroadcastChannel = undefined; });

test('two tabs on one learner keep the higher best, and a reset still resets', { skip: why || false }, async () => {
  // A registers 林小华; B, which hears nothing of A, logs in as her; A
  // answers the element drill's first page in 30 s and leaves, then B the
  // same page in 90 s (a lower speed) and leaves. Natively the second save
  // keeps the first's best.
  const register = 'x' + h.typing(codes, '林小华') + '<enter>';
  const registered = h.scratch('web-best-registered');
  assert.equal(h.headless(registered, 'vga', register + new h.Nav().go(22)).status, 0);
  const files = { 'user.tst': readFileSync(join(registered, 'user.tst')) };
  const [navA, navB] = [new h.Nav(), new h.Nav()];
  const drillA = register + navA.go(8), drillB = 'x<down><enter>' + navB.go(8);
  const scriptA = drillA + h.elementAnswers(codes, drillA, 'web-best-a').join('') + '<wait:30><esc>x' + navA.go(22);
  const answersB = h.elementAnswers(codes, drillB, 'web-best-b', files).join('');
  const scriptB = answersB + '<wait:90><esc>x' + navB.go(22);
  const navC = new h.Nav(), reset = 'x<down><enter>' + navC.go(15) + navC.go(22);
  const zylx = (b) => b.readInt16LE(21);

  const alone = h.scratch('web-best-alone');
  writeFileSync(join(alone, 'user.tst'), files['user.tst']);
  assert.equal(h.headless(alone, 'vga', drillB + scriptB, ['--clock', '08:00:00']).status, 0);
  const dir = h.scratch('web-best');
  assert.equal(h.headless(dir, 'vga', scriptA, ['--clock', '08:00:00']).status, 0);
  const higher = readFileSync(join(dir, 'user.tst'));
  assert.equal(h.headless(dir, 'vga', drillB + scriptB, ['--clock', '08:00:00']).status, 0);
  assert.deepEqual(readFileSync(join(dir, 'user.tst')), higher, 'natively the lower save keeps the best');
  const low = zylx(readFileSync(join(alone, 'user.tst')));
  assert.ok(low > 0 && low < zylx(higher), `B's speed ${low} is below A's ${zylx(higher)}`);
  assert.equal(h.headless(dir, 'vga', reset).status, 0);
  const cleared = Array.from(readFileSync(join(dir, 'user.tst')));

  const context = await web.browser.newContext({ timezoneId: 'UTC' });
  const a = await tab(context);
  await h.type(a.page, register, a.clock);
  await h.idle(a.page);
  const b = await tab(context, deaf);
  await h.type(b.page, drillB, b.clock);
  await h.type(a.page, scriptA.slice(register.length), a.clock);
  await a.page.evaluate(() => zlvPage.ended);
  await h.type(b.page, scriptB, b.clock);
  await b.page.evaluate(() => zlvPage.ended);
  assert.deepEqual(await h.kept(b.page, 'user.tst'), Array.from(higher), 'the higher best is kept');

  // 初始化个人纪录 lowers the best it saw: written as it is.
  const c = await tab(context);
  await h.type(c.page, reset, c.clock);
  await c.page.evaluate(() => zlvPage.ended);
  assert.deepEqual(await h.kept(c.page, 'user.tst'), cleared, 'the reset is kept');
  for (const t of [a, b, c]) assert.deepEqual(t.errors, []);
  await context.close();
});

test('a register emptied in one tab stays empty but for who comes after', { skip: why || false }, async () => {
  // 王芳 registers in one tab; another empties the register (初始化用户表),
  // logs in anew as 李雷 and leaves; then 王芳 leaves, and her record
  // comes back as her own save writes it.
  const [wang, li] = [h.typing(codes, '王芳'), h.typing(codes, '李雷')];
  const dir = h.scratch('web-emptied');
  assert.equal(h.headless(dir, 'vga', 'x' + li + '<enter>' + new h.Nav().go(22)).status, 0);
  assert.equal(h.headless(dir, 'vga', 'x<enter>' + wang + '<enter>' + new h.Nav().go(22)).status, 0);
  const want = Array.from(readFileSync(join(dir, 'user.tst')));

  const context = await web.browser.newContext({ timezoneId: 'UTC' });
  const a = await tab(context);
  await h.type(a.page, 'x' + wang + '<enter>', a.clock);
  const b = await tab(context), nav = new h.Nav();
  await h.type(b.page, 'x<down><enter>' + nav.go(16) + nav.go(17) + li + '<enter>' + nav.go(22), b.clock);
  await b.page.evaluate(() => zlvPage.ended);
  assert.equal((await h.kept(b.page, 'user.tst')).length, 31, 'only 李雷 once the register was emptied');
  await h.type(a.page, new h.Nav().go(22), a.clock);
  await a.page.evaluate(() => zlvPage.ended);
  assert.deepEqual(await h.kept(a.page, 'user.tst'), want);
  await context.close();
});

test('a save the browser refuses is said, and made at the next wait', { skip: why || false }, async () => {
  const context = await web.browser.newContext({ timezoneId: 'UTC' });
  const { page, clock } = await tab(context, h.fullDisk);
  await page.evaluate(() => { window.full = true; });
  await h.type(page, 'x' + h.typing(codes, '王芳') + '<enter>', clock);
  await h.idle(page);
  const note = await page.textContent('#status');
  assert.ok(note.includes('成绩未能保存') && note.includes('could not be kept') && note.includes('disk is full'), note);
  assert.equal(await h.kept(page, 'user.tst'), null);
  await page.evaluate(() => { window.full = false; });
  await h.type(page, '<right>', clock);
  await h.idle(page);
  assert.equal((await h.kept(page, 'user.tst')).length, 31, 'kept at the next wait');
  assert.equal(await page.textContent('#status'), '', 'and the note is gone');
  await context.close();
});
